#pragma once

#include "FolderScanner.h"
#include "FolderTree.h"
#include "ManifestReader.h"
#include "RunWait.h"
#include "remote/FarCommand.h"
#include "remote/FarStream.h"

#include <QString>
#include <memory>

class LevelSource;
class ManifestSort;

// A side of a run on another machine: pairview --manifest runs there through ssh, and
// its manifest is read as it arrives, on the stream's thread, while the run scans the
// local side. The tree it yields carries the far side's facts (FolderTree::facts), so
// that its files are compared by digest. A streamed side keeps no tree: its entries go
// to a ManifestSort as they arrive, which passes them through in the order the far
// writer sends them, or sorts them where it does not.
class FarSide {
public:
    // Starts the far command at once. rootText, the operand as typed, becomes the tree's
    // root text; the selection travels with the command, the filter reads the manifest.
    // The run's stop (stop) stops the far side at once, whoever asks for it.
    FarSide(const FarLocation& far, const QString& rootText, const FarOptions& options,
            const Selection& selection, const ScanFilter& filter, std::stop_token stop,
            bool streamed = false);
    ~FarSide();

    // Waits for the whole manifest while the run goes on, pumping; false when the run
    // was stopped.
    bool wait(RunWait& wait);
    // The far tree; raises the trouble: ssh's, the far program's, or the manifest's.
    FolderTree takeTree();
    // A streamed side's levels, once the stream has ended (wait); raises as takeTree does;
    // nullptr when the run stopped.
    std::unique_ptr<LevelSource> takeLevels(RunWait& wait);
    // What the log says of this side once its manifest has come:
    // "Folder 2 is the folder '/srv/photos' on nas, through ssh, XXH128".
    QString description(int side) const;
    // What the far side's manifest tells of itself: what its selection left out, how its
    // files were read.
    const ManifestInfo& info() const { return reader_.info(); }

private:
    FarLocation far_;
    std::unique_ptr<ManifestSort> sort_; // a streamed side's entries
    ManifestReader reader_;              // fed on the stream's thread until the stream has ended
    FarStream stream_;                   // after the reader: it ends before the reader goes
};
