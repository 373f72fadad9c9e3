#pragma once

#include "RunSide.h"
#include "remote/FarOperand.h"

#include <memory>

// A folder on another machine: pairview --manifest runs there through ssh, and its
// manifest is read as it arrives, on the stream's thread, while the run reads the local
// side. The tree it yields carries the far side's facts (FolderTree::facts), so that its
// files are compared by digest. Streamed, it keeps no tree: its entries go to a
// ManifestSort as they arrive, which passes them through in the order the far writer sends
// them, or sorts them where it does not.
class FarSide : public RunSide {
public:
    // text, the operand as typed, becomes the tree's root text; the selection travels
    // with the command.
    FarSide(QString text, int number, FarLocation place, FarOptions options, Selection selection);
    ~FarSide() override;
    bool far() const override { return true; }
    // Starts the far command at once; the run's stop stops it, whoever asks for it.
    void start(const ScanFilter& filter, RunWait& wait, bool streamed) override;
    // "Folder 2 is the folder '/srv/photos' on nas, through ssh, XXH128"
    QString arrival() const override;
    void drop() override;
    // Wait for the whole manifest while the run goes on, pumping, then raise the trouble:
    // ssh's, the far program's, or the manifest's.
    bool build(FolderTree& tree, const ScanFilter& filter, RunWait& wait,
               LeftOut& leftOut) override;
    bool prepare(const ScanFilter& filter, RunWait& wait, LeftOut& leftOut) override;
    std::optional<DigestKind> digest() const override;
    std::unique_ptr<LevelSource> levels(const ScanFilter& filter, DigestKind digest, RunWait& wait,
                                        LeftOut& leftOut) override;
    // The far program's own account.
    QString readClaim(WeakestMethod& walked, WeakestMethod& other, bool aborted) const override;

protected:
    const ManifestInfo* account() const override { return &info_; }

private:
    class Stream;
    // Waits for the stream to end; false when the run stopped.
    bool came(RunWait& wait);
    // Once its tree or levels are taken: what its manifest told of itself.
    void arrive(LeftOut& leftOut);

    FarLocation place_;
    FarOptions options_;
    Selection selection_;
    std::unique_ptr<Stream> stream_; // from start() on
    ManifestInfo info_;              // what its manifest told of itself, once it has come
    bool arrived_ = false;
    std::unique_ptr<LevelSource> sorted_; // streamed: its entries in the run's order
};
