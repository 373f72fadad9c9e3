#pragma once

#include "Level.h"
#include "base/UniqueFd.h"
#include "engine/manifest/ManifestReader.h"
#include "engine/reading/Digest.h"
#include "engine/trees/FolderScanner.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RunWait;

// A manifest in another order than the run's (another program's, one edited by hand, with
// relative entries, /set or continued lines) brought into the run's order with bounded
// memory. Its reader hands the entries here as it reads them; they are kept in runs of at
// most runBytes, each run sorted and written to a temporary file, and the runs merged into
// one file in the form ManifestLevels reads, with the manifest's own line for each line of
// it, so that trouble found while listing a folder names the manifest's line. The reader
// has checked every line by then, with the whole reading's words. The temporary files have
// no names: nothing is left behind on any way out.
class ManifestSort : public ManifestEntries {
public:
    // The memory that one run may take; tests set a few hundred bytes for many runs.
    static inline std::size_t runBytes = 64 << 20;

    // source names the manifest in messages ("Manifest 'x.mtree'").
    explicit ManifestSort(QString source);
    ~ManifestSort() override;
    ManifestSort(const ManifestSort&) = delete;
    ManifestSort& operator=(const ManifestSort&) = delete;

    void entry(std::string_view key, const EntryFacts& facts, std::uint64_t line,
               std::string_view fieldWords) override;
    void fileError(int error) override;
    void folderError(std::string_view key, int error, std::uint64_t line) override;

    // Once the reader has finished: the entries as a side of the run, their files'
    // digests of the kind given; pumps while it merges; nullptr once the run stopped.
    std::unique_ptr<LevelSource> levels(DigestKind digest, RunWait& wait);
    // The runs written to the temporary file so far.
    std::size_t runs() const { return runs_.size(); }

private:
    struct Head;
    struct Item;
    class Cursor;
    class Output;
    void add(std::u16string_view key, const Head& head, std::string_view link);
    void sortRun(); // the run in memory, unless everything came in order
    void spill();

    QString source_;
    std::vector<Item> items_; // the run in memory
    std::u16string keys_;     // its paths, "/" between names
    std::string links_;       // its links' targets
    std::size_t bytes_ = 0;   // what the run in memory takes
    UniqueFd spilled_;        // the runs written, one after the other
    std::uint64_t spilledEnd_ = 0;
    struct Run {
        std::uint64_t begin, end;
    };
    std::vector<Run> runs_;
    // Whether every entry so far came in the run's order: then nothing needs sorting.
    bool inOrder_ = true;
    std::u16string lastKey_;
    std::uint8_t lastGlyph_ = 0, lastKind_ = 0;
    std::u16string decoded_; // scratch
};

// The manifest file at path as a side of a streamed run, read through once (pumping),
// sorted, and listed from the sorted file; nullptr when the run stopped. Raises what the
// whole reading raises. info receives what the manifest says of itself.
std::unique_ptr<LevelSource> sortedManifest(const QString& path, const ScanFilter& filter,
                                            RunWait& wait, ManifestInfo& info);
