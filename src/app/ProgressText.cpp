#include "app/ProgressText.h"

#include <QLocale>

namespace ProgressText {

namespace {

QString count(std::uint64_t n) {
    return QLocale().toString(static_cast<qulonglong>(n));
}

} // namespace

QString running(Phase phase, std::uint64_t entries) {
    switch (phase) {
    case Phase::Scan1:
        return QStringLiteral("Scan 1: ") + count(entries);
    case Phase::Scan2:
        return QStringLiteral("Scan 2: ") + count(entries);
    case Phase::Pass1:
        return QStringLiteral("Pass 1: ") + count(entries);
    case Phase::Pass2:
        return QStringLiteral("Pass 2: ") + count(entries);
    case Phase::Report:
        return QStringLiteral("Report");
    }
    return {};
}

QString examined(std::uint64_t folders, std::uint64_t files, const Selection& selection) {
    QString text = count(folders) +
                   (folders == 1 ? QStringLiteral(" folder, ") : QStringLiteral(" folders, ")) +
                   count(files) + (files == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
    if (selection.mode == SelectionMode::Inclusion)
        text += QStringLiteral("; only ") + selection.extensions;
    else if (selection.mode == SelectionMode::Exclusion)
        text += QStringLiteral("; without ") + selection.extensions;
    if (selection.skipHidden) text += QStringLiteral("; hidden entries skipped");
    return text;
}

} // namespace ProgressText
