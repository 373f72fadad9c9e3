/*
 * Runs one shared work function on a fixed set of threads. start() and wake() raise a generation
 * number under the mutex, and a worker sleeps only while it has seen the current one, so a wake
 * that comes while it is busy is not lost. stop() takes the work away and waits for the workers
 * inside it, so calling it from the work itself would never return.
 */
#include "IoPool.h"

#include <QByteArray>
#include <QtGlobal>

IoPool::IoPool(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        threads_.emplace_back([this, i] { loop(i); });
}

IoPool::~IoPool() {
    stop();
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void IoPool::start(Work work) {
    {
        std::lock_guard lock(mutex_);
        work_ = std::move(work);
        ++generation_;
    }
    wake_.notify_all();
}

void IoPool::wake(unsigned count) {
    {
        std::lock_guard lock(mutex_);
        if (!work_) return;
        ++generation_;
    }
    if (count >= threads_.size()) {
        wake_.notify_all();
        return;
    }
    for (unsigned i = 0; i < count; ++i)
        wake_.notify_one();
}

void IoPool::stop() {
    std::unique_lock lock(mutex_);
    Work drop = std::move(work_);
    work_ = nullptr;
    idle_.wait(lock, [this] { return inside_ == 0; });
    lock.unlock(); // the work's captures go here, outside the lock
}

void IoPool::loop(unsigned index) {
    std::unique_lock lock(mutex_);
    std::uint64_t seen = 0;
    for (;;) {
        wake_.wait(lock, [&] { return quit_ || (work_ && generation_ != seen); });
        if (quit_) return;
        seen = generation_;
        Work work = work_; // stop() may drop the pool's copy while this one runs
        // Counted under the same lock as the copy, so stop() cannot miss this worker.
        ++inside_;
        lock.unlock();
        while (work(index)) {
        }
        // Dropped before inside_ falls: once stop() returns, no worker still holds the captures.
        work = nullptr;
        lock.lock();
        if (--inside_ == 0) idle_.notify_all();
    }
}

unsigned requestsInFlight() {
    static const unsigned count = [] {
        bool ok = false;
        const int n = qEnvironmentVariableIntValue("PAIRVIEW_IN_FLIGHT", &ok);
        return ok && n > 0 ? static_cast<unsigned>(std::min(n, 512)) : 32u;
    }();
    return count;
}
