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
#include <vector>

// A rank's units, done on threads of their own while the rank's main thread talks with the
// other ranks (and on rank 0 reports). Two units at once: a walk's pools fill slowly at its
// start and drain at its end, and the other unit keeps the cores busy meanwhile. The
// threads never call MPI.
class LocalWorker {
public:
    static constexpr unsigned AtOnce = 2;

    explicit LocalWorker(UnitSides sides);
    ~LocalWorker();
    LocalWorker(const LocalWorker&) = delete;
    LocalWorker& operator=(const LocalWorker&) = delete;

    void give(std::size_t id, Unit unit);
    // A unit done (nothing when it was left for a stop), in the order they ended.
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
    std::vector<std::jthread> threads_; // last: they stop before what they use goes
};
