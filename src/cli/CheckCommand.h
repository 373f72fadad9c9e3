#pragma once

#include "cli/CommandLine.h"
#include "cli/InterruptFlag.h"
#include "cli/ProgressLine.h"
#include "engine/run/CompareRun.h"

#include <QElapsedTimer>
#include <optional>

// The headless verdict: one run of the window's rules on two folders, its log lines on
// standard output (or JSON, or nothing), errors on standard error as the window's error
// box words them. It reads no settings, writes none and plays no sound.
class CheckCommand {
public:
    CheckCommand(QStringList folders, CheckOptions options);
    // The exit status: 0 identical, 1 not identical, 2 trouble, 130 interrupted.
    int run();
    // Two folders are walked by what maker makes (a run whose work several processes
    // share), everything else as before. Before run().
    void walkFoldersWith(FolderWalkMaker maker) { walkFolders_ = std::move(maker); }

    static constexpr int Identical = 0, NotIdentical = 1, Trouble = 2, Interrupted = 130;

private:
    int compare();
    // The hooks of the run that run will hold once it is made.
    RunHooks hooks(const std::optional<CompareRun>& run);
    void logLine(const QString& text);
    void flushNowAndThen();
    void writeReport(const CompareRun& run, const Selection& selection, std::uint32_t startTick);
    // stopped: why a run that is not aborted stopped short (its verdict is "incomplete").
    void printJson(const CompareResult& result, bool aborted, const QString& stopped,
                   std::uint32_t startTick);
    int fail(const QString& message);

    QStringList folders_;
    CheckOptions options_;
    InterruptFlag interrupt_;
    ProgressLine progress_;
    bool outIsTerminal_;
    std::uint32_t pumps_ = 0;
    QElapsedTimer flushClock_;
    QElapsedTimer limitClock_; // started when the check has a time limit
    bool timeIsUp_ = false;
    FolderWalkMaker walkFolders_;
};
