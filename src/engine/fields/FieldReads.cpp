/*
 * Reads entry fields on a few threads ahead of the run's thread. Batches go through a locked queue
 * in the order added; a worker takes one, fills its items without the lock, then sets done and
 * wakes the waiter. The items may be looked at only after wait() has returned true.
 */
#include "FieldReads.h"

#include "base/UniqueFd.h"
#include "engine/run/RunWait.h"

#include <fcntl.h>

FieldReads::FieldReads(unsigned fields, RunWait& wait) : fields_(fields), wait_(wait) {
    // Few: each read is a system call or two, and the pair workers read at the same time.
    constexpr unsigned Threads = 3;
    for (unsigned i = 0; i < Threads; ++i)
        threads_.emplace_back([this](std::stop_token stop) { work(stop); });
}

FieldReads::~FieldReads() {
    for (std::jthread& t : threads_)
        t.request_stop();
    ready_.notify_all();
    // Joins here, while the queue and mutex still exist; all were asked to stop first, so they
    // wind down together.
    threads_.clear();
}

void FieldReads::add(std::shared_ptr<Batch> batch) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(batch));
    }
    ready_.notify_one();
}

bool FieldReads::wait(const Batch& batch) {
    // Acquire pairs with the worker's store, making the fields written before it visible here.
    if (batch.done.load(std::memory_order_acquire)) return true;
    return wait_.until([&batch] { return batch.done.load(std::memory_order_seq_cst); });
}

void FieldReads::work(std::stop_token stop) {
    const std::stop_token run = wait_.token();
    while (!stop.stop_requested() && !run.stop_requested()) {
        std::shared_ptr<Batch> batch;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, stop, [this] { return !queue_.empty(); });
            if (queue_.empty()) return; // stopped
            batch = std::move(queue_.front());
            queue_.pop_front();
        }
        const int dir1 = batch->folder1 ? batch->folder1->get() : AT_FDCWD;
        const int dir2 = batch->folder2 ? batch->folder2->get() : AT_FDCWD;
        for (Item& item : batch->items) {
            // Leaves done unset, so a half-read batch is not taken for a finished one.
            if (run.stop_requested()) return;
            if (item.read1) readEntryFields(dir1, item.name1.c_str(), fields_, item.fields1);
            if (item.read2) readEntryFields(dir2, item.name2.c_str(), fields_, item.fields2);
        }
        // Sequentially consistent with the run's thread's look (RunWait::until).
        batch->done.store(true, std::memory_order_seq_cst);
        wait_.notify();
    }
}
