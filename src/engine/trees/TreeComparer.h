#pragma once

#include "engine/fields/FieldReads.h"
#include "engine/reading/FileRoutines.h"
#include "engine/run/Finding.h"
#include "engine/run/RunHooks.h"
#include "engine/trees/FolderTree.h"
#include "engine/trees/TreePaths.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

// For each child of node, its counterpart among the children of otherNode, or NoNode:
// equal in kind and in name under the name comparison. A name takes its exact twin
// first; names without one pair up in child order; no counterpart is taken twice, so
// pass two, matching the other way, makes the same pairs.
void matchChildren(const FolderTree& walked, NodeId node, const FolderTree& other, NodeId otherNode,
                   std::vector<NodeId>& matches);

class FieldCheck;
class FieldReads;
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

    // With notes, the pass also tells what does not change the verdict (see Note); one
    // pass in a run does, since both meet the same pairs.
    // With methods (the walked side's, the other's), file contents are read from the
    // storage, and the weakest way each side was read is kept there.
    bool compareNodes(FolderTree& walked, FolderTree& other, std::vector<Finding>& findings,
                      std::vector<Note>* notes = nullptr, WeakestMethod* methods = nullptr);
    // Pass 1 begun while both trees are still being listed (see ScanCompanion): the file
    // pairs of each folder pair whose listings are both in are compared as soon as they
    // are, and plain verdicts are kept on the nodes. Nothing is logged or found before
    // compareNodes(walked, other) goes on from there; the trees must not change otherwise
    // meanwhile, and a run that stops or fails before that drops this comparer before the
    // trees. Not with fields or with methods.
    void beginEarly(FolderTree& walked, FolderTree& other);
    // The listing of folder (of tree 1, the walked one, or 2) is in its tree.
    void listed(int tree, NodeId folder);
    // Whether earlyStep() would take a verdict now; earlyStep() takes what is in and
    // matches and hands on what was listed since, without waiting.
    bool earlyReady();
    void earlyStep();
    // Sides (1, 2) that are manifests recording links as links, in a run that follows links:
    // what those links lead to is not compared, and said once per side.
    void setLinksUnfollowed(bool side1, bool side2) {
        unfollowed_[0] = side1;
        unfollowed_[1] = side2;
    }
    // With a check, the pass also compares the fields it was asked for; pass 1 or 2.
    void setFields(FieldCheck* check, int pass) {
        fields_ = check;
        fieldPass_ = pass;
    }
    // So far, also while the pass runs (the pump may look).
    BytesRead bytesRead() const {
        return {walkedBytes_.load(std::memory_order_relaxed),
                otherBytes_.load(std::memory_order_relaxed)};
    }

    // Entries the last pass has examined so far.
    std::uint64_t entries() const { return entries_; }
    // How far the pass is through the walked tree, in 1/1024 of an entry: the entries
    // behind it (examined, or below a folder whose content it does not walk) and the share
    // read of the large pair under way. Out of progressTotal(); the run's thread only.
    std::uint64_t progressDone() const;
    std::uint64_t progressTotal() const;

private:
    struct Walk;
    // How a file pair came out; sides tells which file changed, disappeared or could not
    // be read (1 the walked one, 2 the other); error why it could not be read.
    struct Pair {
        enum Kind { Same, Different, Changed, Gone, Unreadable, Aborted } kind = Same;
        unsigned sides = 0;
        int error = 0;
    };
    Pair sameFiles(NodeId child, NodeId match);
    // A finding about one entry of either tree, named by its full path.
    void addEntryFinding(Finding::Kind kind, bool walkedSide, NodeId entry,
                         std::vector<Finding>& findings);
    // What disappeared on the way to the entry: the entry itself or a folder above it,
    // reported once per pass.
    void addGone(bool walkedSide, NodeId entry, std::vector<Finding>& findings);
    // Logs the finding, draws the child bold and lists the finding, in that order.
    void addFinding(Finding::Kind kind, NodeId child, NodeId match, int rootLength,
                    std::vector<Finding>& findings, int error = 0);
    // A link kept as one against an entry of the other kind and name: one finding, both
    // drawn bold.
    void addKindMismatch(NodeId child, NodeId twin, std::vector<Finding>& findings);
    void linksNotFollowed(int side, std::vector<Finding>& findings); // once per side
    qint64 sizeOf(bool walkedSide, NodeId node);
    // The fields of a matched pair: false when they differ.
    bool compareFields(NodeId child, NodeId match, bool contentsSame,
                       std::vector<Finding>& findings);
    void addNote(Note::Kind kind, NodeId child, NodeId match);
    // The unmatched entry of the other level whose name equals the child's in another
    // Unicode form, or NoNode.
    NodeId unicodeTwin(NodeId level, NodeId otherLevel, const std::vector<NodeId>& matches,
                       NodeId child);

    RunWait& wait_;
    FolderTree* walked_ = nullptr;
    FolderTree* other_ = nullptr;
    std::unique_ptr<Walk> walk_;
    std::unique_ptr<PairVerdicts> verdicts_;
    std::unique_ptr<LargePairComparer> large_;
    std::atomic<std::uint64_t> walkedBytes_{0}, otherBytes_{0}; // the workers add to them
    std::uint64_t entries_ = 0;
    std::uint64_t passed_ = 0; // entries behind the pass, including those it does not walk
    const FileComparer::Pair* largePair_ = nullptr; // the large pair under way, if any
    std::uint64_t largeFrom_ = 0;                   // bytes read when it began
    std::vector<Note>* notes_ = nullptr;
    FieldCheck* fields_ = nullptr;
    int fieldPass_ = 1;
    // Pass 1's fields of each matched level, read ahead of the pass; the current level's.
    std::unique_ptr<FieldReads> fieldReads_;
    std::deque<std::shared_ptr<FieldReads::Batch>> fieldBatches_;
    std::shared_ptr<FieldReads::Batch> fieldBatch_;
    void readFieldsAhead(NodeId level, NodeId otherLevel, const std::vector<NodeId>& matches);
    std::vector<std::pair<bool, NodeId>> gone_; // reported by this pass: side, entry
    bool linksSaid_[2] = {false, false};        // linksNotFollowed said, by side
    bool unfollowed_[2] = {false, false};       // see setLinksUnfollowed
    int rootLength_ = 0, otherRootLength_ = 0;
    // Begun early (beginEarly) and not yet gone on with; a verdict that only the pass can
    // take stopped the taking meanwhile.
    bool early_ = false, stuck_ = false;
    std::vector<bool> listed_[2]; // folders listed so far, by node, while begun early
    bool isListed(int side, NodeId folder) const;
    // Matches ahead and hands on more pairs while the workers have room for them.
    void refill();
    struct Twins;
    std::unique_ptr<Twins> twins_; // of the level last asked about
};
