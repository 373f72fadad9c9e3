/*
 * Reads a manifest in pieces of any size and turns it into a sorted FolderTree, or hands the
 * entries on to a ManifestEntries as they are read. Parser joins the pieces into lines; handleLine
 * sends each to the comment, default or entry code, which share state between lines: the defaults,
 * the current folder, waiting field lines and a file still lacking its size or digest. In tree
 * mode entries are staged in file order, and finish() has build() sort and link them. So feed()
 * comes first, then finish(), then takeTree(). Trouble is thrown as a PairviewError that names the
 * line.
 */
#include "engine/manifest/ManifestReader.h"

#include "base/Error.h"
#include "base/FileNames.h"
#include "base/FullIo.h"
#include "base/NameRules.h"
#include "base/UniqueFd.h"
#include "engine/fields/ManifestFields.h"
#include "engine/manifest/ManifestFacts.h"
#include "engine/manifest/ManifestFormat.h"
#include "engine/manifest/ManifestKeywords.h"
#include "engine/reading/EntryFacts.h"
#include "engine/reading/FileRoutines.h"
#include "engine/run/RunWait.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::uint32_t Dropped = 0x80000000u; // in the folder map: left out by the filter

using Manifest::isSpace;
using Manifest::Keywords;
using Manifest::parseNumber;
using Manifest::trimmed;

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    Manifest::splitWords(s, out);
    return out;
}

} // namespace

// Ids tie the state together: folders_ maps a folder's key, its path below the root without "./",
// to its id. In tree mode that id indexes staged_ and rowFacts_ alike, so both must grow by one
// together.
class ManifestReader::Parser {
public:
    Parser(QString source, QString rootText, ScanFilter filter, ManifestEntries* entries)
        : source_(std::move(source)), rootText_(std::move(rootText)), filter_(std::move(filter)),
          sink_(entries) {
        // The root is there whether or not the manifest names "." first.
        staged_.push_back({NoNode, 0, 0, ClosedFolderGlyph, 0});
        rowFacts_.push_back(EntryFacts{EntryType::Folder, 0, {}, {}});
        folders_.emplace(std::string(), 0);
    }

    // A piece may end in the middle of a line; pending_ carries the start of it over to the next
    // call.
    void feed(std::string_view piece) {
        if (finished_) fail(QStringLiteral("text after the end of the input"));
        while (!piece.empty()) {
            const std::size_t nl = piece.find('\n');
            const std::string_view part = piece.substr(0, nl);
            // Checked before the append, so pending_ does not grow past the limit; lines joined by
            // backslashes count as one.
            if (pending_.size() + part.size() > Manifest::MaxLineLength) {
                ++line_;
                fail(QStringLiteral("a line longer than %1 bytes").arg(Manifest::MaxLineLength));
            }
            pending_.append(part);
            if (nl == std::string_view::npos) return;
            piece.remove_prefix(nl + 1);
            ++line_;
            // A backslash that ends a line continues it on the next one.
            if (!pending_.empty() && pending_.back() == '\\' && line_ > 1) {
                pending_.pop_back();
                pending_.push_back(' ');
                continued_ = true;
                continue;
            }
            handleLine(pending_);
            pending_.clear();
            continued_ = false;
        }
    }

    // Handles a last line that has no newline, then makes the checks that need the whole input.
    // The tree is built only after they pass, and only when there is no sink.
    void finish() {
        if (finished_) return;
        if (!pending_.empty() || continued_) {
            ++line_;
            handleLine(pending_);
            pending_.clear();
        }
        finished_ = true;
        if (line_ == 0) fail(QStringLiteral("empty: not a manifest"));
        if (unread_) withoutFacts();
        unclaimed();
        // Manifests without Pairview's header comment need no end line and are accepted without
        // one.
        if (info_.pairview && !ended_)
            fail(QStringLiteral("the manifest ends before its end line: it was cut off"));
        if (!sink_) build();
    }

    // True from the first entry line on, even one the filter drops; comment() then stops taking
    // header comments, and readManifestInfo stops reading.
    bool headerRead() const { return entries_ > 0 || ended_; }
    const ManifestInfo& info() const { return info_; }
    std::uint64_t lineNumber() const { return line_; }
    std::uint64_t entries() const { return entries_; }
    // Gives the tree away, so it can be taken once, after finish() and without a sink.
    FolderTree takeTree() { return std::move(tree_); }

private:
    // An entry as read, in file order. The name is a stretch of names_ counted in UTF-16 units,
    // and parent is an index into staged_.
    struct Staged {
        std::uint32_t parent;
        std::uint32_t nameStart;
        std::uint16_t nameLength;
        std::uint8_t glyph;
        std::uint32_t line;
    };

    [[noreturn]] void fail(const QString& what, std::uint64_t line = 0) const {
        throw PairviewError(
            QStringLiteral("%1, line %2: %3.").arg(source_).arg(line ? line : line_).arg(what));
    }

    QString shown(std::string_view path) const { return quoted(FileNames::decode(path)); }

    void handleLine(const std::string& text) {
        // Tested untrimmed: the signature must start at the first byte, with a blank or nothing
        // after it, so "#mtreex" fails.
        if (line_ == 1) {
            const std::string_view t = text;
            if (t.substr(0, Manifest::Signature.size()) != Manifest::Signature ||
                (t.size() > Manifest::Signature.size() && !isSpace(t[Manifest::Signature.size()])))
                fail(QStringLiteral("not a manifest: it does not begin with #mtree"));
            return;
        }
        const std::string_view t = trimmed(text);
        // Blank lines leave before the checks below, so they may stand between a file line and its
        // unreadable line, or after the end line.
        if (t.empty()) return;
        // A file line lacking its size or digest is settled by the next line that is not blank:
        // either that is the unreadable comment, or withoutFacts() decides.
        if (unread_ && std::string_view(text).substr(0, Manifest::UnreadableComment.size()) !=
                           Manifest::UnreadableComment)
            withoutFacts();
        if (ended_) fail(QStringLiteral("text after the end line"));
        // Field comments go first because unclaimedBefore would refuse them, as it does any other
        // comment while field lines wait.
        if (t.front() == '#' && Manifest::isFieldComment(text)) return fieldComment(text);
        unclaimedBefore(t);
        if (t.front() == '#') return comment(text);
        const std::vector<std::string_view> w = words(t);
        if (w[0] == "/set") return setDefaults(w, true);
        if (w[0] == "/unset") return setDefaults(w, false);
        entry(w);
    }

    // A comment that matches no key is passed over. End, unreadable, read and left-out lines are
    // taken anywhere; the rest describe the header and are looked at only before the first entry.
    void comment(std::string_view text) {
        const auto after = [&](std::string_view key, std::string_view& rest) {
            if (text.substr(0, key.size()) != key) return false;
            rest = trimmed(text.substr(key.size()));
            return true;
        };
        std::string_view rest;
        if (after(Manifest::EndComment, rest)) {
            std::uint64_t count = 0;
            if (!parseNumber(rest, count)) fail(QStringLiteral("an end line without a count"));
            // entries_ counts the "." line and filtered entries too, but not "..", so the two
            // numbers agree whatever the filter takes.
            if (count != entries_)
                fail(QStringLiteral("the end line counts %1 entries, the manifest holds %2")
                         .arg(count)
                         .arg(entries_));
            ended_ = true;
            return;
        }
        if (after(Manifest::UnreadableComment, rest)) return unreadable(rest);
        if (after(Manifest::ReadComment, rest)) {
            info_.read = Manifest::readMethodFromKeyword(rest);
            if (!info_.read) fail(QStringLiteral("an unknown way of reading"));
            return;
        }
        if (after(Manifest::LeftOutComment, rest)) {
            // Folders come first: "3 12" gives 3 folders and 12 files.
            const std::size_t space = rest.find(' ');
            if (space == std::string_view::npos ||
                !parseNumber(rest.substr(0, space), info_.leftOut.folders) ||
                !parseNumber(rest.substr(space + 1), info_.leftOut.files))
                fail(QStringLiteral("a left-out line without two counts"));
            return;
        }
        if (headerRead()) return; // the header's comments count before the first entry only
        if (after(Manifest::HeaderComment, rest)) {
            if (rest != std::to_string(Manifest::Format))
                fail(QStringLiteral("a manifest of format %1, which this Pairview does not read")
                         .arg(QString::fromUtf8(rest.data(), qsizetype(rest.size()))));
            info_.pairview = true;
        } else if (after(Manifest::DigestComment, rest)) {
            if (rest == digestOption(DigestKind::Sha256))
                setDigest(DigestKind::Sha256);
            else if (rest == digestOption(DigestKind::Xxh128))
                setDigest(DigestKind::Xxh128);
            else
                fail(QStringLiteral("an unknown digest"));
        } else if (after(Manifest::SelectionComment, rest)) {
            // The selection, folders and hidden lines each change their part of what is held so
            // far, so they may come in any order without undoing one another.
            Selection s = info_.selection.value_or(Selection{});
            std::string list;
            if (rest == "all") {
                s.mode = SelectionMode::AllFiles;
            } else if (rest.substr(0, 8) == "include " || rest.substr(0, 8) == "exclude ") {
                // Both words are eight bytes with their space. rest is trimmed, so "include" with
                // no list lacks that space and ends in the failure below.
                if (!Manifest::unescape(rest.substr(8), list)) fail(QStringLiteral("a bad escape"));
                s.mode = rest[0] == 'i' ? SelectionMode::Inclusion : SelectionMode::Exclusion;
                s.extensions = QString::fromUtf8(list.data(), qsizetype(list.size()));
            } else {
                fail(QStringLiteral("an unknown selection"));
            }
            info_.selection = s;
        } else if (after(Manifest::FoldersComment, rest)) {
            if (rest != "all") fail(QStringLiteral("an unknown folder choice"));
            Selection s = info_.selection.value_or(Selection{});
            s.everyFolder = true;
            info_.selection = s;
        } else if (after(Manifest::SkipHiddenComment, rest)) {
            if (rest != "yes" && rest != "no") fail(QStringLiteral("an unknown hidden switch"));
            Selection s = info_.selection.value_or(Selection{});
            s.skipHidden = rest == "yes";
            info_.selection = s;
        } else if (after(Manifest::FieldsComment, rest)) {
            const auto fields = FieldNames::parse(
                QString::fromLatin1(rest.data(), static_cast<qsizetype>(rest.size())));
            if (!fields) fail(QStringLiteral("an unknown field"));
            info_.fields = *fields;
        } else if (after(Manifest::CannotGiveComment, rest)) {
            const std::size_t space = rest.find(' ');
            if (space == std::string_view::npos ||
                !Manifest::parseNotGiven(rest.substr(0, space), rest.substr(space + 1),
                                         info_.cannotGive, info_.cannotGiveError))
                fail(QStringLiteral("a bad cannot-give line"));
        } else if (after(Manifest::TimeUnitComment, rest)) {
            const std::optional<std::int64_t> unit =
                FieldNames::parseDuration(QString::fromLatin1(rest.data(), qsizetype(rest.size())));
            if (!unit || *unit < 1) fail(QStringLiteral("a bad time-unit line"));
            info_.timeUnitNs = *unit;
        } else if (after(Manifest::WrittenComment, rest)) {
            // A date that does not parse gives an invalid QDateTime, not a failure.
            info_.written = QDateTime::fromString(
                QString::fromLatin1(rest.data(), qsizetype(rest.size())), Qt::ISODate);
        }
    }

    // A field comment: it belongs to the entry line after it.
    void fieldComment(std::string_view text) {
        const std::vector<std::string_view> w = words(text); // "#", its kind, its path, ...
        std::string path, key;
        if (w.size() < 3 || !Manifest::unescape(w[2], path) || !splitFull(path, key))
            fail(QStringLiteral("a field line without the path of an entry"));
        // Several field lines may come before one entry, all with the same path; they gather in
        // one GivenFields. line keeps the first of them for the message of unclaimed().
        if (!comments_)
            comments_.emplace(Comments{{}, std::move(key), line_});
        else if (key != comments_->key)
            fail(QStringLiteral("field lines for two entries before one entry line"));
        if (const QString trouble = Manifest::readFieldComment(text, path, comments_->given);
            !trouble.isEmpty())
            fail(trouble);
    }

    // Field lines that no entry line follows.
    void unclaimed() {
        if (comments_)
            fail(QStringLiteral("field lines that no entry line of their path follows"),
                 comments_->line);
    }
    // Only an entry line may follow field lines.
    void unclaimedBefore(std::string_view t) {
        if (comments_ && (t.front() == '#' || t.starts_with("/") || t == "..")) unclaimed();
    }
    // What the field lines before an entry's line give; they must name it.
    std::optional<GivenFields> claim(std::string_view key) {
        if (!comments_) return std::nullopt;
        if (comments_->key != key) unclaimed();
        std::optional<GivenFields> given = std::move(comments_->given);
        comments_.reset();
        return given;
    }

    void setDigest(DigestKind kind) {
        if (info_.digest && *info_.digest != kind)
            fail(QStringLiteral("digests of two kinds in one manifest"));
        info_.digest = kind;
    }

    // The folder a full path names, by its bytes below the root ("" for the root itself).
    bool splitFull(std::string_view path, std::string& key) {
        // "./a/b" gives "a/b" and "." gives "", so a path spelled with or without "./" meets in
        // one key. Only a leading "." is skipped: "a//b", "a/../b", "a/" and an empty path fail.
        key.clear();
        std::size_t start = 0;
        bool first = true;
        while (start <= path.size()) {
            std::size_t end = path.find('/', start);
            if (end == std::string_view::npos) end = path.size();
            const std::string_view part = path.substr(start, end - start);
            if (first && part == ".") {
                first = false;
                start = end + 1;
                continue;
            }
            first = false;
            if (part.empty() || part == "." || part == "..") return false;
            if (!key.empty()) key.push_back('/');
            key.append(part);
            start = end + 1;
        }
        return true;
    }

    void readKeywords(const std::vector<std::string_view>& w, std::size_t from, Keywords& k) {
        if (const QString trouble = Manifest::readKeywords(w, from, k); !trouble.isEmpty())
            fail(trouble);
    }

    // /set adds to the defaults already held and replaces just those it names; /unset clears by
    // keyword, or everything with "all", and passes over names it does not know.
    void setDefaults(const std::vector<std::string_view>& w, bool set) {
        if (set) return readKeywords(w, 1, defaults_);
        for (std::size_t i = 1; i < w.size(); ++i) {
            const std::string_view key = w[i];
            if (key == "all" || key == "type") defaults_.type.reset();
            if (key == "all" || key == "size") defaults_.size.reset();
            if (key == "all" || key == "link") defaults_.link.reset();
            if (key == "all" || key == "mode") defaults_.mode.reset();
            if (key == "all" || key == "uid") defaults_.uid.reset();
            if (key == "all" || key == "gid") defaults_.gid.reset();
            if (key == "all" || key == "uname") defaults_.uname.reset();
            if (key == "all" || key == "gname") defaults_.gname.reset();
            if (key == "all" || key == "time") defaults_.time.reset();
            if (key == "all" || key == "nlink") defaults_.nlink.reset();
            if (key == "all" || key == "sha256digest" || key == "sha256") defaults_.sha256.reset();
            if (key == "all" || key == "xxh128digest") defaults_.xxh128.reset();
        }
    }

    void entry(const std::vector<std::string_view>& w) {
        if (w[0] == "..") { // relative entries: back up one folder
            if (w.size() > 1) fail(QStringLiteral("keywords after \"..\""));
            if (cwd_.empty()) fail(QStringLiteral("\"..\" above the top folder"));
            cwd_.pop_back();
            return;
        }
        ++entries_;
        std::string name;
        if (!Manifest::unescape(w[0], name)) fail(QStringLiteral("a bad escape"));
        if (name.find('\0') != std::string::npos) fail(QStringLiteral("a name holding a NUL byte"));
        Keywords k = defaults_;
        readKeywords(w, 1, k);
        if (!k.type) fail(QStringLiteral("an entry without a type"));
        const bool folder = *k.type == EntryType::Folder;

        // Where the entry goes: its folder, and its key in the folder map.
        std::uint32_t parent;
        std::string key;
        if (name.find('/') != std::string::npos) {
            if (!splitFull(name, key))
                fail(QStringLiteral("the path %1 holds an empty part, \".\" or \"..\"")
                         .arg(shown(name)));
            if (key.empty()) return root(k, folder);
            const std::size_t slash = key.rfind('/');
            // "a/b/c" looks up "a/b" and keeps "c" as its name. Files are not in folders_, so an
            // entry below a file fails here as well.
            const std::string up =
                slash == std::string::npos ? std::string() : key.substr(0, slash);
            const auto it = folders_.find(up);
            if (it == folders_.end())
                fail(QStringLiteral("%1 comes before its folder").arg(shown(name)));
            parent = it->second;
            name = slash == std::string::npos ? key : key.substr(slash + 1);
        } else if (name == ".." || name.empty()) {
            fail(QStringLiteral("the name %1").arg(shown(name)));
        } else if (name == ".") {
            if (!cwd_.empty()) { // the folder we are in, named again
                // Its field lines must still be claimed, or they would be left waiting for the
                // next entry; what they give is not used.
                claim({});
                return;
            }
            return root(k, folder);
        } else {
            const std::string up = cwd_.empty() ? std::string() : cwd_.back();
            // at() finds the key: one enters cwd_ only after it was put in folders_, and nothing
            // is taken out of that map.
            parent = folders_.at(up);
            key = up.empty() ? name : up + '/' + name;
        }

        // Claimed before the filter has its say, so that a dropped entry's field lines do not hang
        // over to the next entry.
        const std::optional<GivenFields> comments = claim(key);
        // A dropped folder passes its mark to all below it through parent, so the filter is not
        // asked about those.
        const bool dropped = (parent & Dropped) || !takes(name, folder);
        if (folder) {
            // nextId() is the place this entry gets further down, so nothing may be staged in
            // between. A dropped folder goes into the map as well: entries below it must find
            // their folder to be dropped in turn. Files are not checked for a second naming here;
            // build() does that for the tree.
            if (!folders_.emplace(key, dropped ? Dropped : nextId()).second)
                fail(QStringLiteral("the path %1 is named twice").arg(shown("./" + key)));
            // By now name is just the last part of a full path, so the word as written is looked
            // at too. A relative folder becomes the current one until ".." leaves it.
            if (name.find('/') == std::string::npos && w[0].find('/') == std::string_view::npos)
                cwd_.push_back(key);
        }
        EntryFacts facts;
        facts.type = *k.type;
        if (facts.type == EntryType::File) {
            // Without a digest comment, the first file with a digest sets the kind for all that
            // follow, sha256 when it has both; even a file the filter drops counts.
            if (!info_.digest) {
                if (k.sha256)
                    info_.digest = DigestKind::Sha256;
                else if (k.xxh128)
                    info_.digest = DigestKind::Xxh128;
            }
            const auto& d = info_.digest == DigestKind::Xxh128 ? k.xxh128 : k.sha256;
            // Without them the file is one its writer could not read, as the next line
            // must say; one left out by the filter need not.
            if (!k.size || !d) {
                // The entry goes on without size and digest and keeps its row. unreadable() then
                // files the error under this id, or withoutFacts() fails with this reason and
                // line.
                unread_ = Unread{dropped ? Dropped : nextId(), key,
                                 dropped   ? QString()
                                 : !k.size ? QStringLiteral("a file without a size")
                                           : QStringLiteral("a file without its digest"),
                                 line_};
            } else {
                facts.size = *k.size;
                facts.digest = *d;
            }
        }
        if (facts.type == EntryType::Link && !dropped) {
            if (!k.link) fail(QStringLiteral("a link without its target"));
            facts.linkTarget = *k.link;
            // A link's size is the byte length of its target: "../a" gives 4.
            facts.size = facts.linkTarget.size();
        }
        if (dropped) return;
        if (sink_) {
            std::string fieldWords;
            if (GivenFields given;
                givenByKeywords(k, facts, given, comments ? &*comments : nullptr)) {
                appendGivenKeywords(fieldWords, given);
                // The comment lines' fields after a NUL, without their path.
                std::string lines;
                appendGivenComments(lines, {}, given);
                if (!lines.empty()) fieldWords.append(1, '\0').append(lines);
            }
            return sink_->entry(key, facts, line_, fieldWords);
        }
        if (staged_.size() >= NoNode - 1) fail(QStringLiteral("too many entries"));
        const auto start = static_cast<std::uint32_t>(names_.size());
        std::u16string decoded;
        FileNames::appendDecoded(decoded, name);
        if (decoded.size() > 0xFFFF) fail(QStringLiteral("a name too long"));
        names_.append(decoded);
        staged_.push_back({parent, start, static_cast<std::uint16_t>(decoded.size()),
                           folder ? ClosedFolderGlyph : FileGlyph,
                           static_cast<std::uint32_t>(line_)});
        // rowFacts_ is yet to get this entry, so its size is the entry's index; the fields must be
        // filed before the push_back below.
        if (GivenFields given; givenByKeywords(k, facts, given, comments ? &*comments : nullptr))
            rowFields_.emplace(static_cast<std::uint32_t>(rowFacts_.size()), std::move(given));
        rowFacts_.push_back(std::move(facts));
    }

    // The constructor staged the root, so its line adds no entry in either mode: only its fields
    // are kept, in info_.root.
    void root(const Keywords& k, bool folder) {
        const std::optional<GivenFields> comments = claim({});
        if (!folder) fail(QStringLiteral("the top folder \".\" is not a folder"));
        if (rootNamed_) fail(QStringLiteral("the path \".\" is named twice"));
        if (staged_.size() > 1) fail(QStringLiteral("\".\" comes after entries below it"));
        rootNamed_ = true;
        EntryFacts facts;
        facts.type = EntryType::Folder;
        if (GivenFields given; givenByKeywords(k, facts, given, comments ? &*comments : nullptr))
            info_.root = std::move(given);
    }

    bool takes(std::string_view name, bool folder) const {
        if (!filter_.skipHidden && !filter_.isSelected) return true;
        const std::u16string decoded = FileNames::decode(name).toStdU16String();
        if (filter_.skipHidden && !decoded.empty() && decoded[0] == u'.') return false;
        return !filter_.isSelected || filter_.isSelected(decoded, folder);
    }

    // One comment serves two cases: the file on the line just before, which lacks its size or
    // digest, or a folder named anywhere earlier that could not be read. The error must lie from 1
    // to 4095.
    void unreadable(std::string_view rest) {
        const std::vector<std::string_view> w = words(rest);
        std::string path, key;
        std::uint64_t error = 0;
        if (w.size() != 2 || !Manifest::unescape(w[0], path) || !splitFull(path, key) ||
            !parseNumber(w[1], error) || error == 0 || error > 4095)
            fail(QStringLiteral("a bad line for an entry that could not be read"));
        if (unread_ && key == unread_->key) {
            if (unread_->staged != Dropped) {
                if (sink_)
                    sink_->fileError(int(error));
                else
                    fileErrors_.emplace(unread_->staged, int(error));
            }
            unread_.reset();
            return;
        }
        if (unread_) withoutFacts();
        const auto it = folders_.find(key);
        if (it == folders_.end())
            fail(QStringLiteral("%1 is not a folder named before").arg(shown(path)));
        if (it->second & Dropped) return;
        if (!listErrors_.emplace(it->second, std::pair{int(error), std::uint32_t(line_)}).second)
            fail(QStringLiteral("the folder %1 is named twice as unreadable").arg(shown(path)));
        if (sink_) sink_->folderError(key, int(error), line_);
    }

    // The file line before this one gave no size or digest and no line says why.
    void withoutFacts() {
        // Copied because the reset below destroys the original. why is empty for a dropped file,
        // which then passes without complaint.
        const Unread u = *unread_;
        unread_.reset();
        if (!u.why.isEmpty()) fail(u.why, u.line);
    }

    // Turns the staged entries, in which a folder's children may lie scattered, into a tree with
    // sorted siblings. It also makes the checks that need a folder's children together: doubled
    // names, and entries in a folder that could not be read.
    void build() {
        const std::size_t count = staged_.size();
        // Children by folder: counted, then placed.
        std::vector<std::uint32_t> first(count + 1, 0), kids(count);
        // first[f] to first[f + 1] becomes the range of folder f's children in kids. With entries
        // 1 to 4 whose parents are 0, 0, 1, 1, the counts 0, 2, 2, 0, 0, 0 add up to 0, 2, 4, 4,
        // 4, 4: the root has kids 0 and 1, folder 1 has kids 2 and 3. Entry 0 is skipped, as the
        // root is nobody's child.
        for (std::size_t i = 1; i < count; ++i)
            ++first[staged_[i].parent + 1];
        for (std::size_t i = 1; i <= count; ++i)
            first[i] += first[i - 1];
        {
            // A copy to advance while placing; first itself must keep the starts for the loop
            // below.
            std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
            for (std::uint32_t i = 1; i < count; ++i)
                kids[next[staged_[i].parent]++] = i;
        }
        const auto nameOf = [this](std::uint32_t i) {
            return std::u16string_view(names_.data() + staged_[i].nameStart, staged_[i].nameLength);
        };
        const auto before = [&](std::uint32_t a, std::uint32_t b) {
            return siblingBefore(staged_[a].glyph, nameOf(a), staged_[b].glyph, nameOf(b));
        };

        auto facts = std::make_shared<ManifestFacts>(info_.digest.value_or(DigestKind::Sha256));
        for (const EntryFacts& f : rowFacts_)
            facts->append(f);
        rowFacts_ = {};
        // The row of each tree node. It is indexed by NodeId, so it relies on the tree numbering
        // its nodes below count.
        std::vector<std::uint32_t> rowOf(count);

        FolderTree tree;
        tree.addRoot(rootText_);
        rowOf[0] = 0;
        std::vector<std::pair<std::uint32_t, NodeId>> stack{{0, tree.root()}};
        while (!stack.empty()) {
            const auto [folder, node] = stack.back();
            stack.pop_back();
            const auto begin = kids.begin() + first[folder], end = kids.begin() + first[folder + 1];
            if (const auto it = listErrors_.find(folder); it != listErrors_.end()) {
                if (begin != end)
                    fail(QStringLiteral("a folder that could not be read holds entries"),
                         it->second.second);
                tree.setListError(node, it->second.first);
                continue;
            }
            std::sort(begin, end, before);
            for (auto k = begin; k != end; ++k) {
                // Twins are neighbours once sorted; a file and a folder of one name are not.
                const bool twin = k != begin && nameOf(*(k - 1)) == nameOf(*k);
                bool fileTwin = false;
                if (staged_[*k].glyph != FileGlyph) {
                    // For a folder, the place where a file of the same name would stand is
                    // searched in the sorted range. Links carry FileGlyph too, so they count as
                    // files here.
                    const auto at =
                        std::lower_bound(begin, end, *k, [&](std::uint32_t a, std::uint32_t b) {
                            return siblingBefore(staged_[a].glyph, nameOf(a), FileGlyph, nameOf(b));
                        });
                    fileTwin =
                        at != end && staged_[*at].glyph == FileGlyph && nameOf(*at) == nameOf(*k);
                    if (fileTwin)
                        fail(QStringLiteral("the path of a folder is named twice"),
                             std::max(staged_[*at].line, staged_[*k].line));
                }
                // Sorting has lost the file order, so the higher line number tells which naming
                // came second and is reported.
                if (twin)
                    fail(QStringLiteral("a path is named twice"),
                         std::max(staged_[*(k - 1)].line, staged_[*k].line));
            }
            tree.beginChildren(node);
            // Marks where this folder's subfolders start on the stack. Reversing that stretch
            // makes the first of them pop first, so the whole subtree of one is added before its
            // next sibling's.
            const std::size_t from = stack.size();
            for (auto k = begin; k != end; ++k) {
                const NodeId child = tree.addChild(node, nameOf(*k), staged_[*k].glyph);
                rowOf[child] = *k;
                if (const auto it = fileErrors_.find(*k); it != fileErrors_.end())
                    tree.setListError(child, it->second);
                if (staged_[*k].glyph != FileGlyph) stack.emplace_back(*k, child);
            }
            std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(from), stack.end());
        }
        // nameOf reads both, so they can go only now that the last name has been added.
        staged_ = {};
        names_ = {};
        // rowFields_ is keyed by staged index and rowOf holds staged indexes, the order in which
        // the facts were appended, so all three speak of the same rows.
        facts->setFields(std::move(rowFields_));
        facts->setRows(std::move(rowOf));
        tree.setFacts(std::move(facts));
        tree_ = std::move(tree);
    }

    // The id that the entry being read gets: its place among the staged ones, or, when
    // the entries go elsewhere, its number (without the Dropped bit).
    std::uint32_t nextId() const {
        return sink_ ? std::uint32_t(entries_ & ~std::uint64_t(Dropped))
                     : std::uint32_t(staged_.size());
    }

    QString source_, rootText_;
    ScanFilter filter_;
    ManifestEntries* sink_; // where the entries go; none: into the tree
    ManifestInfo info_;
    std::string pending_;
    bool continued_ = false, finished_ = false, ended_ = false, rootNamed_ = false;
    // line_ counts lines as they end; entries on a line joined by backslashes go by the number of
    // its last part.
    std::uint64_t line_ = 0, entries_ = 0;
    Keywords defaults_;
    std::vector<Staged> staged_;
    std::u16string names_;
    std::vector<EntryFacts> rowFacts_;
    std::unordered_map<std::uint32_t, GivenFields> rowFields_; // by row, where recorded
    std::unordered_map<std::string, std::uint32_t> folders_;   // key below the root -> staged
    std::vector<std::string> cwd_;                             // relative entries: folder keys
    std::unordered_map<std::uint32_t, std::pair<int, std::uint32_t>> listErrors_; // error, line
    // A file line without a size or a digest, until the line after it says why.
    struct Unread {
        std::uint32_t staged; // Dropped for a file the filter leaves out
        std::string key;
        QString why; // the failure when no such line follows; empty when dropped
        std::uint64_t line;
    };
    std::optional<Unread> unread_;
    std::unordered_map<std::uint32_t, int> fileErrors_; // by staged entry: errno
    // The field lines read since the last entry line: for the entry line of key.
    struct Comments {
        GivenFields given;
        std::string key;
        std::uint64_t line;
    };
    std::optional<Comments> comments_;
    FolderTree tree_;
};

// entries is kept as a plain pointer and not deleted here, so it must live until finish() returns;
// null means that the tree is wanted.
ManifestReader::ManifestReader(QString source, QString rootText, ScanFilter filter,
                               ManifestEntries* entries)
    : parser_(std::make_unique<Parser>(std::move(source), std::move(rootText), std::move(filter),
                                       entries)) {}

// Defaulted here, where Parser is a complete type, as deleting it through its unique_ptr needs.
ManifestReader::~ManifestReader() = default;

void ManifestReader::feed(std::string_view piece) {
    parser_->feed(piece);
}

void ManifestReader::finish() {
    parser_->finish();
}

bool ManifestReader::headerRead() const {
    return parser_->headerRead();
}

const ManifestInfo& ManifestReader::info() const {
    return parser_->info();
}

std::uint64_t ManifestReader::lineNumber() const {
    return parser_->lineNumber();
}

std::uint64_t ManifestReader::entries() const {
    return parser_->entries();
}

FolderTree ManifestReader::takeTree() {
    return parser_->takeTree();
}

QString manifestSource(const QString& path) {
    return QStringLiteral("Manifest %1").arg(quoted(path));
}

// A regular file counts by its ".mtree" ending alone, whatever it holds; any other is opened and
// must begin with the signature. stat follows links, so a link to such a file counts too.
bool isManifestFile(const QString& path) {
    const QByteArray bytes = FileNames::encode(path);
    if (bytes.isEmpty() || bytes.contains('\0')) return false;
    struct stat st;
    if (stat(bytes.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (path.endsWith(QStringLiteral(".mtree"))) return true;
    // O_NONBLOCK keeps the open from waiting, should the path have become a FIFO since stat.
    const UniqueFd fd(open(bytes.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    char head[6];
    // A file shorter than six bytes gives a short read and is no manifest.
    return fd.valid() && FullIo::readFully(fd.get(), head, sizeof head) == sizeof head &&
           std::string_view(head, sizeof head) == Manifest::Signature;
}

namespace {
// Feeds the file to the reader piece by piece until go() says stop or the reader has
// what it needs.
bool feedFile(const QString& path, ManifestReader& reader, const std::function<bool()>& go) {
    // Returns true at the end of the file and false when go() stopped it. go() is asked after each
    // piece of at most 262144 bytes, so one is parsed before the first question; an empty file
    // feeds nothing.
    const QByteArray bytes = FileNames::encode(path);
    const UniqueFd fd(open(bytes.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) throw PairviewError(cannotOpenMessage(path, errno));
    constexpr std::size_t Piece = 256 << 10;
    const auto buffer = std::make_unique_for_overwrite<char[]>(Piece);
    for (;;) {
        const ssize_t n = FullIo::readFully(fd.get(), buffer.get(), Piece);
        if (n < 0) throw PairviewError(cannotOpenMessage(path, errno));
        if (n == 0) return true;
        reader.feed(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
        if (!go()) return false;
    }
}
} // namespace

// finish() is not called, so its checks on the end of the manifest are not made. The whole piece
// in which the header ends is parsed, though, so a bad line further on in it throws here too.
ManifestInfo readManifestInfo(const QString& path) {
    ManifestReader reader(manifestSource(path), path);
    feedFile(path, reader, [&] { return !reader.headerRead(); });
    return reader.info();
}

// False means that wait.pump() stopped the reading: finish() was not called, and the reader holds
// no tree.
bool readManifestFile(const QString& path, ManifestReader& reader, RunWait& wait) {
    if (!feedFile(path, reader, [&wait] { return wait.pump(); })) return false;
    reader.finish();
    return true;
}
