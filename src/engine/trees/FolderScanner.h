#pragma once

#include "engine/run/RunWait.h"
#include "engine/trees/FolderTree.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// Which entries take part: hidden ones may be skipped before the selection is asked.
struct ScanFilter {
    bool skipHidden = false;
    // Whether an entry takes part, by its name and kind; empty: every entry.
    std::function<bool(std::u16string_view name, bool folder)> isSelected;
    // Symbolic links are listed as links (files, never followed), not as what they lead to.
    bool keepLinks = false;
};

struct Selection;
// The scan filter of a selection: its extension rule and its hidden switch.
ScanFilter scanFilterFor(const Selection& selection);

// What the filter turned away on one side: the entries themselves, not what a folder
// that was left out holds (it is never listed).
struct LeftOut {
    std::uint64_t folders = 0, files = 0;
    bool any() const { return folders + files > 0; }
    LeftOut& operator+=(const LeftOut& other) {
        folders += other.folders;
        files += other.files;
        return *this;
    }
};

// What the run's thread does besides while a scan grows two trees (see
// TreeComparer::beginEarly): told of each folder once its listing (its children, or its
// error) is in its tree, and given a turn then and whenever ready() says it has work while
// the scan waits for a listing. Neither may wait.
struct ScanCompanion {
    std::function<void(int tree, NodeId folder)> listed;
    std::function<bool()> ready;
    std::function<void()> step;
};

// Lists folders into trees. Workers list many folders at once, both trees at the same
// time, each folder relative to its parent's open handle so that depth and path length
// set no limit; the run's thread adds each listing to its tree in depth-first order, so
// the trees do not depend on which folder was listed first. A folder already on its own
// descent path (a link cycle) is kept as an empty folder node; a folder that cannot be
// listed keeps no children and its error (FolderTree::listError), the root included.
// The filter is asked on the workers: it must be safe to call from several threads.
// The workers stop once the run stops (wait.token()).
class LevelSource;

class FolderScanner {
public:
    FolderScanner(RunWait& wait, const ScanFilter& filter);
    ~FolderScanner();
    FolderScanner(const FolderScanner&) = delete;
    FolderScanner& operator=(const FolderScanner&) = delete;

    // One folder into one tree below parent.
    void scanFolder(const QString& path, FolderTree& tree, NodeId parent);
    // Two folders at once, each below its tree's root. built(1) is called once tree 1 is
    // complete, then built(2) once tree 2 is, never the other way round. Returns false
    // when the run was aborted first; the trees then hold what was added so far.
    bool scanFolders(const QString& path1, FolderTree& tree1, const QString& path2,
                     FolderTree& tree2, const std::function<void(int tree)>& built,
                     const ScanCompanion* companion = nullptr);
    // The folder's levels one after the other (see LevelSource), listed ahead by workers;
    // each level holds its folder's handle. left collects what the filter left out. The
    // source uses wait and filter for as long as it lives.
    // above: the folders on the way down to path (device, inode), when path is reached by a
    // walk that began higher up: a link back to one of them is a cycle there too. only:
    // when given, path's own level holds only the folders of these names (and what the
    // filter left out of path itself is not counted): a walk of some of its subtrees.
    struct FolderId {
        std::uint64_t device = 0, inode = 0;
    };
    static std::unique_ptr<LevelSource> levels(const QString& path, RunWait& wait,
                                               const ScanFilter& filter, LeftOut& left,
                                               std::vector<FolderId> above = {},
                                               std::vector<std::u16string> only = {});
    // What the filter left out of tree 1 or 2 in the last scan, as far as it got.
    const LeftOut& leftOut(int tree) const { return leftOut_[tree == 2 ? 1 : 0]; }

private:
    struct Job;
    struct Cursor;
    class Lister;
    class Levels;
    static std::unique_ptr<Job> rootJob(const QString& path);
    bool scan(std::vector<Cursor>& cursors, const std::function<void(int tree)>& built,
              const ScanCompanion* companion = nullptr);

    RunWait& wait_;
    const ScanFilter& filter_;
    LeftOut leftOut_[2];
};
