#pragma once

#include "engine/RunHooks.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <functional>

// How far a run has got, as one line on standard error that is rewritten in place and
// erased at the end: the phase, the entries, the bytes read and the rate. It is drawn
// only where standard error is a terminal.
class ProgressLine {
public:
    explicit ProgressLine(bool wanted);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Where the bytes read so far come from; without it the rate counts entries.
    void setBytesRead(std::function<std::uint64_t()> bytesRead) {
        bytesRead_ = std::move(bytesRead);
    }
    void step(RunStep step);
    void entry(); // one more entry; drawn again at most ten times a second
    void erase();

private:
    void draw();

    bool enabled_;
    bool shown_ = false;
    int width_ = 80;
    QString phase_;
    std::uint64_t entries_ = 0;
    std::function<std::uint64_t()> bytesRead_;
    QElapsedTimer phaseClock_, drawClock_;
};
