#pragma once

#include "filter/Selection.h"

#include <QString>
#include <cstdint>

// The texts that tell how far a run is and what it examined. They are short: the
// progress bar is narrow at the window's designed width.
namespace ProgressText {

enum class Phase { Scan1, Scan2, Pass1, Pass2, Report };

// While a run works: the phase and the entries so far in it.
QString running(Phase phase, std::uint64_t entries);
// After a run, for one tree: the folders and files it held, and the filter when one
// was in force, so that a filter that let nothing through does not pass unnoticed.
QString examined(std::uint64_t folders, std::uint64_t files, const Selection& selection);

} // namespace ProgressText
