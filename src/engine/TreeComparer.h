#pragma once

#include "FileRoutines.h"
#include "FolderTree.h"
#include "RunHooks.h"
#include "TreePaths.h"

#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

// The first child of parent equal in name (name comparison) and kind, or NoNode.
NodeId findMatchingNode(const FolderTree& tree, NodeId parent, std::u16string_view name,
                        bool isFile);

class LargePairComparer;
class PairVerdicts;
class RunWait;

// One comparison pass: the children of a walked node against those of its counterpart,
// level by level. Findings are logged, drawn bold and listed, in that order. The file
// pairs the pass will meet are known before it meets them: a walk in the pass's own
// order matches each level ahead and hands its pairs to workers, and the pass takes the
// verdicts in its order. A file pair that an earlier pass already compared is not read
// again: its verdict is kept on the node, and pass two only needs it for the same pair.
class TreeComparer {
public:
    explicit TreeComparer(const RunHooks& hooks);
    ~TreeComparer();
    TreeComparer(const TreeComparer&) = delete;
    TreeComparer& operator=(const TreeComparer&) = delete;

    bool compareNodes(FolderTree& walked, NodeId node, FolderTree& other, NodeId otherNode,
                      QStringList& findings, int rootLength);
    // File content compared so far, both passes together (one side's bytes).
    std::uint64_t bytesCompared() const { return bytes_.load(std::memory_order_relaxed); }

private:
    struct Walk;
    enum class Pair { Same, Different, Aborted };
    Pair sameFiles(NodeId child, NodeId match);
    void addFinding(NodeId child, const QString& message, QStringList& findings);
    qint64 sizeOf(bool walkedSide, NodeId node);

    const RunHooks& hooks_;
    std::unique_ptr<RunWait> wait_;
    FolderTree* walked_ = nullptr;
    FolderTree* other_ = nullptr;
    std::unique_ptr<Walk> walk_;
    std::unique_ptr<PairVerdicts> verdicts_;
    std::unique_ptr<LargePairComparer> large_;
    std::atomic<std::uint64_t> bytes_{0};
};
