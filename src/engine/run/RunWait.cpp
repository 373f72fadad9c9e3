#include "engine/run/RunWait.h"

#include <chrono>

namespace {
// Short against the 50 ms within which a person expects a window to answer.
constexpr auto Slice = std::chrono::milliseconds(4);
} // namespace

bool RunWait::running() {
    if (stop_.stop_requested()) return false;
    if (hooks_.running && !hooks_.running()) stop_.request_stop();
    return !stop_.stop_requested();
}

void RunWait::notify() {
    // Sequentially consistent with the store and load in until(): either this sees the
    // waiter, or the waiter sees what was finished before this call.
    if (!waiting_.load(std::memory_order_seq_cst)) return;
    // One signal per wait: many workers finish at once, and each would take the lock.
    if (notified_.exchange(true, std::memory_order_seq_cst)) return;
    {
        std::lock_guard lock(mutex_); // the waiter either looks after this or is asleep
    }
    cv_.notify_one();
}

bool RunWait::pump() {
    if (hooks_.pump) hooks_.pump();
    return running();
}

bool RunWait::until(const std::function<bool()>& ready) {
    if (ready()) return true;
    for (;;) {
        // Announced before the last look: a worker that finishes after it signals. The look
        // is taken outside the lock: ready() may take a worker's lock.
        waiting_.store(true, std::memory_order_seq_cst);
        const bool sleeps = !ready();
        if (sleeps) {
            std::unique_lock lock(mutex_);
            cv_.wait_for(lock, Slice, [this] { return notified_.load(std::memory_order_seq_cst); });
            notified_.store(false, std::memory_order_seq_cst);
        }
        waiting_.store(false, std::memory_order_relaxed);
        // After every sleep: callers pump only every few entries, and many short waits in a
        // row must not keep the driver from its events.
        if (sleeps && !pump()) return false;
        if (ready()) return true;
    }
}
