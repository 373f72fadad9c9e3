#pragma once

#include "engine/run/CompareRun.h"
#include "filter/Selection.h"

#include <QString>
#include <cstdint>

// The texts that tell how far a run is and what it examined. They are short: the
// progress bar is narrow at the window's designed width.
namespace ProgressText {

enum class Phase { Scan, Pass1, Pass2, Report, Manifest };

// While a run works: the phase and, once the phase's total is known, how far it is and
// the time left (ProgressEstimate::text); in the scan, the entries so far; while a
// manifest is saved, the entries written so far.
QString running(Phase phase, std::uint64_t entries, const QString& estimate);
// The bar's tooltip in the passes: the entries examined and the content read so far.
QString details(std::uint64_t entries, std::uint64_t bytes);

// The bar's scale. Each step of a run moves the bar on, so that a complete run ends at the
// maximum; the passes move it by how far they are. Most of it belongs to the first pass,
// which reads the files.
int barMaximum(bool report);
// After stepsDone steps and a fraction (0 to 1) of the next.
int barPosition(int stepsDone, double fraction = 0);
// After a run, for one tree: the folders and files it held, the content read, and the
// filter when one was in force, so that a filter that let nothing through does not
// pass unnoticed.
QString examined(const RunCounts& counts, const Selection& selection);

} // namespace ProgressText
