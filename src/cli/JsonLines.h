#pragma once

#include "engine/run/CompareRun.h"

#include <QByteArray>
#include <cstdint>

// A run's findings and its summary as JSON, one object per line, for other tools.
// Strings are UTF-8; a name that is not valid UTF-8 shows U+FFFD for each stray byte,
// and its exact bytes follow in an extra member, base64-encoded: "path_base64" beside
// "path", "other_path_base64" beside "other_path".
namespace JsonLines {

// direction 1: folder 1 walked against folder 2; 2: the other way.
QByteArray finding(const Finding& finding, int direction);
// A note: kind "case" or "unicode-form", the two names' full paths, its line.
QByteArray note(const Note& note);
// result "identical", "not-identical", "incomplete" or "aborted"; counts over both folders;
// notes counted apart from the findings; the findings by kind ("differ", "only_in_1",
// "only_in_2", "unreadable"), what the selection left out of each folder ("left_out_1",
// "left_out_2": folders and files) and the verdict line ("text", as RunSummary::text).
// stopped, where not empty: why the run stopped short of a verdict ("incomplete", its
// text "INCOMPLETE: " and the reason, as the last line says it).
QByteArray summary(const CompareResult& result, bool aborted, const QString& stopped,
                   std::uint32_t elapsedMs);

} // namespace JsonLines
