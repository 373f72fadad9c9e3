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

    // The run's step and pumps, with the run whose entries and bytes so far are shown.
    void step(const CompareRun& run, RunStep step);
    void pumped(const CompareRun& run); // drawn again at most ten times a second
    void erase();

private:
    void draw(const CompareRun& run);

    bool enabled_;
    bool shown_ = false;
    int width_ = 80;
    QString phase_;
    bool reading_ = false;          // the phase compares contents
    std::uint64_t bytesBefore_ = 0; // read before the phase began
    QElapsedTimer phaseClock_, drawClock_;
};
