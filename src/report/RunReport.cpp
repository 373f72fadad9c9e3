/*
 * Turns a comparison run into the input that the HTML page is laid out from. Counts, verdict and
 * descriptions are worked out at once, while the texts of findings and notes are fetched from the
 * run's result through callbacks when the page is written. The run must therefore outlive the
 * returned input and keep its result unchanged until then, or the counts would no longer match the
 * lines.
 */
#include "report/RunReport.h"

#include "base/NameRules.h"
#include "engine/run/RunSummary.h"
#include "platform/LocaleFormats.h"

ReportInput reportInputFor(const CompareRun& run, const Selection& selection,
                           std::uint32_t startTick) {
    const CompareResult& result = run.result();
    const RunSummary summary = summarize(result);
    ReportInput input;
    input.identical = result.identical;
    input.incomplete = result.outcome() == CompareResult::Outcome::Incomplete;
    // Read from the run's result as the page is written: the run keeps them.
    const FindingTally tally = result.tally();
    // The pass number is captured by value, because the loop variable is gone by the time the page
    // asks for the lines.
    for (int pass = 1; pass <= 2; ++pass)
        (pass == 1 ? input.findings1 : input.findings2) =
            ReportLines(qsizetype(tally.findings(pass)), [&result, pass](const auto& line) {
                result.eachFinding(pass, [&](const Finding& f) { line(f.text); });
            });
    input.notes = ReportLines(qsizetype(tally.notes), [&result](const auto& line) {
        result.eachNote([&](const Note& n) { line(n.text); });
    });
    input.sides = result.sideLines;
    input.method1 = result.read1; // with --from-disk only
    input.method2 = result.read2;
    input.folder1 = absolutePath(run.folder1());
    input.folder2 = absolutePath(run.folder2());
    input.startTick = startTick;
    input.verdict = summary.verdict();
    input.kinds = summary.kinds();
    input.aborted = result.aborted;
    input.selection = describeSelection(selection);
    input.leftOut1 = describeLeftOut(summary.leftOut1);
    input.leftOut2 = describeLeftOut(summary.leftOut2);
    // The run began as long ago as its tick count says.
    const QDateTime started = QDateTime::currentDateTime().addMSecs(
        -static_cast<qint64>(static_cast<std::uint32_t>(steadyTickMs() - startTick)));
    input.started =
        LocaleFormats::longDate(started.date()) + u' ' + LocaleFormats::longTime(started.time());
    return input;
}
