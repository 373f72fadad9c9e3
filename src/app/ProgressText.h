#pragma once

#include "filter/Selection.h"

#include <QString>
#include <cstdint>

// The texts that tell how far a run is and what it examined. They are short: the
// progress bar is narrow at the window's designed width.
namespace ProgressText {

enum class Phase { Scan1, Scan2, Pass1, Pass2, Report };

// While a run works: the phase, the entries so far in it and the bytes compared so far.
QString running(Phase phase, std::uint64_t entries, std::uint64_t bytes);
// After a run, for one tree: what it held and how much of it was compared, and the
// filter when one was in force ("" when every entry took part).
QString examined(std::uint64_t folders, std::uint64_t files, std::uint64_t bytes,
                 const Selection& selection);

} // namespace ProgressText
