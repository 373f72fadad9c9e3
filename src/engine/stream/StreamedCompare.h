#pragma once

#include "Level.h"
#include "StreamedWalk.h"
#include "engine/fields/EntryFields.h"
#include "engine/reading/Digest.h"
#include "engine/reading/FileRoutines.h"
#include "engine/run/Finding.h"
#include "engine/run/PumpClock.h"
#include "engine/run/RunWait.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class FieldCheck;
class FieldReads;
class FindingStore;
class LargePairComparer;
class PairVerdicts;
struct Checkpoint;

// Both passes of a run at once, over two sides that yield their folders' levels as the
// walk reaches them (LevelSource): memory holds the levels on the walk's path and a window
// ahead of it, not the trees. The walk goes in pass 1's order (tree 1's folders depth
// first, each folder's entries before its subfolders'), so pass 1's findings and notes are
// logged as they are made, exactly as a pass over whole trees makes them. Pass 2's findings
// are made on the same visit of each folder pair and wait, each with its place in pass 2's
// own order (tree 2's folders depth first), until the walk ends.
//
// A planner walks ahead: it takes the levels, matches them and hands their file pairs to
// workers (PairVerdicts) as a pass over whole trees does; the walk behind it takes the
// verdicts in order. Each file pair is compared once, for both passes. Where both sides
// give facts (manifests), the pairs are compared by them on the spot.
class StreamedCompare : public StreamedWalk {
public:
    struct Side {
        LevelSource* source;
        QString rootText; // the folder text as typed, which paths in findings begin with
        bool scanned;     // a folder listed here, whose files are read
    };
    // digest: set when a side gives facts; methods (two): with from-disk reading, where the
    // weakest way each side's files were read is kept.
    StreamedCompare(RunWait& wait, Side side1, Side side2, std::optional<DigestKind> digest,
                    WeakestMethod* methods = nullptr);
    ~StreamedCompare() override;
    StreamedCompare(const StreamedCompare&) = delete;
    StreamedCompare& operator=(const StreamedCompare&) = delete;

    // Where the findings go: they are read back from there once the walk is over.
    FindingStore& store() override { return *store_; }
    std::shared_ptr<const FindingSource> findings() const override;

    // Goes on from where an earlier run of the same comparison recorded its place, with
    // its findings so far in store(): they are logged again, and what it had reported is
    // passed by. Before walk().
    void resumeFrom(const Checkpoint& record) override;
    // Walks from the folder pair named by its names below each root instead, as a share of
    // a run of several processes: its paths and texts as the whole walk has them, and a
    // folder of it that cannot be listed is a finding. Before walk().
    void startAt(QStringList below1, QStringList below2);
    // Also compares the fields that check was asked for; before walk().
    void setFields(FieldCheck* check);
    // A large file pair (see PairVerdicts), open in pair and named by its paths, compared
    // elsewhere than by the walk's own readers: as LargePairComparer::compare does, each
    // side's count of bytes grown by what was compared. Before walk().
    struct LargePair {
        const FileComparer::Pair& pair;
        QString path1, path2;
        std::atomic<std::uint64_t>&bytes1, &bytes2;
    };
    using LargeCompare =
        std::function<std::optional<FileComparer::Result>(const LargePair& large, int& error)>;
    void compareLargeWith(LargeCompare compare) { largeWith_ = std::move(compare); }

    // Walks both sides: pass 1's findings and notes are logged and kept as they come.
    // False when the run stopped first. Raises what ends a run (a file that cannot be
    // opened, trouble in a manifest).
    bool walk() override;
    // Pass 2's findings in their order, logged and kept. After an abort there are none:
    // the pass that comes after an abort examines nothing.
    void finishPass2() override;

    bool same1() const override { return same1_; } // pass 1 found nothing
    bool same2() const override { return same2_; }
    // Entries of each side below its root, folders and files, as the walk met them
    // (whole subtrees that the walk passed by included).
    std::uint64_t folders(int side) const override { return folders_[side - 1]; }
    std::uint64_t files(int side) const override { return files_[side - 1]; }
    // Content read from each side's files.
    std::uint64_t bytes(int side) const override {
        return bytes_[side - 1].load(std::memory_order_relaxed) +
               largeBytes_[side - 1].load(std::memory_order_relaxed);
    }
    // Entries that pass 1 has examined so far (the run's thread; a progress line may ask).
    std::uint64_t entries() const override { return entries_; }

private:
    struct Planned;
    struct Frame;
    class Buffered;
    // How a file pair came out; sides: which file changed or disappeared (1 tree 1's).
    struct Outcome {
        enum Kind : std::uint8_t { Unknown, Same, Different, Changed, Gone, Unreadable };
        Kind kind = Unknown;
        std::uint8_t sides = 0;
        int error1 = 0, error2 = 0; // why a file could not be read
    };

    bool next(int side, LevelSource& source, Level& level);
    // Passes by the next subtree of source, read into keep when given. jump: it lies before
    // a resumed run's place, counted by the record: the source passes it by unread where it
    // can, and it is not counted again.
    void skipSubtree(int side, LevelSource& source, std::vector<Level>* keep, bool jump = false);
    void stepwise(bool on);
    // The planner.
    void enter(std::unique_ptr<Level> level1, std::unique_ptr<Level> level2, LevelSource* source2,
               std::unique_ptr<Buffered> replay, QString path1, QString path2, std::string key2,
               int depth, bool onWay);
    void submit(Planned& p);
    bool advance(std::size_t budget);
    void refill();
    // The walk behind it.
    bool report(Planned& p);
    Outcome outcomeOf(Planned& p, std::uint32_t i, std::uint32_t j);
    void levelError(int side, const Level& level, const QString& path, const std::string& key2);
    // What disappeared on the way to an entry of entrySide: the entry or a folder above it,
    // reported once per pass.
    void addGone(int side, int entrySide, const QString& path, bool isFile, const std::string& key2,
                 std::uint32_t row, std::uint32_t& seq);
    qint64 sizeOf(const Level& level, std::uint32_t row) const;
    void record(int side, Finding f, const std::string& key2, std::uint32_t row,
                std::uint32_t& seq);
    bool pumpNowAndThen();
    // The fields of the matched pair i, j of p: false when they differ.
    bool compareFields(Planned& p, std::uint32_t i, std::uint32_t j, bool contentsSame);
    // Whether a file pair is compared as links, by its fields, and not by its contents.
    bool asLinks(const Level& l1, std::uint32_t i, const Level& l2, std::uint32_t j) const;
    // Where the walk stands before reporting p, as a record.
    // Content read of the pairs reported so far, as a record counts it.
    std::uint64_t recordedBytes(int i) const;
    Checkpoint recordBefore(const Planned& p) const;
    QStringList namesBelowRoot(int side, const QString& path) const;

    RunWait& wait_;
    Side sides_[2];
    std::optional<DigestKind> digest_;
    int rootLength_[2] = {0, 0};
    std::atomic<std::uint64_t> bytes_[2] = {0, 0};      // by the workers, pairs ahead included
    std::atomic<std::uint64_t> largeBytes_[2] = {0, 0}; // by the run's thread, as it reports
    // What a record counts (the run's thread): the workers' bytes of the pairs reported, and
    // the record's this run went on from. The workers' of the pairs ahead are read again
    // by the run that goes on.
    std::uint64_t reported_[2] = {0, 0};
    std::unique_ptr<PairVerdicts> verdicts_; // when a side's files are read
    std::unique_ptr<LargePairComparer> large_;
    LargeCompare largeWith_;
    std::vector<Frame> stack_;                     // the planner's path
    std::deque<std::shared_ptr<Planned>> planned_; // level pairs planned, not yet reported
    std::uint64_t plannedEntries_ = 0;
    std::shared_ptr<FindingStore> store_;
    // Resuming: the names of the folder pair to go on with, until the planner reaches it.
    std::optional<QStringList> resumeAt_;
    QStringList start_[2];     // where the walk begins below the roots (startAt)
    bool resumeAfter_ = false; // the pair named there was reported too
    // The folder pair reported last: the place after it, where a stop finds none planned.
    std::shared_ptr<Planned> lastReported_;
    bool resumed_ = false; // the store's findings are logged again when the walk begins
    bool jumping_ = false; // on the way down to a resumed run's place, whose record counted
    bool same1_ = true, same2_ = true, stopped_ = false;
    std::uint64_t folders_[2] = {0, 0}, files_[2] = {0, 0};
    std::uint64_t entries_ = 0;
    std::uint32_t sincePump_ = 0;
    PumpClock clock_;
    FieldCheck* fields_ = nullptr;
    std::uint32_t resumedSaid_[2] = {0, 0};  // what the run before said its sides cannot give
    std::unique_ptr<FieldReads> fieldReads_; // the folder sides' fields, read ahead
    // Both sides are folders and the fields are asked: a file pair compared byte for byte
    // brings its fields with its verdict (from the statx of its change check), the last
    // taken kept here for compareFields, which comes right after it.
    bool fieldsWithVerdicts_ = false;
    struct {
        const Planned* planned = nullptr;
        std::uint32_t row = 0;
        EntryFields fields1, fields2;
    } verdictFields_;
};
