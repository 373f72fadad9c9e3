#pragma once

#include "engine/reading/FileRoutines.h"
#include "engine/run/Finding.h"
#include "engine/trees/FolderScanner.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class FindingStore;
class RunWait;
struct Checkpoint;

// What compares both sides of a streamed run and reports as it goes: this process's
// StreamedCompare, or a walk whose work other processes share. Pass 1's findings and
// notes are logged and kept in the walk's order, pass 2's at the end in theirs.
class StreamedWalk {
public:
    virtual ~StreamedWalk() = default;

    // Where the findings go: they are read back from there once the walk is over.
    virtual FindingStore& store() = 0;
    virtual std::shared_ptr<const FindingSource> findings() const = 0;
    // Goes on from a record of an earlier run of the same comparison. Before walk().
    virtual void resumeFrom(const Checkpoint& record) = 0;
    // Called at the boundaries between folder pairs when due() says so, and once when the
    // run stops before its end, with the place to go on from.
    std::function<bool()> checkpointDue;
    std::function<void(const Checkpoint&)> checkpoint;

    // False when the run stopped first; raises what ends a run.
    virtual bool walk() = 0;
    // Pass 2's findings in their order, logged and kept; none after an abort.
    virtual void finishPass2() = 0;

    virtual bool same1() const = 0; // pass 1 found nothing
    virtual bool same2() const = 0;
    // Entries of each side below its root, as the walk met them; content read from each
    // side's files; entries that pass 1 has examined so far.
    virtual std::uint64_t folders(int side) const = 0;
    virtual std::uint64_t files(int side) const = 0;
    virtual std::uint64_t bytes(int side) const = 0;
    virtual std::uint64_t entries() const = 0;
};

// Makes the walk of two folders for a run that shares its work (see
// CompareRequest::walkFolders). left1, left2: what the selection leaves out of each side,
// added to as the walk learns it; methods (two): with from-disk reading, how each side's
// files were read at worst, or null.
struct FolderWalkPlan {
    QString folder1, folder2; // as checked
    RunWait& wait;
    const ScanFilter& filter;
    LeftOut &left1, &left2;
    WeakestMethod* methods;
};
using FolderWalkMaker = std::function<std::unique_ptr<StreamedWalk>(const FolderWalkPlan&)>;
