#pragma once

#include "engine/run/RunHooks.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>

// The run's thread's link to its driver and to its workers. The driver's running() hook
// is asked here only, by the run's thread, and a "no" becomes a stop request: that stop
// is the run's one abort, and every worker, wait and reader sees its token. The run's
// thread waits for workers without freezing the window: it sleeps in short slices and
// pumps between them, and gives up as soon as the run stops.
class RunWait {
public:
    explicit RunWait(const RunHooks& hooks) : hooks_(hooks) {}
    RunWait(const RunWait&) = delete;
    RunWait& operator=(const RunWait&) = delete;

    // The run's thread: a line for the driver's log.
    void log(const QString& line) const {
        if (hooks_.log) hooks_.log(line);
    }
    std::stop_token token() const { return stop_.get_token(); }
    // The run's thread: asks the driver whether the run goes on; false once stopped.
    bool running();
    // The run's thread: ends the run's work early (an error ends the run), as an abort does.
    void stop() { stop_.request_stop(); }
    // Any thread: a worker finished something the run's thread may be waiting for.
    void notify();
    // The run's thread: true once ready() holds; false when the run stopped first.
    bool until(const std::function<bool()>& ready);
    // The run's thread: pumps once and tells whether the run goes on.
    bool pump();

private:
    const RunHooks& hooks_;
    std::stop_source stop_;
    std::mutex mutex_; // orders a notify against the waiter's last look before it sleeps
    std::condition_variable cv_;
    std::atomic<bool> notified_{false}; // signalled since the waiter last woke
    // Set by the run's thread while it looks and sleeps: workers signal only then.
    std::atomic<bool> waiting_{false};
};
