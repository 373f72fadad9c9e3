#include "engine/reading/IoPool.h"

#include "base/UniqueFd.h"

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr unsigned SampleEvery = 16; // jobs; a thread's CPU clock costs a system call
constexpr unsigned Window = 8;       // samples per decision

std::uint64_t nowNs(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return std::uint64_t(t.tv_sec) * 1000000000u + std::uint64_t(t.tv_nsec);
}

// How long the thread has waited, ready to run, for a core (the second figure of its
// schedstat); 0 where the system does not say. A worker that waits for a core is not
// waiting for storage: on a busy machine that wait would otherwise call for more workers,
// who crowd the cores more.
std::uint64_t queuedNs(int schedstat) {
    char text[96];
    const ssize_t n = schedstat >= 0 ? pread(schedstat, text, sizeof text - 1, 0) : -1;
    if (n <= 0) return 0;
    text[n] = '\0';
    char* end = nullptr;
    std::strtoull(text, &end, 10);
    return std::strtoull(end, nullptr, 10);
}
} // namespace

unsigned IoPool::perCore() {
    return std::max(2u, std::thread::hardware_concurrency());
}

IoPool::IoPool(unsigned threads, std::stop_token stop, unsigned least) : stop_(std::move(stop)) {
    least_ = std::clamp(least, 1u, std::max(1u, threads));
    allowed_.store(std::min(threads, 4 * least_));
    asleep_.assign(threads, 0);
    for (unsigned i = 0; i < threads; ++i)
        wake_.push_back(std::make_unique<std::condition_variable>());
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
    for (auto& cv : wake_)
        cv->notify_one();
    for (std::thread& t : threads_)
        t.join();
}

void IoPool::start(Work work) {
    std::lock_guard lock(mutex_);
    work_ = std::move(work);
    wakeAllowed();
}

void IoPool::wake() {
    std::lock_guard lock(mutex_);
    if (work_) wakeAllowed();
}

// Under the lock. A worker that is awake sees the new generation before it sleeps.
void IoPool::wakeAllowed() {
    ++generation_;
    const unsigned allowed = std::min(size(), allowed_.load(std::memory_order_relaxed));
    for (unsigned i = 0; i < allowed; ++i)
        if (asleep_[i]) wake_[i]->notify_one();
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
    const UniqueFd schedstat(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC));
    for (;;) {
        asleep_[index] = 1;
        wake_[index]->wait(lock, [&] {
            return quit_ || (work_ && generation_ != seen &&
                             index < allowed_.load(std::memory_order_relaxed));
        });
        asleep_[index] = 0;
        if (quit_) return;
        seen = generation_;
        Work work = work_; // stop() may drop the pool's copy while this one runs
        ++inside_;
        lock.unlock();
        while (index < allowed_.load(std::memory_order_relaxed) && !stop_.stop_requested()) {
            const bool sample = jobs_.fetch_add(1, std::memory_order_relaxed) % SampleEvery == 0;
            const std::uint64_t wall = sample ? nowNs(CLOCK_MONOTONIC) : 0;
            const std::uint64_t cpu = sample ? nowNs(CLOCK_THREAD_CPUTIME_ID) : 0;
            const std::uint64_t queued = sample ? queuedNs(schedstat.get()) : 0;
            if (!work(index)) break;
            if (sample) {
                const std::uint64_t waited = nowNs(CLOCK_MONOTONIC) - wall,
                                    inQueue = queuedNs(schedstat.get()) - queued;
                measure(waited - std::min(waited, inQueue), nowNs(CLOCK_THREAD_CPUTIME_ID) - cpu);
            }
        }
        work = nullptr;
        lock.lock();
        if (--inside_ == 0) idle_.notify_all();
    }
}

// Mostly waiting: twice the workers; mostly computing: half, down to one per core.
void IoPool::measure(std::uint64_t wallNs, std::uint64_t cpuNs) {
    int change = 0;
    {
        std::lock_guard lock(measureMutex_);
        sampleWall_ += wallNs;
        sampleCpu_ += cpuNs;
        if (++samples_ < Window) return;
        const unsigned allowed = allowed_.load(std::memory_order_relaxed);
        if (sampleCpu_ * 2 < sampleWall_ && allowed < size()) {
            allowed_.store(std::min(size(), allowed * 2), std::memory_order_relaxed);
            change = 1;
        } else if (sampleCpu_ * 10 > sampleWall_ * 8 && allowed > least_) {
            allowed_.store(std::max(least_, allowed / 2), std::memory_order_relaxed);
        }
        sampleWall_ = sampleCpu_ = 0;
        samples_ = 0;
    }
    if (change > 0) wake();
}

unsigned requestsInFlight() {
    static const unsigned count = [] {
        bool ok = false;
        const int n = qEnvironmentVariableIntValue("PAIRVIEW_IN_FLIGHT", &ok);
        return ok && n > 0 ? static_cast<unsigned>(std::min(n, 512)) : 32u;
    }();
    return count;
}
