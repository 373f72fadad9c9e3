#pragma once

#include "engine/CompareRun.h"
#include "filter/Selection.h"

#include <QString>
#include <cstdint>

// The texts that tell how far a run is and what it examined. They are short: the
// progress bar is narrow at the window's designed width.
namespace ProgressText {

enum class Phase { Scan, Pass1, Pass2, Report };

// While a run works: the phase, the entries so far in it and, in the passes, the
// content read so far.
QString running(Phase phase, std::uint64_t entries, std::uint64_t bytes);
// After a run, for one tree: the folders and files it held, the content read, and the
// filter when one was in force, so that a filter that let nothing through does not
// pass unnoticed.
QString examined(const RunCounts& counts, const Selection& selection);

} // namespace ProgressText
