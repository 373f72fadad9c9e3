#pragma once

#include "engine/run/CompareRun.h"
#include "filter/Selection.h"
#include "report/HtmlReport.h"

#include <cstdint>

// The report of a run that has compared (CompareRun::compare), as the window and the
// command line both write it: its verdict, counts and findings, the selection in force
// and what it left out, the folders made absolute so that their links lead somewhere.
ReportInput reportInputFor(const CompareRun& run, const Selection& selection,
                           std::uint32_t startTick);
