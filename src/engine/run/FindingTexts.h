#pragma once

#include "engine/run/Finding.h"

#include <QString>
#include <string_view>

// The words of the findings and notes that a pass makes, whichever way the run walks:
// names and paths come in as the log shows them (quoted, escaped where needed).
namespace FindingTexts {

QString fileDiffers(const QString& quotedPath, qint64 size, const QString& quotedOtherPath,
                    qint64 otherSize);
QString fileHasNoMatch(const QString& relativeName, qint64 size);
QString folderHasNoMatch(const QString& relativeName);
// A file written while it was compared, or an entry gone since it was listed, by its kind.
QString entryDuringComparison(Finding::Kind kind, const QString& quotedPath);
QString caseNote(const QString& name, const QString& otherName);
// name and otherName as shown; rawName and rawOtherName tell their Unicode forms.
QString unicodeFormNote(const QString& name, std::u16string_view rawName, const QString& otherName,
                        std::u16string_view rawOtherName);

// " (NFC)" or " (NFD)": the Unicode form a name is in, when it is one of them.
QString unicodeFormOf(std::u16string_view name);
// Whether a name holds anything beyond ASCII: only such names can have a Unicode twin.
bool hasNonAscii(std::u16string_view name);
// Equal for two names of one kind that the name comparison would match once both are
// composed (NFC).
QString composedKey(std::u16string_view name, bool isFile);

} // namespace FindingTexts
