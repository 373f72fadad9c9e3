#pragma once

#include "engine/manifest/ManifestReader.h"
#include "engine/reading/Digest.h"
#include "engine/reading/FileRoutines.h"
#include "engine/run/Finding.h"
#include "engine/run/RunHooks.h"
#include "engine/run/RunWait.h"
#include "engine/stream/StreamedWalk.h"
#include "engine/trees/FolderScanner.h"
#include "engine/trees/FolderTree.h"
#include "filter/FieldRequest.h"
#include "filter/Selection.h"
#include "remote/FarCommand.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CheckpointFile;
struct Checkpoint;
class FieldCheck;
class LevelSource;
class RunSide;
class StreamedCompare;
class TreeComparer;

// What one run compares: the two folder texts as typed and the entries that take part.
// Either folder text may name a manifest file instead of a folder, or be a far side,
// [USER@]HOST:PATH, reached as far says with the selection carried in its command.
// fromDisk asks for every byte compared from the storage rather than from the cache.
struct CompareRequest {
    QString folder1, folder2;
    ScanFilter filter;
    bool fromDisk = false;
    Selection selection = {}; // what filter was made from, to tell a manifest's apart from it
    FarOptions far = {};
    // No window shows the trees: the run may compare the sides as it reads them and keep
    // only the folders on its path (where the sides allow it), not both trees.
    bool streamed = false;
    // Two folders listed here, whole trees: pass 1 compares the file pairs of each folder
    // pair as soon as both are listed, while the scan goes on (its findings come in the
    // pass, as they would otherwise). The files must not be changed between scan() and
    // compare() then: a run that means to do so (a test) leaves this off.
    bool compareWhileListing = false;
    // A streamed run's record of where it is (see Checkpoint): written now and then, gone
    // on from when the same run starts again, removed once the run ends with a verdict.
    QString checkpointFile = {};
    // The fields beyond names, kinds and contents to compare as well: none by default.
    FieldRequest fields = {};
    // A streamed run of two folders walked by this instead of this process alone: a run
    // whose work several processes share (not where fields are compared).
    FolderWalkMaker walkFolders = {};
};

// What a run examined on one side.
struct RunCounts {
    std::uint64_t folders = 0; // folder nodes below the root
    std::uint64_t files = 0;   // file nodes
    std::uint64_t bytes = 0;   // file content read for the byte comparison
    LeftOut leftOut;           // what the selection and the hidden switch turned away
};

struct CompareResult {
    bool identical = false; // no finding in either pass (also after an abort: see aborted)
    bool aborted = false;   // an abort was asked for before the run ended
    // Set when a side was a manifest: file contents were compared by this digest.
    std::optional<DigestKind> comparedBy;
    // What the sides were, when not both folders: the log's lines, for the report.
    QStringList sideLines;
    // A side that is a manifest file: its own account of itself.
    std::optional<ManifestInfo> manifests[2];
    // A run that showed no difference but could not examine everything (an abort, a
    // folder that cannot be read, an entry that disappeared) has not shown identity
    // either: it is incomplete.
    enum class Outcome { Identical, NotIdentical, Incomplete };
    Outcome outcome() const;
    // "Result: IDENTICAL", "Result: NOT IDENTICAL" or "Result: INCOMPLETE"; after a
    // comparison by digest, " (contents compared by SHA-256 digests)" follows (see
    // RunSummary::headline, which the command line's last line and --json share).
    QString resultLine() const;
    // What was not examined, when the run is incomplete for that reason: the first such
    // finding and how many more there are; empty otherwise.
    QString incompleteReason() const;
    std::vector<Finding> findings1, findings2; // pass 1 (tree 1 against 2), pass 2
    std::vector<Note> notes;                   // apart from the findings: no effect on the verdict
    // A streamed run keeps its findings and notes here instead, out of memory once they are
    // many; the functions below read either.
    std::shared_ptr<const FindingSource> stored;
    void eachFinding(int pass, const std::function<void(const Finding&)>& fn) const;
    void eachNote(const std::function<void(const Note&)>& fn) const;
    FindingTally tally() const;
    // With fromDisk: how each side's contents were read, in words (readMethodText, at
    // worst over its files; a manifest's digests; a far side's own account). Empty without
    // fromDisk, and for a side that an abort kept from being read.
    QString read1, read2;
    RunCounts counts1, counts2;
    QStringList texts1() const; // the findings' lines, in order, for the report
    QStringList texts2() const;
    QStringList noteTexts() const;
};

// One whole run without a window: check the folders, scan both, compare both ways.
// The window, the command line, the tests and the benchmark all drive a run through
// this class and its hooks, on one thread: the run's thread. Failures are PairviewError
// with the user's texts; a failure, like an abort, stops the run's workers.
class CompareRun {
public:
    // How often a streamed run records its place in its checkpoint: at most this much work
    // is done again after a crash. Tests set 0 to record at every folder pair.
    static inline qint64 checkpointEveryMs = 2000;
    // The memory that a run's trees may take; 0: three quarters of what the system has
    // available when the scan begins. Tests set a small room.
    static inline std::uint64_t treeRoom = 0;

    CompareRun(CompareRequest request, RunHooks hooks);
    ~CompareRun();
    CompareRun(const CompareRun&) = delete;
    CompareRun& operator=(const CompareRun&) = delete;

    // Trims both folder texts (folder 1 first) and raises "Folder %1 doesn't exist.",
    // "Folder %1 cannot be read. <reason>" or "Folders to compare are the same.". A text
    // that names a manifest file makes that side a manifest; its header is read here.
    // folder1()/folder2() hold the texts as far as the check got, also after it raised. scan()
    // checks when this has not passed yet.
    void check();
    const QString& folder1() const { return request_.folder1; }
    const QString& folder2() const { return request_.folder2; }
    // After check() or scan() raised: the folder (1 or 2) whose text, listing, manifest or
    // far side the error is about, so that a front end can point at it; 0 otherwise.
    int failedFolder() const { return failedFolder_; }

    // Logs "Creating folder trees", checks the folders (see check()), then reports
    // RunStep::Scan and builds both trees; hooks.step reports RunStep::Tree1Built (also
    // when the abort came during its scan) and RunStep::Tree2Built (only when its scan
    // began). False when aborted: both trees empty. Raises as check() does, trees empty.
    bool scan();

    // Logs "Examining folder 1..." and "Examining folder 2...", runs both passes
    // (RunStep::Pass1Done, RunStep::Pass2Done) and fills the result. An abort stops the
    // pass it meets; the passes after it examine nothing.
    const CompareResult& compare();

    // check, scan and compare in one go; the result says whether it was aborted.
    const CompareResult& execute();

    const CompareResult& result() const { return result_; }
    // Where a run that went on from a checkpoint took up the work: the folder (below the
    // roots) and the entries compared before.
    struct Resumed {
        QString folder;
        std::uint64_t entries = 0;
    };
    const std::optional<Resumed>& resumed() const { return resumed_; }
    // Content read so far by the passes, also while one is under way: for a progress line.
    std::uint64_t bytesRead() const;
    // Entries so far: those in both trees while they are built, then those that the
    // pass under way has examined.
    std::uint64_t entriesDone() const;
    // How far the pass under way is through its tree (in units of its own, see
    // TreeComparer::progressDone); no total while the trees are built, before their size
    // is known.
    struct Progress {
        std::uint64_t done = 0;
        std::optional<std::uint64_t> total;
    };
    Progress progress() const;
    FolderTree& tree1() { return tree1_; }
    FolderTree& tree2() { return tree2_; }

private:
    ScanFilter sidesFilter();
    void checkDigests(DigestKind kind1, DigestKind kind2) const;

    CompareRequest request_;
    std::unique_ptr<RunSide> sides_[2]; // from check() on
    QStringList sideLines_;             // what the sides are, logged before the scan
    RunHooks hooks_;
    RunWait wait_{hooks_}; // the run's one stop: the scan's and the passes' workers see it
    FolderTree tree1_, tree2_;
    // Pass 1 begun during the scan (CompareRequest::compareWhileListing), until compare()
    // goes on with it; after the trees, so that its workers stop before the trees go.
    std::unique_ptr<TreeComparer> early_;
    CompareResult result_;
    LeftOut leftOut_[2]; // kept from the scan for the result
    bool checked_ = false;
    int failedFolder_ = 0;
    // Runs work for one folder; an error it raises is about that folder.
    template <typename Work> auto forFolder(int folder, Work&& work) {
        try {
            return work();
        } catch (...) {
            failedFolder_ = folder;
            throw;
        }
    }

    // Both folders scanned at once on this machine.
    bool scanLocal();
    // A side that is a manifest or a far folder, and the other however it is given.
    bool scanSides();
    // Starts what works elsewhere on both sides (streamed: for levels, not trees).
    void startSides(const ScanFilter& filter, bool streamed);
    // Runs work on side i (0, 1), those read here before those from far; false as soon as
    // one says so.
    bool eachSide(const std::function<bool(RunSide&, int)>& work);
    // What a side that has come says of itself; logged.
    void arrived(const RunSide& side);
    // Whether both sides can be compared as they are read (see CompareRequest::streamed);
    // when they can, they are made ready for it.
    bool streamSides(const ScanFilter& filter);
    const CompareResult& compareStreamed();
    // The end of either way of comparing: how each side was read, the verdict, the counts.
    void closeResult(bool same, WeakestMethod (&methods1)[2], WeakestMethod (&methods2)[2]);
    const TreeComparer* comparer_ = nullptr; // while a pass runs
    // A streamed run's sides, from the scan to the comparison; the walk while it runs.
    std::unique_ptr<LevelSource> levels_[2];
    std::optional<DigestKind> streamDigest_;
    ScanFilter streamFilter_; // the sides' sources ask it while they list
    std::optional<Resumed> resumed_;
    // A streamed run's checkpoint file, read when its sides are made ready; the place it
    // records; what is kept there of each manifest side's first reading (see ManifestLevels).
    std::unique_ptr<CheckpointFile> checkpoint_;
    std::unique_ptr<Checkpoint> place_;
    QByteArray savedChecks_[2];
    std::optional<std::uint64_t> streamedEntries_; // examined by the streamed walk, once over
    // Raises, naming --check, once the trees take more than the room the machine has.
    void checkTreeRoom();
    std::uint64_t room_ = 0; // for the trees of this run's scan; 0 none known
    unsigned roomLooks_ = 0;
    // What a checkpoint records of this run, to refuse one of another.
    QStringList checkpointIdentity() const;
    const StreamedWalk* streaming_ = nullptr;
    bool sharedWalk_ = false; // the sides are walked through request_.walkFolders
    // The fields asked for, from the comparison's start to its end; the side findings.
    std::unique_ptr<FieldCheck> startFields();
};
