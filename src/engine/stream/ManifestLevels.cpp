/*
 * Lists a manifest folder by folder from its text, without building the whole tree. check() goes
 * through the file once, decides whether its form allows this and notes where the lines of large
 * folders end. Listing then works on a stack of ranges that starts with the root's: next() pops
 * one, reads its lines, keeps the direct children, sorts them and pushes the ranges of the child
 * folders, while skip() just drops the top one. All listings of one object share its line buffer
 * and scratch vectors, so calls must not overlap.
 */
#include "ManifestLevels.h"

#include "base/Error.h"
#include "base/FileNames.h"
#include "base/NameRules.h"
#include "engine/manifest/ManifestFormat.h"
#include "engine/manifest/ManifestKeywords.h"
#include "engine/manifest/ManifestReader.h"
#include "engine/reading/FileRoutines.h"

#include <QDataStream>
#include <QIODevice>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <optional>
#include <unistd.h>

// The lines of one stretch of the file, read in large pieces: a listing reads its
// folder's stretch once, front to back.
class ManifestLevels::Lines {
public:
    static constexpr std::size_t Piece = 1 << 20;

    Lines(int fd, const QString& path)
        : fd_(fd), path_(path), buffer_(std::make_unique_for_overwrite<char[]>(Capacity)) {}

    // Drops what is buffered. line is the number of the line before begin, so the first line
    // handed out counts as line + 1.
    void start(std::uint64_t begin, std::uint64_t end, std::uint64_t line) {
        offset_ = begin;
        end_ = end;
        line_ = line;
        pos_ = filled_ = 0;
    }
    // The next line without its newline; at holds where it begins in the file.
    bool next(std::string_view& text, std::uint64_t& at) {
        // Each round looks for a newline in the buffered bytes and reads another piece when there
        // is none. The view handed out points into buffer_, and a later call may move or overwrite
        // those bytes, so a caller copies what it keeps.
        for (;;) {
            const char* start = buffer_.get() + pos_;
            if (const void* nl = std::memchr(start, '\n', filled_ - pos_)) {
                const std::size_t length = static_cast<const char*>(nl) - start;
                text = std::string_view(start, length);
                // offset_ is the file position just behind the buffered bytes. With offset_ 1000,
                // filled_ 300 and pos_ 100, 200 bytes are still unread and the line begins at 800.
                // This must be worked out before pos_ moves on.
                at = offset_ - (filled_ - pos_);
                pos_ += length + 1;
                ++line_;
                return true;
            }
            if (offset_ >= end_) {
                // A stretch that ends in a newline has nothing left here, so it gives no extra
                // empty line.
                if (pos_ == filled_) return false;
                text = std::string_view(start, filled_ - pos_); // the last line, unended
                at = offset_ - (filled_ - pos_);
                pos_ = filled_;
                ++line_;
                return true;
            }
            // Moves the unfinished line to the front to make room for a whole piece behind it.
            // start is stale after this and is taken anew in the next round.
            if (pos_ > 0) {
                std::memmove(buffer_.get(), start, filled_ - pos_);
                filled_ -= pos_;
                pos_ = 0;
            }
            if (filled_ + Piece > Capacity) // longer than any line a reader takes
                throw PairviewError(QStringLiteral("%1, line %2: a line longer than %3 bytes.")
                                        .arg(manifestSource(path_))
                                        .arg(line_ + 1)
                                        .arg(Manifest::MaxLineLength));
            // Reading stops at end_, so lines behind the stretch never get into the buffer.
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(Piece, end_ - offset_));
            const ssize_t n =
                pread(fd_, buffer_.get() + filled_, want, static_cast<off_t>(offset_));
            // A read of 0 bytes means the file is now shorter than end_ says. It sets no errno, so
            // EIO is reported in its place.
            if (n <= 0) throw PairviewError(cannotOpenMessage(path_, n < 0 ? errno : EIO));
            filled_ += static_cast<std::size_t>(n);
            offset_ += static_cast<std::uint64_t>(n);
        }
    }
    std::uint64_t line() const { return line_; }
    // Goes on at where in the file, within the stretch; line is the number of the line
    // before it.
    void skipTo(std::uint64_t where, std::uint64_t line) {
        // Buffered bytes are dropped even when where lies among them; the next call reads again
        // from there.
        const std::uint64_t end = end_;
        start(where, end, line);
    }

private:
    // A line may be as long as a manifest allows, and a piece is read behind it.
    static constexpr std::size_t Capacity = Manifest::MaxLineLength + Piece + 1;
    int fd_;
    QString path_;
    std::unique_ptr<char[]> buffer_;
    // The bytes from pos_ up to filled_ are read but not yet handed out.
    std::size_t pos_ = 0, filled_ = 0;
    std::uint64_t offset_ = 0, end_ = 0, line_ = 0;
};

namespace {

constexpr std::string_view RootToken = ".";
// A folder whose lines take this much is passed over by the listing of its parent.
constexpr std::uint64_t LargeSubtree = 64 << 10;

// The folder part of a path as the file writes it ("./a/b" -> "./a").
std::string_view parentOf(std::string_view token) {
    // A top entry "./a" gives ".", which is RootToken, so it finds the root on the stack of open
    // folders. A token without a slash gives an empty view, which matches no folder.
    const std::size_t slash = token.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : token.substr(0, slash);
}

// The first word of a trimmed line: an entry's path as the file writes it.
std::string_view firstWord(std::string_view t) {
    // Ends at the first space or tab, whichever comes sooner; a line of one word is returned
    // whole.
    std::size_t end = t.find(' ');
    if (end == std::string_view::npos) end = t.size();
    if (const std::size_t tab = t.substr(0, end).find('\t'); tab != std::string_view::npos)
        end = tab;
    return t.substr(0, end);
}

// The value of a keyword on an entry line after its path, or nothing.
std::optional<std::string_view> keywordValue(std::string_view rest, std::string_view key) {
    std::size_t at = 0;
    while ((at = rest.find(key, at)) != std::string_view::npos) {
        const std::size_t end = at + key.size();
        // A hit counts only as a whole word directly before "=". Looking for "size" in " xsize=1
        // size=5" passes over the first hit, as an "x" stands before it, and returns "5". In the
        // same way "sha256" does not match "sha256digest=".
        if ((at == 0 || Manifest::isSpace(rest[at - 1])) && end < rest.size() && rest[end] == '=') {
            std::size_t stop = end + 1;
            while (stop < rest.size() && !Manifest::isSpace(rest[stop]))
                ++stop;
            return rest.substr(end + 1, stop - end - 1);
        }
        at = end;
    }
    return std::nullopt;
}

// Whether a full path names its parts plainly: none empty, "." or "..", none holding an
// escaped delimiter or NUL, so that the written text tells where each part ends.
bool plainPath(std::string_view token, std::string& scratch) {
    // An escape must not bring in a slash: the number of slashes has to be the same before and
    // after unescaping. Otherwise splitting the written text, as parentOf() does, would give other
    // parts than the real path has.
    if (token.find('\\') != std::string_view::npos) {
        if (!Manifest::unescape(token, scratch) || scratch.find('\0') != std::string::npos ||
            std::count(scratch.begin(), scratch.end(), '/') !=
                std::count(token.begin(), token.end(), '/'))
            return false;
        token = scratch;
    }
    // Starts at 2 to step over the leading "./", which check() has tested before the call.
    // "./a//b" fails on the empty part between its slashes, and "./a/" on the empty one at its
    // end.
    for (std::size_t from = 2;;) {
        const std::size_t slash = token.find('/', from);
        const std::string_view part =
            token.substr(from, slash == std::string_view::npos ? slash : slash - from);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        from = slash + 1;
    }
}

UniqueFd openManifest(const QString& path) {
    const QByteArray bytes = FileNames::encode(path);
    UniqueFd fd(open(bytes.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) throw PairviewError(cannotOpenMessage(path, errno));
    // Just a hint to the kernel for read-ahead, so its result is not looked at.
    posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

// Moving the file position does no harm, since Lines reads with pread at its own offsets. A
// descriptor that cannot seek gives 0, which check() then sees as a file without lines.
std::uint64_t fileSize(int fd) {
    const off_t end = lseek(fd, 0, SEEK_END);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

} // namespace

ManifestLevels::Check ManifestLevels::check(const QString& path,
                                            const std::function<bool()>& goOn) {
    const UniqueFd fd = openManifest(path);
    return check(fd.get(), path, goOn);
}

// Every "return {}" gives a default Check, whose streamable is false, so a form that does not fit
// and a "no" from goOn look the same to the caller. Read errors and overlong lines are thrown by
// Lines instead.
ManifestLevels::Check ManifestLevels::check(int fd, const QString& path,
                                            const std::function<bool()>& goOn) {
    // Only the form is read here; each line is read strictly when its folder is listed.
    Check result;
    Lines lines(fd, path);
    lines.start(0, fileSize(fd), 0);
    std::string_view text;
    std::uint64_t at = 0, entries = 0;
    bool pairview = false, ended = false;
    // at is where the folder's own line begins, the key by which next() later finds the folder's
    // end.
    struct Open {
        std::string token;
        std::uint64_t at;
    };
    std::vector<Open> folders; // the open folders, innermost last
    std::string scratch;
    // A folder closes where the first line outside it begins.
    const auto close = [&](std::uint64_t where) {
        // The size includes the folder's own line. A folder line at 1000 with the first outside
        // entry at 70000 makes 69000 bytes, over the limit of 65536, and is noted. The current
        // line is already outside the folder, hence line() - 1 as the number of the line before
        // it.
        if (where - folders.back().at >= LargeSubtree)
            result.ends.push_back({folders.back().at, where, lines.line() - 1});
        folders.pop_back();
    };
    while (lines.next(text, at)) {
        // Asks once in 65536 lines, which keeps the cost of the call away from the single line.
        if ((lines.line() & 0xFFFF) == 0 && goOn && !goOn()) return {};
        if (lines.line() == 1) {
            if (text.substr(0, Manifest::Signature.size()) != Manifest::Signature) return {};
            continue;
        }
        if (!text.empty() && text.back() == '\\') return {}; // a continued line
        const std::string_view t = Manifest::trimmed(text);
        if (t.empty()) continue;
        // The end line must be the last one that is not blank.
        if (ended) return {};
        if (t.front() == '#') {
            std::uint64_t count = 0;
            if (text.substr(0, Manifest::EndComment.size()) == Manifest::EndComment) {
                // The end line carries the number of entries, the root's line included if there is
                // one. A different count means that lines were lost or added, and the file is not
                // streamed.
                if (!Manifest::parseNumber(
                        Manifest::trimmed(text.substr(Manifest::EndComment.size())), count) ||
                    count != entries)
                    return {};
                ended = true;
            } else if (entries == 0 &&
                       text.substr(0, Manifest::HeaderComment.size()) == Manifest::HeaderComment) {
                pairview = true;
            } else if (entries == 0 &&
                       text.substr(0, Manifest::DigestComment.size()) == Manifest::DigestComment) {
                const std::string_view kind =
                    Manifest::trimmed(text.substr(Manifest::DigestComment.size()));
                // A digest kind other than these two leaves result.digest empty, and the first
                // file line that carries a known digest decides instead.
                if (kind == digestOption(DigestKind::Sha256))
                    result.digest = DigestKind::Sha256;
                else if (kind == digestOption(DigestKind::Xxh128))
                    result.digest = DigestKind::Xxh128;
            }
            continue;
        }
        ++entries;
        const std::string_view token = firstWord(t);
        const std::string_view rest = t.substr(token.size());
        const std::optional<std::string_view> type = keywordValue(rest, "type");
        if (!type) return {}; // also /set and /unset, which name no type on their own
        const bool folder = *type == "dir";
        // The root may be named just once, as the very first entry and as a folder.
        if (token == RootToken) {
            if (!folder || entries != 1) return {};
            folders.push_back({std::string(RootToken), at});
            continue;
        }
        if (folders.empty()) folders.push_back({std::string(RootToken), at}); // need not be named
        // Full entries only, each below a folder that is still open.
        if (token.substr(0, 2) != "./" || !plainPath(token, scratch)) return {};
        const std::string_view up = parentOf(token);
        // Closes folders until the entry's parent is on top. With ".", "./a" and "./a/b" open, an
        // entry "./c" closes "./a/b" and then "./a". If "./a/x" came after that, no open folder
        // would match, the stack would run empty and the file would be refused: this is how the
        // entries of a folder are known to stand together.
        while (!folders.empty() && folders.back().token != up)
            close(at);
        if (folders.empty()) return {};
        if (folder) folders.push_back({std::string(token), at});
        // Without a digest line in the header, the first file entry that carries a digest settles
        // the kind.
        if (!result.digest && *type == "file") {
            if (keywordValue(rest, "xxh128digest"))
                result.digest = DigestKind::Xxh128;
            else if (keywordValue(rest, "sha256digest") || keywordValue(rest, "sha256"))
                result.digest = DigestKind::Sha256;
        }
    }
    // Refuses an empty file, and one with the header comment but no end line, as a file cut short
    // would be.
    if (lines.line() == 0 || (pairview && !ended)) return {};
    // Inner folders close before the outer ones, so ends are not noted in the order of at. next()
    // finds them by binary search and needs that order.
    std::sort(result.ends.begin(), result.ends.end());
    result.streamable = true;
    return result;
}

// Writes the digest kind, or -1 for none, then the count and three numbers for each end: 12 bytes
// and 24 more for each, so two ends make 60. streamable is not written and fromSaved() sets it to
// true, so only a streamable check may be passed. The stream version is fixed to keep the layout
// the same whatever Qt writes or reads it.
QByteArray ManifestLevels::saved(const Check& check) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << qint32(check.digest ? int(*check.digest) : -1) << quint64(check.ends.size());
    for (const Check::End& e : check.ends)
        out << quint64(e.at) << quint64(e.end) << quint64(e.line);
    return bytes;
}

std::optional<ManifestLevels::Check> ManifestLevels::fromSaved(const QByteArray& bytes) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    qint32 digest = 0;
    quint64 count = 0;
    in >> digest >> count;
    // The count is held against the number of bytes before anything is sized by it, so a damaged
    // count cannot ask for a huge vector.
    if (in.status() != QDataStream::Ok || digest < -1 || digest > int(DigestKind::Xxh128) ||
        count > quint64(bytes.size()))
        return std::nullopt;
    Check check;
    check.streamable = true;
    if (digest >= 0) check.digest = DigestKind(digest);
    check.ends.resize(count);
    for (Check::End& e : check.ends) {
        quint64 at = 0, end = 0, line = 0;
        in >> at >> end >> line;
        e = {at, end, line};
    }
    // Too few bytes show in the status, too many in atEnd(). The order is tested because next()
    // searches the ends by halves.
    if (in.status() != QDataStream::Ok || !in.atEnd() ||
        !std::is_sorted(check.ends.begin(), check.ends.end()))
        return std::nullopt;
    return check;
}

// Passes an empty lineOf, so messages give the line numbers of the file itself.
ManifestLevels::ManifestLevels(const QString& path, ScanFilter filter, DigestKind digest,
                               Check check)
    : ManifestLevels(openManifest(path), path, manifestSource(path), std::move(filter), digest,
                     std::move(check), {}) {}

// fd_ is declared before lines_ and so is set first; lines_ can take the descriptor from it. Lines
// does not own it, and fd_ outlives lines_.
ManifestLevels::ManifestLevels(UniqueFd fd, const QString& path, QString source, ScanFilter filter,
                               DigestKind digest, Check check, LineOf lineOf)
    : path_(path), source_(std::move(source)), lineOf_(std::move(lineOf)),
      filter_(std::move(filter)), digest_(digest), digestLength_(digestLength(digest)),
      fd_(std::move(fd)), lines_(std::make_unique<Lines>(fd_.get(), path)),
      ends_(std::move(check.ends)) {
    Range root;
    root.end = fileSize(fd_.get());
    root.token = std::string(RootToken);
    pending_.push_back(std::move(root));
}

// Defined here because the unique_ptr can destroy Lines only where that class is complete.
ManifestLevels::~ManifestLevels() = default;

void ManifestLevels::fail(const QString& what, std::uint64_t line) const {
    if (lineOf_) line = lineOf_(line);
    throw PairviewError(QStringLiteral("%1, line %2: %3.").arg(source_).arg(line).arg(what));
}

std::uint64_t ManifestLevels::later(std::uint64_t a, std::uint64_t b) const {
    if (!lineOf_) return std::max(a, b);
    return lineOf_(a) < lineOf_(b) ? b : a;
}

bool ManifestLevels::takes(std::u16string_view name, bool folder) const {
    if (filter_.skipHidden && !name.empty() && name[0] == u'.') return false;
    return !filter_.isSelected || filter_.isSelected(name, folder);
}

// Dropping the range drops the whole subtree, since the ranges of deeper folders are pushed only
// when their parent is listed.
bool ManifestLevels::skip() {
    if (pending_.empty()) return false;
    pending_.pop_back();
    return true;
}

bool ManifestLevels::next(Level& level) {
    level.clear();
    if (pending_.empty()) return false;
    // The range is off the stack before its lines are read, so after a throw another call goes on
    // to the next range and does not repeat this one.
    const Range range = std::move(pending_.back());
    pending_.pop_back();
    level.listError = range.error;
    children_.clear();
    // For the folder "./a" this is "./a/". A token that starts with it and has no further slash is
    // a direct child.
    const std::string prefix = range.token + '/';
    Lines& lines = *lines_;
    lines.start(range.begin, range.end, range.line);
    std::string_view text;
    std::uint64_t at = 0;
    std::string name;
    std::u16string decoded;
    // A folder child's stretch ends where the next entry of this folder begins.
    const auto endChild = [&](std::uint64_t where) {
        // An end of 0 stands for one not known yet. Large folders got theirs from ends_ and keep
        // it.
        if (!children_.empty() && children_.back().range.end == 0)
            children_.back().range.end = where;
    };
    // A file line without a size or a digest, until the line after it says why.
    struct Unread {
        std::uint32_t entry;
        std::string token;
        QString why;
        std::uint64_t line;
    };
    // Settled by an unreadable line for the same path. The next entry line, an unreadable line for
    // another path or the end of the stretch makes it an error.
    std::optional<Unread> unread;
    // The field lines before an entry line of this level.
    struct Comments {
        GivenFields given;
        std::string token;
        std::uint64_t line;
    };
    std::optional<Comments> comments;
    while (lines.next(text, at)) {
        if (range.line == 0 && lines.line() == 1) continue; // the signature
        const std::string_view t = Manifest::trimmed(text);
        if (t.empty()) continue;
        if (t.front() == '#' && Manifest::isFieldComment(text)) {
            // For an entry of this level, on the line after; deeper ones wait for theirs.
            Manifest::splitWords(text, words_); // "#", its kind, its path, ...
            // Copied, as it may be kept in comments while the buffer goes on to other lines.
            const std::string token(words_.size() > 2 ? words_[2] : std::string_view());
            if (token.substr(0, prefix.size()) != prefix ||
                token.find('/', prefix.size()) != std::string::npos)
                continue;
            if (comments && comments->token != token)
                fail(QStringLiteral("field lines for two entries before one entry line"),
                     lines.line());
            if (!comments) comments.emplace(Comments{{}, token, lines.line()});
            std::string path;
            if (const QString trouble = Manifest::readFieldComment(text, path, comments->given);
                !trouble.isEmpty())
                fail(trouble, lines.line());
            continue;
        }
        if (comments && t.front() == '#')
            fail(QStringLiteral("field lines that no entry line of their path follows"),
                 comments->line);
        if (t.front() == '#') {
            constexpr std::string_view Unreadable = Manifest::UnreadableComment;
            if (text.substr(0, Unreadable.size()) != Unreadable) continue;
            Manifest::splitWords(text.substr(Unreadable.size()), words_);
            std::uint64_t error = 0;
            // The number must lie between 1 and 4095. An error of 0 would read as "no error" in a
            // Range.
            if (words_.size() != 2 || !Manifest::parseNumber(words_[1], error) || error == 0 ||
                error > 4095)
                fail(QStringLiteral("a bad line for a folder that could not be read"),
                     lines.line());
            // Its own entry's line names it just before; deeper ones wait for their level.
            const std::string_view token = words_[0];
            if (unread && token == unread->token) { // a file without facts, and why
                level.entries[unread->entry].error = static_cast<int>(error);
                unread.reset();
                continue;
            }
            if (unread) fail(unread->why, unread->line);
            if (token.substr(0, prefix.size()) != prefix ||
                token.find('/', prefix.size()) != std::string_view::npos)
                continue;
            // Searches from the back, where the folder just read stands. A folder that the filter
            // left out is not in children_, so its line has no effect.
            for (auto it = children_.rbegin(); it != children_.rend(); ++it)
                if (it->range.token == token) {
                    if (it->range.error)
                        fail(QStringLiteral("the folder %1 is named twice as unreadable")
                                 .arg(quoted(FileNames::decode(token))),
                             lines.line());
                    // Kept until the folder's own listing, which passes it on as listError and
                    // fails at errorLine if it meets entries there.
                    it->range.error = static_cast<int>(error);
                    it->range.errorLine = static_cast<std::uint32_t>(lines.line());
                    break;
                }
            continue;
        }
        const std::string_view token = firstWord(t);
        if (unread) fail(unread->why, unread->line); // no line said why it has no facts
        if (token == RootToken) continue;
        // check() has made sure that the stretch holds entries from below this folder, so a slash
        // behind the prefix is enough to tell a deeper one. With the prefix "./a/", the search in
        // "./a/b/c" starts at 4 and finds the slash at 5.
        if (token.find('/', prefix.size()) != std::string_view::npos) continue; // deeper
        if (comments && comments->token != token)
            fail(QStringLiteral("field lines that no entry line of their path follows"),
                 comments->line);
        // name serves only as scratch here; the entry's real name is put into it further down.
        if (!plainPath(token, name))
            fail(QStringLiteral("the path %1 holds an empty part, \".\" or \"..\"")
                     .arg(quoted(FileNames::decode(token))),
                 lines.line());
        // An entry of this folder.
        endChild(at);
        if (range.error)
            fail(QStringLiteral("a folder that could not be read holds entries"), range.errorLine);
        Manifest::splitWords(t, words_);
        Manifest::Keywords k;
        if (const QString trouble = Manifest::readKeywords(words_, 1, k); !trouble.isEmpty())
            fail(trouble, lines.line());
        if (!Manifest::unescape(token.substr(prefix.size()), name))
            fail(QStringLiteral("a bad escape"), lines.line());
        decoded.clear();
        FileNames::appendDecoded(decoded, name);
        // nameLength has 16 bits, so a longer name would be cut without notice.
        if (decoded.size() > 0xFFFF) fail(QStringLiteral("a name too long"), lines.line());
        // The stretch of the folder before it has been ended above, so an entry that is left out
        // still marks that border. Entries below a folder left out are passed over as deeper ones,
        // and no range is kept for it.
        if (!takes(decoded, k.type == EntryType::Folder)) { // with all below it
            comments.reset();
            continue;
        }
        Level::Entry e;
        e.nameStart = static_cast<std::uint32_t>(level.names.size());
        e.nameLength = static_cast<std::uint16_t>(decoded.size());
        e.type = *k.type;
        e.glyph = e.type == EntryType::Folder ? ClosedFolderGlyph : FileGlyph;
        e.line = static_cast<std::uint32_t>(lines.line());
        level.names.append(decoded);
        const auto index = level.count();
        // Folders and links get room for a digest too, filled with zeros, so that an entry's
        // digest is found by its index alone. With a length of 16, the digest of entry 3 begins at
        // 48.
        level.digests.resize(level.digests.size() + digestLength_);
        if (e.type == EntryType::File) {
            e.size = k.size.value_or(0);
            const auto& d = digest_ == DigestKind::Xxh128 ? k.xxh128 : k.sha256;
            // The entry stays in the level either way. With a size or the run's kind of digest
            // missing, its digest stays zero and the following lines must give the error.
            if (!k.size || !d) // its writer could not read it, as the next line must say
                unread = Unread{index, std::string(token),
                                !k.size ? QStringLiteral("a file without a size")
                                        : QStringLiteral("a file without its digest"),
                                lines.line()};
            else
                std::copy_n(d->begin(), digestLength_,
                            level.digests.end() - static_cast<std::ptrdiff_t>(digestLength_));
        } else if (e.type == EntryType::Link) {
            e.size = k.link ? k.link->size() : 0;
            level.links.emplace(index, k.link.value_or(std::string()));
        }
        {
            EntryFacts facts;
            facts.type = e.type;
            facts.size = e.size; // a dense file's layout is its size
            if (const auto it = level.links.find(index); it != level.links.end())
                facts.linkTarget = it->second;
            if (GivenFields given;
                givenByKeywords(k, facts, given, comments ? &comments->given : nullptr))
                level.fields.emplace(index, std::move(given));
            // The field lines are used up; left in place they would be held against the path of
            // the next entry.
            comments.reset();
        }
        level.entries.push_back(e);
        if (e.type == EntryType::Folder) {
            Child c;
            c.entry = index;
            // The lines below begin behind this line's newline: a folder line at 200 with 40 bytes
            // gives 241. If it is the file's last line and has no newline, begin lies one past the
            // end, which Lines takes as an empty stretch.
            c.range.begin = lines.line() > 0 ? at + text.size() + 1 : at;
            c.range.line = lines.line();
            c.range.token = std::string(token);
            // Only at is compared, so the other two numbers of the key do not matter. Small
            // folders have no end noted, and the loop reads through their lines.
            const auto end = std::lower_bound(ends_.begin(), ends_.end(), Check::End{at, 0, 0});
            if (end != ends_.end() && end->at == at) {
                // Its lines are many: on to where they end, without reading them here.
                c.range.end = end->end;
                // end->line is the number of the line before that place, so the count stays right
                // for messages and for the ranges that follow.
                lines.skipTo(end->end, end->line);
            }
            children_.push_back(std::move(c));
        }
    }
    // The last entry of the stretch may be a file whose reason never came.
    if (unread) fail(unread->why, unread->line);
    // No later entry ends the last child folder, so its lines run to the end of this stretch.
    endChild(range.end);

    // Sibling order, as a scan lists them; a name twice is trouble.
    std::vector<std::uint32_t> order(level.count());
    // Indexes are sorted, not entries, because digests, links, fields and children_ all refer to
    // entries by their index.
    std::iota(order.begin(), order.end(), 0u);
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        return siblingBefore(level.entries[a].glyph, level.name(a), level.entries[b].glyph,
                             level.name(b));
    };
    if (!std::is_sorted(order.begin(), order.end(), before)) // as Pairview writes them
        std::sort(order.begin(), order.end(), before);
    // Equal names of the same glyph are neighbours after the sort, so comparing each entry with
    // the one before it finds them.
    for (std::size_t k = 1; k < order.size(); ++k)
        if (level.name(order[k - 1]) == level.name(order[k]))
            fail(level.entries[order[k - 1]].glyph == level.entries[order[k]].glyph
                     ? QStringLiteral("a path is named twice")
                     : QStringLiteral("the path of a folder is named twice"),
                 later(level.entries[order[k - 1]].line, level.entries[order[k]].line));
    // Folders come before files, so a folder and a file of one name can stand apart: folder "a",
    // folder "b", file "a". For each folder, this searches by halves for a file of its name and
    // stops at the first file row.
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (level.entries[order[k]].glyph == FileGlyph) break;
        const std::u16string_view folderName = level.name(order[k]);
        const auto at2 = std::lower_bound(
            order.begin(), order.end(), folderName, [&](std::uint32_t a, std::u16string_view n) {
                return siblingBefore(level.entries[a].glyph, level.name(a), FileGlyph, n);
            });
        if (at2 != order.end() && level.entries[*at2].glyph == FileGlyph &&
            level.name(*at2) == folderName)
            fail(QStringLiteral("the path of a folder is named twice"),
                 later(level.entries[*at2].line, level.entries[order[k]].line));
    }
    // Everything kept by index is rebuilt in row order. With order {2, 0, 1}, row 0 takes entry 2
    // with its digest, and rowOf becomes {1, 2, 0}. level.names stays as it is, since each entry
    // carries its own nameStart into it.
    std::vector<Level::Entry> entries(level.count());
    std::vector<unsigned char> digests(level.digests.size());
    std::unordered_map<std::uint32_t, std::string> links;
    std::unordered_map<std::uint32_t, GivenFields> fields;
    std::vector<std::uint32_t> rowOf(level.count());
    for (std::uint32_t row = 0; row < order.size(); ++row) {
        const std::uint32_t from = order[row];
        rowOf[from] = row;
        entries[row] = level.entries[from];
        std::copy_n(level.digests.begin() + static_cast<std::ptrdiff_t>(from * digestLength_),
                    digestLength_,
                    digests.begin() + static_cast<std::ptrdiff_t>(row * digestLength_));
        if (const auto it = level.links.find(from); it != level.links.end())
            links.emplace(row, std::move(it->second));
        if (const auto it = level.fields.find(from); it != level.fields.end())
            fields.emplace(row, std::move(it->second));
    }
    level.fields = std::move(fields);
    level.entries = std::move(entries);
    level.digests = std::move(digests);
    level.links = std::move(links);
    // The folder children's levels come next, the first row first.
    std::sort(children_.begin(), children_.end(),
              [&](const Child& a, const Child& b) { return rowOf[a.entry] > rowOf[b.entry]; });
    // Folders in rows 0, 1 and 4 are pushed as 4, 1, 0, which leaves row 0 on top. The ranges
    // pushed by its listing go above row 1, so a folder's whole subtree comes before its next
    // sibling.
    for (Child& c : children_)
        pending_.push_back(std::move(c.range));
    return true;
}
