/*
 * Does one unit of a shared run on this rank. A unit with a folder of one side alone is only
 * listed and counted; the others get a level source for each side, which one streamed walk
 * compares in two passes. Pass 1's lines are gathered as the walk logs them and later tell how
 * findings and notes interleave. What the walk found is then adjusted so that a unit which starts
 * below the root, or holds only some subfolders, reports places and counts that fit the whole run.
 * A stop gives no result at all, while an exception becomes a result with its text.
 */
#include "mpi/UnitWork.h"

#include "base/Error.h"
#include "base/FileNames.h"
#include "base/NameRules.h"
#include "engine/reading/LargePairComparer.h"
#include "engine/run/RunHooks.h"
#include "engine/run/RunWait.h"
#include "engine/stream/FindingStore.h"
#include "engine/stream/Level.h"
#include "engine/stream/StreamedCompare.h"
#include "engine/trees/LevelMatch.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

// With root /a and the names x and y this gives /a/x/y; without names the root stays as it was
// given.
QString folderOf(const QString& root, const QStringList& below) {
    return below.isEmpty() ? root : withTrailingDelimiter(root) + below.join(u'/');
}

// A folder's own level, then empty ones: a Pair unit's subfolders are units of their own.
class OneLevel : public LevelSource {
public:
    explicit OneLevel(Level level) : level_(std::move(level)) {}
    // The level is moved out on the first call, so given_ keeps later calls from handing out what
    // is left of it. An empty level still returns true: to the walk it is a folder with nothing in
    // it, not a stop.
    bool next(Level& level) override {
        level.clear();
        if (!given_) level = std::move(level_);
        given_ = true;
        return true;
    }

private:
    Level level_;
    bool given_ = false;
};

std::vector<std::u16string> namesOf(const QStringList& names) {
    std::vector<std::u16string> out;
    for (const QString& name : names)
        out.push_back(name.toStdU16String());
    return out;
}

// The id comes from the open folder itself, not from its path, so a rename meanwhile cannot change
// which folder is meant. Without an open folder, or when fstat fails, it is a default id.
FolderScanner::FolderId idOf(const Level& level) {
    struct stat st {};
    if (!level.folder || fstat(level.folder->get(), &st) != 0) return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Counts up to the first file, which relies on a level listing its folders ahead of its files:
// three folders and then five files give 3.
std::uint32_t folderRows(const Level& level) {
    std::uint32_t n = 0;
    while (n < level.count() && !level.isFile(n))
        ++n;
    return n;
}

// The subfolders of a Pair unit: paired by the walk's own matching, or alone.
void childrenOf(const Level& l1, const Level& l2, UnitResult& r) {
    const std::uint32_t n1 = folderRows(l1), n2 = folderRows(l2);
    std::vector<std::uint32_t> matches;
    const auto name1 = [&](std::uint32_t i) { return l1.name(i); };
    const auto name2 = [&](std::uint32_t j) { return l2.name(j); };
    // Only the folder rows are passed in, so no row is a file.
    const auto folder = [](std::uint32_t) { return false; };
    matchLevel(n1, folder, name1, n2, folder, name2, matches);
    std::vector<bool> taken(n2, false);
    for (std::uint32_t i = 0; i < n1; ++i) {
        const QString name = FileNames::qview(l1.name(i)).toString();
        if (matches[i] == NoRow) {
            r.alone1 << name;
            continue;
        }
        // Marks folder 2's row as paired; the rows still unmarked after this loop are those
        // without a counterpart. With folders a, b against b, c: b is a child with row2 0, a goes
        // to alone1 and c to alone2.
        taken[matches[i]] = true;
        r.children.push_back({matches[i], name, FileNames::qview(l2.name(matches[i])).toString()});
    }
    for (std::uint32_t j = 0; j < n2; ++j)
        if (!taken[j]) r.alone2 << FileNames::qview(l2.name(j)).toString();
}

// Both sides' levels below one unit, and the counts of a side walked alone.
std::optional<UnitResult> countAlone(int side, const Unit& unit, const UnitSides& sides,
                                     RunWait& wait) {
    UnitResult r;
    const bool first = side == 1;
    const std::unique_ptr<LevelSource> source = FolderScanner::levels(
        folderOf(first ? sides.folder1 : sides.folder2, first ? unit.below1 : unit.below2), wait,
        sides.filter, r.left[side - 1], first ? unit.above1 : unit.above2);
    Level level;
    while (source->next(level))
        for (const Level::Entry& e : level.entries)
            ++(e.glyph == FileGlyph ? r.files : r.folders)[side - 1];
    // The loop also ends when the run is stopped, and counts cut short must not pass for the
    // folder's own.
    if (!wait.running()) return std::nullopt;
    return r;
}

} // namespace

std::optional<UnitResult> doUnit(const Unit& unit, const UnitSides& sides,
                                 const std::function<bool()>& running, RangeShare* share) {
    UnitResult r;
    QStringList lines; // pass 1's, in order
    // Set between the two passes, so that lines logged while pass 2 finishes do not get into pass
    // 1's order.
    bool walked = false;
    RunHooks hooks;
    hooks.running = running;
    hooks.log = [&](const QString& line) {
        if (!walked) lines << line;
    };
    RunWait wait(hooks);
    try {
        if (unit.kind == Unit::Count1 || unit.kind == Unit::Count2)
            return countAlone(unit.kind == Unit::Count1 ? 1 : 2, unit, sides, wait);
        const QString folder1 = folderOf(sides.folder1, unit.below1);
        const QString folder2 = folderOf(sides.folder2, unit.below2);
        // The walk keeps plain pointers to these, so they are declared before it and outlive it.
        std::unique_ptr<LevelSource> source1, source2;
        // Only the named subfolders are listed at the top; everything below them is listed in
        // full.
        if (unit.kind == Unit::Span) {
            source1 = FolderScanner::levels(folder1, wait, sides.filter, r.left[0], unit.above1,
                                            namesOf(unit.only1));
            source2 = FolderScanner::levels(folder2, wait, sides.filter, r.left[1], unit.above2,
                                            namesOf(unit.only2));
        } else {
            // The pair's own levels only: the listers go (and stop their own listing ahead)
            // once each has given its first.
            Level levels[2];
            for (int i = 0; i < 2; ++i) {
                RunHooks listHooks;
                listHooks.running = running;
                RunWait listWait(listHooks);
                const std::unique_ptr<LevelSource> lister =
                    FolderScanner::levels(i == 0 ? folder1 : folder2, listWait, sides.filter,
                                          r.left[i], i == 0 ? unit.above1 : unit.above2);
                if (!lister->next(levels[i])) return std::nullopt;
            }
            // The ids and the children are taken here because the levels are moved into their
            // sources further down.
            r.self[0] = idOf(levels[0]);
            r.self[1] = idOf(levels[1]);
            // A side that could not be listed is matched as an empty level, so the other side's
            // subfolders all count as having no counterpart.
            if (!levels[0].listError && !levels[1].listError)
                childrenOf(levels[0], levels[1], r);
            else if (!levels[0].listError)
                childrenOf(levels[0], Level(), r);
            else
                childrenOf(Level(), levels[1], r);
            source1 = std::make_unique<OneLevel>(std::move(levels[0]));
            source2 = std::make_unique<OneLevel>(std::move(levels[1]));
        }
        WeakestMethod methods[2];
        std::unique_ptr<LargePairComparer> nearby; // a large pair too small to share
        StreamedCompare walk(wait, {source1.get(), sides.folder1, true},
                             {source2.get(), sides.folder2, true}, std::nullopt,
                             sides.fromDisk ? methods : nullptr);
        // The sources begin at the unit's folders while the walk was given the roots; these are
        // the names in between.
        walk.startAt(unit.below1, unit.below2);
        // Ranges are shared only when there is another rank to take them and the bytes need not
        // come from the storage.
        if (share && sides.ranks > 1 && !sides.fromDisk)
            walk.compareLargeWith([&](const StreamedCompare::LargePair& large,
                                      int& error) -> std::optional<FileComparer::Result> {
                // Below this size the pair is compared on this rank; the comparer is made for the
                // first such pair and kept for the next ones.
                if (large.pair.size < RangesFrom) {
                    if (!nearby) nearby = std::make_unique<LargePairComparer>();
                    return nearby->compare(large.pair, wait, large.bytes1, large.bytes2, error);
                }
                const std::uint64_t id =
                    share->ask(askFor(large.pair, large.path1, large.path2), wait);
                std::optional<RangeEnd> end;
                const auto answered = [&] {
                    if (!end) end = share->answered(id); // taken once, asked again after
                    return end.has_value();
                };
                // A false answer means the run stopped before the end came. The share is told to
                // drop the request, as nobody will collect its answer.
                if (!wait.until(answered)) {
                    share->forget(id);
                    return std::nullopt;
                }
                // The bytes were read in the ranges, not by this walk, so they are added to its
                // counts here.
                large.bytes1 += end->bytes1;
                large.bytes2 += end->bytes2;
                return verdictOf(large.pair, *end, error);
            });
        if (!walk.walk()) return std::nullopt;
        walked = true;
        walk.finishPass2();
        const std::shared_ptr<const FindingSource> found = walk.findings();
        found->eachFinding(1, [&](const Finding& f) { r.findings1.push_back(f); });
        found->eachNote([&](const Note& n) { r.notes.push_back(n); });
        // A Span's walk lists only its pairs at the top: their rows there are not the whole
        // listing's, which the place's first number (a row, plus one) takes back.
        std::vector<std::uint32_t> rows2 = unit.rows2;
        // The walk numbers a Span's subfolders from 0 in listing order, so its row k is the k-th
        // smallest of the unit's rows. With rows 7, 2 and 5, a place that starts with 2 means row
        // 5 of the whole listing and becomes 6.
        std::sort(rows2.begin(), rows2.end());
        walk.store().eachPlaced2([&](QByteArrayView place, const Finding& f) {
            std::string own(place.data(), static_cast<std::size_t>(place.size()));
            if (unit.kind == Unit::Span && own.size() >= 4) {
                std::uint32_t first = 0;
                // The number is stored high byte first: the bytes 0, 0, 1, 2 make 258.
                for (int i = 0; i < 4; ++i)
                    first = first << 8 | static_cast<unsigned char>(own[i]);
                // A first number of 0 is no row, and taking 1 from it would index far outside the
                // list; such a place is kept as it is.
                if (first > 0 && first <= rows2.size()) {
                    std::string whole;
                    appendPlace(whole, rows2[first - 1] + 1);
                    own.replace(0, 4, whole);
                }
            }
            r.findings2.push_back(f);
            r.places2.push_back(std::move(own));
        });
        // A Span's own level holds its subfolder pairs only: the Pair unit of the same folders
        // reported and counted them, their notes included.
        const bool span = unit.kind == Unit::Span;
        const QString top = withTrailingDelimiter(folder1);
        // With the folder /a/p, a note on /a/p/x is at the top and one on /a/p/x/y is not, because
        // a slash remains after the prefix.
        const auto atTop = [&](const Note& n) {
            return span && n.path.startsWith(top) && !n.path.mid(top.size()).contains(u'/');
        };
        std::vector<Note> notes;
        std::size_t f = 0, n = 0;
        for (const QString& line : lines) {
            // The logged lines hold findings and notes mixed. One that equals the next finding's
            // text is that finding, otherwise it is the next note; f and n therefore move on only
            // when their own kind comes.
            const bool isNote = !(f < r.findings1.size() && r.findings1[f].text == line);
            if (!isNote) {
                ++f;
            } else if (atTop(r.notes[n++])) {
                // The note is left out of the order as well as the list, as the order must have
                // exactly one true for each note kept.
                continue;
            } else {
                notes.push_back(std::move(r.notes[n - 1]));
            }
            r.order.push_back(isNote);
        }
        r.notes = std::move(notes);
        // What the walk counted at a Span's top is taken off again: with three names in only1 and
        // ten folders walked on side 1, seven are reported. A Pair takes off nothing.
        const std::uint64_t own[2] = {span ? std::uint64_t(unit.only1.size()) : 0,
                                      span ? std::uint64_t(unit.only2.size()) : 0};
        for (int i = 0; i < 2; ++i) {
            r.folders[i] = walk.folders(i + 1) - own[i];
            r.files[i] = walk.files(i + 1);
            r.bytes[i] = walk.bytes(i + 1);
            r.methods[i] = methods[i].get();
        }
        r.entries = walk.entries() - own[0];
        r.same1 = walk.same1();
        r.same2 = walk.same2();
    } catch (const PairviewError& e) {
        // What was gathered so far is dropped, so that a half-done unit cannot be taken for a
        // whole one.
        r = {};
        r.trouble = e.message();
    } catch (const std::exception& e) {
        // Other failures, such as running out of memory, end the unit the same way instead of
        // leaving this function as an exception.
        r = {};
        r.trouble = QString::fromLocal8Bit(e.what());
    }
    return r;
}
