#pragma once

#include "RunSide.h"
#include "engine/stream/ManifestLevels.h"

// A manifest file: its entries and their digests stand for a folder's. Streamed, it is
// listed from the file as the run reaches each folder where the file is in the run's
// order, else sorted first.
class ManifestSide : public RunSide {
public:
    // Reads the manifest's header.
    ManifestSide(QString text, int number);
    ~ManifestSide() override;
    QStringList lines(const Selection& selection) const override;
    void narrow(ScanFilter& filter, const Selection& selection) const override;
    bool build(FolderTree& tree, const ScanFilter& filter, RunWait& wait,
               LeftOut& leftOut) override;
    void survey(const std::function<bool()>& goOn, const QByteArray& kept) override;
    bool prepare(const ScanFilter& filter, RunWait& wait, LeftOut& leftOut) override;
    std::optional<DigestKind> digest() const override { return digest_; }
    QByteArray kept() const override;
    std::unique_ptr<LevelSource> levels(const ScanFilter& filter, DigestKind digest, RunWait& wait,
                                        LeftOut& leftOut) override;
    void drop() override;
    QString readClaim(WeakestMethod& walked, WeakestMethod& other, bool aborted) const override;
    QStringList identity() const override;
    const ManifestInfo* manifestFile() const override { return &info_; }

protected:
    const ManifestInfo* account() const override { return &info_; }

private:
    // The selection the manifest was written with where it is not the run's; none.
    const Selection* ownSelection(const Selection& selection) const;

    ManifestInfo info_;
    ManifestLevels::Check check_;         // the first reading's
    std::unique_ptr<LevelSource> sorted_; // a manifest in another order, sorted
    std::optional<DigestKind> digest_;    // once ready
};
