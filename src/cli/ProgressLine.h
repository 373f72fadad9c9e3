#pragma once

#include "engine/run/CompareRun.h"
#include "engine/run/ProgressEstimate.h"

#include <QElapsedTimer>
#include <QString>

// How far a run has got, as one line on standard error that is rewritten in place and
// erased at the end: the phase, how far it is, the entries, the bytes read, the rate and
// the time left. It is drawn only where standard error is a terminal.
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

    // The line for a phase's state; elapsedMs since the phase began.
    static QString text(const QString& phase, bool reading, std::uint64_t entries,
                        std::uint64_t bytes, std::uint64_t phaseBytes, std::int64_t elapsedMs,
                        const ProgressEstimate& estimate);

private:
    void draw(const CompareRun& run);

    bool enabled_;
    bool shown_ = false;
    int width_ = 80;
    QString phase_;
    bool reading_ = false;          // the phase compares contents
    std::uint64_t bytesBefore_ = 0; // read before the phase began
    QElapsedTimer phaseClock_, drawClock_;
    ProgressEstimate estimate_;
};
