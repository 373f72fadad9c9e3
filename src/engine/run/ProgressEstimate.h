#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// How far a phase of a run is, as a percentage and the time left, for the window's progress
// bar and the command line's progress line alike. The time left is told once it can be
// estimated (half a second into the phase and a percent done, or ten seconds in), by the
// second under a minute, and is smoothed, so that a moment's stall or burst does not make
// it jump.
class ProgressEstimate {
public:
    // A new phase: nothing is known of its pace.
    void restart();
    // done out of total (no total: not known yet), elapsedMs since the phase began.
    void update(std::uint64_t done, std::optional<std::uint64_t> total, std::int64_t elapsedMs);

    // "45%", never 100% before the end; empty while the total is not known.
    QString percentText() const;
    // "2 min left", empty while it cannot be told.
    QString timeLeftText() const;
    // The two, as one text: "45%, 2 min left", "45%" or empty.
    QString text() const;
    // 0 to 1; nothing while the total is not known.
    std::optional<double> fraction() const { return fraction_; }

private:
    std::optional<double> fraction_;
    double secondsLeft_ = -1; // smoothed; below zero while it cannot be told
    std::int64_t lastMs_ = 0;
};
