#pragma once

#include "FileRoutines.h"
#include "Finding.h"
#include "FolderTree.h"
#include "RunHooks.h"
#include "TreePaths.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// For each child of node, its counterpart among the children of otherNode, or NoNode:
// equal in kind and in name under the name comparison. A name takes its exact twin
// first; names without one pair up in child order; no counterpart is taken twice, so
// pass two, matching the other way, makes the same pairs.
void matchChildren(const FolderTree& walked, NodeId node, const FolderTree& other, NodeId otherNode,
                   std::vector<NodeId>& matches);

class LargePairComparer;
class PairVerdicts;
class RunWait;

// One comparison pass: the walked tree's root against the other tree's root, level by
// level. Relative names in findings start below the walked root's own text. Findings are
// logged, drawn bold and listed, in that order. The file pairs the pass will meet are
// known before it meets them: a walk in the pass's own order matches each level ahead
// and hands its pairs to workers, and the pass takes the verdicts in its order. A file
// pair that an earlier pass already compared is not read again: its verdict is kept on
// the node, and pass two only needs it for the same pair.
class TreeComparer {
public:
    // Content read by the last pass, from the walked tree's files and from the other's.
    struct BytesRead {
        std::uint64_t walked = 0, other = 0;
    };

    // Logs and pumps through wait's hooks; stops with the run.
    explicit TreeComparer(RunWait& wait);
    ~TreeComparer();
    TreeComparer(const TreeComparer&) = delete;
    TreeComparer& operator=(const TreeComparer&) = delete;

    bool compareNodes(FolderTree& walked, FolderTree& other, std::vector<Finding>& findings);
    // So far, also while the pass runs (the pump may look).
    BytesRead bytesRead() const {
        return {walkedBytes_.load(std::memory_order_relaxed),
                otherBytes_.load(std::memory_order_relaxed)};
    }

    // Entries the last pass has examined so far.
    std::uint64_t entries() const { return entries_; }

private:
    struct Walk;
    enum class Pair { Same, Different, Aborted };
    Pair sameFiles(NodeId child, NodeId match);
    // Logs the finding, draws the child bold and lists the finding, in that order.
    void addFinding(Finding::Kind kind, NodeId child, NodeId match, int rootLength,
                    std::vector<Finding>& findings, int error = 0);
    qint64 sizeOf(bool walkedSide, NodeId node);

    RunWait& wait_;
    FolderTree* walked_ = nullptr;
    FolderTree* other_ = nullptr;
    std::unique_ptr<Walk> walk_;
    std::unique_ptr<PairVerdicts> verdicts_;
    std::unique_ptr<LargePairComparer> large_;
    std::atomic<std::uint64_t> walkedBytes_{0}, otherBytes_{0}; // the workers add to them
    std::uint64_t entries_ = 0;
};
