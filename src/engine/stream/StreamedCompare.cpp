#include "StreamedCompare.h"

#include "Checkpoint.h"
#include "FindingStore.h"
#include "base/Error.h"
#include "base/FileNames.h"
#include "base/NameRules.h"
#include "engine/fields/FieldCheck.h"
#include "engine/fields/FieldReads.h"
#include "engine/reading/LargePairComparer.h"
#include "engine/reading/PairVerdicts.h"
#include "engine/run/FindingTexts.h"
#include "engine/trees/LevelMatch.h"
#include "engine/trees/TreePaths.h"

#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A folder's path with a trailing delimiter, followed by a name.
QString joined(const QString& folder, std::u16string_view name) {
    QString path = folder;
    path += FileNames::qview(name);
    return path;
}

std::uint32_t folderCount(const Level& level) {
    std::uint32_t n = 0;
    while (n < level.count() && !level.isFile(n))
        ++n;
    return n;
}

// The first path on the way from the root (rootLength code units of path, its delimiter
// included) to path that is no longer there, looked up afresh; path when all is there.
QString firstMissing(const QString& path, int rootLength) {
    std::vector<QStringView> parts{QStringView(path).left(std::max(rootLength - 1, 1))};
    std::vector<qsizetype> ends{parts.back().size()};
    for (qsizetype from = rootLength; from < path.size();) {
        qsizetype end = path.indexOf(u'/', from);
        if (end < 0) end = path.size();
        parts.push_back(QStringView(path).mid(from, end - from));
        ends.push_back(end);
        from = end + 1;
    }
    const std::size_t there = partsThere(parts);
    return there == parts.size() ? path : path.left(ends[there]);
}

// How often the walk looks at the clock to pump: a clock read per entry would cost more
// than the entry.
constexpr std::uint32_t PumpLook = 256;
// Entries planned ahead of the walk, and the pairs' room below which the planner goes on.
constexpr std::uint64_t AheadEntries = 1 << 14;
constexpr std::size_t RefillRoom = 64;
constexpr std::size_t Budget = 4096;

// A link kept as one, when links are compared: listed as a link, or a manifest's.
bool keptLink(const Level& level, std::uint32_t row) {
    return level.entries[row].link || level.entries[row].type == EntryType::Link;
}

} // namespace

// A subtree of levels read ahead of its turn and kept until the walk reaches it: names
// that differ only in case may pair folders in another order than the side lists them.
class StreamedCompare::Buffered : public LevelSource {
public:
    explicit Buffered(std::vector<Level> levels) : levels_(std::move(levels)) {}
    bool next(Level& level) override {
        if (at_ == levels_.size()) return false;
        level = std::move(levels_[at_]);
        levels_[at_++] = Level();
        return true;
    }

private:
    std::vector<Level> levels_;
    std::size_t at_ = 0;
};

// One folder pair, planned: what the walk needs to report it.
struct StreamedCompare::Planned {
    std::unique_ptr<Level> level1, level2;
    std::vector<std::uint32_t> matches1, matches2; // the other level's row, or NoRow
    // Unmatched rows against a link of the other kind and name; empty: none.
    std::vector<std::uint32_t> twins1, twins2;
    std::vector<Outcome> outcomes; // of file pairs, by row of level 1
    QString path1, path2;          // with a trailing delimiter
    std::string key2;              // level 2's place in pass 2's order
    bool both = false;             // both levels listed: compared
    std::uint32_t nextPair = 0;    // rows of level 1 handed to the workers
    bool submitted = false;
    bool done = false; // reported by the run that recorded the place this one goes on from
    int depth = 0;     // folders below the roots
    // What each side held before it in the subtrees that a resumed run passes by (see
    // Checkpoint), when that is known.
    bool jumpable = false;
    std::uint64_t folders[2] = {0, 0}, files[2] = {0, 0};
    std::shared_ptr<FieldReads::Batch> fields; // the matched pairs' fields, read ahead
};

// The planner's place in one folder pair: the subfolders still to plan.
struct StreamedCompare::Frame {
    std::shared_ptr<Planned> planned;
    LevelSource* source2;             // where level 2's subtrees come from
    std::unique_ptr<Buffered> replay; // source2, when it was read ahead
    std::uint32_t folders1 = 0, folders2 = 0, next1 = 0, next2 = 0;
    std::vector<std::vector<Level>> kept; // level 2's subtrees read ahead, by row
    std::vector<bool> done2;              // level 2's subtrees reported before a resume
};

StreamedCompare::StreamedCompare(RunWait& wait, Side side1, Side side2,
                                 std::optional<DigestKind> digest, WeakestMethod* methods)
    : wait_(wait), sides_{std::move(side1), std::move(side2)}, digest_(digest),
      store_(std::make_shared<FindingStore>()) {
    for (int i = 0; i < 2; ++i)
        rootLength_[i] = static_cast<int>(withTrailingDelimiter(sides_[i].rootText).size());
    if (sides_[0].scanned || sides_[1].scanned)
        verdicts_ = std::make_unique<PairVerdicts>(
            PairVerdicts::Folders{sides_[0].rootText, sides_[1].rootText,
                                  sides_[0].scanned && sides_[1].scanned ? std::nullopt : digest},
            wait_, bytes_[0], bytes_[1], methods);
}

StreamedCompare::~StreamedCompare() {
    // The workers stop before the levels they read go.
    verdicts_.reset();
    fieldReads_.reset();
}

void StreamedCompare::setFields(FieldCheck* check) {
    fields_ = check;
    if (check && (sides_[0].scanned || sides_[1].scanned))
        fieldReads_ = std::make_unique<FieldReads>(check->request().fields, wait_);
    fieldsWithVerdicts_ = check && sides_[0].scanned && sides_[1].scanned;
    if (fieldsWithVerdicts_) verdicts_->readFields(check->request().fields);
}

bool StreamedCompare::pumpNowAndThen() {
    if (++sincePump_ < PumpLook) return true;
    sincePump_ = 0;
    if (!clock_.due()) return true;
    if (!wait_.pump()) stopped_ = true;
    return !stopped_;
}

// Levels taken from a side's own source are counted once, however the walk uses them.
bool StreamedCompare::next(int side, LevelSource& source, Level& level) {
    if (!source.next(level)) return false;
    if (&source == sides_[side - 1].source) {
        const std::uint32_t folders = folderCount(level);
        folders_[side - 1] += folders;
        files_[side - 1] += level.count() - folders;
    }
    return true;
}

void StreamedCompare::skipSubtree(int side, LevelSource& source, std::vector<Level>* keep,
                                  bool jump) {
    if (jump && source.skip()) return;
    Level level;
    if (!(jump ? source.next(level) : next(side, source, level))) return;
    const std::uint32_t folders = folderCount(level);
    if (keep) keep->push_back(std::move(level));
    for (std::uint32_t i = 0; i < folders; ++i)
        skipSubtree(side, source, keep, jump);
}

void StreamedCompare::stepwise(bool on) {
    jumping_ = on;
    sides_[0].source->stepwise(on);
    sides_[1].source->stepwise(on);
}

void StreamedCompare::enter(std::unique_ptr<Level> level1, std::unique_ptr<Level> level2,
                            LevelSource* source2, std::unique_ptr<Buffered> replay, QString path1,
                            QString path2, std::string key2, int depth, bool onWay) {
    auto p = std::make_shared<Planned>();
    p->depth = depth;
    // On the way to where a resumed run goes on: what is above it was reported.
    if (resumeAt_ && onWay) {
        if (depth < resumeAt_->size() || resumeAfter_) p->done = true;
        if (depth >= resumeAt_->size()) resumeAt_.reset();
    }
    if (!p->done && jumping_) stepwise(false); // past what the record counted
    // What lies before p in the subtrees passed by: what the walk met, less the levels on
    // the way to p (listed again by a resumed run); unknown where a subtree on the way was
    // read out of its order, or waits so.
    p->jumpable = !replay;
    for (int side = 0; side < 2; ++side) {
        const Level& own = side == 0 ? *level1 : *level2;
        const std::uint32_t folders = folderCount(own);
        p->folders[side] = folders_[side] - folders;
        p->files[side] = files_[side] - (own.count() - folders);
    }
    for (const Frame& f : stack_) {
        p->jumpable = p->jumpable && !f.replay;
        for (const std::vector<Level>& kept : f.kept)
            p->jumpable = p->jumpable && kept.empty();
        for (int side = 0; side < 2; ++side) {
            const Level& own = side == 0 ? *f.planned->level1 : *f.planned->level2;
            const std::uint32_t folders = folderCount(own);
            p->folders[side] -= folders;
            p->files[side] -= own.count() - folders;
        }
    }
    p->both = !level1->listError && !level2->listError;
    if (p->both) {
        const Level &l1 = *level1, &l2 = *level2;
        matchLevel(
            l1.count(), [&](std::uint32_t i) { return l1.isFile(i); },
            [&](std::uint32_t i) { return l1.name(i); }, l2.count(),
            [&](std::uint32_t j) { return l2.isFile(j); },
            [&](std::uint32_t j) { return l2.name(j); }, p->matches1);
        p->matches2.assign(l2.count(), NoRow);
        for (std::uint32_t i = 0; i < p->matches1.size(); ++i)
            if (p->matches1[i] != NoRow) p->matches2[p->matches1[i]] = i;
        if (fields_ && fields_->request().has(LinksField)) {
            matchKindTwins(
                l1.count(), [&](std::uint32_t i) { return l1.isFile(i); },
                [&](std::uint32_t i) { return l1.name(i); }, l2.count(),
                [&](std::uint32_t j) { return l2.isFile(j); },
                [&](std::uint32_t j) { return l2.name(j); }, p->matches1,
                [&](std::uint32_t i, std::uint32_t j) {
                    return l1.isFile(i) ? keptLink(l1, i) : keptLink(l2, j);
                },
                p->twins1);
            p->twins2.assign(l2.count(), NoRow);
            bool any = false;
            for (std::uint32_t i = 0; i < p->twins1.size(); ++i)
                if (p->twins1[i] != NoRow) {
                    p->twins2[p->twins1[i]] = i;
                    any = true;
                }
            if (!any) {
                p->twins1.clear();
                p->twins2.clear();
            }
        }
        p->outcomes.assign(l1.count(), Outcome{});
    }
    Frame frame;
    frame.folders1 = folderCount(*level1);
    frame.folders2 = folderCount(*level2);
    plannedEntries_ += level1->count() + level2->count();
    p->level1 = std::move(level1);
    p->level2 = std::move(level2);
    p->path1 = std::move(path1);
    p->path2 = std::move(path2);
    p->key2 = std::move(key2);
    if (fieldReads_ && p->both && !p->done) {
        // Every matched pair's fields, read by the field threads while the walk comes.
        auto batch = std::make_shared<FieldReads::Batch>();
        batch->folder1 = p->level1->folder;
        batch->folder2 = p->level2->folder;
        batch->itemOf.assign(p->level1->count(), FieldReads::NoItem);
        for (std::uint32_t i = 0; i < p->level1->count(); ++i) {
            const std::uint32_t j = p->matches1[i];
            if (j == NoRow) continue;
            if (fieldsWithVerdicts_ && p->level1->isFile(i) &&
                !asLinks(*p->level1, i, *p->level2, j))
                continue; // the pair's own reader reads them
            batch->itemOf[i] = static_cast<std::uint32_t>(batch->items.size());
            FieldReads::Item& item = batch->items.emplace_back();
            item.read1 = batch->folder1 != nullptr;
            item.read2 = batch->folder2 != nullptr;
            FileNames::appendEncoded(item.name1, p->level1->name(i));
            FileNames::appendEncoded(item.name2, p->level2->name(j));
        }
        if (!batch->items.empty()) {
            p->fields = batch;
            fieldReads_->add(std::move(batch));
        }
    }
    frame.planned = p;
    frame.source2 = replay ? replay.get() : source2;
    frame.replay = std::move(replay);
    planned_.push_back(p);
    stack_.push_back(std::move(frame));
    submit(*p);
}

void StreamedCompare::submit(Planned& p) {
    if (p.submitted) return;
    if (verdicts_ && p.both && !p.done) {
        const Level &l1 = *p.level1, &l2 = *p.level2;
        for (; p.nextPair < l1.count(); ++p.nextPair) {
            const std::uint32_t i = p.nextPair;
            if (!l1.isFile(i) || p.matches1[i] == NoRow || asLinks(l1, i, l2, p.matches1[i]))
                continue;
            if (verdicts_->full()) return;
            verdicts_->addFrom(l1, i, l2, p.matches1[i]);
        }
    }
    p.submitted = true;
}

bool StreamedCompare::advance(std::size_t budget) {
    std::size_t spent = 0;
    LevelSource& source1 = *sides_[0].source;
    // The pairs of the folder pair planned last go first, whatever lies ahead.
    if (!stack_.empty()) submit(*stack_.back().planned);
    while (!stack_.empty() && spent < budget && plannedEntries_ < AheadEntries) {
        Frame& top = stack_.back();
        Planned& p = *top.planned;
        submit(p);
        if (!p.submitted) break; // the workers' window is full
        if (top.next1 < top.folders1) {
            const std::uint32_t i = top.next1++;
            const std::uint32_t j = p.both ? p.matches1[i] : NoRow;
            // Above a resumed run's place: the subfolders before its way were reported.
            bool onWay = false, reported = false;
            if (p.done && resumeAt_ && p.depth < resumeAt_->size()) {
                const std::u16string way = (*resumeAt_)[p.depth].toStdU16String();
                onWay = p.level1->name(i) == way;
                reported = !onWay && siblingBefore(ClosedFolderGlyph, p.level1->name(i),
                                                   ClosedFolderGlyph, way);
            }
            if (j != NoRow && reported) {
                if (top.done2.size() < top.folders2) top.done2.resize(top.folders2);
                top.done2[j] = true;
            }
            if (j == NoRow || reported) {
                skipSubtree(1, source1, nullptr, jumping_ && reported);
                continue;
            }
            auto child1 = std::make_unique<Level>(), child2 = std::make_unique<Level>();
            if (!next(1, source1, *child1)) return false;
            std::unique_ptr<Buffered> replay;
            LevelSource* source2 = top.source2;
            if (j < top.next2) { // read ahead before: names that differ only in case
                replay = std::make_unique<Buffered>(std::move(top.kept[j]));
                source2 = replay.get();
            } else {
                for (; top.next2 < j; ++top.next2) {
                    const bool later = p.matches2[top.next2] != NoRow &&
                                       !(top.next2 < top.done2.size() && top.done2[top.next2]);
                    if (later && top.kept.size() < top.folders2) top.kept.resize(top.folders2);
                    skipSubtree(2, *top.source2, later ? &top.kept[top.next2] : nullptr,
                                jumping_ && onWay && !later);
                }
                ++top.next2;
            }
            if (!next(2, *source2, *child2)) return false;
            spent += child1->count() + child2->count() + 1;
            std::string key = p.key2;
            appendPlace(key, j + 1);
            QString path1 = joined(p.path1, p.level1->name(i)) + u'/';
            QString path2 = joined(p.path2, p.level2->name(j)) + u'/';
            // A subtree read ahead is its own source; one read in turn goes on from the
            // parent's.
            LevelSource* parentSource = replay ? nullptr : top.source2;
            enter(std::move(child1), std::move(child2), parentSource, std::move(replay),
                  std::move(path1), std::move(path2), std::move(key), p.depth + 1, onWay);
            continue;
        }
        for (; top.next2 < top.folders2; ++top.next2)
            skipSubtree(2, *top.source2, nullptr);
        stack_.pop_back();
    }
    if (verdicts_) verdicts_->flush();
    return true;
}

void StreamedCompare::refill() {
    if (planned_.size() <= 1 || (verdicts_ && verdicts_->room() >= RefillRoom)) advance(Budget);
}

void StreamedCompare::record(int side, Finding f, const std::string& key2, std::uint32_t row,
                             std::uint32_t& seq) {
    if (side == 1) {
        wait_.log(f.text);
        store_->add1(f);
        return;
    }
    std::string key = key2;
    appendPlace(key, 0);
    appendPlace(key, row);
    appendPlace(key, seq++);
    store_->add2(key, f);
}

void StreamedCompare::levelError(int side, const Level& level, const QString& path,
                                 const std::string& key2) {
    const QString& root = sides_[side - 1].rootText;
    const QString own = path == withTrailingDelimiter(root) ? root : path.chopped(1);
    std::uint32_t seq = 0;
    if (level.listError == ENOENT || level.listError == ENOTDIR) // gone since its parent's listing
        return addGone(side, side, own, false, key2, 0, seq);
    Finding f;
    f.path = own;
    f.kind = Finding::Kind::FolderCannotBeRead;
    f.error = level.listError;
    f.text = cannotReadFolderMessage(relativeName(own, rootLength_[side - 1]), level.listError);
    record(side, std::move(f), key2, 0, seq);
}

void StreamedCompare::addGone(int side, int entrySide, const QString& path, bool isFile,
                              const std::string& key2, std::uint32_t row, std::uint32_t& seq) {
    const QString missing = firstMissing(path, rootLength_[entrySide - 1]);
    for (const QString& reported : store_->gone(side))
        if (missing == reported || missing.startsWith(withTrailingDelimiter(reported))) return;
    store_->addGone(side, missing);
    Finding f;
    f.path = missing;
    const bool file = isFile && missing == path;
    f.kind = file ? Finding::Kind::FileDisappeared : Finding::Kind::FolderDisappeared;
    f.text = FindingTexts::entryDuringComparison(f.kind, quoted(missing));
    record(side, std::move(f), key2, row, seq);
}

qint64 StreamedCompare::sizeOf(const Level& level, std::uint32_t row) const {
    if (!level.folder) return static_cast<qint64>(level.entries[row].size);
    std::string name;
    FileNames::appendEncoded(name, level.name(row));
    if (level.entries[row].link) return linkSizeOf(level.folder->get(), name.c_str());
    return fileSizeOf(level.folder->get(), name.c_str());
}

StreamedCompare::Outcome StreamedCompare::outcomeOf(Planned& p, std::uint32_t i, std::uint32_t j) {
    Outcome& known = p.outcomes[i];
    if (known.kind != Outcome::Unknown) return known;
    const Level &l1 = *p.level1, &l2 = *p.level2;
    // Links kept as links are compared by their fields, not by what they lead to.
    if (asLinks(l1, i, l2, j)) return known = {Outcome::Same};
    if (!verdicts_) { // both sides give facts
        const int error1 = l1.entries[i].error, error2 = l2.entries[j].error;
        if (error1 || error2)
            return known = {Outcome::Unreadable,
                            static_cast<std::uint8_t>((error1 ? 1 : 0) | (error2 ? 2 : 0)), error1,
                            error2};
        EntryFacts facts1, facts2;
        const std::size_t length = digestLength(digest_.value_or(DigestKind::Sha256));
        l1.factsOf(i, length, facts1);
        l2.factsOf(j, length, facts2);
        known.kind = sameFacts(facts1, facts2, length) ? Outcome::Same : Outcome::Different;
        return known;
    }
    while (p.nextPair <= i && !p.submitted) { // the planner is behind: hand it on
        advance(Budget);
        if (!wait_.running()) return {};
    }
    PairVerdicts::Verdict v;
    verdictFields_.planned = nullptr; // another pair's, left by a verdict that wanted none
    if (!verdicts_->take(i, j, v)) return {};
    reported_[0] += v.bytes1;
    reported_[1] += v.bytes2;
    if (v.fieldsRead) {
        verdictFields_.planned = &p;
        verdictFields_.row = i;
        std::swap(verdictFields_.fields1, v.fields1);
        std::swap(verdictFields_.fields2, v.fields2);
    }
    refill();
    FileComparer::Result result = v.result;
    int error = v.error;
    if (result == FileComparer::Result::Large) {
        if (!large_ && !largeWith_) large_ = std::make_unique<LargePairComparer>();
        const auto decided =
            largeWith_ ? largeWith_({v.large, joined(p.path1, l1.name(i)),
                                     joined(p.path2, l2.name(j)), largeBytes_[0], largeBytes_[1]},
                                    error)
                       : large_->compare(v.large, wait_, largeBytes_[0], largeBytes_[1], error);
        if (!decided) return {};
        result = *decided;
    }
    // A file gone since its listing, or a folder on its way, disappeared; any other
    // failure leaves the file unread.
    const bool vanished = error == ENOENT || error == ENOTDIR;
    switch (result) {
    case FileComparer::Result::CannotOpenFirst:
        return known =
                   vanished ? Outcome{Outcome::Gone, 1} : Outcome{Outcome::Unreadable, 1, error, 0};
    case FileComparer::Result::CannotOpenSecond:
        return known =
                   vanished ? Outcome{Outcome::Gone, 2} : Outcome{Outcome::Unreadable, 2, 0, error};
    case FileComparer::Result::ChangedFirst:
        return known = {Outcome::Changed, 1};
    case FileComparer::Result::ChangedSecond:
        return known = {Outcome::Changed, 2};
    case FileComparer::Result::ChangedBoth:
        return known = {Outcome::Changed, 3};
    default:
        break;
    }
    known.kind = result == FileComparer::Result::Same ? Outcome::Same : Outcome::Different;
    return known;
}

bool StreamedCompare::asLinks(const Level& l1, std::uint32_t i, const Level& l2,
                              std::uint32_t j) const {
    if (l1.entries[i].link || l2.entries[j].link) return true;
    // A manifest's link, when links are compared as links.
    return fields_ && fields_->request().has(LinksField) &&
           (l1.entries[i].type == EntryType::Link || l2.entries[j].type == EntryType::Link);
}

bool StreamedCompare::compareFields(Planned& p, std::uint32_t i, std::uint32_t j,
                                    bool contentsSame) {
    const auto where = [this](const Level& level, std::uint32_t row, const QString& folder,
                              int side) {
        FieldCheck::Where w;
        if (level.folder) w.dir = level.folder->get();
        FileNames::appendEncoded(w.name, level.name(row));
        w.folder = &folder;
        w.leaf = level.name(row);
        w.rootLength = rootLength_[side - 1];
        return w;
    };
    FieldCheck::Pair pair{where(*p.level1, i, p.path1, 1), where(*p.level2, j, p.path2, 2),
                          !p.level1->isFile(i), contentsSame};
    const auto given = [](const Level& level, std::uint32_t row) -> const GivenFields* {
        const auto it = level.fields.find(row);
        return it == level.fields.end() ? nullptr : &it->second;
    };
    pair.given1 = given(*p.level1, i);
    pair.given2 = given(*p.level2, j);
    if (const FieldReads::Item* item = p.fields ? p.fields->of(i) : nullptr) {
        if (!fieldReads_->wait(*p.fields)) return true; // stopped: nothing more is reported
        if (item->read1) pair.read1 = &item->fields1;
        if (item->read2) pair.read2 = &item->fields2;
    } else if (verdictFields_.planned == &p && verdictFields_.row == i) {
        pair.read1 = &verdictFields_.fields1;
        pair.read2 = &verdictFields_.fields2;
        verdictFields_.planned = nullptr;
    }
    std::vector<Finding> found;
    const bool same1 = fields_->comparePair(pair, found);
    std::uint32_t seq = 1u << 16; // after the pair's other findings
    for (Finding& f : found)
        record(1, std::move(f), p.key2, i, seq);
    found.clear();
    const bool same2 = fields_->compareLinks2(pair, found);
    seq = 1u << 16;
    for (Finding& f : found)
        record(2, std::move(f), p.key2, j, seq);
    if (!same2) same2_ = false;
    return same1;
}

bool StreamedCompare::report(Planned& p) {
    if (p.done) return true;
    const Level* levels[2] = {p.level1.get(), p.level2.get()};
    const QString* paths[2] = {&p.path1, &p.path2};
    if (p.level1->listError) {
        levelError(1, *p.level1, p.path1, p.key2);
        same1_ = false;
    }
    if (p.level2->listError) {
        levelError(2, *p.level2, p.path2, p.key2);
        same2_ = false;
    }
    // Each pass over its level: the walked side's entries against the other's.
    for (int side = 1; p.both && side <= 2; ++side) {
        const Level& walked = *levels[side - 1];
        const Level& other = *levels[2 - side];
        const std::vector<std::uint32_t>& matches = side == 1 ? p.matches1 : p.matches2;
        const std::vector<std::uint32_t>& linkTwins = side == 1 ? p.twins1 : p.twins2;
        const QString& walkedPath = *paths[side - 1];
        const QString& otherPath = *paths[2 - side];
        bool& same = side == 1 ? same1_ : same2_;
        QHash<QString, std::uint32_t> twins; // the other's unmatched non-ASCII names
        bool twinsMade = false;
        for (std::uint32_t i = 0; i < walked.count(); ++i) {
            const bool isFile = walked.isFile(i);
            const std::uint32_t m = matches[i];
            bool ok = m != NoRow;
            std::uint32_t seq = 0;
            const auto entryPath = [&] { return joined(walkedPath, walked.name(i)); };
            bool fieldsWanted = !isFile, fileSame = false; // a file pair whose contents were told
            if (isFile && ok) {
                const Outcome outcome = side == 1 ? outcomeOf(p, i, m) : outcomeOf(p, m, i);
                ok = outcome.kind == Outcome::Same;
                fieldsWanted = outcome.kind == Outcome::Same || outcome.kind == Outcome::Different;
                fileSame = outcome.kind == Outcome::Same;
                // The sides as this pass sees them: 1 the walked one.
                const unsigned sides =
                    side == 1 ? outcome.sides : ((outcome.sides & 1) << 1 | (outcome.sides >> 1));
                switch (outcome.kind) {
                case Outcome::Unknown:
                    stopped_ = true;
                    return false;
                case Outcome::Same:
                    break;
                case Outcome::Different: {
                    Finding f;
                    f.kind = Finding::Kind::FileDiffers;
                    f.path = entryPath();
                    f.otherPath = joined(otherPath, other.name(m));
                    f.size = sizeOf(walked, i);
                    f.otherSize = sizeOf(other, m);
                    f.text = FindingTexts::fileDiffers(quoted(f.path), f.size, quoted(f.otherPath),
                                                       f.otherSize);
                    record(side, std::move(f), p.key2, i, seq);
                    break;
                }
                case Outcome::Changed:
                    for (const unsigned s : {1u, 2u}) {
                        if (!(sides & s)) continue;
                        Finding f;
                        f.kind = Finding::Kind::FileChanged;
                        f.path = s == 1 ? entryPath() : joined(otherPath, other.name(m));
                        f.text = FindingTexts::entryDuringComparison(f.kind, quoted(f.path));
                        record(side, std::move(f), p.key2, i, seq);
                    }
                    break;
                case Outcome::Unreadable:
                    // A finding of the pass over the file's own side, as for a folder.
                    if (sides & 1) {
                        Finding f;
                        f.kind = Finding::Kind::FileCannotBeRead;
                        f.path = entryPath();
                        f.error = side == 1 ? outcome.error1 : outcome.error2;
                        f.size = sizeOf(walked, i);
                        f.text = cannotReadFileMessage(relativeName(f.path, rootLength_[side - 1]),
                                                       f.error);
                        record(side, std::move(f), p.key2, i, seq);
                    }
                    break;
                case Outcome::Gone:
                    addGone(side, sides == 1 ? side : 3 - side,
                            sides == 1 ? entryPath() : joined(otherPath, other.name(m)), true,
                            p.key2, i, seq);
                    break;
                }
            } else if (!linkTwins.empty() && linkTwins[i] != NoRow) {
                if (side == 1) { // once, in pass 1
                    const auto kind = [&](const Level& l, std::uint32_t row) {
                        if (!l.isFile(row)) return FieldCheck::Kind::Folder;
                        return keptLink(l, row) ? FieldCheck::Kind::Link : FieldCheck::Kind::File;
                    };
                    Finding f;
                    f.kind = Finding::Kind::LinkKindDiffers;
                    f.path = entryPath();
                    f.otherPath = joined(otherPath, other.name(linkTwins[i]));
                    f.text = FieldCheck::kindMismatch(kind(walked, i), kind(other, linkTwins[i]),
                                                      relativeName(f.path, rootLength_[0]));
                    record(side, std::move(f), p.key2, i, seq);
                }
            } else if (!ok) {
                Finding f;
                f.path = entryPath();
                const QString name = relativeName(f.path, rootLength_[side - 1]);
                if (isFile) {
                    f.kind = Finding::Kind::FileHasNoMatch;
                    f.size = sizeOf(walked, i);
                    f.text = FindingTexts::fileHasNoMatch(name, f.size);
                } else {
                    f.kind = Finding::Kind::FolderHasNoMatch;
                    f.text = FindingTexts::folderHasNoMatch(name);
                }
                record(side, std::move(f), p.key2, i, seq);
            }
            // Fields in pass 1 only: it makes pass 2's hard-link findings at the same visit.
            if (fields_ && side == 1 && m != NoRow && fieldsWanted)
                ok = compareFields(p, i, m, fileSame) && ok;
            same = same && ok;
            if (side == 2) continue;
            // Notes, in pass 1 only: both passes meet the same pairs.
            const auto note = [&](Note::Kind kind, std::uint32_t j) {
                Note n;
                n.kind = kind;
                n.path = entryPath();
                n.otherPath = joined(otherPath, other.name(j));
                const QString name = relativeName(n.path, rootLength_[0]);
                const QString otherName = relativeName(n.otherPath, rootLength_[1]);
                n.text = kind == Note::Kind::Case
                             ? FindingTexts::caseNote(name, otherName)
                             : FindingTexts::unicodeFormNote(name, walked.name(i), otherName,
                                                             other.name(j));
                wait_.log(n.text);
                store_->addNote(n);
            };
            if (m != NoRow && walked.name(i) != other.name(m)) {
                note(Note::Kind::Case, m);
            } else if (m == NoRow && FindingTexts::hasNonAscii(walked.name(i))) {
                if (!twinsMade) {
                    twinsMade = true;
                    for (std::uint32_t j = 0; j < other.count(); ++j)
                        if (p.matches2[j] == NoRow && FindingTexts::hasNonAscii(other.name(j)))
                            twins.insert(FindingTexts::composedKey(other.name(j), other.isFile(j)),
                                         j);
                }
                const auto it = twins.constFind(FindingTexts::composedKey(walked.name(i), isFile));
                if (it != twins.cend()) note(Note::Kind::UnicodeForm, *it);
            }
            ++entries_;
            if (!pumpNowAndThen()) return false;
        }
    }
    return true;
}

bool StreamedCompare::walk() {
    if (fields_ && !resumed_) { // what a side cannot give is said first, then the roots
        std::vector<Finding> first = fields_->sideFindings();
        if (!fields_->compareRoots(first) || !first.empty()) same1_ = false;
        for (Finding& f : first) {
            std::uint32_t seq = 0;
            record(1, std::move(f), {}, 0, seq);
        }
    }
    if (resumed_) { // what the run before found, as it said it
        if (fields_) fields_->setSaid({resumedSaid_[0], resumedSaid_[1]});
        store_->reread([this](const QString& line) { wait_.log(line); });
        resumed_ = false;
    }
    auto root1 = std::make_unique<Level>(), root2 = std::make_unique<Level>();
    if (!next(1, *sides_[0].source, *root1) || !next(2, *sides_[1].source, *root2)) {
        stopped_ = true;
        return false;
    }
    // A folder that cannot be listed was refused when checked; one that became so since
    // is refused now, before anything is compared.
    QString starts[2];
    for (int i = 0; i < 2; ++i) {
        const Level& root = i == 0 ? *root1 : *root2;
        starts[i] = withTrailingDelimiter(sides_[i].rootText);
        if (!start_[i].isEmpty()) {
            starts[i] += start_[i].join(u'/') + u'/';
            continue;
        }
        if (sides_[i].scanned && root.listError)
            throw PairviewError(
                cannotReadFolderMessage(quoted(sides_[i].rootText), root.listError));
    }
    enter(std::move(root1), std::move(root2), sides_[1].source, nullptr, std::move(starts[0]),
          std::move(starts[1]), {}, 0, true);
    bool recordedAtStop = false;
    while (wait_.running()) {
        if (planned_.empty()) {
            if (stack_.empty()) return true;
            if (!advance(Budget)) break;
            continue;
        }
        if (planned_.size() == 1) refill();
        const std::shared_ptr<Planned> p = planned_.front();
        if (checkpoint && !p->done && checkpointDue && checkpointDue())
            checkpoint(recordBefore(*p));
        // What the record before p holds, to stop at if p is not reported whole.
        const FindingStore::Mark mark = store_->mark();
        const std::uint64_t entries = entries_;
        const bool same[] = {same1_, same2_};
        const std::uint64_t bytes[] = {recordedBytes(0), recordedBytes(1)};
        const FieldCheck::Said said = fields_ ? fields_->said() : FieldCheck::Said{};
        if (!report(*p)) {
            if (checkpoint && !p->done) {
                store_->rollback(mark);
                if (fields_) fields_->setSaid(said);
                entries_ = entries;
                same1_ = same[0];
                same2_ = same[1];
                Checkpoint record = recordBefore(*p);
                record.bytes1 = bytes[0];
                record.bytes2 = bytes[1];
                checkpoint(record);
                recordedAtStop = true;
            }
            break;
        }
        planned_.pop_front();
        plannedEntries_ -= p->level1->count() + p->level2->count();
        if (!p->done) lastReported_ = p;
    }
    // Stopped between folder pairs: the place is the next one, where the planner has it, or
    // else the one after the pair reported last.
    if (checkpoint && !recordedAtStop) {
        if (!planned_.empty() && !planned_.front()->done) {
            checkpoint(recordBefore(*planned_.front()));
        } else if (planned_.empty() && lastReported_) {
            Checkpoint record = recordBefore(*lastReported_);
            record.after = true;
            checkpoint(record);
        }
    }
    stopped_ = true;
    return false;
}

QStringList StreamedCompare::namesBelowRoot(int side, const QString& path) const {
    const QString below = path.mid(rootLength_[side - 1]);
    return below.isEmpty() ? QStringList() : below.chopped(1).split(u'/');
}

std::uint64_t StreamedCompare::recordedBytes(int i) const {
    return reported_[i] + largeBytes_[i].load(std::memory_order_relaxed);
}

Checkpoint StreamedCompare::recordBefore(const Planned& p) const {
    Checkpoint r;
    r.position1 = namesBelowRoot(1, p.path1);
    r.position2 = namesBelowRoot(2, p.path2);
    r.entries = entries_;
    r.bytes1 = recordedBytes(0);
    r.bytes2 = recordedBytes(1);
    r.same1 = same1_;
    r.same2 = same2_;
    r.jump = p.jumpable;
    for (int i = 0; i < 2; ++i) {
        r.folders[i] = p.folders[i];
        r.files[i] = p.files[i];
    }
    if (fields_) {
        const FieldCheck::Said said = fields_->said();
        r.fieldsSaid[0] = said[0];
        r.fieldsSaid[1] = said[1];
    }
    return r;
}

void StreamedCompare::resumeFrom(const Checkpoint& r) {
    resumeAt_ = r.position1;
    resumeAfter_ = r.after;
    entries_ = r.entries;
    bytes_[0] += r.bytes1;
    bytes_[1] += r.bytes2;
    reported_[0] += r.bytes1;
    reported_[1] += r.bytes2;
    same1_ = r.same1;
    same2_ = r.same2;
    resumedSaid_[0] = r.fieldsSaid[0];
    resumedSaid_[1] = r.fieldsSaid[1];
    resumed_ = true;
    if (r.jump) {
        for (int i = 0; i < 2; ++i) {
            folders_[i] = r.folders[i];
            files_[i] = r.files[i];
        }
        stepwise(true);
    }
}

void StreamedCompare::startAt(QStringList below1, QStringList below2) {
    start_[0] = std::move(below1);
    start_[1] = std::move(below2);
}

std::shared_ptr<const FindingSource> StreamedCompare::findings() const {
    return store_;
}

void StreamedCompare::finishPass2() {
    if (!stopped_) store_->sortPass2([this](const QString& line) { wait_.log(line); });
}
