#pragma once

#include "engine/fields/FieldCheck.h"
#include "engine/manifest/ManifestReader.h"
#include "engine/reading/Digest.h"
#include "engine/reading/FileRoutines.h"
#include "engine/run/RunWait.h"
#include "engine/trees/FolderScanner.h"
#include "engine/trees/FolderTree.h"
#include "filter/Selection.h"
#include "remote/FarCommand.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class LevelSource;

// One side of a run, chosen once from its operand: a folder listed here (FolderSide), a
// manifest file (ManifestSide) or a folder on another machine (FarSide). The run asks it
// for its whole tree (build) or, streamed, for its levels, and never asks its kind; what
// stays in CompareRun is the order in which the sides work.
class RunSide {
public:
    // The side that text names, trimmed in place (number: 1 or 2). Raises "Folder %1
    // doesn't exist." or "Folder %1 cannot be read. <reason>"; a manifest's header is read.
    static std::unique_ptr<RunSide> of(QString& text, int number, const FarOptions& far,
                                       const Selection& selection);
    RunSide(QString text, int number) : text_(std::move(text)), number_(number) {}
    virtual ~RunSide() = default;
    RunSide(const RunSide&) = delete;
    RunSide& operator=(const RunSide&) = delete;

    const QString& text() const { return text_; } // as typed, trimmed
    int number() const { return number_; }

    // Its files are read here, not compared by the facts a manifest gives.
    virtual bool scanned() const { return false; }
    // It comes from another machine: waited for only after the sides read here.
    virtual bool far() const { return false; }
    // What the log says of it before the scan, against the run's selection.
    virtual QStringList lines(const Selection& selection) const;
    // The run's filter narrowed to what this side was written with: an entry takes part
    // only where every side would have taken it.
    virtual void narrow(ScanFilter& filter, const Selection& selection) const;
    // Starts what works elsewhere, before anything is read here; streamed: for levels.
    virtual void start(const ScanFilter& filter, RunWait& wait, bool streamed);
    // What the log says of it once it has come (a far side's own account); empty before.
    virtual QString arrival() const { return {}; }
    // Lets go of what start() or prepare() began and the run no longer needs, on every
    // way out of the scan: a far command, a sorted manifest that levels() did not take.
    virtual void drop() {}

    // The whole tree; false when the run stopped. Raises the side's trouble.
    virtual bool build(FolderTree& tree, const ScanFilter& filter, RunWait& wait,
                       LeftOut& leftOut) = 0;

    // Streamed: the first reading of the whole side, beside the other's (perhaps on a
    // thread of its own); goOn is asked now and then. kept: what a checkpoint kept of it
    // (see kept()), which then stands for the reading; empty when none.
    virtual void survey(const std::function<bool()>& goOn, const QByteArray& kept);
    // Then made ready to be listed level by level; false when the run stopped.
    virtual bool prepare(const ScanFilter& filter, RunWait& wait, LeftOut& leftOut);
    // Once ready: the digest its files carry; none for files that are read.
    virtual std::optional<DigestKind> digest() const { return std::nullopt; }
    // Once ready, before levels(): what a checkpoint keeps of its first reading; empty
    // when there is nothing to keep.
    virtual QByteArray kept() const { return {}; }
    // Its levels in the run's order; filter outlives them.
    virtual std::unique_ptr<LevelSource> levels(const ScanFilter& filter, DigestKind digest,
                                                RunWait& wait, LeftOut& leftOut) = 0;

    // With from-disk reading: how its files were read, in words, from the weakest way met
    // by the walk over it (walked) and by the walk over the other side (other).
    virtual QString readClaim(WeakestMethod& walked, WeakestMethod& other, bool aborted) const = 0;
    // What a checkpoint records of it, as "name: value" lines.
    virtual QStringList identity() const;
    // What it can give of the fields beyond contents.
    virtual FieldCheck::Side fieldSide() const;
    // A manifest Pairview wrote with links recorded as links.
    bool recordsLinks() const;
    // Its own account when it is a manifest file, for the result; none otherwise.
    virtual const ManifestInfo* manifestFile() const { return nullptr; }

protected:
    // A manifest's account of itself (a far side's once it has come), where links are
    // concerned; none for a folder.
    virtual const ManifestInfo* account() const { return nullptr; }

private:
    QString text_;
    int number_;
};
