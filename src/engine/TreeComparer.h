#pragma once

#include "FileRoutines.h"
#include "FolderTree.h"
#include "PairQueue.h"
#include "RunHooks.h"

#include <QStringList>
#include <vector>

// The node's text preceded by each ancestor's text with a trailing delimiter.
QString nodePath(const FolderTree& tree, NodeId node);
// The path without its first count code units, quoted.
QString relativeName(const QString& path, int count);
// For each child of node, its counterpart among the children of otherNode, or NoNode:
// equal in kind and in name under the name comparison. A name takes its exact twin
// first; names without one pair up in child order; no counterpart is taken twice, so
// pass two, matching the other way, makes the same pairs.
void matchChildren(const FolderTree& walked, NodeId node, const FolderTree& other, NodeId otherNode,
                   std::vector<NodeId>& matches);

// One comparison pass: the children of a walked node against those of its counterpart,
// level by level. Findings are logged, drawn bold and listed, in that order. A file pair
// that an earlier pass already compared is not read again: its verdict is kept on the
// node, and pass two only needs it for the same pair.
class TreeComparer {
public:
    explicit TreeComparer(const RunHooks& hooks);
    bool compareNodes(FolderTree& walked, NodeId node, FolderTree& other, NodeId otherNode,
                      QStringList& findings, int rootLength);

private:
    struct Frame;
    void compareFolders(Frame& frame, const Frame* parent, QStringList& findings, int rootLength);
    void compareLevel(Frame& frame, QStringList& findings, int rootLength);
    void openFolder(Frame& frame, const Frame* parent);
    void addFinding(NodeId child, const QString& message, QStringList& findings);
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
};
