/*
 * Hashes a tree's files on many workers while one thread adds them and takes the results in the
 * order added. Files are numbered from 0, and number i lives in slot i % capacity_ of a ring.
 * Three counters move through the ring: added_ leads, claimed_ is advanced by the workers, and
 * taken_ follows. The adding thread checks full() before add, and calls flush before it waits in
 * take.
 */
#include "EntryFactsQueue.h"

#include <algorithm>

EntryFactsQueue::EntryFactsQueue(const FolderTree& tree, DigestKind kind, RunWait& wait,
                                 WeakestMethod* method)
    : tree_(tree), kind_(kind), wait_(wait), stop_(wait.token()), handles_(tree),
      capacity_(std::max<std::size_t>(256, 8 * std::size_t{requestsInFlight()})),
      slots_(std::make_unique<Slot[]>(capacity_)), method_(method) {}

EntryFactsQueue::~EntryFactsQueue() {
    // Files left behind: the writer ended early, so the run stops and its workers with it.
    if (added_.load(std::memory_order_relaxed) != taken_) wait_.stop();
    pool_.reset(); // returns once no worker is inside a file
}

// The slot is filled before the release store of added_, which a worker's acquire load pairs with.
// In a full ring this would overwrite a slot not yet taken.
void EntryFactsQueue::add(NodeId file) {
    const std::uint64_t i = added_.load(std::memory_order_relaxed);
    Slot& s = slots_[i % capacity_];
    s.node = file;
    s.done.store(false, std::memory_order_relaxed);
    added_.store(i + 1, std::memory_order_release);
}

void EntryFactsQueue::flush() {
    const std::uint64_t added = added_.load(std::memory_order_relaxed);
    if (added == flushed_) return;
    flushed_ = added;
    if (!pool_) {
        // One reader per worker, all made before the pool starts, because workers index readers_
        // without a lock.
        for (unsigned i = 0; i < requestsInFlight(); ++i)
            readers_.push_back(std::make_unique<EntryFactsReader>(kind_, method_ != nullptr));
        pool_ = std::make_unique<IoPool>(requestsInFlight(), stop_);
        pool_->start([this](unsigned worker) { return work(worker); });
    } else {
        pool_->wake();
    }
}

// Claims and reads one file; false means nothing to claim or an abort. A failed exchange reloads
// i, so the loop checks the new number against added_ again.
bool EntryFactsQueue::work(unsigned index) {
    std::uint64_t i = claimed_.load(std::memory_order_relaxed);
    do {
        if (stop_.stop_requested() || i >= added_.load(std::memory_order_acquire)) return false;
    } while (!claimed_.compare_exchange_weak(i, i + 1, std::memory_order_acq_rel));
    Slot& s = slots_[i % capacity_];
    EntryFactsReader& reader = *readers_[index];
    {
        thread_local std::string name;
        const FolderHandles::Handle folder = handles_.get(tree_.parent(s.node));
        const int dir = handles_.locate(s.node, folder, name);
        const std::uint64_t before = reader.bytesRead();
        s.taken.node = s.node;
        s.taken.error = 0;
        s.taken.result = reader.read(dir, name.c_str(), s.taken.facts, s.taken.error, stop_);
        // The reader's count runs over all its files, so only this file's share is added.
        bytes_.fetch_add(reader.bytesRead() - before, std::memory_order_relaxed);
        if (method_) method_->meet(reader.method());
    }
    // Sequentially consistent with the store of wakeAt_ and the look at done in take(), as
    // in PairVerdicts.
    s.done.store(true, std::memory_order_seq_cst);
    if (i >= wakeAt_.load(std::memory_order_seq_cst)) wait_.notify();
    return true;
}

// Needs at least one file added and not yet taken. The first look avoids waiting when the oldest
// file is ready.
bool EntryFactsQueue::take(Taken& taken) {
    const auto done = [this](std::uint64_t i) {
        return slots_[i % capacity_].done.load(std::memory_order_seq_cst);
    };
    if (!done(taken_)) {
        // Waiting for a later file saves wake-ups: with taken_ 10 and added_ 200 the target is 74,
        // with added_ 50 it is 49.
        std::uint64_t target =
            std::min(added_.load(std::memory_order_relaxed) - 1, taken_ + WakeBatch);
        wakeAt_.store(target, std::memory_order_seq_cst);
        const bool ready = wait_.until([&] {
            if (done(taken_)) return true;
            if (target != taken_ && done(target)) {
                // The target is done but the oldest file is not, so the oldest becomes the target.
                // Its worker may have finished before seeing the new wakeAt_, hence the second
                // look at done.
                target = taken_;
                wakeAt_.store(target, std::memory_order_seq_cst);
                return done(taken_);
            }
            return false;
        });
        if (!ready) return false;
    }
    Slot& s = slots_[taken_ % capacity_];
    // The slot gets the caller's old record in exchange, whose string storage the next file there
    // can reuse.
    std::swap(taken, s.taken);
    ++taken_;
    return true;
}
