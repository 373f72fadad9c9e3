/*
 * Passes files through a bounded ring of slots from the run's thread to a pool of workers and back
 * in the order added. After add, flush must follow for workers to start; each then claims a slot,
 * reads the facts into it and marks it done, and take hands out the oldest.
 */
#include "engine/reading/EntryFactsQueue.h"

#include "base/Error.h"

#include <algorithm>

EntryFactsQueue::EntryFactsQueue(const FolderTree& tree, DigestKind kind, RunWait& wait,
                                 WeakestMethod* method)
    : tree_(tree), kind_(kind), wait_(wait), stop_(wait.token()), handles_(tree),
      queue_(std::max<std::size_t>(256, 8 * std::size_t{requestsInFlight()}), wait),
      method_(method) {}

EntryFactsQueue::~EntryFactsQueue() {
    // Files left behind: the writer ended early, so the run stops and its workers with it.
    if (queue_.waiting() != 0) wait_.stop();
    pool_.reset(); // returns once no worker is inside a file
}

void EntryFactsQueue::add(NodeId file) {
    queue_.back().node = file;
    queue_.add();
}

void EntryFactsQueue::flush() {
    if (!queue_.newSinceLastLook()) return;
    if (!pool_) {
        // All readers exist before the pool starts, since workers index this vector without a
        // lock.
        for (unsigned i = 0; i < requestsInFlight(); ++i)
            readers_.push_back(std::make_unique<EntryFactsReader>(kind_, method_ != nullptr));
        pool_ = std::make_unique<IoPool>(requestsInFlight(), stop_);
        pool_->start([this](unsigned worker) { return work(worker); });
    } else {
        pool_->wake();
    }
}

bool EntryFactsQueue::work(unsigned index) {
    std::uint64_t i = 0, end = 0;
    if (!queue_.claim(i, end, stop_, [](std::uint64_t) { return 1; })) return false;
    Slot& s = queue_.at(i);
    EntryFactsReader& reader = *readers_[index];
    {
        thread_local std::string name;
        const FolderHandles::Handle folder = handles_.get(tree_.parent(s.node));
        const int dir = handles_.locate(s.node, folder, name);
        const std::uint64_t before = reader.bytesRead();
        s.taken.node = s.node;
        s.taken.error = 0;
        s.taken.result = reader.read(dir, name.c_str(), s.taken.facts, s.taken.error, stop_);
        // No other worker uses this reader, so the difference is this file's bytes alone.
        bytes_.fetch_add(reader.bytesRead() - before, std::memory_order_relaxed);
        if (method_) method_->meet(reader.method());
    }
    // Must come last: once done, the slot may be taken and reused by the run's thread.
    queue_.done(i);
    return true;
}

bool EntryFactsQueue::take(NodeId file, Taken& taken) {
    // Checked in every build: facts taken for another file would be written as its.
    if (const Slot* s = queue_.peekOldest(); !s || s->node != file)
        throw PairviewError(QStringLiteral("Internal error: a file's facts lost their file."));
    Slot* s = queue_.oldest();
    if (!s) return false;
    // The swap leaves the caller's old strings in the slot for reuse, so a slot starts its next
    // file with stale facts.
    std::swap(taken, s->taken);
    queue_.pop();
    return true;
}
