#include "app/ProgressText.h"

#include "engine/FileRoutines.h"
#include "platform/LocaleFormats.h"

namespace ProgressText {

namespace {

QString counted(std::uint64_t n, const char* one, const char* many) {
    return LocaleFormats::groupedNumber(n) + u' ' + QLatin1String(n == 1 ? one : many);
}

QString size(std::uint64_t bytes) {
    return formatFileSize(static_cast<qint64>(bytes));
}

} // namespace

QString running(Phase phase, std::uint64_t entries, std::uint64_t bytes) {
    switch (phase) {
    case Phase::Scan:
        return QStringLiteral("Scan: ") + LocaleFormats::groupedNumber(entries);
    case Phase::Pass1:
    case Phase::Pass2:
        return (phase == Phase::Pass1 ? QStringLiteral("Pass 1: ") : QStringLiteral("Pass 2: ")) +
               LocaleFormats::groupedNumber(entries) + QStringLiteral(", ") + size(bytes);
    case Phase::Report:
        return QStringLiteral("Report");
    }
    return {};
}

QString examined(const RunCounts& counts, const Selection& selection) {
    QString text = counted(counts.folders, "folder", "folders") + QStringLiteral(", ") +
                   counted(counts.files, "file", "files") + QStringLiteral(", ") +
                   size(counts.bytes) + QStringLiteral(" read");
    if (selection.mode == SelectionMode::Inclusion)
        text += QStringLiteral("; only ") + selection.extensions;
    else if (selection.mode == SelectionMode::Exclusion)
        text += QStringLiteral("; without ") + selection.extensions;
    if (selection.skipHidden) text += QStringLiteral("; hidden entries skipped");
    return text;
}

} // namespace ProgressText
