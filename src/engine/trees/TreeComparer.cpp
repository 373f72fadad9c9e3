#include "engine/trees/TreeComparer.h"

#include "base/FileNames.h"
#include "base/NameRules.h"
#include "engine/fields/FieldCheck.h"
#include "engine/manifest/ManifestFacts.h"
#include "engine/reading/LargePairComparer.h"
#include "engine/reading/PairVerdicts.h"
#include "engine/run/FindingTexts.h"
#include "engine/run/RunWait.h"
#include "engine/trees/LevelMatch.h"

#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Entries between two pumps within a folder: a pump looks at the clock, which costs more
// than an entry whose verdict is known, and a few dozen entries take well under a
// millisecond (a pair that takes longer pumps while it is waited for or read).
constexpr std::uint64_t PumpEvery = 16;

// The entries below a folder, at any depth.
std::uint64_t below(const FolderTree& tree, NodeId folder) {
    std::uint64_t n = 0;
    std::vector<NodeId> folders{folder};
    while (!folders.empty()) {
        const NodeId f = folders.back();
        folders.pop_back();
        const std::uint32_t count = tree.childCount(f);
        n += count;
        for (std::uint32_t i = 0; i < count; ++i)
            if (!tree.isFile(tree.child(f, i))) folders.push_back(tree.child(f, i));
    }
    return n;
}

// A link kept as one: listed as a link, or a manifest's where its links stand as links.
bool keptLink(const FolderTree& tree, NodeId node, bool manifestLinks = true) {
    return tree.isLink(node) || (manifestLinks && tree.facts() && tree.facts()->isLink(node));
}

// A pair whose contents are not compared: a link kept as one on either side.
bool asLinks(const FolderTree& walked, NodeId child, const FolderTree& other, NodeId match,
             const bool manifestLinks[2]) {
    return keptLink(walked, child, manifestLinks[0]) || keptLink(other, match, manifestLinks[1]);
}

// The level's entries that matched nothing against a link of the other kind and name:
// one kind mismatch each, not two entries without a match.
void matchLinkTwins(const FolderTree& walked, NodeId node, const FolderTree& other,
                    NodeId otherNode, const std::vector<NodeId>& matches, bool linksAsked,
                    const bool manifestLinks[2], QHash<NodeId, NodeId>& twins) {
    // Without links asked, only a manifest's link that stands as one: what the other follows.
    const auto stands = [&](const FolderTree& tree, NodeId n, bool manifest) {
        return (linksAsked && tree.isLink(n)) ||
               (manifest && tree.facts() && tree.facts()->isLink(n));
    };
    const std::uint32_t count = walked.childCount(node), otherCount = other.childCount(otherNode);
    if (count == 0 || otherCount == 0) return;
    const NodeId first = walked.child(node, 0), otherFirst = other.child(otherNode, 0);
    thread_local std::vector<std::uint32_t> rows, found;
    rows.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
        rows[i] = matches[i] == NoNode ? NoRow : matches[i] - otherFirst;
    matchKindTwins(
        count, [&](std::uint32_t i) { return walked.isFile(first + i); },
        [&](std::uint32_t i) { return walked.name(first + i); }, otherCount,
        [&](std::uint32_t j) { return other.isFile(otherFirst + j); },
        [&](std::uint32_t j) { return other.name(otherFirst + j); }, rows,
        [&](std::uint32_t i, std::uint32_t j) {
            return walked.isFile(first + i) ? stands(walked, first + i, manifestLinks[0])
                                            : stands(other, otherFirst + j, manifestLinks[1]);
        },
        found);
    for (std::uint32_t i = 0; i < count; ++i)
        if (found[i] != NoRow) twins.insert(first + i, otherFirst + found[i]);
}

} // namespace

void matchChildren(const FolderTree& walked, NodeId node, const FolderTree& other, NodeId otherNode,
                   std::vector<NodeId>& matches) {
    const std::uint32_t count = walked.childCount(node), otherCount = other.childCount(otherNode);
    thread_local std::vector<std::uint32_t> rows;
    matchLevel(
        count, [&](std::uint32_t i) { return walked.isFile(walked.child(node, i)); },
        [&](std::uint32_t i) { return walked.name(walked.child(node, i)); }, otherCount,
        [&](std::uint32_t j) { return other.isFile(other.child(otherNode, j)); },
        [&](std::uint32_t j) { return other.name(other.child(otherNode, j)); }, rows);
    matches.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
        matches[i] = rows[i] == NoRow ? NoNode : other.child(otherNode, rows[i]);
}

// The pass's own order, walked ahead of it: each level is matched once (the pass reads
// the matches), and its file pairs without a verdict go to the workers.
struct TreeComparer::Walk {
    // A level's counterparts by row, kept while the walk or the pass is at the level (none
    // for a level that is not compared): memory for the levels ahead, not for the tree.
    using Matches = std::shared_ptr<const std::vector<NodeId>>;
    static NodeId at(const Matches& matches, std::uint32_t row) {
        return row < matches->size() ? (*matches)[row] : NoNode;
    }
    struct Frame {
        NodeId node, other;
        std::vector<std::pair<NodeId, NodeId>> folders; // matched folder pairs, in child order
        std::size_t nextFolder = 0;
        std::uint32_t nextChild = 0;
        bool matched = false;
        Matches matches;
    };
    struct Level {
        NodeId node, other;
        Matches matches;
    };
    const FolderTree& walked;
    const FolderTree& other;
    bool linksAsked = false; // links compared as links: their contents are not
    // A manifest's links stand as links, in the walked tree and the other: links asked, or
    // recorded so in a run that follows links (see TreeComparer::setLinksUnfollowed).
    bool manifestLinks[2] = {false, false};
    std::vector<Frame> stack;
    QHash<NodeId, NodeId> linkTwins; // unmatched entries against a link of the other kind
    std::deque<Level> levels;        // matched, not yet passed, in pass order
    std::function<void(NodeId, NodeId, const std::vector<NodeId>&)>
        matched; // told of each level as it is matched
    // While the trees are listed: whether a folder pair's listings are both in their trees
    // (see TreeComparer::beginEarly); unset once they are complete.
    std::function<bool(NodeId, NodeId)> listed;

    Walk(const FolderTree& w, const FolderTree& o, NodeId node, NodeId otherNode)
        : walked(w), other(o) {
        stack.push_back(Frame{node, otherNode, {}, 0, 0, false, {}});
    }
    bool done() const { return stack.empty(); }

    // Goes on until the window is full or about budget entries were matched.
    void advance(PairVerdicts& verdicts, std::size_t budget) {
        std::size_t spent = 0;
        while (!stack.empty() && spent < budget) {
            const std::size_t top = stack.size() - 1;
            const NodeId node = stack[top].node;
            if (!stack[top].matched && listed && !listed(node, stack[top].other)) return;
            const std::uint32_t count = walked.childCount(node);
            if (!stack[top].matched) {
                auto matches = std::make_shared<std::vector<NodeId>>();
                // A level whose folder could not be listed, on either side, is not compared.
                if (!walked.listError(node) && !other.listError(stack[top].other)) {
                    matchChildren(walked, node, other, stack[top].other, *matches);
                    if (linksAsked || manifestLinks[0] || manifestLinks[1])
                        matchLinkTwins(walked, node, other, stack[top].other, *matches, linksAsked,
                                       manifestLinks, linkTwins);
                    for (std::uint32_t i = 0; i < count; ++i) {
                        const NodeId child = walked.child(node, i);
                        if ((*matches)[i] != NoNode && !walked.isFile(child))
                            stack[top].folders.emplace_back(child, (*matches)[i]);
                    }
                }
                stack[top].matched = true;
                stack[top].matches = matches;
                levels.push_back({node, stack[top].other, matches});
                if (matched) matched(node, stack[top].other, *matches);
                spent += count + 1;
            }
            const Matches& matches = stack[top].matches;
            for (auto& i = stack[top].nextChild; i < count; ++i) {
                const NodeId child = walked.child(node, i), match = at(matches, i);
                if (!walked.isFile(child) || match == NoNode ||
                    walked.verdict(child) != Verdict::Unknown ||
                    asLinks(walked, child, other, match, manifestLinks))
                    continue;
                if (verdicts.full()) return;
                verdicts.add(child, match);
            }
            if (stack[top].nextFolder < stack[top].folders.size()) {
                const auto [a, b] = stack[top].folders[stack[top].nextFolder++];
                stack.push_back(Frame{a, b, {}, 0, 0, false, {}});
                continue;
            }
            stack.pop_back();
        }
    }
};

TreeComparer::TreeComparer(RunWait& wait) : wait_(wait) {}

TreeComparer::~TreeComparer() = default;

qint64 TreeComparer::sizeOf(bool walkedSide, NodeId node) {
    if ((walkedSide ? walked_ : other_)->isLink(node))
        return linkSizeOf(nodePath(walkedSide ? *walked_ : *other_, node));
    return verdicts_->sizeOf(walkedSide, node);
}

TreeComparer::Pair TreeComparer::sameFiles(NodeId child, NodeId match) {
    const Verdict known = walked_->verdict(child);
    if (known != Verdict::Unknown) return {known == Verdict::Same ? Pair::Same : Pair::Different};
    // Links kept as links are compared by their fields, not by what they lead to.
    if (asLinks(*walked_, child, *other_, match, walk_->manifestLinks)) return {Pair::Same};
    PairVerdicts::Verdict v;
    if (!verdicts_->take(child, match, v)) return {Pair::Aborted};
    FileComparer::Result result = v.result;
    int error = v.error;
    if (result == FileComparer::Result::Large) {
        if (!large_) large_ = std::make_unique<LargePairComparer>();
        largePair_ = &v.large;
        largeFrom_ = bytesRead().walked + bytesRead().other;
        auto done = qScopeGuard([this] { largePair_ = nullptr; });
        const auto decided = large_->compare(v.large, wait_, walkedBytes_, otherBytes_, error);
        if (!decided) return {Pair::Aborted};
        result = *decided;
    }
    // A file gone since the scan, or a folder on its way, disappeared; any other failure
    // leaves the file unread. Neither keeps a verdict: the next pass tries again.
    const bool vanished = error == ENOENT || error == ENOTDIR;
    switch (result) {
    case FileComparer::Result::CannotOpenFirst:
        return {vanished ? Pair::Gone : Pair::Unreadable, 1, error};
    case FileComparer::Result::CannotOpenSecond:
        return {vanished ? Pair::Gone : Pair::Unreadable, 2, error};
    case FileComparer::Result::ChangedFirst:
        return {Pair::Changed, 1}; // no verdict to keep: the next pass compares again
    case FileComparer::Result::ChangedSecond:
        return {Pair::Changed, 2};
    case FileComparer::Result::ChangedBoth:
        return {Pair::Changed, 3};
    default:
        break;
    }
    const bool same = result == FileComparer::Result::Same;
    if (other_->verdict(match) == Verdict::Unknown)
        other_->setVerdict(match, same ? Verdict::Same : Verdict::Different);
    return {same ? Pair::Same : Pair::Different};
}

void TreeComparer::addEntryFinding(Finding::Kind kind, bool walkedSide, NodeId entry,
                                   std::vector<Finding>& findings) {
    FolderTree& tree = walkedSide ? *walked_ : *other_;
    Finding f;
    f.kind = kind;
    f.node = walkedSide ? entry : NoNode;
    f.otherNode = walkedSide ? NoNode : entry;
    f.path = nodePath(tree, entry);
    f.text = FindingTexts::entryDuringComparison(kind, quoted(f.path));
    wait_.log(f.text);
    tree.setBold(entry);
    findings.push_back(std::move(f));
}

void TreeComparer::addGone(bool walkedSide, NodeId entry, std::vector<Finding>& findings) {
    const FolderTree& tree = walkedSide ? *walked_ : *other_;
    const NodeId missing = firstMissing(tree, entry);
    for (NodeId n = missing; n != NoNode; n = tree.parent(n))
        for (const auto& [side, reported] : gone_)
            if (side == walkedSide && reported == n) return;
    gone_.emplace_back(walkedSide, missing);
    addEntryFinding(tree.isFile(missing) ? Finding::Kind::FileDisappeared
                                         : Finding::Kind::FolderDisappeared,
                    walkedSide, missing, findings);
}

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
        f.text =
            FindingTexts::fileDiffers(quoted(f.path), f.size, quoted(f.otherPath), f.otherSize);
        break;
    case Finding::Kind::FileHasNoMatch:
        f.size = sizeOf(true, child);
        f.text = FindingTexts::fileHasNoMatch(relativeName(f.path, rootLength), f.size);
        break;
    case Finding::Kind::FolderHasNoMatch:
        f.text = FindingTexts::folderHasNoMatch(relativeName(f.path, rootLength));
        break;
    case Finding::Kind::FolderCannotBeRead:
        f.error = error;
        f.text = cannotReadFolderMessage(relativeName(f.path, rootLength), error);
        break;
    case Finding::Kind::FileCannotBeRead:
        f.error = error;
        f.size = sizeOf(true, child);
        f.text = cannotReadFileMessage(relativeName(f.path, rootLength), error);
        break;
    case Finding::Kind::FileChanged: // about an entry of either tree: see addEntryFinding
    case Finding::Kind::FileDisappeared:
    case Finding::Kind::FolderDisappeared:
    default: // the fields' own: see compareFields
        break;
    }
    wait_.log(f.text);
    walked_->setBold(child);
    findings.push_back(std::move(f));
}

void TreeComparer::addKindMismatch(NodeId child, NodeId twin, std::vector<Finding>& findings) {
    const auto kind = [](const FolderTree& tree, NodeId node) {
        if (!tree.isFile(node)) return FieldCheck::Kind::Folder;
        return keptLink(tree, node) ? FieldCheck::Kind::Link : FieldCheck::Kind::File;
    };
    Finding f;
    f.kind = Finding::Kind::LinkKindDiffers;
    f.node = child;
    f.otherNode = twin;
    f.path = nodePath(*walked_, child);
    f.otherPath = nodePath(*other_, twin);
    f.text = FieldCheck::kindMismatch(kind(*walked_, child), kind(*other_, twin),
                                      relativeName(f.path, rootLength_));
    wait_.log(f.text);
    walked_->setBold(child);
    other_->setBold(twin);
    findings.push_back(std::move(f));
}

void TreeComparer::linksNotFollowed(int side, std::vector<Finding>& findings) {
    if (linksSaid_[side - 1]) return;
    linksSaid_[side - 1] = true;
    const FolderTree& tree = side == 1 ? *walked_ : *other_; // pass 1: side 1 walked
    Finding f = FieldCheck::linksNotFollowed(side, tree.text(tree.root()));
    wait_.log(f.text);
    findings.push_back(std::move(f));
}

void TreeComparer::readFieldsAhead(NodeId level, NodeId otherLevel,
                                   const std::vector<NodeId>& matches) {
    std::shared_ptr<FieldReads::Batch> batch;
    if (!walked_->listError(level) && !other_->listError(otherLevel)) {
        // A scanned tree's entries are read where they lie; a manifest's are given.
        batch = std::make_shared<FieldReads::Batch>();
        const std::uint32_t count = walked_->childCount(level);
        batch->itemOf.assign(count, FieldReads::NoItem);
        for (std::uint32_t i = 0; i < count; ++i) {
            const NodeId child = walked_->child(level, i), match = matches[i];
            if (match == NoNode) continue;
            batch->itemOf[i] = static_cast<std::uint32_t>(batch->items.size());
            FieldReads::Item& item = batch->items.emplace_back();
            item.read1 = !walked_->facts();
            item.read2 = !other_->facts();
            const QByteArray path1 = FileNames::encode(nodePath(*walked_, child));
            const QByteArray path2 = FileNames::encode(nodePath(*other_, match));
            item.name1.assign(path1.constData(), static_cast<std::size_t>(path1.size()));
            item.name2.assign(path2.constData(), static_cast<std::size_t>(path2.size()));
        }
        fieldReads_->add(batch);
    }
    fieldBatches_.push_back(std::move(batch));
}

bool TreeComparer::compareFields(NodeId child, NodeId match, bool contentsSame,
                                 std::vector<Finding>& findings) {
    const bool second = fieldPass_ == 2;
    if (second && !fields_->anyLinks2()) return true; // nothing for pass 2
    const FolderTree& tree1 = second ? *other_ : *walked_;
    const FolderTree& tree2 = second ? *walked_ : *other_;
    const NodeId node1 = second ? match : child, node2 = second ? child : match;
    const int root1 = second ? otherRootLength_ : rootLength_;
    const int root2 = second ? rootLength_ : otherRootLength_;
    const auto where = [](const FolderTree& tree, NodeId node, int rootLength) {
        FieldCheck::Where w;
        w.full = nodePath(tree, node);
        const QByteArray bytes = FileNames::encode(w.full);
        w.name.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        w.rootLength = rootLength;
        return w;
    };
    FieldCheck::Pair pair{where(tree1, node1, root1), where(tree2, node2, root2),
                          !walked_->isFile(child), contentsSame};
    if (tree1.facts()) pair.given1 = tree1.facts()->fields(node1);
    if (tree2.facts()) pair.given2 = tree2.facts()->fields(node2);
    if (const FieldReads::Item* item =
            !second && fieldBatch_ ? fieldBatch_->of(walked_->row(child)) : nullptr) {
        if (!fieldReads_->wait(*fieldBatch_)) return true; // stopped: nothing more is reported
        if (item->read1) pair.read1 = &item->fields1;
        if (item->read2) pair.read2 = &item->fields2;
    }
    const std::size_t from = findings.size();
    const bool same =
        second ? fields_->compareLinks2(pair, findings) : fields_->comparePair(pair, findings);
    for (std::size_t i = from; i < findings.size(); ++i) {
        Finding& f = findings[i];
        if (f.kind != Finding::Kind::FieldNotGiven) {
            f.node = child;
            f.otherNode = match;
            walked_->setBold(child);
            other_->setBold(match);
        }
        wait_.log(f.text);
    }
    return same;
}

struct TreeComparer::Twins {
    NodeId level = NoNode;
    QHash<QString, NodeId> byKey; // unmatched other entries with a non-ASCII name
};

void TreeComparer::addNote(Note::Kind kind, NodeId child, NodeId match) {
    Note n;
    n.kind = kind;
    n.path = nodePath(*walked_, child);
    n.otherPath = nodePath(*other_, match);
    n.node = child;
    n.otherNode = match;
    const QString name = relativeName(n.path, rootLength_);
    const QString otherName = relativeName(n.otherPath, otherRootLength_);
    n.text = kind == Note::Kind::Case
                 ? FindingTexts::caseNote(name, otherName)
                 : FindingTexts::unicodeFormNote(name, walked_->name(child), otherName,
                                                 other_->name(match));
    wait_.log(n.text);
    notes_->push_back(std::move(n));
}

NodeId TreeComparer::unicodeTwin(NodeId level, NodeId otherLevel,
                                 const std::vector<NodeId>& matches, NodeId child) {
    if (!FindingTexts::hasNonAscii(walked_->name(child))) return NoNode;
    if (!twins_) twins_ = std::make_unique<Twins>();
    if (twins_->level != level) {
        // Once per level that has such a name: the other level's entries nobody matched.
        twins_->level = level;
        twins_->byKey.clear();
        const std::uint32_t otherCount = other_->childCount(otherLevel);
        std::vector<bool> matched(otherCount);
        const NodeId first = other_->child(otherLevel, 0);
        for (std::uint32_t i = 0; i < walked_->childCount(level); ++i)
            if (const NodeId m = matches[i]; m != NoNode) matched[m - first] = true;
        for (std::uint32_t i = 0; i < otherCount; ++i) {
            const NodeId o = other_->child(otherLevel, i);
            if (!matched[i] && FindingTexts::hasNonAscii(other_->name(o)))
                twins_->byKey.insert(FindingTexts::composedKey(other_->name(o), other_->isFile(o)),
                                     o);
        }
    }
    return twins_->byKey.value(
        FindingTexts::composedKey(walked_->name(child), walked_->isFile(child)), NoNode);
}

std::uint64_t TreeComparer::progressDone() const {
    std::uint64_t done = passed_ * 1024;
    if (largePair_ && largePair_->size > 0) {
        const BytesRead now = bytesRead();
        const std::uint64_t read = now.walked + now.other - largeFrom_;
        done += std::min<std::uint64_t>(1023, read * 1024 / (2 * largePair_->size));
    }
    return std::min(done, progressTotal());
}

std::uint64_t TreeComparer::progressTotal() const {
    return walked_ && !walked_->empty() ? (walked_->size() - 1) * 1024 : 0;
}

void TreeComparer::beginEarly(FolderTree& walked, FolderTree& other) {
    walked_ = &walked;
    other_ = &other;
    walkedBytes_ = 0;
    otherBytes_ = 0;
    early_ = true;
    stuck_ = false;
    listed_[0].clear();
    listed_[1].clear();
    walk_ = std::make_unique<Walk>(walked, other, walked.root(), other.root());
    walk_->listed = [this](NodeId node, NodeId otherNode) {
        return isListed(0, node) && isListed(1, otherNode);
    };
    verdicts_ = std::make_unique<PairVerdicts>(walked, other, wait_, walkedBytes_, otherBytes_);
}

bool TreeComparer::isListed(int side, NodeId folder) const {
    return folder < listed_[side].size() && listed_[side][folder];
}

void TreeComparer::listed(int tree, NodeId folder) {
    std::vector<bool>& marks = listed_[tree == 1 ? 0 : 1];
    if (marks.size() <= folder) marks.resize(std::max<std::size_t>(folder + 1, 2 * marks.size()));
    marks[folder] = true;
}

bool TreeComparer::earlyReady() {
    return early_ && !stuck_ && verdicts_->oldestPlain().has_value();
}

void TreeComparer::earlyStep() {
    if (!early_) return;
    // Plain verdicts are kept on the nodes, as a pass keeps them for the next; the first
    // that has more to tell (a change, an error, a large pair) waits for the pass.
    NodeId child = NoNode, match = NoNode;
    bool same = false;
    while (!stuck_ && verdicts_->takePlain(child, match, same)) {
        walked_->setVerdict(child, same ? Verdict::Same : Verdict::Different);
        if (other_->verdict(match) == Verdict::Unknown)
            other_->setVerdict(match, same ? Verdict::Same : Verdict::Different);
    }
    const std::optional<bool> plain = verdicts_->oldestPlain();
    if (plain && !*plain) stuck_ = true;
    refill();
}

void TreeComparer::refill() {
    constexpr std::size_t Budget = 4096; // entries matched ahead per step
    if (verdicts_->room() >= 64 || walk_->levels.empty()) {
        walk_->advance(*verdicts_, Budget);
        verdicts_->flush();
    }
}

bool TreeComparer::compareNodes(FolderTree& walked, FolderTree& other,
                                std::vector<Finding>& findings, std::vector<Note>* notes,
                                WeakestMethod* methods) {
    // A pass begun while the trees were listed goes on with what it compared meanwhile.
    const bool begun = early_ && walked_ == &walked && other_ == &other;
    early_ = false;
    walked_ = &walked;
    other_ = &other;
    if (!begun) {
        walkedBytes_ = 0;
        otherBytes_ = 0;
    }
    entries_ = 0;
    passed_ = 0;
    notes_ = notes;
    twins_.reset();
    gone_.clear();
    if (fieldPass_ == 1) linksSaid_[0] = linksSaid_[1] = false;
    const NodeId node = walked.root(), otherNode = other.root();
    const int rootLength = static_cast<int>(withTrailingDelimiter(walked.text(node)).size());
    rootLength_ = rootLength;
    otherRootLength_ = static_cast<int>(withTrailingDelimiter(other.text(otherNode)).size());
    if (begun) {
        walk_->listed = nullptr; // every folder is in now
        listed_[0].clear();
        listed_[1].clear();
    } else {
        walk_ = std::make_unique<Walk>(walked, other, node, otherNode);
    }
    walk_->linksAsked = fields_ && fields_->request().has(LinksField);
    for (int i = 0; i < 2; ++i) // pass 1 walks side 1, pass 2 side 2
        walk_->manifestLinks[i] =
            walk_->linksAsked || unfollowed_[i == 0 ? fieldPass_ - 1 : 2 - fieldPass_];
    fieldBatches_.clear();
    fieldBatch_.reset();
    if (fields_ && fieldPass_ == 1 && (!walked.facts() || !other.facts())) {
        fieldReads_ = std::make_unique<FieldReads>(fields_->request().fields, wait_);
        walk_->matched = [this](NodeId level, NodeId otherLevel,
                                const std::vector<NodeId>& matches) {
            readFieldsAhead(level, otherLevel, matches);
        };
    }
    if (!begun)
        verdicts_ = std::make_unique<PairVerdicts>(walked, other, wait_, walkedBytes_, otherBytes_,
                                                   methods);
    // The workers stop and every handle closes however the pass ends.
    auto release = qScopeGuard([this] {
        verdicts_.reset();
        fieldReads_.reset(); // its threads leave before the batches go
        fieldBatches_.clear();
        fieldBatch_.reset();
        walk_.reset();
    });
    bool result = true;
    std::uint64_t sincePump = 0;
    while (wait_.running()) {
        if (walk_->levels.empty()) {
            if (walk_->done()) break;
            refill();
            continue;
        }
        const auto [level, otherLevel, matches] = std::move(walk_->levels.front());
        walk_->levels.pop_front();
        if (fieldReads_) {
            fieldBatch_ = std::move(fieldBatches_.front());
            fieldBatches_.pop_front();
        }
        // At each folder, before its entries.
        sincePump = 0;
        if (!wait_.pump()) break;
        const std::uint32_t count = walked.childCount(level);
        if (const int error = walked.listError(level)) {
            // What could not be listed was not examined: a finding of the pass over its tree.
            if (error == ENOENT || error == ENOTDIR) // listed in its parent, gone when opened
                addGone(true, level, findings);
            else
                addFinding(Finding::Kind::FolderCannotBeRead, level, NoNode, rootLength, findings,
                           error);
            result = false;
            continue;
        }
        if (other.listError(otherLevel)) {
            // The pass over the other tree reports it; its content is unknown, not missing.
            passed_ += below(walked, level);
            continue;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const NodeId child = walked.child(level, i);
            const bool isFile = walked.isFile(child);
            const NodeId match = Walk::at(matches, i);
            const std::size_t found = findings.size() + (notes_ ? notes_->size() : 0);
            bool ok = match != NoNode;
            bool fieldsWanted = false, fileSame = false; // a file pair whose contents were told
            const NodeId twin = walk_->linkTwins.value(child, NoNode);
            const NodeId counterpart = match != NoNode ? match : twin;
            const bool unfollowed[2] = {!walk_->linksAsked && counterpart != NoNode &&
                                            walk_->manifestLinks[0] && keptLink(walked, child),
                                        !walk_->linksAsked && counterpart != NoNode &&
                                            walk_->manifestLinks[1] &&
                                            keptLink(other, counterpart)};
            if (unfollowed[0] || unfollowed[1]) {
                // What the manifest's link leads to is unknown: not compared, said once.
                for (int side = 0; side < 2 && fieldPass_ == 1; ++side)
                    if (unfollowed[side]) linksNotFollowed(side + 1, findings);
                ok = false;
                if (!isFile) passed_ += below(walked, child);
            } else if (isFile && ok) {
                const Pair pair = sameFiles(child, match);
                ok = pair.kind == Pair::Same;
                fieldsWanted = pair.kind == Pair::Same || pair.kind == Pair::Different;
                fileSame = pair.kind == Pair::Same;
                switch (pair.kind) {
                case Pair::Aborted:
                    return result;
                case Pair::Same:
                    break;
                case Pair::Different:
                    addFinding(Finding::Kind::FileDiffers, child, match, rootLength, findings);
                    break;
                case Pair::Changed:
                    if (pair.sides & 1)
                        addEntryFinding(Finding::Kind::FileChanged, true, child, findings);
                    if (pair.sides & 2)
                        addEntryFinding(Finding::Kind::FileChanged, false, match, findings);
                    break;
                case Pair::Gone:
                    addGone(pair.sides == 1, pair.sides == 1 ? child : match, findings);
                    break;
                case Pair::Unreadable:
                    // A finding of the pass over the file's own tree, as for a folder.
                    if (pair.sides == 1)
                        addFinding(Finding::Kind::FileCannotBeRead, child, NoNode, rootLength,
                                   findings, pair.error);
                    break;
                }
            } else if (twin != NoNode) {
                if (fieldPass_ == 1) addKindMismatch(child, twin, findings); // once, in pass 1
                if (!isFile) passed_ += below(walked, child);
            } else if (isFile) {
                addFinding(Finding::Kind::FileHasNoMatch, child, NoNode, rootLength, findings);
            } else if (!ok) {
                addFinding(Finding::Kind::FolderHasNoMatch, child, NoNode, rootLength, findings);
                passed_ += below(walked, child);
            }
            if (fields_ && match != NoNode && (!isFile || fieldsWanted))
                ok = compareFields(child, match, fileSame, findings) && ok;
            if (notes_ && match != NoNode && walked.name(child) != other.name(match))
                addNote(Note::Kind::Case, child, match);
            else if (notes_ && match == NoNode)
                if (const NodeId twin = unicodeTwin(level, otherLevel, *matches, child);
                    twin != NoNode)
                    addNote(Note::Kind::UnicodeForm, child, twin);
            result = result && ok;
            ++entries_;
            ++passed_;
            // After a finding, and every few entries within a large folder.
            const bool told = findings.size() + (notes_ ? notes_->size() : 0) != found;
            if (told || ++sincePump >= PumpEvery) {
                sincePump = 0;
                if (!wait_.pump()) break;
            }
            refill();
        }
    }
    return result;
}
