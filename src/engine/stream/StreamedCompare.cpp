#include "StreamedCompare.h"

#include "base/FileNames.h"
#include "base/NameRules.h"
#include "engine/FileRoutines.h"
#include "engine/FindingTexts.h"
#include "engine/LevelMatch.h"
#include "engine/PumpClock.h"
#include "engine/TreePaths.h"

#include <QHash>
#include <algorithm>
#include <cerrno>

namespace {

// A place in pass 2's order, compared as bytes: each number big-endian.
void appendPlace(std::string& key, std::uint32_t n) {
    for (int shift = 24; shift >= 0; shift -= 8)
        key.push_back(static_cast<char>((n >> shift) & 0xFF));
}

// A folder's path with a trailing delimiter, followed by a name.
QString joined(const QString& folder, std::u16string_view name) {
    QString path = folder;
    path += FileNames::qview(name);
    return path;
}

// How often the walk looks at the clock to pump: a clock read per entry would cost more
// than the entry.
constexpr std::uint32_t PumpLook = 256;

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

StreamedCompare::StreamedCompare(RunWait& wait, Side side1, Side side2, std::size_t digestLength)
    : wait_(wait), sides_{std::move(side1), std::move(side2)}, digestLength_(digestLength) {
    for (int i = 0; i < 2; ++i)
        rootLength_[i] = static_cast<int>(withTrailingDelimiter(sides_[i].rootText).size());
}

StreamedCompare::~StreamedCompare() = default;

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
    if (&source == sides_[side - 1].source)
        for (const Level::Entry& e : level.entries)
            ++(e.glyph == FileGlyph ? files_[side - 1] : folders_[side - 1]);
    return true;
}

void StreamedCompare::skipSubtree(int side, LevelSource& source, std::vector<Level>* keep) {
    Level level;
    if (!next(side, source, level)) return;
    std::uint32_t folders = 0;
    while (folders < level.count() && !level.isFile(folders))
        ++folders;
    if (keep) keep->push_back(std::move(level));
    for (std::uint32_t i = 0; i < folders; ++i)
        skipSubtree(side, source, keep);
}

void StreamedCompare::record(int side, Finding f, const std::string& key2, std::uint32_t row,
                             std::uint32_t& seq) {
    if (side == 1) {
        wait_.log(f.text);
        findings1_->push_back(std::move(f));
        return;
    }
    std::string key = key2;
    appendPlace(key, 0);
    appendPlace(key, row);
    appendPlace(key, seq++);
    pending2_.emplace_back(std::move(key), std::move(f));
}

void StreamedCompare::levelError(int side, const Level& level, const QString& path,
                                 const std::string& key2) {
    Finding f;
    const QString& root = sides_[side - 1].rootText;
    const QString own = path == withTrailingDelimiter(root) ? root : path.chopped(1);
    f.path = own;
    if (level.listError == ENOENT || level.listError == ENOTDIR) {
        f.kind = Finding::Kind::FolderDisappeared;
        f.text = QStringLiteral("Folder %1 disappeared during the comparison").arg(quoted(own));
    } else {
        f.kind = Finding::Kind::FolderCannotBeRead;
        f.error = level.listError;
        f.text = cannotReadFolderMessage(relativeName(own, rootLength_[side - 1]), level.listError);
    }
    std::uint32_t seq = 0;
    record(side, std::move(f), key2, 0, seq);
}

bool StreamedCompare::walkPair(Level& level1, LevelSource& source1, Level& level2,
                               LevelSource& source2, const QString& path1, const QString& path2,
                               const std::string& key2) {
    const bool both = !level1.listError && !level2.listError;
    if (level1.listError) {
        levelError(1, level1, path1, key2);
        same1_ = false;
    }
    if (level2.listError) {
        levelError(2, level2, path2, key2);
        same2_ = false;
    }
    std::vector<std::uint32_t> matches1, matches2;
    std::vector<std::int8_t> verdicts; // by row of level 1: -1 unknown, 0 differ, 1 same
    if (both) {
        matchLevel(
            level1.count(), [&](std::uint32_t i) { return level1.isFile(i); },
            [&](std::uint32_t i) { return level1.name(i); }, level2.count(),
            [&](std::uint32_t j) { return level2.isFile(j); },
            [&](std::uint32_t j) { return level2.name(j); }, matches1);
        matches2.assign(level2.count(), NoRow);
        for (std::uint32_t i = 0; i < matches1.size(); ++i)
            if (matches1[i] != NoRow) matches2[matches1[i]] = i;
        verdicts.assign(level1.count(), -1);
    }
    Level* levels[2] = {&level1, &level2};
    const QString* paths[2] = {&path1, &path2};
    EntryFacts facts1, facts2;
    const auto sameFiles = [&](std::uint32_t i, std::uint32_t j) {
        if (verdicts[i] < 0) {
            level1.factsOf(i, digestLength_, facts1);
            level2.factsOf(j, digestLength_, facts2);
            verdicts[i] = sameFacts(facts1, facts2, digestLength_) ? 1 : 0;
        }
        return verdicts[i] == 1;
    };

    // Each pass over its level: the walked side's entries against the other's.
    for (int side = 1; both && side <= 2; ++side) {
        const Level& walked = *levels[side - 1];
        const Level& other = *levels[2 - side];
        const std::vector<std::uint32_t>& matches = side == 1 ? matches1 : matches2;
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
            if (isFile && ok) {
                ok = side == 1 ? sameFiles(i, m) : sameFiles(m, i);
                if (!ok) {
                    Finding f;
                    f.kind = Finding::Kind::FileDiffers;
                    f.path = entryPath();
                    f.otherPath = joined(otherPath, other.name(m));
                    f.size = static_cast<qint64>(walked.entries[i].size);
                    f.otherSize = static_cast<qint64>(other.entries[m].size);
                    f.text = FindingTexts::fileDiffers(quoted(f.path), f.size, quoted(f.otherPath),
                                                       f.otherSize);
                    record(side, std::move(f), key2, i, seq);
                }
            } else if (!ok) {
                Finding f;
                f.path = entryPath();
                const QString name = relativeName(f.path, rootLength_[side - 1]);
                if (isFile) {
                    f.kind = Finding::Kind::FileHasNoMatch;
                    f.size = static_cast<qint64>(walked.entries[i].size);
                    f.text = FindingTexts::fileHasNoMatch(name, f.size);
                } else {
                    f.kind = Finding::Kind::FolderHasNoMatch;
                    f.text = FindingTexts::folderHasNoMatch(name);
                }
                record(side, std::move(f), key2, i, seq);
            }
            if (side == 1) {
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
                    notes_->push_back(std::move(n));
                };
                if (m != NoRow && walked.name(i) != other.name(m)) {
                    note(Note::Kind::Case, m);
                } else if (m == NoRow && FindingTexts::hasNonAscii(walked.name(i))) {
                    if (!twinsMade) {
                        twinsMade = true;
                        for (std::uint32_t j = 0; j < other.count(); ++j)
                            if (matches2[j] == NoRow && FindingTexts::hasNonAscii(other.name(j)))
                                twins.insert(
                                    FindingTexts::composedKey(other.name(j), other.isFile(j)), j);
                    }
                    const auto it =
                        twins.constFind(FindingTexts::composedKey(walked.name(i), isFile));
                    if (it != twins.cend()) note(Note::Kind::UnicodeForm, *it);
                }
            }
            same = same && ok;
            if (side == 1) {
                ++entries_;
                if (!pumpNowAndThen()) return false;
            }
        }
    }

    // The subfolders' levels come next on each side, in row order; pairs are walked in
    // level 1's order, and what is not walked is passed by.
    std::uint32_t folders1 = 0, folders2 = 0;
    while (folders1 < level1.count() && !level1.isFile(folders1))
        ++folders1;
    while (folders2 < level2.count() && !level2.isFile(folders2))
        ++folders2;
    std::vector<std::vector<Level>> kept; // level 2's subtrees read ahead, by row
    std::uint32_t next2 = 0;
    Level child1, child2;
    for (std::uint32_t i = 0; i < folders1; ++i) {
        const std::uint32_t j = both ? matches1[i] : NoRow;
        if (j == NoRow) {
            skipSubtree(1, source1, nullptr);
            continue;
        }
        if (!next(1, source1, child1)) return false;
        const QString childPath1 = joined(path1, level1.name(i)) + u'/';
        const QString childPath2 = joined(path2, level2.name(j)) + u'/';
        std::string childKey = key2;
        appendPlace(childKey, j + 1);
        if (j < next2) { // read ahead before
            Buffered replay(std::move(kept[j]));
            if (!replay.next(child2)) return false;
            if (!walkPair(child1, source1, child2, replay, childPath1, childPath2, childKey))
                return false;
            continue;
        }
        for (; next2 < j; ++next2) {
            const bool later = matches2[next2] != NoRow;
            if (later && kept.size() < folders2) kept.resize(folders2);
            skipSubtree(2, source2, later ? &kept[next2] : nullptr);
        }
        ++next2;
        if (!next(2, source2, child2)) return false;
        if (!walkPair(child1, source1, child2, source2, childPath1, childPath2, childKey))
            return false;
    }
    for (; next2 < folders2; ++next2)
        skipSubtree(2, source2, nullptr);
    return !stopped_ && wait_.running();
}

bool StreamedCompare::walk(std::vector<Finding>& findings1, std::vector<Note>& notes) {
    findings1_ = &findings1;
    notes_ = &notes;
    Level root1, root2;
    if (!next(1, *sides_[0].source, root1) || !next(2, *sides_[1].source, root2)) return false;
    const QString path1 = withTrailingDelimiter(sides_[0].rootText);
    const QString path2 = withTrailingDelimiter(sides_[1].rootText);
    if (!walkPair(root1, *sides_[0].source, root2, *sides_[1].source, path1, path2, {})) {
        stopped_ = true;
        return false;
    }
    return true;
}

void StreamedCompare::finishPass2(std::vector<Finding>& findings2) {
    if (stopped_) {
        pending2_.clear();
        return;
    }
    std::stable_sort(pending2_.begin(), pending2_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [key, f] : pending2_) {
        wait_.log(f.text);
        findings2.push_back(std::move(f));
    }
    pending2_.clear();
}
