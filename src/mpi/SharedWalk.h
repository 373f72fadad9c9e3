#pragma once

#include "engine/stream/Checkpoint.h"
#include "engine/stream/FindingStore.h"
#include "engine/stream/StreamedWalk.h"
#include "mpi/LocalWorker.h"
#include "mpi/Ranks.h"
#include "mpi/Unit.h"
#include "mpi/WorkerRank.h"

#include <QStringList>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Rank 0's walk of a run whose units every rank shares, itself included: it keeps the
// units, hands them out in the walk's order to whichever rank has room for more, takes
// their results in any order and reports them in the walk's order, exactly as one
// process's streamed walk reports the same folders. What one rank cannot read is looked
// at again by rank 0 (by another rank when rank 0 could not read it) before it stands; a
// rank that cannot read what the other can ends the run.
class SharedWalk : public StreamedWalk {
public:
    // stats: each rank's work, added to as results are taken (one a rank).
    SharedWalk(const FolderWalkPlan& plan, Ranks& ranks, const UnitSides& sides,
               std::vector<RankStats>& stats);
    ~SharedWalk() override;

    FindingStore& store() override { return *store_; }
    std::shared_ptr<const FindingSource> findings() const override;
    void resumeFrom(const Checkpoint& record) override;
    bool walk() override;
    void finishPass2() override;
    bool same1() const override { return same1_; }
    bool same2() const override { return same2_; }
    std::uint64_t folders(int side) const override { return folders_[side - 1]; }
    std::uint64_t files(int side) const override { return files_[side - 1]; }
    std::uint64_t bytes(int side) const override { return bytes_[side - 1]; }
    std::uint64_t entries() const override { return entries_; }

private:
    struct Node {
        Unit unit;
        std::vector<std::uint32_t> order1, key2; // its place in pass 1's and pass 2's order
        std::optional<UnitResult> result;
        std::vector<std::size_t> children; // the folder pairs below it, in pass 1's order
        // Something in it could not be read by the rank that did it first: another looks.
        std::optional<UnitResult> first;
        int firstRank = -1;
        int onlyRank = -1; // the rank that must look again: rank 0, whose view decides
        std::size_t parent = NoNode;
        // A Pair's own entries (folders, files) by side, and its folders without a
        // counterpart: what a checkpoint before a unit below it leaves out of its counts.
        std::uint64_t own[2][2] = {{0, 0}, {0, 0}};
        QStringList alone1, alone2;
        bool onWay = false; // going on from a record: reported before, listed for its subfolders
    };
    // A very large file pair shared by ranges: who asked, and its ranges' ends so far.
    struct Split {
        int asker = 0;
        std::uint64_t ask = 0;
        RangeAsk pair;
        std::vector<std::optional<RangeEnd>> parts;
        // A rank that could not read a range, and how, while the asker looks again.
        std::vector<int> failedOn;
        std::vector<RangeEnd> failed;
        std::size_t left = 0;
    };
    void giveRange(int rank, RangeTask task);
    void split(int asker, std::uint64_t ask, const RangeAsk& pair);
    void rangeDone(int rank, std::uint64_t split, std::uint64_t part, const RangeEnd& end);
    static constexpr std::size_t NoNode = static_cast<std::size_t>(-1);
    std::size_t add(Unit unit, std::vector<std::uint32_t> order1, std::vector<std::uint32_t> key2,
                    std::size_t parent);
    bool receive();
    void take(int rank, std::size_t id, std::optional<UnitResult> result);
    void accept(int rank, std::size_t id, UnitResult result);
    void addChildren(std::size_t id, const std::optional<UnitResult::Child>& way,
                     const std::vector<UnitResult::Child>& pairs, const QStringList& alone1,
                     const QStringList& alone2);
    // The place before a unit in a checkpoint's terms: a folder pair not reported before.
    std::optional<Checkpoint> recordBefore(std::size_t id) const;
    void recordAtStop();
    void dispatch();
    bool report();
    void reportNode(Node& node);
    bool goneBefore(int pass, const Finding& f);
    void stopAll();

    FolderWalkPlan plan_;
    Ranks& ranks_;
    UnitSides sides_;
    std::unique_ptr<LocalWorker> local_;
    std::deque<Node> nodes_;
    std::set<std::pair<std::vector<std::uint32_t>, std::size_t>> ready_; // in pass 1's order
    std::vector<std::vector<std::size_t>> inFlight_;                     // by rank
    std::vector<std::size_t> toReport_; // nodes in pass 1's order, the next last (the
                                        // deque keeps them in place as it grows)
    std::uint64_t open_ = 0;            // nodes whose result has not been taken
    std::shared_ptr<FindingStore> store_;
    bool same1_ = true, same2_ = true, stopped_ = false;
    std::uint64_t folders_[2] = {0, 0}, files_[2] = {0, 0}, bytes_[2] = {0, 0};
    std::uint64_t entries_ = 0;
    std::vector<RankStats>& stats_;
    std::map<std::uint64_t, Split> splits_;
    std::uint64_t nextSplit_ = 0;
    int nextRangeRank_ = 0;            // the ranks take ranges in turn
    std::optional<Checkpoint> resume_; // the record this run goes on from
    struct Place {
        FindingStore::Mark mark;
        Checkpoint record;
    };
    std::optional<Place> lastPlace_; // the last unit that a record could have been before
};
