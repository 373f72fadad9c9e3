#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

// Threads for requests that mostly wait on storage: a file server or a cold disk
// answers many requests at once, but only when many are asked at once. Each worker
// calls the current work until it reports that nothing is left, then sleeps until
// woken. The pool lives no longer than the step of the run that made it.
//
// How many work at once is measured while they work: where a request mostly waits
// (storage), more workers join, up to the pool's size; where it mostly computes (a hot
// cache), they go back towards the least the pool's owner asks for: one per core where
// each job is work of its own (hashing), fewer where another thread takes the results
// one by one and is the pace (see PairVerdicts).
class IoPool {
public:
    // Called with the worker's index; false when there is nothing to do right now.
    using Work = std::function<bool(unsigned worker)>;

    // No worker enters the work once stop is requested. least: the workers kept at work
    // while they compute (at most threads).
    IoPool(unsigned threads, std::stop_token stop, unsigned least = perCore());
    // One worker per core, two at least.
    static unsigned perCore();
    ~IoPool();
    IoPool(const IoPool&) = delete;
    IoPool& operator=(const IoPool&) = delete;

    unsigned size() const { return static_cast<unsigned>(threads_.size()); }
    void start(Work work);
    // New work may be there: sleeping workers look again.
    void wake();
    // No worker enters the work again; returns once none is inside it. The work leaves
    // soon once the run stops (the pool's stop token).
    void stop();

    unsigned working() const { return allowed_.load(std::memory_order_relaxed); }

private:
    void loop(unsigned index);
    void wakeAllowed();
    void measure(std::uint64_t wallNs, std::uint64_t cpuNs);

    const std::stop_token stop_;
    // Guards work_, generation_, inside_, quit_ and asleep_. Nothing is called under it:
    // each worker takes its own copy of the work.
    std::mutex mutex_;
    // One per worker: a wake reaches only the workers that may work and are asleep,
    // not every thread of the pool at each new pair.
    std::vector<std::unique_ptr<std::condition_variable>> wake_;
    std::vector<char> asleep_;
    std::condition_variable idle_;
    Work work_;
    std::uint64_t generation_ = 0;
    unsigned inside_ = 0;
    bool quit_ = false;
    std::vector<std::thread> threads_; // set in the constructor, joined in the destructor
    unsigned least_ = 2;               // set in the constructor
    std::atomic<unsigned> allowed_{2};
    std::atomic<std::uint64_t> jobs_{0};
    std::mutex measureMutex_; // guards sampleWall_, sampleCpu_ and samples_
    std::uint64_t sampleWall_ = 0, sampleCpu_ = 0;
    unsigned samples_ = 0;
};

// How many requests a run keeps in flight against storage: measured (see bench/), and
// overridable for measuring with PAIRVIEW_IN_FLIGHT.
unsigned requestsInFlight();
