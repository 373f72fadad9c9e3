/*
 * Lets the calling thread and one helper share an array of jobs, the caller working from the front
 * and the helper from the back until they meet. A job's atomic state moves from Free to Claimed by
 * compare-exchange, which gives it to one thread, then to Done. A batch needs start(), a take()
 * for each job in order, then finish() before the jobs go away.
 */
#include "PairQueue.h"

PairQueue::PairQueue() {
    if (std::thread::hardware_concurrency() > 1) helper_ = std::thread([this] { helperLoop(); });
}

PairQueue::~PairQueue() {
    if (!helper_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    helper_.join();
}

void PairQueue::run(Job& job, FileComparer& comparer) {
    // The comparer counts on from job to job, so the job's own bytes are a difference.
    const FileComparer::BytesRead before = comparer.bytesRead();
    job.result =
        comparer.compare(job.dir1, job.name1.c_str(), job.dir2, job.name2.c_str(), job.error);
    job.bytesRead = {comparer.bytesRead().first - before.first,
                     comparer.bytesRead().second - before.second};
    // Release after the plain fields: whoever reads Done with acquire sees result, error and
    // bytesRead complete.
    job.state.store(Done, std::memory_order_release);
    job.state.notify_all();
}

void PairQueue::helperLoop() {
    FileComparer comparer; // buffers of its own
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || (jobs_ && !busy_); });
        if (stop_) return;
        busy_ = true;
        Job* jobs = jobs_;
        const std::size_t count = count_;
        lock.unlock();
        // From the end backwards: where the run's thread has claimed a job, it has
        // claimed every job before it too.
        for (std::size_t i = count; i-- > 0 && !cancel_.load(std::memory_order_relaxed);) {
            int expected = Free;
            if (!jobs[i].state.compare_exchange_strong(expected, Claimed,
                                                       std::memory_order_acq_rel))
                break;
            run(jobs[i], comparer);
        }
        lock.lock();
        // Clearing jobs_ is what finish() waits for, and it keeps the helper asleep until the next
        // start().
        jobs_ = nullptr;
        busy_ = false;
        wake_.notify_all();
    }
}

void PairQueue::start(Job* jobs, std::size_t count) {
    if (!hasHelper()) return;
    {
        std::lock_guard lock(mutex_);
        cancel_.store(false);
        jobs_ = jobs;
        count_ = count;
        busy_ = false;
    }
    wake_.notify_all();
}

FileComparer::Result PairQueue::take(Job& job, FileComparer& comparer, int& error) {
    int expected = Free;
    if (job.state.compare_exchange_strong(expected, Claimed, std::memory_order_acq_rel)) {
        run(job, comparer);
    } else {
        while (job.state.load(std::memory_order_acquire) != Done)
            job.state.wait(Claimed, std::memory_order_acquire);
    }
    error = job.error;
    return job.result;
}

void PairQueue::finish() {
    if (!hasHelper()) return;
    // The flag is looked at between jobs, so the wait lasts at most the one comparison in
    // progress.
    cancel_.store(true);
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return !jobs_ && !busy_; });
}
