#pragma once

#include "RunSide.h"

// Trims the folder text and raises "Folder %1 doesn't exist." or "Folder %1 cannot be
// read. <reason>".
void checkFolderText(QString& folder);

// A folder on this machine: listed here, its files read here.
class FolderSide : public RunSide {
public:
    using RunSide::RunSide;
    bool scanned() const override { return true; }
    bool build(FolderTree& tree, const ScanFilter& filter, RunWait& wait,
               LeftOut& leftOut) override;
    std::unique_ptr<LevelSource> levels(const ScanFilter& filter, DigestKind digest, RunWait& wait,
                                        LeftOut& leftOut) override;
    QString readClaim(WeakestMethod& walked, WeakestMethod& other, bool aborted) const override;
    FieldCheck::Side fieldSide() const override { return {text(), true}; }
};
