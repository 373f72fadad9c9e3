/*
 * Runs one comparison pass over two listed trees and turns mismatches into findings. compareNodes
 * starts a walk that matches levels ahead of the pass, folder pairs depth first, and queues their
 * undecided file pairs; the pass then takes levels and verdicts in that same order. The two share
 * the queue of matched levels, the match kept per walked node and a window of pending pairs, which
 * the pass refills as it empties. A fresh verdict is also stored on the other tree's node, where a
 * later pass walking that tree finds it. The walk and the pending verdicts live only while
 * compareNodes runs.
 */
#include "TreeComparer.h"

#include "LargePairComparer.h"
#include "PairVerdicts.h"
#include "RunWait.h"
#include "base/Error.h"
#include "base/NameRules.h"

#include <QScopeGuard>
#include <deque>
#include <utility>
#include <vector>

void matchChildren(const FolderTree& walked, NodeId node, const FolderTree& other, NodeId otherNode,
                   std::vector<NodeId>& matches) {
    // Both child lists stand folders first, then by the name comparison, so the names
    // equal under it form one run on each side; the runs are paired in one merge.
    const std::uint32_t count = walked.childCount(node), otherCount = other.childCount(otherNode);
    // Entries of matches go by position among node's children, not by node id; a child that finds
    // no counterpart keeps NoNode.
    matches.assign(count, NoNode);
    // A folder sorts before a file, so a folder and a file of one name never count as equal. This
    // must be the order the child lists already have, or the merge would step past equal names.
    const auto order = [](const FolderTree& t1, NodeId a, const FolderTree& t2, NodeId b) {
        if (t1.isFile(a) != t2.isFile(b)) return t1.isFile(a) ? 1 : -1;
        return compareText(t1.name(a), t2.name(b));
    };
    std::vector<bool> taken;
    std::uint32_t i = 0, j = 0;
    while (i < count && j < otherCount) {
        const NodeId w = walked.child(node, i), o = other.child(otherNode, j);
        const int c = order(walked, w, other, o);
        // The smaller name has no equal on the other side, so only its side moves on: with a, c
        // against b, c the merge passes a, then b, and then the two c meet.
        if (c != 0) {
            (c < 0 ? i : j)++;
            continue;
        }
        std::uint32_t iEnd = i + 1, jEnd = j + 1;
        while (iEnd < count && order(walked, walked.child(node, iEnd), walked, w) == 0)
            ++iEnd;
        while (jEnd < otherCount && order(other, other.child(otherNode, jEnd), other, o) == 0)
            ++jEnd;
        if (iEnd - i == 1 && jEnd - j == 1) {
            matches[i] = o;
        } else {
            // Names that differ only in case side by side: an exact twin first, then the
            // rest in child order; each entry of the other side is matched once at most.
            taken.assign(jEnd - j, false);
            // With A, a against a alone, A finds no exact twin and a takes a; the second loop then
            // has nothing left and A stays unmatched. Pairing in child order at once would give A
            // the entry that belongs to a.
            for (std::uint32_t k = i; k < iEnd; ++k)
                for (std::uint32_t l = j; l < jEnd; ++l)
                    if (!taken[l - j] && walked.name(walked.child(node, k)) ==
                                             other.name(other.child(otherNode, l))) {
                        matches[k] = other.child(otherNode, l);
                        taken[l - j] = true;
                        break;
                    }
            std::uint32_t l = j;
            for (std::uint32_t k = i; k < iEnd; ++k) {
                if (matches[k] != NoNode) continue;
                // Whatever l has passed is taken, so it never goes back and the leftovers are
                // paired in one sweep.
                while (l < jEnd && taken[l - j])
                    ++l;
                if (l == jEnd) break;
                matches[k] = other.child(otherNode, l);
                taken[l - j] = true;
            }
        }
        i = iEnd;
        j = jEnd;
    }
}

// The pass's own order, walked ahead of it: each level is matched once (the pass reads
// the matches), and its file pairs without a verdict go to the workers.
struct TreeComparer::Walk {
    struct Frame {
        NodeId node, other;
        std::vector<std::pair<NodeId, NodeId>> folders; // matched folder pairs, in child order
        // With nextChild, the place where advance stopped in this level, so that a later call goes
        // on there.
        std::size_t nextFolder = 0;
        std::uint32_t nextChild = 0;
        bool matched = false;
    };
    const FolderTree& walked;
    const FolderTree& other;
    std::vector<Frame> stack;
    std::vector<NodeId> matchOf;                  // per walked node, once its level is matched
    std::vector<NodeId> matches;                  // of the level being matched
    std::deque<std::pair<NodeId, NodeId>> levels; // matched, not yet passed, in pass order

    Walk(const FolderTree& w, const FolderTree& o, NodeId node, NodeId otherNode)
        : walked(w), other(o), matchOf(w.size(), NoNode) {
        stack.push_back(Frame{node, otherNode, {}});
    }
    bool done() const { return stack.empty(); }

    // Goes on until the window is full or about budget entries were matched.
    void advance(PairVerdicts& verdicts, std::size_t budget) {
        std::size_t spent = 0;
        // The budget is checked between rounds only, so one large level may exceed it.
        while (!stack.empty() && spent < budget) {
            const std::size_t top = stack.size() - 1;
            const NodeId node = stack[top].node;
            const std::uint32_t count = walked.childCount(node);
            if (!stack[top].matched) {
                // A level whose folder could not be listed, on either side, is not compared.
                if (!walked.listError(node) && !other.listError(stack[top].other)) {
                    matchChildren(walked, node, other, stack[top].other, matches);
                    for (std::uint32_t i = 0; i < count; ++i) {
                        const NodeId child = walked.child(node, i);
                        matchOf[child] = matches[i];
                        if (matches[i] != NoNode && !walked.isFile(child))
                            stack[top].folders.emplace_back(child, matches[i]);
                    }
                }
                // Set for a level that could not be listed as well. It still goes into levels,
                // since the pass must meet it to report or skip it; its children keep NoNode, so
                // none of its files is queued.
                stack[top].matched = true;
                levels.emplace_back(node, stack[top].other);
                // The extra one makes empty folders count too, so a long chain of them cannot run
                // on without limit.
                spent += count + 1;
            }
            // i refers to the frame's own counter: a return on a full window leaves it at the file
            // that did not fit, and the next call begins with that file.
            for (auto& i = stack[top].nextChild; i < count; ++i) {
                const NodeId child = walked.child(node, i);
                if (!walked.isFile(child) || matchOf[child] == NoNode ||
                    walked.verdict(child) != Verdict::Unknown)
                    continue;
                if (verdicts.full()) return;
                verdicts.add(child, matchOf[child]);
            }
            // Subfolders come only after the level's files are all queued, which is the order
            // compareNodes meets them in. An unmatched folder is not in the list, so nothing below
            // it is walked.
            if (stack[top].nextFolder < stack[top].folders.size()) {
                const auto [a, b] = stack[top].folders[stack[top].nextFolder++];
                stack.push_back(Frame{a, b, {}});
                continue;
            }
            stack.pop_back();
        }
    }
};

TreeComparer::TreeComparer(RunWait& wait) : wait_(wait) {}

TreeComparer::~TreeComparer() = default;

qint64 TreeComparer::sizeOf(bool walkedSide, NodeId node) {
    return verdicts_->sizeOf(walkedSide, node);
}

TreeComparer::Pair TreeComparer::sameFiles(NodeId child, NodeId match) {
    // A verdict stored by an earlier pass settles the pair. Such a pair was not queued by the
    // walk, so it has to return before take is asked for it.
    const Verdict known = walked_->verdict(child);
    if (known != Verdict::Unknown) return known == Verdict::Same ? Pair::Same : Pair::Different;
    PairVerdicts::Verdict v;
    if (!verdicts_->take(child, match, v)) return Pair::Aborted;
    bool same = false;
    switch (v.result) {
    case FileComparer::Result::CannotOpenFirst:
        // The exception leaves compareNodes, whose guard still releases the walk and the verdicts:
        // a file that cannot be opened ends the pass instead of becoming a finding.
        throw PairviewError(cannotOpenMessage(nodePath(*walked_, child), v.error));
    case FileComparer::Result::CannotOpenSecond:
        throw PairviewError(cannotOpenMessage(nodePath(*other_, match), v.error));
    case FileComparer::Result::Same:
        same = true;
        break;
    case FileComparer::Result::Different:
        break;
    case FileComparer::Result::Large: {
        // Made at the first large pair and kept for later ones, also in later passes. The pass
        // waits here for the outcome, so findings stay in order.
        if (!large_) large_ = std::make_unique<LargePairComparer>();
        const auto outcome = large_->compare(v.large, wait_, walkedBytes_, otherBytes_);
        if (outcome == LargePairComparer::Outcome::Aborted) return Pair::Aborted;
        same = outcome == LargePairComparer::Outcome::Same;
        break;
    }
    }
    // The verdict goes to the other side's node because that is the one the opposite pass walks
    // and asks first. One that is already there is kept.
    if (other_->verdict(match) == Verdict::Unknown)
        other_->setVerdict(match, same ? Verdict::Same : Verdict::Different);
    return same ? Pair::Same : Pair::Different;
}

// The kinds that give sizes ask verdicts_ for them, so this may run only while compareNodes holds
// it.
void TreeComparer::addFinding(Finding::Kind kind, NodeId child, NodeId match, int rootLength,
                              std::vector<Finding>& findings, int error) {
    Finding f;
    f.kind = kind;
    f.node = child;
    f.path = nodePath(*walked_, child);
    switch (kind) {
    case Finding::Kind::FileDiffers:
        f.otherNode = match;
        f.otherPath = nodePath(*other_, match);
        f.size = sizeOf(true, child);
        f.otherSize = sizeOf(false, match);
        // The form of arg with several strings fills all places at once, so a %1 inside a file
        // name is left as it stands.
        f.text = QStringLiteral("File %1 (%2) is different with %3 (%4)")
                     .arg(quoted(f.path), formatFileSize(f.size), quoted(f.otherPath),
                          formatFileSize(f.otherSize));
        break;
    case Finding::Kind::FileHasNoMatch:
        f.size = sizeOf(true, child);
        f.text = QStringLiteral("File %1 (%2) has no match")
                     .arg(relativeName(f.path, rootLength), formatFileSize(f.size));
        break;
    case Finding::Kind::FolderHasNoMatch:
        f.text = QStringLiteral("Folder ") + relativeName(f.path, rootLength) +
                 QStringLiteral(" has no match");
        break;
    case Finding::Kind::FolderCannotBeRead:
        f.error = error;
        f.text = cannotReadFolderMessage(relativeName(f.path, rootLength), error);
        break;
    }
    // Logging has to come before the push below, which moves the text out of f.
    wait_.log(f.text);
    walked_->setBold(child);
    findings.push_back(std::move(f));
}

bool TreeComparer::compareNodes(FolderTree& walked, FolderTree& other,
                                std::vector<Finding>& findings) {
    walked_ = &walked;
    other_ = &other;
    walkedBytes_ = 0;
    otherBytes_ = 0;
    entries_ = 0;
    const NodeId node = walked.root(), otherNode = other.root();
    // nodePath joins with the same trailing delimiter, so cutting this many characters leaves the
    // part below the root: for a root /a the length is 3, and /a/b.txt gives b.txt.
    const int rootLength = static_cast<int>(withTrailingDelimiter(walked.text(node)).size());
    walk_ = std::make_unique<Walk>(walked, other, node, otherNode);
    verdicts_ = std::make_unique<PairVerdicts>(walked, other, wait_, walkedBytes_, otherBytes_);
    // The workers stop and every handle closes however the pass ends.
    auto release = qScopeGuard([this] {
        verdicts_.reset();
        walk_.reset();
    });
    constexpr std::size_t Budget = 4096; // entries matched ahead per step
    // With further levels matched, the pairs of the level in hand are all queued, and the walk may
    // wait until 64 places are free. Without any, the level in hand may still have files that did
    // not fit, so the walk goes on after every entry and queues them before the pass gets there.
    const auto refill = [&] {
        if (verdicts_->room() >= 64 || walk_->levels.empty()) {
            walk_->advance(*verdicts_, Budget);
            verdicts_->flush();
        }
    };
    bool result = true;
    while (wait_.running()) {
        // No level is waiting: either the walk has covered everything, or it must go on before the
        // pass can.
        if (walk_->levels.empty()) {
            if (walk_->done()) break;
            refill();
            continue;
        }
        const auto [level, otherLevel] = walk_->levels.front();
        walk_->levels.pop_front();
        if (const int error = walked.listError(level)) {
            // What could not be listed was not examined: a finding of the pass over its tree.
            addFinding(Finding::Kind::FolderCannotBeRead, level, NoNode, rootLength, findings,
                       error);
            result = false;
            continue;
        }
        if (other.listError(otherLevel))
            continue; // the pass over the other tree reports it; its content is unknown, not
                      // missing
        const std::uint32_t count = walked.childCount(level);
        for (std::uint32_t i = 0; i < count; ++i) {
            const NodeId child = walked.child(level, i);
            const bool isFile = walked.isFile(child);
            const NodeId match = walk_->matchOf[child];
            // A matched folder passes here at once; its content is judged when its own level comes
            // up. An unmatched one gives a single finding for all that lies below it.
            bool ok = match != NoNode;
            if (isFile && ok) {
                const Pair pair = sameFiles(child, match);
                if (pair == Pair::Aborted) return result;
                ok = pair == Pair::Same;
                if (!ok) addFinding(Finding::Kind::FileDiffers, child, match, rootLength, findings);
            } else if (isFile) {
                addFinding(Finding::Kind::FileHasNoMatch, child, NoNode, rootLength, findings);
            } else if (!ok) {
                addFinding(Finding::Kind::FolderHasNoMatch, child, NoNode, rootLength, findings);
            }
            result = result && ok;
            ++entries_;
            // This leaves only the level; the outer loop then sees that the run has stopped.
            if (!wait_.pump()) break;
            refill();
        }
    }
    // After an aborted run this covers only the entries passed so far, so true does not then speak
    // for the whole tree.
    return result;
}
