#pragma once

#include "Level.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

class RunWait;

// A side's levels read by a thread of their own, ahead of the walk and in their order, a
// bounded number of entries at a time: reading and parsing one side then costs the walk
// nothing but the wait when it is ahead. Trouble met by the reader reaches the walk after
// the levels read before it. The reader stops with the run.
class LevelsAhead : public LevelSource {
public:
    LevelsAhead(std::unique_ptr<LevelSource> source, RunWait& wait);
    ~LevelsAhead() override;
    LevelsAhead(const LevelsAhead&) = delete;
    LevelsAhead& operator=(const LevelsAhead&) = delete;
    // The run's thread: waits (pumping) for the next level.
    bool next(Level& level) override;
    // Before the reader starts (stepwise): the source's own.
    bool skip() override;
    void stepwise(bool on) override;

private:
    static constexpr std::uint64_t MostEntries = 1 << 16; // queued, unless one level holds more
    void read(const std::stop_token& stop);
    void startReader();

    std::unique_ptr<LevelSource> source_; // the reader's, until it ends
    RunWait& wait_;
    std::mutex mutex_; // guards queue_, queued_, done_ and error_
    std::condition_variable room_;
    std::deque<Level> queue_;
    std::uint64_t queued_ = 0; // entries in queue_
    bool done_ = false;
    std::exception_ptr error_;
    bool stepwise_ = false; // the run's thread: the source read on its own thread, for now
    std::jthread reader_;   // started at the first level asked for when not stepwise
};
