#pragma once

#include "mpi/UnitWork.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

// A rank's units, done on threads of their own while the rank's main thread talks with the
// other ranks (and on rank 0 reports). Two units at once: a walk's pools fill slowly at its
// start and drain at its end, and the other unit keeps the cores busy meanwhile. Ranges of
// very large file pairs have a thread of their own, so that a unit waiting for the ranges of
// its pair never waits behind itself. The threads never call MPI.
class LocalWorker : public RangeShare {
public:
    static constexpr unsigned AtOnce = 2;

    explicit LocalWorker(UnitSides sides);
    ~LocalWorker() override;
    LocalWorker(const LocalWorker&) = delete;
    LocalWorker& operator=(const LocalWorker&) = delete;

    void give(std::size_t id, Unit unit);
    // A unit done (nothing when it was left for a stop), in the order they ended.
    std::optional<std::pair<std::size_t, std::optional<UnitResult>>> take();
    void giveRange(RangeTask task);
    std::optional<std::pair<RangeTask, RangeEnd>> takeRange();
    // The main thread: a pair that a unit asks to share, and the end of one it asked for.
    std::optional<std::pair<std::uint64_t, RangeAsk>> takeAsk();
    void answer(std::uint64_t id, const RangeEnd& end);
    // Leaves the units and ranges given; takes no more.
    void stop();

    // RangeShare, for the units' walks.
    std::uint64_t ask(RangeAsk ask, RunWait& wait) override;
    std::optional<RangeEnd> answered(std::uint64_t id) override;
    void forget(std::uint64_t id) override;

private:
    void loop(const std::stop_token& token);
    void rangeLoop(const std::stop_token& token);

    const UnitSides sides_;
    // Guards given_, done_, ranges_, rangesDone_, asks_, waiting_, answers_ and nextAsk_.
    std::mutex mutex_;
    std::condition_variable_any wake_, rangeWake_;
    std::deque<std::pair<std::size_t, Unit>> given_;
    std::deque<std::pair<std::size_t, std::optional<UnitResult>>> done_;
    std::deque<RangeTask> ranges_;
    std::deque<std::pair<RangeTask, RangeEnd>> rangesDone_;
    std::deque<std::pair<std::uint64_t, RangeAsk>> asks_;
    std::unordered_map<std::uint64_t, RunWait*> waiting_; // the walks that asked, until answered
    std::unordered_map<std::uint64_t, RangeEnd> answers_;
    std::uint64_t nextAsk_ = 0;
    std::atomic<bool> stopped_{false};
    std::vector<std::jthread> threads_; // last: they stop before what they use goes
};
