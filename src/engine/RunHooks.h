#pragma once

#include <QString>
#include <functional>

// How a run's engine talks to whoever drives it: the window, a test or the benchmark.
struct RunHooks {
    std::function<bool()> running;           // false once an abort was asked for
    std::function<void()> pump;              // called after every entry
    std::function<void(const QString&)> log; // one finding or step, as a log line
};
