#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads for requests that mostly wait on storage: a file server or a cold disk
// answers many requests at once, but only when many are asked at once. Each worker
// calls the current work until it reports that nothing is left, then sleeps until
// woken. The pool lives no longer than the step of the run that made it.
class IoPool {
public:
    // Called with the worker's index; false when there is nothing to do right now.
    using Work = std::function<bool(unsigned worker)>;

    explicit IoPool(unsigned threads);
    ~IoPool();
    IoPool(const IoPool&) = delete;
    IoPool& operator=(const IoPool&) = delete;

    unsigned size() const { return static_cast<unsigned>(threads_.size()); }
    void start(Work work);
    // New work may be there: up to count sleeping workers look again.
    void wake(unsigned count = ~0u);
    // No worker enters the work again; returns once none is inside it. The work must
    // see its own cancel flag to leave soon.
    void stop();

private:
    void loop(unsigned index);

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    Work work_;
    std::uint64_t generation_ = 0;
    unsigned inside_ = 0;
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

// How many requests a run keeps in flight against storage: measured (see bench/), and
// overridable for measuring with PAIRVIEW_IN_FLIGHT.
unsigned requestsInFlight();
