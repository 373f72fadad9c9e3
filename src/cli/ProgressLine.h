#pragma once

#include "engine/CompareRun.h"

#include <QElapsedTimer>
#include <QString>

// How far a run has got, as one line on standard error that is rewritten in place and
// erased at the end: the phase, the entries, the bytes read and the rate. It is drawn
// only where standard error is a terminal.
class ProgressLine {
public:
    explicit ProgressLine(bool wanted);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // The run whose entries and bytes so far are shown; none: nothing is drawn.
    void setRun(const CompareRun* run) { run_ = run; }
    void step(RunStep step);
    void pumped(); // the run pumps; drawn again at most ten times a second
    void erase();

private:
    void draw();

    bool enabled_;
    bool shown_ = false;
    int width_ = 80;
    QString phase_;
    bool reading_ = false;          // the phase compares contents
    std::uint64_t bytesBefore_ = 0; // read before the phase began
    const CompareRun* run_ = nullptr;
    QElapsedTimer phaseClock_, drawClock_;
};
