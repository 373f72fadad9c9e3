#pragma once

#include <QElapsedTimer>

// When a run's driver handles its pending events. A run pumps every few entries; an
// entry costs less than handling the events, which costs a few microseconds. Handling
// them every 8 ms keeps a window as responsive as a person can tell.
class PumpClock {
public:
    static constexpr qint64 IntervalMs = 8;

    PumpClock() { clock_.start(); }
    // True at most once per interval; the interval then starts again.
    bool due() {
        if (clock_.elapsed() < IntervalMs) return false;
        clock_.start();
        return true;
    }
    void restart() { clock_.start(); }

private:
    QElapsedTimer clock_;
};
