/*
 * Builds the lines for findings and notes, and the helpers that tell names apart by Unicode form.
 * Paths and names are inserted as they come, so quoting and escaping must be done before the call.
 * The note on Unicode form needs each name twice: as shown, and raw to test its form.
 */
#include "engine/run/FindingTexts.h"

#include "base/FileNames.h"
#include "engine/reading/FileRoutines.h"

namespace FindingTexts {

// NFC is tested first, so a plain ASCII name, which is in both forms, gives " (NFC)". A name
// mixing composed and decomposed letters gives nothing.
QString unicodeFormOf(std::u16string_view name) {
    const QString text = FileNames::qview(name).toString();
    if (text == text.normalized(QString::NormalizationForm_C)) return QStringLiteral(" (NFC)");
    if (text == text.normalized(QString::NormalizationForm_D)) return QStringLiteral(" (NFD)");
    return {};
}

QString fileDiffers(const QString& quotedPath, qint64 size, const QString& quotedOtherPath,
                    qint64 otherSize) {
    return QStringLiteral("File %1 (%2) is different with %3 (%4)")
        .arg(quotedPath, formatFileSize(size), quotedOtherPath, formatFileSize(otherSize));
}

QString fileHasNoMatch(const QString& relativeName, qint64 size) {
    return QStringLiteral("File %1 (%2) has no match").arg(relativeName, formatFileSize(size));
}

QString folderHasNoMatch(const QString& relativeName) {
    return QStringLiteral("Folder ") + relativeName + QStringLiteral(" has no match");
}

// Any kind but the first two gets the folder wording, so pass only FileChanged, FileDisappeared or
// FolderDisappeared.
QString entryDuringComparison(Finding::Kind kind, const QString& quotedPath) {
    switch (kind) {
    case Finding::Kind::FileChanged:
        return QStringLiteral("File %1 changed during the comparison").arg(quotedPath);
    case Finding::Kind::FileDisappeared:
        return QStringLiteral("File %1 disappeared during the comparison").arg(quotedPath);
    default:
        return QStringLiteral("Folder %1 disappeared during the comparison").arg(quotedPath);
    }
}

QString caseNote(const QString& name, const QString& otherName) {
    return QStringLiteral("Names differ in case: %1 and %2").arg(name, otherName);
}

QString unicodeFormNote(const QString& name, std::u16string_view rawName, const QString& otherName,
                        std::u16string_view rawOtherName) {
    return QStringLiteral("Names differ in Unicode form: %1%2 and %3%4")
        .arg(name, unicodeFormOf(rawName), otherName, unicodeFormOf(rawOtherName));
}

bool hasNonAscii(std::u16string_view name) {
    for (const char16_t c : name)
        if (c >= 0x80) return true;
    return false;
}

QString composedKey(std::u16string_view name, bool isFile) {
    QString key = FileNames::qview(name).toString().normalized(QString::NormalizationForm_C);
    // Only a to z are folded: "é" and "É" keep different keys.
    for (QChar& c : key)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    // The last letter keeps kinds apart: file "abc" gives "ABCf", folder "abc" gives "ABCd".
    return key + (isFile ? u'f' : u'd');
}

} // namespace FindingTexts
