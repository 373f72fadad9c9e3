#include "cli/CheckCommand.h"

#include "base/Error.h"
#include "base/ErrorText.h"
#include "cli/Console.h"
#include "cli/JsonLines.h"
#include "engine/run/RunLog.h"
#include "engine/run/RunRequest.h"
#include "engine/run/RunSummary.h"
#include "platform/TickCount.h"
#include "report/HtmlReport.h"
#include "report/RunReport.h"

#include <QLocale>
#include <cerrno>
#include <optional>

namespace {
// A reader at the other end of a pipe sees the lines within this time; flushing each
// line would cost a system call per finding.
constexpr qint64 FlushIntervalMs = 100;
} // namespace

CheckCommand::CheckCommand(QStringList folders, CheckOptions options)
    : folders_(std::move(folders)), options_(std::move(options)), progress_(!options_.quiet),
      outIsTerminal_(Console::outIsTerminal()) {}

int CheckCommand::run() {
    int status = Trouble;
    try {
        status = compare();
    } catch (const PairviewError& e) {
        return fail(e.message());
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
    // Output is buffered, so a write error may show only now; it turns even a status of 0 into 2,
    // since lines were lost.
    if (!Console::flushOut()) return fail(ioErrorMessage(errno));
    return status;
}

int CheckCommand::compare() {
    // The window's order: the selection first, before the run logs anything.
    Selection chosen{options_.mode,     options_.extensions,  options_.skipHidden,
                     options_.fromDisk, options_.everyFolder, options_.fields};
    validateSelection(chosen);

    logLine(RunLog::started());
    const std::uint32_t startTick = steadyTickMs();
    CompareRequest request = compareRequest(folders_.value(0), folders_.value(1), chosen);
    request.far = {options_.ssh, options_.remotePairview, options_.digest, {}};
    // PAIRVIEW_STREAM=0 holds both trees, as the window does: for measuring.
    bool set = false;
    request.streamed = qEnvironmentVariableIntValue("PAIRVIEW_STREAM", &set) != 0 || !set;
    request.checkpointFile = options_.checkpoint;
    request.walkFolders = walkFolders_;
    if (options_.timeLimitMs > 0) limitClock_.start();
    std::optional<CompareRun> optionalRun;
    optionalRun.emplace(std::move(request), hooks(optionalRun));
    CompareRun& run = *optionalRun;
    CompareResult::Outcome outcome = CompareResult::Outcome::Incomplete;
    QString incomplete;
    // A stop at the time limit is no abort: the run goes on from its checkpoint.
    const auto stoppedAtLimit = [&] {
        if (!timeIsUp_ || interrupt_.raised()) return QString();
        return QStringLiteral("stopped at the time limit after %1 entries; run again to continue")
            .arg(QLocale().toString(qulonglong(run.entriesDone())));
    };
    if (run.scan()) {
        const CompareResult& result = run.compare();
        outcome = result.outcome();
        incomplete = result.incompleteReason();
        progress_.erase();
        if (options_.json && !options_.quiet)
            printJson(result, interrupt_.raised(), stoppedAtLimit(), startTick);
        // The verdict with its counts, before a report that may fail; the last line, as
        // the window's verdict line stays in view.
        if (!timeIsUp_) logLine(QStringLiteral("Result: ") + summarize(result).text());
        if (!options_.reportFile.isEmpty() && !interrupt_.raised() && !timeIsUp_)
            writeReport(run, chosen, startTick);
    } else if (options_.json && !options_.quiet) {
        printJson(run.result(), true, stoppedAtLimit(), startTick);
    }
    progress_.erase();
    if (interrupt_.raised()) {
        logLine(RunLog::aborted());
        return Interrupted;
    }
    if (timeIsUp_) {
        const QString stopped = stoppedAtLimit();
        logLine(QStringLiteral("Result: INCOMPLETE: ") + stopped);
        // Status 2 carries its reason also where the lines are not printed.
        if (options_.quiet || options_.json)
            return fail(QStringLiteral("Comparison incomplete: ") + stopped);
        return Trouble;
    }
    // Nothing shown to differ, but not everything examined: trouble, not a verdict.
    if (outcome == CompareResult::Outcome::Incomplete) return fail(incomplete);
    return outcome == CompareResult::Outcome::Identical ? Identical : NotIdentical;
}

RunHooks CheckCommand::hooks(const std::optional<CompareRun>& run) {
    RunHooks hooks;
    hooks.running = [this] {
        // Without a limit the clock was not started and is not valid. timeIsUp_ stays set once the
        // limit has passed.
        if (limitClock_.isValid() && limitClock_.elapsed() >= options_.timeLimitMs)
            timeIsUp_ = true;
        return !interrupt_.raised() && !timeIsUp_;
    };
    hooks.notice = [this](const QString& text) {
        progress_.erase();
        Console::printError(text);
    };
    hooks.pump = [this, &run] {
        progress_.pumped(*run);
        // Only each 256th call looks at the flush clock, which gets lines out even while no new
        // one is logged.
        if ((++pumps_ & 255) == 0) flushNowAndThen();
    };
    hooks.log = [this](const QString& text) { logLine(text); };
    hooks.step = [this, &run](RunStep step) { progress_.step(*run, step); };
    return hooks;
}

void CheckCommand::logLine(const QString& text) {
    if (options_.quiet || options_.json) return;
    if (outIsTerminal_) progress_.erase(); // the line takes the progress line's place
    Console::writeOut(text + u'\n');
    flushNowAndThen();
}

void CheckCommand::flushNowAndThen() {
    // The first call finds the clock not started and flushes at once; lines written in the next
    // 100 ms wait for a later call or another flush.
    if (flushClock_.isValid() && flushClock_.elapsed() < FlushIntervalMs) return;
    Console::flushOut();
    flushClock_.start();
}

void CheckCommand::writeReport(const CompareRun& run, const Selection& selection,
                               std::uint32_t startTick) {
    const ReportInput input = reportInputFor(run, selection, startTick);
    replaceReportFile(
        options_.reportFile, [&](const auto& piece) { reportPieces(input, piece); },
        [this] { return !interrupt_.raised(); });
}

void CheckCommand::printJson(const CompareResult& result, bool aborted, const QString& stopped,
                             std::uint32_t startTick) {
    for (int pass = 1; pass <= 2; ++pass)
        result.eachFinding(
            pass, [&](const Finding& f) { Console::writeOut(JsonLines::finding(f, pass)); });
    result.eachNote([](const Note& n) { Console::writeOut(JsonLines::note(n)); });
    Console::writeOut(JsonLines::summary(result, aborted, stopped, steadyTickMs() - startTick));
}

int CheckCommand::fail(const QString& message) {
    progress_.erase();
    // Lines already written go out first, so that the error follows them where both streams share
    // a terminal.
    Console::flushOut();
    Console::printError(withFullStop(message));
    return Trouble;
}
