#pragma once

#include "engine/run/CompareRun.h"
#include "filter/Selection.h"

// The run that a front end asks for: the two folder texts as the user gave them and the
// entries that the selection lets through. The list is parsed once, here: it cannot
// change while the run lasts.
CompareRequest compareRequest(QString folder1, QString folder2, const Selection& selection);
