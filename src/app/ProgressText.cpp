/*
 * Turns a run's phase, counts and steps into the short texts and the bar positions that show its
 * progress. The bar's maximum and its positions come from one table of step ends, so a change
 * there moves both.
 */
#include "app/ProgressText.h"

#include "engine/reading/FileRoutines.h"
#include "platform/LocaleFormats.h"

#include <algorithm>

namespace ProgressText {

namespace {

QString counted(std::uint64_t n, const char* one, const char* many) {
    return LocaleFormats::groupedNumber(n) + u' ' + QLatin1String(n == 1 ? one : many);
}

QString size(std::uint64_t bytes) {
    return formatFileSize(static_cast<qint64>(bytes));
}

} // namespace

QString running(Phase phase, std::uint64_t entries, const QString& estimate) {
    switch (phase) {
    case Phase::Scan:
        return QStringLiteral("Scan: ") + LocaleFormats::groupedNumber(entries);
    case Phase::Pass1:
    case Phase::Pass2: {
        const QString name =
            phase == Phase::Pass1 ? QStringLiteral("Pass 1") : QStringLiteral("Pass 2");
        // Until there is an estimate, the pass shows its name alone, without a colon.
        return estimate.isEmpty() ? name : name + QStringLiteral(": ") + estimate;
    }
    case Phase::Report:
        return QStringLiteral("Report");
    case Phase::Manifest:
        return QStringLiteral("Manifest: ") + LocaleFormats::groupedNumber(entries);
    }
    return {};
}

QString details(std::uint64_t entries, std::uint64_t bytes) {
    return counted(entries, "entry", "entries") + QStringLiteral(", ") + size(bytes) +
           QStringLiteral(" read");
}

namespace {
// Where the bar stands after each step: tree 1 built, tree 2 built, pass 1 done, pass 2
// done, report written.
constexpr int StepEnds[] = {30, 60, 860, 960, 1000};
} // namespace

int barMaximum(bool report) {
    // Without a report the scale ends with pass 2, at 960, so such a run still fills the bar.
    return StepEnds[report ? 4 : 3];
}

int barPosition(int stepsDone, double fraction) {
    // The clamp keeps the table's index in range whatever count comes in.
    const int steps = std::clamp(stepsDone, 0, 5);
    const int from = steps == 0 ? 0 : StepEnds[steps - 1];
    // After the fifth step there is no next end to move towards, and reading StepEnds[5] would run
    // past the table.
    if (steps == 5) return from;
    // The fraction covers the gap between two ends: with 2 steps done and 0.5 of pass 1, 60 + 800
    // * 0.5 gives 460.
    return from + static_cast<int>((StepEnds[steps] - from) * std::clamp(fraction, 0.0, 1.0));
}

QString examined(const RunCounts& counts, const Selection& selection) {
    QString text = counted(counts.folders, "folder", "folders") + QStringLiteral(", ") +
                   counted(counts.files, "file", "files") + QStringLiteral(", ") +
                   size(counts.bytes) + QStringLiteral(" read");
    // The other modes add nothing here, since no extension list is at work in them.
    if (selection.mode == SelectionMode::Inclusion)
        text += QStringLiteral("; only ") + selection.extensions;
    else if (selection.mode == SelectionMode::Exclusion)
        text += QStringLiteral("; without ") + selection.extensions;
    if (selection.skipHidden) text += QStringLiteral("; hidden entries skipped");
    return text;
}

} // namespace ProgressText
