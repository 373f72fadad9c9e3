#pragma once

#include "FileRoutines.h"
#include "FolderHandles.h"
#include "FolderTree.h"
#include "IoPool.h"
#include "RunWait.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The file pairs a pass will compare, compared ahead of it by many workers at once.
// The pass adds the pairs in its own order and takes their verdicts in that order, so
// the findings, their order and their errors do not depend on which worker was quick.
// A bounded window of pairs is ahead at any time; large pairs come back open, for the
// run's thread to compare block by block.
class PairVerdicts {
public:
    struct Verdict {
        NodeId walked = NoNode, other = NoNode;
        FileComparer::Result result = FileComparer::Result::Different;
        int error = 0;
        FileComparer::Pair large;
    };
    // Pairs from this size on are compared by the run's thread, block by block.
    static constexpr std::uint64_t LargeFrom = 16u << 20;
    static constexpr std::size_t WorkerBlock = 128u << 10;

    // The byte counts grow by the content the workers read from each side. With methods
    // (walked side, other side), every byte is asked for from the storage, and each side's
    // weakest way of reading is kept there.
    PairVerdicts(const FolderTree& walked, const FolderTree& other, RunWait& wait,
                 std::atomic<std::uint64_t>& walkedBytes, std::atomic<std::uint64_t>& otherBytes,
                 WeakestMethod* methods = nullptr);
    ~PairVerdicts();
    PairVerdicts(const PairVerdicts&) = delete;
    PairVerdicts& operator=(const PairVerdicts&) = delete;

    bool full() const { return added_.load(std::memory_order_relaxed) - taken_ >= capacity_; }
    std::size_t room() const {
        return capacity_ - (added_.load(std::memory_order_relaxed) - taken_);
    }
    void add(NodeId walked, NodeId other);
    // Lets the workers see what was added.
    void flush();
    // The oldest pair's verdict; false when the run was aborted while waiting.
    bool take(Verdict& verdict);
    FolderHandles& walkedHandles() { return walkedHandles_; }
    FolderHandles& otherHandles() { return otherHandles_; }
    // Stops the workers; every pair not taken is dropped with its handles.
    void stop();

private:
    enum : int { Free = 0, Done = 1 };
    struct Slot {
        NodeId walked = NoNode, other = NoNode;
        std::atomic<int> state{Free};
        FileComparer::Result result = FileComparer::Result::Different;
        int error = 0;
        FileComparer::Pair large;
    };
    struct Worker {
        explicit Worker(bool fromDisk) : comparer(WorkerBlock, LargeFrom, fromDisk) {}
        FileComparer comparer;
        std::string name1, name2;
    };
    bool work(unsigned worker);

    const FolderTree& walked_;
    const FolderTree& other_;
    RunWait& wait_;
    std::atomic<std::uint64_t>&walkedBytes_, &otherBytes_;
    FolderHandles walkedHandles_, otherHandles_;
    const std::size_t capacity_;
    std::unique_ptr<Slot[]> slots_;
    std::atomic<std::uint64_t> added_{0}, claimed_{0};
    std::uint64_t taken_ = 0, flushed_ = 0;
    static constexpr std::uint64_t WakeBatch = 64;
    std::atomic<std::uint64_t> wakeAt_{0}; // workers wake the run's thread from this pair on
    std::atomic<bool> cancel_{false};
    WeakestMethod* methods_;
    std::vector<Worker> workers_;
    std::unique_ptr<IoPool> pool_; // made when the first pair comes
};
