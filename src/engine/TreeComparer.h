#pragma once

#include "FileRoutines.h"
#include "Finding.h"
#include "FolderTree.h"
#include "PairQueue.h"
#include "RunHooks.h"

#include <cstdint>
#include <vector>

// The node's text preceded by each ancestor's text with a trailing delimiter.
QString nodePath(const FolderTree& tree, NodeId node);
// The path without its first count code units, quoted.
QString relativeName(const QString& path, int count);
// The first child of parent equal in name (name comparison) and kind, or NoNode.
NodeId findMatchingNode(const FolderTree& tree, NodeId parent, std::u16string_view name,
                        bool isFile);

// One comparison pass: the walked tree's root against the other tree's root, level by
// level. Relative names in findings start below the walked root's own text. Findings are
// logged, drawn bold and listed, in that order. A file pair that an earlier pass already
// compared is not read again: its verdict is kept on the node, and pass two only needs it
// for the same pair.
class TreeComparer {
public:
    // Content read by the last pass, from the walked tree's files and from the other's.
    struct BytesRead {
        std::uint64_t walked = 0, other = 0;
    };

    explicit TreeComparer(const RunHooks& hooks);
    bool compareNodes(FolderTree& walked, FolderTree& other, std::vector<Finding>& findings);
    const BytesRead& bytesRead() const { return bytesRead_; }

private:
    struct Frame;
    void compareLevel(Frame& frame, std::vector<Finding>& findings, int rootLength);
    void openFolder(Frame& frame, const Frame* parent);
    // Logs the finding, draws the child bold and lists the finding, in that order.
    void addFinding(Finding::Kind kind, const Frame& frame, NodeId child, NodeId match,
                    int rootLength, std::vector<Finding>& findings);
    void prepareJob(const Frame& frame, NodeId child, NodeId match, PairQueue::Job& job);
    bool sameFiles(const Frame& frame, NodeId child, NodeId match, PairQueue::Job* job);
    qint64 sizeOf(const FolderTree& tree, int dirFd, NodeId node);
    const char* entryName(const FolderTree& tree, int dirFd, NodeId node, std::string& buffer);

    const RunHooks& hooks_;
    FolderTree* walked_ = nullptr;
    FolderTree* other_ = nullptr;
    static constexpr std::size_t MinParallelPairs = 4; // below this, waking the helper costs more
    FileComparer files_;
    PairQueue queue_;
    std::vector<NodeId> matches_;
    std::vector<std::int32_t> jobOf_;
    std::string name1_;
    BytesRead bytesRead_;
};
