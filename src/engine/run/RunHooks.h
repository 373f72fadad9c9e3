#pragma once

#include <QString>
#include <functional>

// The moments of a run that a driver may act on (progress, history, timing).
enum class RunStep {
    Scan,       // the scan of both trees begins
    Tree1Built, // tree 1 is finished, also when the abort came during its scan
    Tree2Built, // tree 2 is finished (only when its scan began, so also after an abort in it)
    Pass1,      // pass 1 begins
    Pass1Done,
    Pass2,
    Pass2Done,
};

// How a run's engine talks to whoever drives it: the window, the command line, a test
// or the benchmark. Every member may be left empty.
struct RunHooks {
    std::function<bool()> running;           // false once an abort was asked for
    std::function<void()> pump;              // called every few entries
    std::function<void(const QString&)> log; // one finding or step, as a log line
    std::function<void(RunStep)> step;       // progress through the run
    // A word for the user beside the log, which stays as an unbroken run's: where a run
    // that goes on from a checkpoint took up the work.
    std::function<void(const QString&)> notice;
};
