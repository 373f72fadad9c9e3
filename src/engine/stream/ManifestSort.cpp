/*
 * Puts a manifest's entries into walk order with an external merge sort and returns them as a
 * level source. sortedManifest runs a ManifestReader that calls back into ManifestSort; entry and
 * folderError pass records to add, which gathers them in memory and has spill write a run to one
 * shared temporary file once half of runBytes is used. levels, called after the reading, sends the
 * records in order through Output, straight from memory or through Cursors over the runs, and
 * checks the text before ManifestLevels gets it. inOrder_ remembers whether the records arrived
 * sorted, which saves sorting and merging.
 */
#include "ManifestSort.h"

#include "ManifestLevels.h"
#include "base/Error.h"
#include "base/FileNames.h"
#include "base/FullIo.h"
#include "base/TempFile.h"
#include "engine/manifest/ManifestFormat.h"
#include "engine/manifest/ManifestWriter.h"
#include "engine/reading/FileRoutines.h"
#include "engine/run/RunWait.h"
#include "engine/trees/FolderTree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <queue>

// An entry (kind Entry) or an unreadable folder's line (kind FolderError), as runs hold it:
// this head, then its path (UTF-16 code units), then a link's target.
struct ManifestSort::Head {
    // spill writes this struct as raw bytes and Cursor::next reads it back the same way, so it
    // must stay trivially copyable: no strings or pointers.
    std::uint64_t size = 0;
    std::uint64_t line = 0;
    // add fills in both lengths from what it is given; entry and folderError leave them at 0.
    std::uint32_t keyUnits = 0;
    std::uint32_t linkBytes = 0;
    std::int32_t error = 0;
    EntryType type = EntryType::File;
    std::uint8_t kind = 0;
    std::uint8_t glyph = FileGlyph;
    DigestBytes digest{};
};

// A record of the run in memory. It holds offsets into keys_ and links_ instead of pointers,
// because both strings may reallocate as they grow.
struct ManifestSort::Item {
    Head head;
    std::uint32_t keyStart = 0;
    std::uint32_t linkStart = 0;
};

namespace {

// The values matter: recordBefore compares them as numbers, so Entry must stay the smaller for a
// folder to come before its own error line.
constexpr std::uint8_t Entry = 0, FolderError = 1;

// The run's order of two full paths, names joined by "/": name by name as siblings are
// ordered (every name but a path's last is a folder's), a folder before what it holds.
int walkOrder(std::u16string_view a, std::uint8_t glyphA, std::u16string_view b,
              std::uint8_t glyphB) {
    // The root's path is empty. With only a empty this gives 0 - 1 = -1, with both empty 0.
    if (a.empty() || b.empty()) return int(b.empty()) - int(a.empty()); // the root first
    std::size_t i = 0, j = 0;
    for (;;) {
        const std::size_t endA = a.find(u'/', i), endB = b.find(u'/', j);
        const bool lastA = endA == std::u16string_view::npos,
                   lastB = endB == std::u16string_view::npos;
        // npos as the length takes the rest of the path, which is the last name.
        const std::u16string_view nameA = a.substr(i, lastA ? endA : endA - i),
                                  nameB = b.substr(j, lastB ? endB : endB - j);
        // A name with more path after it must be a folder whatever the record's own glyph says;
        // only the last name uses that glyph.
        const std::uint8_t kindA = lastA ? glyphA : std::uint8_t(ClosedFolderGlyph),
                           kindB = lastB ? glyphB : std::uint8_t(ClosedFolderGlyph);
        if (kindA != kindB || nameA != nameB)
            return siblingBefore(kindA, nameA, kindB, nameB) ? -1 : 1;
        // The names are equal so far, so the path that ends here is the parent and goes first: "a"
        // as a folder against "a/b" gives -1. Two paths that end together are the same.
        if (lastA || lastB) return lastA == lastB ? 0 : lastA ? -1 : 1;
        i = endA + 1;
        j = endB + 1;
    }
}

// Whole order: the path, an entry before its folder's trouble, then the manifest's order.
bool recordBefore(std::u16string_view a, std::uint8_t glyphA, std::uint8_t kindA,
                  std::uint64_t lineA, std::u16string_view b, std::uint8_t glyphB,
                  std::uint8_t kindB, std::uint64_t lineB) {
    // The line number decides only between records of the same path and kind, so duplicates keep
    // the manifest's order even though std::sort is not stable.
    if (const int order = walkOrder(a, glyphA, b, glyphB); order != 0) return order < 0;
    if (kindA != kindB) return kindA < kindB;
    return lineA < lineB;
}

[[noreturn]] void cannotWrite(int error) {
    throw PairviewError(QStringLiteral("Cannot write a temporary file. ") + systemErrorText(error));
}

// Appends to a temporary file through a buffer.
class Appender {
public:
    // The descriptor is borrowed: its owner has to keep it open for as long as the Appender
    // writes.
    explicit Appender(int fd) : fd_(fd) { buffer_.reserve(Size); }
    // The size is tested after the bytes are in, so a piece larger than the buffer's nominal 1 MiB
    // still goes out in a single write.
    void append(const void* data, std::size_t size) {
        const char* bytes = static_cast<const char*>(data);
        buffer_.insert(buffer_.end(), bytes, bytes + size);
        if (buffer_.size() >= Size) flush();
    }
    // Must be called after the last append, since nothing else writes a remainder smaller than
    // Size.
    void flush() {
        if (buffer_.empty()) return;
        if (const int error = FullIo::writeFully(fd_, buffer_.data(), buffer_.size()))
            cannotWrite(error);
        written_ += buffer_.size();
        buffer_.clear();
    }
    // Counts the buffered bytes too, so the figure is the same before and after a flush.
    std::uint64_t written() const { return written_ + buffer_.size(); }

private:
    static constexpr std::size_t Size = 1 << 20;
    int fd_;
    std::vector<char> buffer_;
    std::uint64_t written_ = 0;
};

} // namespace

// One run of the temporary file, read record by record.
class ManifestSort::Cursor {
public:
    // Cursors share one descriptor, but each has its own offset and buffer, so reading from one
    // does not disturb another.
    Cursor(int fd, Run run, std::size_t buffer)
        : fd_(fd), offset_(run.begin), end_(run.end), buffer_(buffer) {}
    // The next record into head, key and link; false after the run's last.
    bool next() {
        // The run is over only when the file part is read and the buffer is used up; an empty run
        // ends at once.
        if (offset_ == end_ && pos_ == filled_) return false;
        // The order head, path, link mirrors spill. The head comes first because it holds the
        // lengths of the other two.
        read(&head, sizeof head);
        key.resize(head.keyUnits);
        read(key.data(), head.keyUnits * sizeof(char16_t));
        link.resize(head.linkBytes);
        read(link.data(), head.linkBytes);
        return true;
    }
    Head head;
    std::u16string key;
    std::string link;

private:
    // Copies across refills, so a record may straddle two buffers. A size of 0 never calls fill,
    // which lets a record without a link end exactly at the run's end.
    void read(void* to, std::size_t size) {
        char* out = static_cast<char*>(to);
        while (size > 0) {
            if (pos_ == filled_) fill();
            const std::size_t n = std::min(size, filled_ - pos_);
            std::memcpy(out, buffer_.data() + pos_, n);
            pos_ += n;
            out += n;
            size -= n;
        }
    }
    void fill() {
        // Stops at this run's end, so the buffer never takes in bytes of the run that follows it
        // in the file.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), end_ - offset_));
        const ssize_t n =
            want == 0 ? 0 : FullIo::readFully(fd_, buffer_.data(), want, off_t(offset_));
        // A result of 0 means that a record asks for more than its run holds; errno says nothing
        // then, so EIO stands in.
        if (n <= 0)
            throw PairviewError(QStringLiteral("Cannot read a temporary file. ") +
                                systemErrorText(n < 0 ? errno : EIO));
        offset_ += std::uint64_t(n);
        pos_ = 0;
        filled_ = std::size_t(n);
    }
    int fd_;
    std::uint64_t offset_, end_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0, filled_ = 0;
};

// The sorted manifest: its text, in the form ManifestLevels reads, and for each of its
// lines the manifest's own (4 bytes a line).
class ManifestSort::Output {
public:
    explicit Output(DigestKind digest)
        : digest_(digest), text_(openTempFile()), lines_(openTempFile()), textOut_(text_.get()),
          linesOut_(lines_.get()) {
        // Two lines that come from no line of the manifest, so both are mapped to 0.
        line("#mtree\n. type=dir\n", 0);
    }
    // Rebuilds the path name by name, so that appendEntryName sees single names and the separators
    // stay plain: "docs/a" becomes "./docs/a", and the empty key ".".
    void add(std::u16string_view key, const Head& head, std::string_view link) {
        path_.assign(key.empty() ? "." : "./");
        for (std::size_t from = 0; !key.empty();) {
            const std::size_t slash = key.find(u'/', from);
            appendEntryName(path_, key.substr(from, slash == key.npos ? slash : slash - from));
            if (slash == key.npos) break;
            path_.push_back('/');
            from = slash + 1;
        }
        if (head.kind == Entry) {
            line_.assign(path_);
            // An unreadable file has no facts worth writing: it gets its type alone, then a
            // comment line with the error number.
            if (head.type == EntryType::File && head.error != 0) {
                line_.append(" type=file\n");
                line(line_, head.line);
                // This reuses line_, so the entry's own text has to be handed to line() first.
                unreadable(head.error, head.line);
                return;
            }
            facts_.type = head.type;
            facts_.size = head.size;
            facts_.digest = head.digest;
            // link holds the target, then optionally a NUL and the field words, then optionally
            // another NUL and whole comment lines. Without a NUL, substr(0, npos) takes everything
            // as the target.
            const std::size_t nul = link.find('\0');
            facts_.linkTarget.assign(link.substr(0, nul));
            appendEntryFacts(line_, facts_, digest_);
            if (nul != std::string_view::npos) { // the fields it records, before the newline
                std::string_view words = link.substr(nul + 1);
                const std::size_t lines = words.find('\0');
                // Takes off the newline that ends the facts, so that the words join the same line;
                // it is put back after them.
                line_.pop_back();
                line_.append(words.substr(0, lines));
                line_.push_back('\n');
                if (lines != std::string_view::npos) { // field lines, before the entry's
                    comments_.clear();
                    for (std::string_view rest = words.substr(lines + 1); !rest.empty();) {
                        // Each of these lines must end with a newline, as the cut at nl + 1 is
                        // what moves the loop on.
                        const std::size_t nl = rest.find('\n');
                        const std::string_view one = rest.substr(0, nl + 1);
                        // The search starts at 2 to pass the space after "#". In "# xattr " the
                        // next space is at 7, so kindEnd is 8 and the path goes in right after it.
                        const std::size_t kindEnd = one.find(' ', 2) + 1; // "# xattr "
                        comments_.append(one.substr(0, kindEnd)).append(path_);
                        comments_.append(one.substr(kindEnd));
                        rest.remove_prefix(one.size());
                    }
                    line(comments_, head.line);
                }
            }
            line(line_, head.line);
        } else {
            unreadable(head.error, head.line);
        }
    }
    // The text, once written whole, from its start; the lines' map beside it.
    UniqueFd takeText() {
        // Flushes both files, so it has to be called before takeLines, which flushes nothing
        // itself.
        textOut_.flush();
        linesOut_.flush();
        return std::move(text_);
    }
    UniqueFd takeLines() { return std::move(lines_); }

private:
    // Uses the path_ that add has just built. Error 13 for "docs" gives the comment's prefix
    // followed by "./docs 13".
    void unreadable(int error, std::uint64_t at) {
        line_.assign(Manifest::UnreadableComment).append(path_).push_back(' ');
        line_.append(std::to_string(error)).push_back('\n');
        line(line_, at);
    }
    // Text of whole lines, each from the manifest's line at.
    void line(std::string_view text, std::uint64_t at) {
        textOut_.append(text.data(), text.size());
        // A line number too large for 4 bytes is held at UINT32_MAX instead of wrapping round.
        const auto original = static_cast<std::uint32_t>(std::min<std::uint64_t>(at, UINT32_MAX));
        for (auto n = std::count(text.begin(), text.end(), '\n'); n > 0; --n)
            linesOut_.append(&original, sizeof original);
    }
    DigestKind digest_;
    // Declared before the Appenders, which take their descriptors from these two during
    // construction.
    UniqueFd text_, lines_;
    Appender textOut_, linesOut_;
    std::string path_, line_, comments_;
    EntryFacts facts_;
};

ManifestSort::ManifestSort(QString source) : source_(std::move(source)) {}

// Defined here, where Item is complete, because destroying items_ needs its full type.
ManifestSort::~ManifestSort() = default;

void ManifestSort::entry(std::string_view key, const EntryFacts& facts, std::uint64_t line,
                         std::string_view fieldWords) {
    Head head;
    head.line = line;
    head.type = facts.type;
    head.size = facts.size;
    head.digest = facts.digest;
    // Only the two glyphs take part in the ordering, so links and other types sort among the
    // files.
    head.glyph = facts.type == EntryType::Folder ? ClosedFolderGlyph : FileGlyph;
    decoded_.clear();
    FileNames::appendDecoded(decoded_, key);
    if (fieldWords.empty()) return add(decoded_, head, facts.linkTarget);
    // The field keywords go with the link's bytes, after a NUL that no target holds.
    std::string tail = facts.linkTarget;
    tail.push_back('\0');
    tail.append(fieldWords);
    add(decoded_, head, tail);
}

// Marks the entry added last, so it must follow that entry's call directly. The entry is still in
// memory because add spills before it stores a record, never after.
void ManifestSort::fileError(int error) {
    items_.back().head.error = error;
}

void ManifestSort::folderError(std::string_view key, int error, std::uint64_t line) {
    Head head;
    head.line = line;
    head.type = EntryType::Folder;
    head.kind = FolderError;
    // The same glyph as the folder's own entry, so that both compare as one path and the kind
    // decides which goes first.
    head.glyph = ClosedFolderGlyph;
    head.error = error;
    decoded_.clear();
    FileNames::appendDecoded(decoded_, key);
    add(decoded_, head, {});
}

void ManifestSort::add(std::u16string_view key, const Head& head, std::string_view link) {
    if (inOrder_) {
        if (!items_.empty() || !runs_.empty())
            inOrder_ =
                recordBefore(lastKey_, lastGlyph_, lastKind_, 0, key, head.glyph, head.kind, 1);
        lastKey_.assign(key);
        lastGlyph_ = head.glyph;
        lastKind_ = head.kind;
    }
    // Its containers grow by doubling: what they hold stays within half the run's room.
    if (bytes_ >= runBytes / 2 && !items_.empty()) spill();
    Item item;
    item.head = head;
    item.head.keyUnits = static_cast<std::uint32_t>(key.size());
    item.head.linkBytes = static_cast<std::uint32_t>(link.size());
    // The sizes before appending are the new record's offsets: with 10 units in keys_, "a/b" gets
    // keyStart 10 and keyUnits 3.
    item.keyStart = static_cast<std::uint32_t>(keys_.size());
    item.linkStart = static_cast<std::uint32_t>(links_.size());
    keys_.append(key);
    links_.append(link);
    items_.push_back(item);
    bytes_ += sizeof(Item) + key.size() * sizeof(char16_t) + link.size();
}

void ManifestSort::sortRun() {
    // Runs spilled while the flag was still true are in order as they stand, so every run in the
    // file is sorted even if the flag turns false later.
    if (inOrder_) return;
    // Moves only the items; the text in keys_ and links_ stays put, which keeps their offsets
    // valid.
    std::sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) {
        return recordBefore({keys_.data() + a.keyStart, a.head.keyUnits}, a.head.glyph, a.head.kind,
                            a.head.line, {keys_.data() + b.keyStart, b.head.keyUnits}, b.head.glyph,
                            b.head.kind, b.head.line);
    });
}

void ManifestSort::spill() {
    sortRun();
    if (!spilled_.valid()) spilled_ = openTempFile();
    // A new Appender for each run, so written() gives this run's length alone.
    Appender out(spilled_.get());
    for (const Item& item : items_) {
        out.append(&item.head, sizeof item.head);
        out.append(keys_.data() + item.keyStart, item.head.keyUnits * sizeof(char16_t));
        out.append(links_.data() + item.linkStart, item.head.linkBytes);
    }
    out.flush();
    // Appender writes at the file's position, which only this appends to.
    runs_.push_back({spilledEnd_, spilledEnd_ + out.written()});
    // Runs lie end to end: lengths of 1000 and 500 give {0, 1000} and {1000, 1500}.
    spilledEnd_ += out.written();
    items_.clear();
    keys_.clear();
    links_.clear();
    bytes_ = 0;
}

// Writes the sorted text, has it checked, and wraps it with a map back to the manifest's lines. A
// stopped run leaves early with nullptr.
std::unique_ptr<LevelSource> ManifestSort::levels(DigestKind digest, RunWait& wait) {
    Output output(digest);
    std::uint64_t sincePump = 0;
    // Pumps at every 4096th record, when the low 12 bits of the count are 0; false means that the
    // run was stopped.
    const auto goOn = [&] { return (++sincePump & 0xFFF) != 0 || wait.pump(); };
    if (runs_.empty()) { // all in memory
        sortRun();
        for (const Item& item : items_) {
            output.add({keys_.data() + item.keyStart, item.head.keyUnits}, item.head,
                       {links_.data() + item.linkStart, item.head.linkBytes});
            if (!goOn()) return nullptr;
        }
    } else {
        // What is left in memory becomes the last run, so the merge reads from the file alone.
        if (!items_.empty()) spill();
        items_ = {}; // the merge's buffers take the room
        keys_ = {};
        links_ = {};
        // Shares the run's room among the cursors within limits: of 64 MiB, 256 runs get 256 KiB
        // each, 10 runs are held to 1 MiB, and 2000 runs are raised to 64 KiB.
        const std::size_t buffer =
            std::clamp<std::size_t>(runBytes / runs_.size(), 64 << 10, 1 << 20);
        std::vector<std::unique_ptr<Cursor>> cursors;
        for (const Run& run : runs_)
            cursors.push_back(std::make_unique<Cursor>(spilled_.get(), run, buffer));
        if (inOrder_) { // the runs follow each other
            for (const auto& cursor : cursors)
                while (cursor->next()) {
                    output.add(cursor->key, cursor->head, cursor->link);
                    if (!goOn()) return nullptr;
                }
        } else {
            // A priority queue keeps its greatest element on top, so the arguments are swapped to
            // bring the earliest record there.
            const auto after = [&](std::size_t a, std::size_t b) {
                const Cursor &x = *cursors[a], &y = *cursors[b];
                return recordBefore(y.key, y.head.glyph, y.head.kind, y.head.line, x.key,
                                    x.head.glyph, x.head.kind, x.head.line);
            };
            std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(after)> heads(
                after);
            for (std::size_t i = 0; i < cursors.size(); ++i)
                if (cursors[i]->next()) heads.push(i);
            while (!heads.empty()) {
                // The queue holds indexes and compares the cursors' current records. An index must
                // therefore be popped before next() changes its record, and pushed again
                // afterwards.
                const std::size_t i = heads.top();
                heads.pop();
                output.add(cursors[i]->key, cursors[i]->head, cursors[i]->link);
                if (cursors[i]->next()) heads.push(i);
                if (!goOn()) return nullptr;
            }
        }
        spilled_.reset(); // the runs are merged
    }
    UniqueFd text = output.takeText();
    // Shared, so that lineOf can be copied and still keep the file open for as long as a copy
    // lives.
    auto lines = std::make_shared<UniqueFd>(output.takeLines());
    ManifestLevels::Check check =
        ManifestLevels::check(text.get(), source_, [&] { return wait.pump(); });
    // Comes before the test of streamable, so that a check cut short by a stop is not reported as
    // unreadable text.
    if (!wait.running()) return nullptr;
    if (!check.streamable) // what was written here is in the form it reads
        throw PairviewError(source_ + QStringLiteral(": the sorted entries could not be read"));
    const auto lineOf = [lines](std::uint64_t line) -> std::uint64_t {
        std::uint32_t original = 0;
        if (line == 0 ||
            FullIo::readFully(lines->get(), &original, sizeof original,
                              off_t((line - 1) * sizeof original)) != ssize_t(sizeof original))
            return line;
        return original;
    };
    // The filter is empty because the reader was given the caller's filter when it read the
    // manifest.
    return std::make_unique<ManifestLevels>(std::move(text), source_, source_, ScanFilter{}, digest,
                                            std::move(check), lineOf);
}

std::unique_ptr<LevelSource> sortedManifest(const QString& path, const ScanFilter& filter,
                                            RunWait& wait, ManifestInfo& info) {
    // Declared before the reader, which keeps a pointer to it for its callbacks.
    ManifestSort sort(manifestSource(path));
    ManifestReader reader(manifestSource(path), path, filter, &sort);
    if (!readManifestFile(path, reader, wait)) return nullptr;
    info = reader.info();
    // Falls back to SHA-256 when the manifest's info names no digest.
    return sort.levels(info.digest.value_or(DigestKind::Sha256), wait);
}
