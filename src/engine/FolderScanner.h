#pragma once

#include "FolderTree.h"
#include "RunHooks.h"

#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Which entries take part: hidden ones may be skipped before the selection is asked.
struct ScanFilter {
    bool skipHidden = false;
    std::function<bool(std::u16string_view name)> isSelected; // empty: every entry
};

// Lists a folder into a tree, depth first, relative to open folder handles so that
// depth and path length set no limit. A folder already on the current descent path
// (a link cycle) is kept as an empty folder node; a folder that cannot be listed keeps
// no children and its error (FolderTree::listError), the root included.
class FolderScanner {
public:
    FolderScanner(const RunHooks& hooks, const ScanFilter& filter);
    void scanFolder(const QString& path, FolderTree& tree, NodeId parent);

private:
    struct Frame;
    struct Listed {
        std::uint32_t start;
        std::uint16_t length;
        std::uint8_t glyph;
    };
    bool listFolder(FolderTree& tree, Frame& frame);
    bool takes(std::u16string_view name) const;

    const RunHooks& hooks_;
    const ScanFilter& filter_;
    std::vector<char> direntBuffer_;
    std::vector<Listed> listed_;
    std::u16string names_;
    std::string nameBytes_;
};
