/*
 * Runs one folder comparison over all ranks from rank 0, as a tree of units whose results are
 * reported in walk order, whatever order they arrive in. walk() loops over receive(), dispatch()
 * and report(). A result goes through take() and accept(), which adds child units to nodes_ and
 * ready_; dispatch() hands ready units to ranks with room; report() works down the stack toReport_
 * while its top has a result. Large file pairs go through split() and rangeDone() instead. Totals
 * and findings are added only in reportNode(), so they describe a leading part of the walk, which
 * recordBefore() relies on.
 */
#include "mpi/SharedWalk.h"

#include "base/Error.h"
#include "base/NameRules.h"
#include "engine/run/PumpClock.h"
#include "engine/run/RunWait.h"
#include "engine/stream/Checkpoint.h"
#include "engine/stream/FindingStore.h"
#include "engine/trees/FolderTree.h"
#include "engine/trees/TreePaths.h"
#include "mpi/Wire.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <tuple>

namespace {

// Units handed to a rank before it returns one: those it works on, and the next, there when
// one ends.
constexpr std::size_t InFlight = LocalWorker::AtOnce + 1;
// Folder pairs are split into their own entries and their subfolder pairs until there are
// this many units a rank, or this deep; below, a unit is a span of subfolder pairs, as many
// spans as make this many units a rank, each walked whole by one rank.
constexpr std::size_t UnitsPerRank = 16;
constexpr int SplitDepth = 3;

QString firstUnreadable(const UnitResult& r) {
    if (!r.trouble.isEmpty()) return r.trouble;
    for (const auto* findings : {&r.findings1, &r.findings2})
        for (const Finding& f : *findings)
            if (f.kind == Finding::Kind::FolderCannotBeRead ||
                f.kind == Finding::Kind::FileCannotBeRead)
                return f.text;
    return {};
}

} // namespace

SharedWalk::SharedWalk(const FolderWalkPlan& plan, Ranks& ranks, const UnitSides& sides,
                       std::vector<RankStats>& stats)
    : plan_(plan), ranks_(ranks), sides_(sides), inFlight_(static_cast<std::size_t>(ranks.size())),
      store_(std::make_shared<FindingStore>()), stats_(stats) {
    sides_.folder1 = plan.folder1;
    sides_.folder2 = plan.folder2;
    local_ = std::make_unique<LocalWorker>(sides_);
}

SharedWalk::~SharedWalk() {
    // Covers a walk left early with units still open; stopped_ keeps the ranks from being told
    // twice.
    if (!stopped_ && open_ > 0) stopAll();
}

std::shared_ptr<const FindingSource> SharedWalk::findings() const {
    return store_;
}

// Without jump, folders_ and files_ are not taken over, since accept() then has the earlier
// folders counted again. Entries and bytes are taken over in both cases.
void SharedWalk::resumeFrom(const Checkpoint& record) {
    resume_ = record;
    entries_ = record.entries;
    bytes_[0] = record.bytes1;
    bytes_[1] = record.bytes2;
    same1_ = record.same1;
    same2_ = record.same2;
    if (record.jump)
        for (int i = 0; i < 2; ++i) {
            folders_[i] = record.folders[i];
            files_[i] = record.files[i];
        }
}

// open_ counts a unit from here until accept() takes its result, so walk() cannot end while one is
// queued, handed out or waiting for a second look. order1 holds the places from the root down: {0,
// 2} comes before {1}.
std::size_t SharedWalk::add(Unit unit, std::vector<std::uint32_t> order1,
                            std::vector<std::uint32_t> key2, std::size_t parent) {
    const std::size_t id = nodes_.size();
    Node& node = nodes_.emplace_back();
    node.parent = parent;
    node.unit = std::move(unit);
    node.order1 = std::move(order1);
    node.key2 = std::move(key2);
    ready_.emplace(node.order1, id);
    ++open_;
    return id;
}

void SharedWalk::stopAll() {
    stopped_ = true;
    local_->stop();
    for (int r = 1; r < ranks_.size(); ++r)
        ranks_.send(r, Ranks::StopTag, {});
}

void SharedWalk::dispatch() {
    for (int r = 0; r < ranks_.size() && !ready_.empty(); ++r) {
        std::vector<std::size_t>& flying = inFlight_[static_cast<std::size_t>(r)];
        while (flying.size() < InFlight) {
            // The first in the walk's order that this rank may do: a second look is rank 0's
            // or, at what rank 0 could not read, another's.
            auto it = ready_.begin();
            const auto mayDo = [&](const Node& n) {
                return n.firstRank != r && (n.onlyRank < 0 || n.onlyRank == r);
            };
            while (it != ready_.end() && !mayDo(nodes_[it->second]))
                ++it;
            // Finding nothing this rank may do ends only its own turn; the next rank may still
            // take units barred to this one.
            if (it == ready_.end()) break;
            const std::size_t id = it->second;
            ready_.erase(it);
            flying.push_back(id);
            if (r == 0) {
                local_->give(id, nodes_[id].unit);
                continue;
            }
            WireOut out;
            out.number(id);
            nodes_[id].unit.write(out);
            ranks_.send(r, Ranks::UnitTag, out.bytes());
        }
    }
}

// Empties rank 0's own worker first, then the arrived messages. The return value says whether
// anything was handled, by which walk() decides if it sleeps.
bool SharedWalk::receive() {
    bool moved = false;
    while (auto done = local_->take()) {
        take(0, done->first, std::move(done->second));
        moved = true;
    }
    while (auto asked = local_->takeAsk()) {
        split(0, asked->first, asked->second);
        moved = true;
    }
    while (auto done = local_->takeRange()) {
        rangeDone(0, done->first.split, done->first.part, done->second);
        moved = true;
    }
    while (auto m = ranks_.poll()) {
        if (m->tag == Ranks::AskTag || m->tag == Ranks::RangeDoneTag) {
            WireIn in(std::move(m->bytes));
            const std::uint64_t first = in.number();
            if (m->tag == Ranks::AskTag) {
                split(m->from, first, RangeAsk::read(in));
            } else {
                const std::uint64_t part = in.number();
                rangeDone(m->from, first, part, RangeEnd::read(in));
            }
            moved = true;
            continue;
        }
        if (m->tag != Ranks::ResultTag) continue;
        WireIn in(std::move(m->bytes));
        const std::uint64_t id = in.number();
        std::optional<UnitResult> result;
        // A 0 here means that no result follows; take() then only frees the rank's slot.
        if (in.number() != 0) result = UnitResult::read(in);
        if (id >= nodes_.size())
            throw PairviewError(QStringLiteral("Rank %1 sent a result for no unit.").arg(m->from));
        take(m->from, id, std::move(result));
        moved = true;
    }
    return moved;
}

void SharedWalk::giveRange(int rank, RangeTask task) {
    if (rank == 0) {
        local_->giveRange(std::move(task));
        return;
    }
    WireOut out;
    task.write(out);
    ranks_.send(rank, Ranks::RangeTag, out.bytes());
}

// Registers the pair under a new number and deals out its ranges in turn. nextRangeRank_ keeps its
// value between pairs: with 4 ranks and a start at 1, three ranges go to ranks 1, 2 and 3, and the
// next pair begins at 0. The asker can get a range of its own pair too.
void SharedWalk::split(int asker, std::uint64_t ask, const RangeAsk& pair) {
    if (stopped_) return;
    const std::uint64_t id = nextSplit_++;
    const auto ranges = rangesOf(pair.size, ranks_.size());
    Split& s = splits_[id];
    s.asker = asker;
    s.ask = ask;
    s.pair = pair;
    s.parts.resize(ranges.size());
    s.failedOn.assign(ranges.size(), -1);
    s.failed.resize(ranges.size());
    s.left = ranges.size();
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        giveRange(nextRangeRank_,
                  {id, static_cast<std::uint32_t>(i), ranges[i].first, ranges[i].second, pair});
        nextRangeRank_ = (nextRangeRank_ + 1) % ranks_.size();
    }
}

void SharedWalk::rangeDone(int rank, std::uint64_t split, std::uint64_t part, const RangeEnd& end) {
    // Refuses an unknown split, a part beyond its ranges and a part already settled, so left falls
    // once for each part.
    const auto it = splits_.find(split);
    if (it == splits_.end() || part >= it->second.parts.size() || it->second.parts[part])
        throw PairviewError(QStringLiteral("Rank %1 sent a range for no pair.").arg(rank));
    Split& s = it->second;
    const bool failed = end.kind == RangeEnd::Failed1 || end.kind == RangeEnd::Failed2;
    int& failedOn = s.failedOn[part];
    if (failed && rank != s.asker && failedOn < 0) {
        // What one rank cannot read, the rank that holds the pair open reads again.
        failedOn = rank;
        s.failed[part] = end;
        // rangesOf() depends only on the size and the number of ranks, so the cuts are those made
        // in split().
        const auto ranges = rangesOf(s.pair.size, ranks_.size());
        giveRange(s.asker, {split, static_cast<std::uint32_t>(part), ranges[part].first,
                            ranges[part].second, s.pair});
        return;
    }
    // The asker could read what failedOn could not, which ends the run with an error naming both
    // ranks. If the asker failed as well, its own end is stored below as the part's outcome.
    if (failedOn >= 0 && !failed) {
        const RangeEnd& was = s.failed[part];
        const bool first = was.kind == RangeEnd::Failed1;
        const QString& root = first ? plan_.folder1 : plan_.folder2;
        const QString name = relativeName(s.pair.paths[first ? 0 : 1],
                                          static_cast<int>(withTrailingDelimiter(root).size()));
        throw PairviewError(QStringLiteral("Rank %1 cannot read what rank %2 can: %3")
                                .arg(failedOn)
                                .arg(s.asker)
                                .arg(cannotReadFileMessage(name, was.error)));
    }
    s.parts[part] = end;
    stats_[static_cast<std::size_t>(rank)].ranged += end.bytes1 + end.bytes2;
    if (--s.left > 0) return;
    // With left at 0 each optional holds a value, and the index order is the file order that
    // combineRanges() needs.
    std::vector<RangeEnd> parts;
    for (const std::optional<RangeEnd>& p : s.parts)
        parts.push_back(*p);
    const RangeEnd whole = combineRanges(parts);
    if (s.asker == 0) {
        local_->answer(s.ask, whole);
    } else {
        WireOut out;
        out.number(s.ask);
        whole.write(out);
        ranks_.send(s.asker, Ranks::AnswerTag, out.bytes());
    }
    splits_.erase(it);
}

// Decides whether a result counts. With several ranks, a first unreadable result is set aside in
// node.first and the unit goes back to ready_; open_ does not change, as the unit is still owed.
// If rank 2 could not read, rank 0 looks again; if rank 0 could not, another rank may. When the
// second look is unreadable too, its result is the one accepted, unless it carries trouble, which
// is thrown.
void SharedWalk::take(int rank, std::size_t id, std::optional<UnitResult> result) {
    std::vector<std::size_t>& flying = inFlight_[static_cast<std::size_t>(rank)];
    flying.erase(std::remove(flying.begin(), flying.end(), id), flying.end());
    if (!result) return; // left for a stop
    Node& node = nodes_[id];
    if (node.first) {
        // A second look at what the first rank could not read: the same, or a rank's fault.
        if (!result->unreadable())
            throw PairviewError(QStringLiteral("Rank %1 cannot read what rank %2 can: %3")
                                    .arg(node.firstRank)
                                    .arg(rank)
                                    .arg(firstUnreadable(*node.first)));
        node.first.reset();
    } else if (ranks_.size() > 1 && result->unreadable()) {
        node.first = std::move(result);
        node.firstRank = rank;
        node.onlyRank = rank == 0 ? -1 : 0;
        ready_.emplace(node.order1, id);
        return;
    }
    if (!result->trouble.isEmpty()) throw PairviewError(result->trouble);
    accept(rank, id, std::move(*result));
}

// Files a result under its node and, for a folder pair or a span, makes the child units. Counts,
// bytes and findings stay in node.result until report() reaches the node in walk order.
void SharedWalk::accept(int rank, std::size_t id, UnitResult r) {
    --open_;
    stats_[static_cast<std::size_t>(rank)].entries += r.entries;
    stats_[static_cast<std::size_t>(rank)].listed += r.listed();
    Node& node = nodes_[id];
    node.result = std::move(r);
    if (node.unit.kind == Unit::Count1 || node.unit.kind == Unit::Count2) return;
    const UnitResult& result = *node.result;
    // Kept apart from the result, which reportNode() frees, because recordBefore() subtracts them
    // for units below this one.
    for (int i = 0; i < 2; ++i) {
        node.own[i][0] = result.folders[i];
        node.own[i][1] = result.files[i];
    }
    if (node.unit.kind == Unit::Pair) {
        node.alone1 = result.alone1;
        node.alone2 = result.alone2;
    }
    // Going on from a record: the folder pairs before its place were reported, those on the
    // way to it are listed again only for their subfolders.
    std::vector<UnitResult::Child> pairs;
    QStringList alone1, alone2;
    std::optional<UnitResult::Child> way;
    const int depth = static_cast<int>(node.unit.below1.size());
    // True only above the recorded place: with position a/b, the root (depth 0) and a (depth 1)
    // look for the next name, while a/b itself (depth 2) takes all its subfolders.
    const bool towards = node.onWay && depth < static_cast<int>(resume_->position1.size());
    const auto before = [](const QString& name, const QString& other) {
        return siblingBefore(ClosedFolderGlyph, name.toStdU16String(), ClosedFolderGlyph,
                             other.toStdU16String());
    };
    // With the record's name m at this depth, subfolder pairs c, m and t part three ways: c was
    // compared before, m becomes the way down and t is walked as usual.
    for (const UnitResult::Child& c : result.children) {
        if (towards && c.name1 == resume_->position1[depth]) {
            way = c;
        } else if (towards && before(c.name1, resume_->position1[depth])) {
            if (!resume_->jump) { // counted again, as the record did not count them
                alone1 << c.name1;
                alone2 << c.name2;
            }
        } else {
            pairs.push_back(c);
        }
    }
    // Names without a counterpart follow the same cut, each side against its own position. Those
    // before the way are left out only with jump, where the record's totals already hold them.
    for (const auto& [names, all, side] :
         {std::tuple{&alone1, &result.alone1, 1}, std::tuple{&alone2, &result.alone2, 2}})
        for (const QString& name : *all)
            if (!towards || !resume_->jump ||
                !before(name, (side == 1 ? resume_->position1 : resume_->position2)[depth]))
                *names << name;
    addChildren(id, way, pairs, alone1, alone2);
}

void SharedWalk::addChildren(std::size_t id, const std::optional<UnitResult::Child>& way,
                             const std::vector<UnitResult::Child>& pairs, const QStringList& alone1,
                             const QStringList& alone2) {
    // Its subfolders: folder pairs of their own, split further while there are few units.
    const Unit parent = nodes_[id].unit;
    const std::vector<std::uint32_t> order1 = nodes_[id].order1, key2 = nodes_[id].key2;
    const FolderScanner::FolderId self[2] = {nodes_[id].result->self[0],
                                             nodes_[id].result->self[1]};
    // With 4 ranks the limit is 64 units: 20 nodes and 44 pairs still split, while 45 pairs go
    // into spans. Depth counts too: the subfolders of the root and of first-level pairs may split,
    // those further down do not.
    const bool split =
        static_cast<int>(parent.below1.size()) + 1 < SplitDepth &&
        nodes_.size() + pairs.size() <= UnitsPerRank * static_cast<std::size_t>(ranks_.size());
    // Builds a unit one level down on the sides that have a name; above1 and above2 gain the
    // parent's folder identity in step with below1 and below2.
    const auto below = [&](Unit::Kind kind, const QString* name1, const QString* name2) {
        Unit u;
        u.kind = kind;
        if (name1) {
            u.below1 = parent.below1 + QStringList{*name1};
            u.above1 = parent.above1;
            u.above1.push_back(self[0]);
        }
        if (name2) {
            u.below2 = parent.below2 + QStringList{*name2};
            u.above2 = parent.above2;
            u.above2.push_back(self[1]);
        }
        return u;
    };
    std::vector<std::size_t> children;
    std::uint32_t place = 0;
    const auto pair = [&](const UnitResult::Child& c) {
        std::vector<std::uint32_t> o = order1, k = key2;
        o.push_back(place++);
        k.push_back(c.row2 + 1);
        const std::size_t child =
            add(below(Unit::Pair, &c.name1, &c.name2), std::move(o), std::move(k), id);
        children.push_back(child);
        return child;
    };
    // The way gets place 0, ahead of its later siblings, and is a unit of its own even where these
    // go into spans.
    if (way) {
        // The place itself, or a pair above it: its own entries were reported.
        const std::size_t child = pair(*way);
        // With position a/b, child a is on the way (1 < 2), while a/b itself (2 < 2 fails) is so
        // only when the record has after set.
        nodes_[child].onWay =
            nodes_[child].unit.below1.size() < resume_->position1.size() || resume_->after;
    }
    if (split)
        for (const UnitResult::Child& c : pairs)
            pair(c);
    // Otherwise spans of subfolder pairs, each walked whole by one rank. Its findings carry
    // the places of one process's walk: pairs that case twins pair out of order may fall
    // into different spans.
    const std::size_t units = UnitsPerRank * static_cast<std::size_t>(ranks_.size());
    // Rounded up: with 4 ranks, so 64 units, 200 pairs give a length of 4 and thus 50 spans, and
    // 10 pairs give 10 spans of one.
    const std::size_t length =
        split ? 0 : std::max<std::size_t>(1, (pairs.size() + units - 1) / units);
    for (std::size_t from = 0; !split && from < pairs.size();) {
        Unit u;
        u.kind = Unit::Span;
        u.below1 = parent.below1;
        u.below2 = parent.below2;
        u.above1 = parent.above1;
        u.above2 = parent.above2;
        std::size_t to = from;
        for (; to < pairs.size() && to - from < length; ++to) {
            u.only1 << pairs[to].name1;
            u.only2 << pairs[to].name2;
            u.rows2.push_back(pairs[to].row2);
        }
        std::vector<std::uint32_t> o = order1;
        o.push_back(place++);
        children.push_back(add(std::move(u), std::move(o), key2, id));
        from = to;
    }
    // What is only counted goes after the pairs of the same folder.
    for (const QString& name : alone1) {
        std::vector<std::uint32_t> o = order1;
        o.push_back(place++);
        children.push_back(add(below(Unit::Count1, &name, nullptr), std::move(o), {}, id));
    }
    for (const QString& name : alone2) {
        std::vector<std::uint32_t> o = order1;
        o.push_back(place++);
        children.push_back(add(below(Unit::Count2, nullptr, &name), std::move(o), {}, id));
    }
    nodes_[id].children = std::move(children);
}

// Tells whether a vanished path is covered by one already reported in the same pass, itself or a
// folder above it. After a/b, a/b/c is dropped while a/bc is kept, thanks to the trailing
// delimiter. A path not covered is recorded here, so a call changes the store.
bool SharedWalk::goneBefore(int pass, const Finding& f) {
    if (f.kind != Finding::Kind::FileDisappeared && f.kind != Finding::Kind::FolderDisappeared)
        return false;
    for (const QString& reported : store_->gone(pass))
        if (f.path == reported || f.path.startsWith(withTrailingDelimiter(reported))) return true;
    store_->addGone(pass, f.path);
    return false;
}

void SharedWalk::reportNode(Node& node) {
    UnitResult& r = *node.result;
    // Also done for a node on the way, because recordBefore() took its own counts out of the
    // record. With 50 files counted, 10 of them in that folder, the record says 40, and the new
    // listing brings back the 10.
    for (int i = 0; i < 2; ++i) {
        folders_[i] += r.folders[i];
        files_[i] += r.files[i];
        if (plan_.methods) plan_.methods[i].meet(r.methods[i]);
    }
    plan_.left1 += r.left[0];
    plan_.left2 += r.left[1];
    if (node.onWay) { // reported by the run before, its entries' counts aside
        node.result.reset();
        return;
    }
    for (int i = 0; i < 2; ++i)
        bytes_[i] += r.bytes[i];
    entries_ += r.entries;
    // order interleaves two lists, and f and n step through them separately: true, false, true
    // gives note 0, finding 0, note 1.
    std::size_t f = 0, n = 0;
    for (const bool isNote : r.order) {
        if (isNote) {
            const Note& note = r.notes[n++];
            plan_.wait.log(note.text);
            store_->addNote(note);
            continue;
        }
        const Finding& finding = r.findings1[f++];
        if (goneBefore(1, finding)) continue;
        plan_.wait.log(finding.text);
        store_->add1(finding);
    }
    // Its place: the unit's folder pair's in pass 2's order, then the finding's below it.
    std::string unit;
    for (const std::uint32_t k : node.key2)
        appendPlace(unit, k);
    for (std::size_t i = 0; i < r.findings2.size(); ++i) {
        if (goneBefore(2, r.findings2[i])) continue;
        store_->add2(unit + r.places2[i], r.findings2[i]);
    }
    same1_ = same1_ && r.same1;
    same2_ = same2_ && r.same2;
    node.result.reset();
}

// Builds the record from which a later run starts at this unit. It uses the totals as they stand,
// so it must be made before reportNode() adds the unit's own. Units that only count and nodes on
// the way give no record.
std::optional<Checkpoint> SharedWalk::recordBefore(std::size_t id) const {
    const Node& node = nodes_[id];
    if (node.onWay || (node.unit.kind != Unit::Pair && node.unit.kind != Unit::Span))
        return std::nullopt;
    Checkpoint r;
    r.position1 = node.unit.below1;
    r.position2 = node.unit.below2;
    if (node.unit.kind == Unit::Span) {
        r.position1 << node.unit.only1.front();
        r.position2 << node.unit.only2.front();
    }
    r.entries = entries_;
    r.bytes1 = bytes_[0];
    r.bytes2 = bytes_[1];
    r.same1 = same1_;
    r.same2 = same2_;
    // What lies before it, less the folder pairs on the way to it (listed again by a run
    // that goes on). Folders without a counterpart above it that come before the way are
    // counted here only after it: then a run that goes on counts everything again.
    r.jump = true;
    for (int i = 0; i < 2; ++i) {
        r.folders[i] = folders_[i];
        r.files[i] = files_[i];
    }
    // A Span's pairs lie in its parent's folder pair, as a Pair does.
    for (std::size_t a = node.parent; a != NoNode; a = nodes_[a].parent) {
        const Node& above = nodes_[a];
        const std::size_t depth = static_cast<std::size_t>(above.unit.below1.size());
        for (int i = 0; i < 2; ++i) {
            r.folders[i] -= above.own[i][0];
            r.files[i] -= above.own[i][1];
            const QString& way = (i == 0 ? r.position1 : r.position2)[depth];
            // Such a folder is a Count unit placed after the pairs of its parent, so it is not in
            // the totals yet even if its name comes before the way. With way m, a lone c clears
            // jump and a lone t does not.
            for (const QString& name : i == 0 ? above.alone1 : above.alone2)
                if (siblingBefore(ClosedFolderGlyph, name.toStdU16String(), ClosedFolderGlyph,
                                  way.toStdU16String()))
                    r.jump = false;
        }
    }
    return r;
}

// Reports depth first: the top of toReport_ is the next node in walk order, and a missing result
// there holds back everything after it, even what has already arrived.
bool SharedWalk::report() {
    bool moved = false;
    while (!toReport_.empty()) {
        const std::size_t id = toReport_.back();
        Node& node = nodes_[id];
        if (!node.result) break;
        if (checkpoint) {
            if (std::optional<Checkpoint> place = recordBefore(id)) {
                if (checkpointDue && checkpointDue()) checkpoint(*place);
                // Mark and record are both taken before reportNode() changes the store, so that
                // recordAtStop() can roll the store back to match the record.
                lastPlace_ = Place{store_->mark(), std::move(*place)};
            }
        }
        toReport_.pop_back();
        reportNode(node);
        // Pushed in reverse, so that the first child is on top and its whole subtree comes before
        // the second.
        for (auto c = node.children.rbegin(); c != node.children.rend(); ++c)
            toReport_.push_back(*c);
        node.children.clear();
        moved = true;
    }
    return moved;
}

void SharedWalk::recordAtStop() {
    if (!checkpoint) return;
    // The totals stand right before the top of the stack, so no rollback is needed where that unit
    // can give a record.
    if (!toReport_.empty()) {
        if (std::optional<Checkpoint> place = recordBefore(toReport_.back())) {
            checkpoint(*place);
            return;
        }
    }
    // Between the units of one folder pair: the place before the last pair reported.
    if (!lastPlace_) return;
    // What was stored since the mark is dropped, as a run resumed from this record comes to it
    // again.
    store_->rollback(lastPlace_->mark);
    checkpoint(lastPlace_->record);
}

bool SharedWalk::walk() {
    if (resume_) // what the run before found, as it said it
        store_->reread([this](const QString& line) { plan_.wait.log(line); });
    WireOut start;
    start.text(plan_.folder1);
    start.text(plan_.folder2);
    for (int r = 1; r < ranks_.size(); ++r)
        ranks_.send(r, Ranks::StartTag, start.bytes());
    toReport_.push_back(add(Unit{}, {}, {}, NoNode));
    nodes_.front().onWay = resume_ && (!resume_->position1.isEmpty() || resume_->after);
    PumpClock clock;
    try {
        for (;;) {
            if (!plan_.wait.running()) {
                stopAll();
                recordAtStop();
                return false;
            }
            bool moved = receive();
            dispatch();
            // report() stands first so that it runs even when moved is already true.
            moved = report() || moved;
            if (toReport_.empty() && open_ == 0) return true;
            if (clock.due() && !plan_.wait.pump()) continue; // running() says why
            if (!moved) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    } catch (...) {
        // Errors thrown by take() or rangeDone() arrive here; the other ranks are told to stop
        // before the error goes on.
        stopAll();
        throw;
    }
}

void SharedWalk::finishPass2() {
    // Sorts by the places that reportNode() gave the findings, as units are reported in pass 1's
    // order; a stopped walk is left unsorted.
    if (!stopped_) store_->sortPass2([this](const QString& line) { plan_.wait.log(line); });
}
