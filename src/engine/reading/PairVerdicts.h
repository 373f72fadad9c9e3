#pragma once

#include "engine/fields/EntryFields.h"
#include "engine/reading/EntryFacts.h"
#include "engine/reading/FileRoutines.h"
#include "engine/reading/FolderHandles.h"
#include "engine/reading/IoPool.h"
#include "engine/reading/OrderedQueue.h"
#include "engine/reading/RingReads.h"
#include "engine/run/RunWait.h"
#include "engine/trees/FolderTree.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ManifestFacts;
struct Level;

// The file pairs a pass will compare, compared ahead of it by many workers at once.
// The pass adds the pairs in its own order and takes their verdicts in that order, so
// the findings, their order and their errors do not depend on which worker was quick.
// A bounded window of pairs is ahead at any time; large pairs come back open, for the
// run's thread to compare block by block.
//
// This is the one place that knows what a side is: two scanned trees compare their
// files byte for byte; where a tree comes from a manifest, a pair is equal when the
// digests are equal, a scanned side's file hashed with the manifest's digest as the
// pair is reached.
class PairVerdicts {
public:
    struct Verdict {
        FileComparer::Result result = FileComparer::Result::Different;
        int error = 0;
        FileComparer::Pair large;
        // Of a pair told Same, Different or Large, when fields are read (readFields()).
        bool fieldsRead = false;
        EntryFields fields1, fields2;
        // Content the workers read of this pair, counted in the run's counts already: a run
        // that records its place counts only the pairs it reported.
        std::uint64_t bytes1 = 0, bytes2 = 0;
    };
    // Pairs from this size on are compared by the run's thread, block by block.
    static constexpr std::uint64_t LargeFrom = 16u << 20;
    static constexpr std::size_t WorkerBlock = 128u << 10;

    // The byte counts grow by the content the workers read from each side. With methods
    // (walked side, other side), every byte is asked for from the storage, and each side's
    // weakest way of reading is kept there.
    // The workers leave their pairs once the run stops (wait.token()).
    PairVerdicts(const FolderTree& walked, const FolderTree& other, RunWait& wait,
                 std::atomic<std::uint64_t>& walkedBytes, std::atomic<std::uint64_t>& otherBytes,
                 WeakestMethod* methods = nullptr);
    // Pairs named by the levels that hold them (see addFrom), not by trees: a streamed run.
    // The folders' texts tell how their files may be read; digest is set when a side
    // gives facts rather than files.
    struct Folders {
        QString folder1, folder2;
        std::optional<DigestKind> digest;
    };
    PairVerdicts(const Folders& folders, RunWait& wait, std::atomic<std::uint64_t>& bytes1,
                 std::atomic<std::uint64_t>& bytes2, WeakestMethod* methods = nullptr);
    // A pass that leaves pairs behind ended early: the run stops, and the workers with it.
    ~PairVerdicts();
    PairVerdicts(const PairVerdicts&) = delete;
    PairVerdicts& operator=(const PairVerdicts&) = delete;

    // The rest is for the run's thread only.
    // Before the first pair: the workers read these fields (FieldRequest) of each file pair
    // they compare byte for byte, from the statx of its change check where there is one.
    void readFields(unsigned fields) { fields_ = fields; }
    bool full() const { return queue_.full(); }
    std::size_t room() const { return queue_.room(); }
    void add(NodeId walked, NodeId other);
    // The pair of entry row1 of level1 and row2 of level2: each level holds its folder's
    // handle (a folder side) or its entries' facts (a manifest side), and must stay as it
    // is until the verdict is taken, with take(number, ...), number counting from 0.
    void addFrom(const Level& level1, std::uint32_t row1, const Level& level2, std::uint32_t row2);
    // Lets the workers see what was added.
    void flush();
    // The verdict of the oldest pair, which must be walked and other: a verdict is never
    // paired with other files (PairviewError). False when the run stopped while waiting.
    bool take(NodeId walked, NodeId other, Verdict& verdict);
    // Without waiting: takes the oldest pair's verdict when it is in and plain (the files
    // the same or different, nothing else to tell), leaving walked and other and same; false
    // otherwise, the pair left for take().
    bool takePlain(NodeId& walked, NodeId& other, bool& same);
    // Once the oldest pair's verdict is in: whether it is plain; nothing before.
    std::optional<bool> oldestPlain();
    FolderHandles& walkedHandles() { return *walkedHandles_; }
    FolderHandles& otherHandles() { return *otherHandles_; }
    // A file's size for a finding: recorded in the directory, or in the manifest.
    qint64 sizeOf(bool walkedSide, NodeId node);

private:
    // Written by the run's thread before add() hands it on, then by the worker that
    // claimed it before it is marked done, then read by the run's thread.
    struct Slot : Verdict {
        NodeId walked = NoNode, other = NoNode;
        const Level *level1 = nullptr, *level2 = nullptr; // for a pair added from levels
    };
    // Worker i's own.
    struct Worker {
        explicit Worker(bool fromDisk) : comparer(WorkerBlock, LargeFrom, fromDisk) {}
        FileComparer comparer;
        std::string name1, name2;
        std::unique_ptr<EntryFactsReader> reader; // made for the first pair by digest
        EntryFacts facts1, facts2;
        // Made by the worker's own thread for its first pair; null where the kernel has
        // none. Holds the pairs of one folder pair at a time: batch, their slots' numbers.
        std::unique_ptr<RingReads> ring;
        bool ringTried = false;
        std::vector<std::uint64_t> batch;
        // The folders of the last pair, and a tree's handles of them (see work()).
        std::uint64_t folder1 = NoNode, folder2 = NoNode;
        std::optional<FolderHandles::Handle> held1, held2;
        FileComparer::BytesRead counted;     // of the comparer's, added to the run's counts
        FileComparer::BytesRead given;       // of the comparer's, given to finished pairs
        std::vector<std::uint64_t> finished; // verdicts told, not yet handed on (publish())
    };
    bool work(unsigned worker);
    static bool plain(const Slot& s);
    // The handle of node's folder on one side, held while dir (where node's name opens)
    // is used.
    FolderHandles::Handle folderOf(bool walkedSide, NodeId node, std::string& name, int& dir);
    // Compares the pairs waiting in the worker's ring, each read the quick way.
    void readBatch(Worker& w);
    // The pairs from first to end, compared byte for byte.
    void compareContents(Worker& w, std::uint64_t first, std::uint64_t end);
    // Hands the worker's finished pairs to the run's thread, their bytes counted first.
    void publish(Worker& w);
    // Gives s what the worker's comparer read since the pair it finished before.
    static void finish(Worker& w, Slot& s);
    // The pair's fields, after its verdict, where the verdict wants them.
    void readFieldsOf(const FileComparer& comparer, Slot& s, int dir1, const char* name1, int dir2,
                      const char* name2) const;
    FileComparer::Result compareByDigest(Worker& w, Slot& s);

    // Which folder holds one side's file of a slot (to tell it apart from the last one);
    // holding its handle while the folder's files are read; the directory to open the file
    // in (by its name there, left in name).
    std::uint64_t folderKey(bool first, const Slot& s) const;
    void hold(bool first, const Slot& s, std::optional<FolderHandles::Handle>& handle);
    int locate(bool first, const Slot& s, const std::optional<FolderHandles::Handle>& handle,
               std::string& name);
    bool regularPair(const Slot& s) const;
    void factsOf(bool first, const Slot& s, EntryFacts& facts) const;

    const FolderTree* walked_; // null for pairs added from levels
    const FolderTree* other_;
    RunWait& wait_;
    std::atomic<std::uint64_t>&walkedBytes_, &otherBytes_;
    const std::stop_token stop_;
    std::optional<FolderHandles> walkedHandles_, otherHandles_;
    const ManifestFacts *walkedFacts_ = nullptr, *otherFacts_ = nullptr; // null: scanned
    std::optional<DigestKind> digest_; // set when a side is a manifest
    OrderedQueue<Slot> queue_;
    static constexpr std::uint64_t ClaimMost = 16; // pairs a worker claims at once
    // Workers with a ring: each ring keeps 2 * ClaimMost blocks in flight, which a few
    // workers fill even from a cold disk, and whose pages stay as far as files filled them.
    static constexpr unsigned RingWorkers = 8;
    std::atomic<unsigned> ringsMade_{0}; // rings handed out to workers so far
    WeakestMethod* methods_;             // the run's thread's pointer; workers meet() through it
    // Pairs the listing calls regular are read before their sizes are asked for: not when
    // read from the disk, nor where file times come from another clock (see FileComparer).
    const bool quickReads_;
    const bool ringReads_; // and opened and read many at a time (RingReads)
    unsigned fields_ = 0;  // see readFields()
    // How the pass reads its pairs, told once: by digest (a side gives facts), through the
    // workers' rings (RingWorkers of them; the others, and a ring that failed, read as
    // Plain does), or with plain calls (read from the disk, or where times come from
    // another clock, or where rings are not wanted).
    enum class Strategy : std::uint8_t { Digest, Ring, Plain };
    Strategy strategy_ = Strategy::Plain;
    std::vector<Worker> workers_;  // sized before the pool starts, then one per worker
    std::unique_ptr<IoPool> pool_; // made when the first pair comes
};
