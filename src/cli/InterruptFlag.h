#pragma once

#include <csignal>

// Ctrl+C asks a run to stop: the first SIGINT only raises a flag that the run's loops
// test; a second one ends the program at once. The previous action comes back with the
// flag's end. Where SIGINT was ignored when the program started, it stays ignored.
class InterruptFlag {
public:
    InterruptFlag();
    ~InterruptFlag();
    InterruptFlag(const InterruptFlag&) = delete;
    InterruptFlag& operator=(const InterruptFlag&) = delete;

    bool raised() const;

private:
    struct sigaction previous_ {};
    bool installed_ = false;
};
