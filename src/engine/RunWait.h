#pragma once

#include "RunHooks.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// The run's thread waits for workers without freezing the window: it sleeps in short
// slices and pumps between them, and gives up as soon as the run is aborted.
class RunWait {
public:
    explicit RunWait(const RunHooks& hooks) : hooks_(hooks) {}
    // A worker finished something the run's thread may be waiting for.
    void notify();
    // True once ready() holds; false when the run was aborted first.
    bool until(const std::function<bool()>& ready);
    // Pumps once and tells whether the run goes on.
    bool pump() const;

private:
    const RunHooks& hooks_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool notified_ = false;
    std::atomic<bool> waiting_{false}; // workers only signal a thread that sleeps
};
