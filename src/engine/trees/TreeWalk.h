#pragma once

#include "engine/trees/FolderTree.h"

#include <vector>

// Walks over a compared tree that the window needs: findings in display order and the
// counterpart of an entry in the other tree. Folders that hold no finding are skipped,
// so a walk costs the marked part of the tree, not the whole of it.
namespace TreeWalk {

// The first findings (bold nodes) in display order, at most limit of them.
std::vector<NodeId> findings(const FolderTree& tree, std::size_t limit);
// The finding after (or before) from in display order, round the end; from may be
// NoNode (start from the top). NoNode when the tree holds no finding.
NodeId nextFinding(const FolderTree& tree, NodeId from, bool backwards);
// The ancestors of node, the root first.
std::vector<NodeId> ancestors(const FolderTree& tree, NodeId node);
// The entries that the run matched between one tree and the other, level by level by
// the run's name rule. Each folder's children are matched once and kept, so that asking
// for every entry (a tree opened whole) costs the tree's size, not size times depth.
class Counterparts {
public:
    // The entry of other that the run matched with node of tree, or NoNode.
    NodeId of(const FolderTree& tree, NodeId node, const FolderTree& other);
    // Either tree changed: nothing kept applies.
    void clear() { known_.clear(); }

private:
    std::vector<NodeId> known_; // by node of tree: its counterpart, once its level is matched
};

} // namespace TreeWalk
