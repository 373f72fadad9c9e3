/*
 * Steps through a tree in pre-order, entering a folder only when it holds a finding, and pairs the
 * entries of two trees. The listing and the search for the next finding both move with the same
 * single-step helpers, forwards or backwards. Counterparts works apart from these: it matches one
 * level at a time from the root down and keeps the answers by node number.
 */
#include "engine/trees/TreeWalk.h"

#include "engine/trees/TreeComparer.h"

#include <algorithm>

namespace TreeWalk {

namespace {

bool descends(const FolderTree& tree, NodeId n) {
    return tree.holdsFinding(n) && tree.childCount(n) > 0;
}

// Display order (pre-order) restricted to the marked part of the tree.
NodeId after(const FolderTree& tree, NodeId n) {
    if (descends(tree, n)) return tree.child(n, 0);
    // Siblings have consecutive ids, so n + 1 is the next sibling. A last child climbs until an
    // ancestor has one, or past the root.
    for (NodeId p = tree.parent(n); p != NoNode; n = p, p = tree.parent(n))
        if (tree.row(n) + 1 < tree.childCount(p)) return n + 1;
    return NoNode;
}

NodeId lastBelow(const FolderTree& tree, NodeId n) {
    while (descends(tree, n))
        n = tree.child(n, tree.childCount(n) - 1);
    return n;
}

NodeId before(const FolderTree& tree, NodeId n) {
    const NodeId p = tree.parent(n);
    if (p == NoNode) return NoNode;
    return tree.row(n) == 0 ? p : lastBelow(tree, n - 1);
}

} // namespace

std::vector<NodeId> findings(const FolderTree& tree, std::size_t limit) {
    std::vector<NodeId> found;
    if (tree.empty()) return found;
    for (NodeId n = tree.root(); n != NoNode && found.size() < limit; n = after(tree, n))
        if (tree.bold(n)) found.push_back(n);
    return found;
}

NodeId nextFinding(const FolderTree& tree, NodeId from, bool backwards) {
    if (tree.empty() || !tree.holdsFinding(tree.root())) return NoNode;
    const NodeId first = tree.root(), last = lastBelow(tree, first);
    // NoNode or an id beyond the tree starts at an end: backwards from the root wraps to the last
    // entry, forwards from NoNode begins at the root.
    NodeId n = from == NoNode || from >= tree.size() ? (backwards ? first : NoNode) : from;
    // At most one round: the root holds a finding, so one is met before n comes back.
    for (std::size_t steps = 0; steps <= tree.size(); ++steps) {
        if (backwards)
            n = n == NoNode || n == first ? last : before(tree, n);
        else
            n = n == NoNode ? first : after(tree, n);
        if (n != NoNode && tree.bold(n)) return n;
    }
    return NoNode;
}

std::vector<NodeId> ancestors(const FolderTree& tree, NodeId node) {
    std::vector<NodeId> chain;
    for (NodeId p = tree.parent(node); p != NoNode; p = tree.parent(p))
        chain.push_back(p);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

NodeId Counterparts::of(const FolderTree& tree, NodeId node, const FolderTree& other) {
    // Distinct from NoNode, which is kept as the answer for an entry that was matched and has no
    // counterpart.
    constexpr NodeId NotMatchedYet = NoNode - 1;
    if (node == NoNode || node >= tree.size() || other.empty()) return NoNode;
    if (tree.parent(node) == NoNode) return other.root();
    // Only a changed size is noticed here; after a change that keeps the size, clear() must have
    // been called.
    if (known_.size() != tree.size()) known_.assign(tree.size(), NotMatchedYet);
    // Up to the first entry whose level is matched (or the root's child), then down.
    std::vector<NodeId> chain;
    for (NodeId n = node; tree.parent(n) != NoNode && known_[n] == NotMatchedYet;
         n = tree.parent(n))
        chain.push_back(n);
    std::vector<NodeId> level;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const NodeId parent = tree.parent(*it);
        // The root's own slot in known_ is never filled, so its counterpart is taken directly.
        const NodeId parentMatch = tree.parent(parent) == NoNode ? other.root() : known_[parent];
        // Children of an unmatched folder keep NoNode, which records them as matched with nothing
        // without calling matchChildren.
        level.assign(tree.childCount(parent), NoNode);
        if (parentMatch != NoNode) matchChildren(tree, parent, other, parentMatch, level);
        for (std::uint32_t i = 0; i < tree.childCount(parent); ++i)
            known_[tree.child(parent, i)] = level[i];
    }
    return known_[node];
}

} // namespace TreeWalk
