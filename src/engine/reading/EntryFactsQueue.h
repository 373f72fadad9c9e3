#pragma once

#include "engine/reading/EntryFacts.h"
#include "engine/reading/FolderHandles.h"
#include "engine/reading/IoPool.h"
#include "engine/reading/OrderedQueue.h"
#include "engine/run/RunWait.h"
#include "engine/trees/FolderTree.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

// The facts of a tree's files, read and hashed by many workers at once ahead of the
// run's thread, which adds the files in its own order and takes the facts in that
// order: what it writes does not depend on which worker was quick.
class EntryFactsQueue {
public:
    struct Taken {
        NodeId node = NoNode;
        EntryFactsReader::Result result = EntryFactsReader::Result::Ok;
        int error = 0;
        EntryFacts facts;
    };

    // With method, file contents are read from the storage, and the weakest way any was
    // read is kept there.
    EntryFactsQueue(const FolderTree& tree, DigestKind kind, RunWait& wait,
                    WeakestMethod* method = nullptr);
    ~EntryFactsQueue();
    EntryFactsQueue(const EntryFactsQueue&) = delete;
    EntryFactsQueue& operator=(const EntryFactsQueue&) = delete;

    bool full() const { return queue_.full(); }
    void add(NodeId file);
    // Lets the workers see what was added.
    void flush();
    // The oldest file's facts, which must be file's (PairviewError otherwise); false when
    // the run was aborted while waiting.
    bool take(NodeId file, Taken& taken);
    std::uint64_t bytesRead() const { return bytes_.load(std::memory_order_relaxed); }

private:
    struct Slot {
        NodeId node = NoNode;
        Taken taken;
    };
    bool work(unsigned worker);

    const FolderTree& tree_;
    DigestKind kind_;
    RunWait& wait_;
    const std::stop_token stop_; // the run's one abort
    FolderHandles handles_;
    OrderedQueue<Slot> queue_;
    std::atomic<std::uint64_t> bytes_{0};
    WeakestMethod* method_; // the run's thread's pointer; workers meet() through it
    std::vector<std::unique_ptr<EntryFactsReader>> readers_;
    std::unique_ptr<IoPool> pool_; // made when the first file comes
};
