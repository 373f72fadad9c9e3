#pragma once

#include "mpi/UnitWork.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// Rank 0's own share of the units, done on a thread of its own while rank 0's main thread
// hands out units, receives results and reports. The thread never calls MPI.
class LocalWorker {
public:
    explicit LocalWorker(UnitSides sides);
    ~LocalWorker();
    LocalWorker(const LocalWorker&) = delete;
    LocalWorker& operator=(const LocalWorker&) = delete;

    void give(std::size_t id, Unit unit);
    // A unit done (nothing when it was left for a stop), oldest first.
    std::optional<std::pair<std::size_t, std::optional<UnitResult>>> take();
    // Leaves the units given; takes no more.
    void stop();

private:
    void loop(const std::stop_token& token);

    const UnitSides sides_;
    std::mutex mutex_; // guards given_ and done_
    std::condition_variable_any wake_;
    std::deque<std::pair<std::size_t, Unit>> given_;
    std::deque<std::pair<std::size_t, std::optional<UnitResult>>> done_;
    std::atomic<bool> stopped_{false};
    std::jthread thread_; // last: it stops before what it uses goes
};
