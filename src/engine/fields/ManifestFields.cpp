/*
 * Turns an entry's fields beyond contents into manifest text and back: keywords on the entry's own
 * line, and comment lines placed before it. Reading follows that order: readFieldComment gathers
 * the comment lines into one GivenFields, then givenByKeywords starts from that and adds what the
 * keywords say. Writing goes through appendGivenComments and appendGivenKeywords, which follow the
 * recorded bits, so a field whose bit is clear is left out even if it holds a value. The append
 * and parse helpers mirror each other, and their text must stay in step.
 */
#include "ManifestFields.h"

#include "SystemNames.h"
#include "engine/manifest/ManifestFormat.h"

#include <vector>

namespace {

// The type part of st_mode, to which givenByKeywords adds the mode keyword's bits. A regular file
// leaves the switch and takes the S_IFREG below it.
mode_t typeBits(EntryType type) {
    switch (type) {
    case EntryType::Folder:
        return S_IFDIR;
    case EntryType::Link:
        return S_IFLNK;
    case EntryType::Fifo:
        return S_IFIFO;
    case EntryType::Socket:
        return S_IFSOCK;
    case EntryType::CharDevice:
        return S_IFCHR;
    case EntryType::BlockDevice:
        return S_IFBLK;
    case EntryType::File:
        break;
    }
    return S_IFREG;
}

// The space at the end keeps one kind from matching another's lines: "# acl-names x" does not
// start with "# acl ", as a dash follows the word.
constexpr std::string_view HardLinkComment = "# hardlink ", XattrComment = "# xattr ",
                           AclComment = "# acl ", HolesComment = "# holes ",
                           NotGivenComment = "# not-given ", AclNamesComment = "# acl-names ";
constexpr std::string_view FieldComments[] = {HardLinkComment, XattrComment,    AclComment,
                                              HolesComment,    NotGivenComment, AclNamesComment};
// parseAclWords accepts ids up to and including this one; parseAclNames stops one short of it,
// since a name needs an id to belong to.
constexpr std::uint32_t NoId = 0xFFFFFFFFu; // the entries of an ACL that name nobody

// The tags of an ACL's entries as its text names them, and whether they carry an id.
struct AclTag {
    std::uint16_t tag;
    std::string_view word;
    // True when the id is part of the text, as in user:1000:r-x; false leaves the middle empty, as
    // in user::rwx.
    bool named;
};
// The words user and group stand here twice, so a word alone does not settle the tag: "user" with
// an empty id is 0x01, with an id 0x02.
constexpr AclTag AclTags[] = {{0x01, "user", false}, {0x02, "user", true},  {0x04, "group", false},
                              {0x08, "group", true}, {0x10, "mask", false}, {0x20, "other", false}};

// As aclText, but exact: an entry of another form is "tagN:ID:" so that it reads back.
void appendAclWords(std::string& out, const Acl& acl) {
    bool first = true;
    for (const AclEntry& e : acl) {
        if (!first) out += ',';
        first = false;
        // A tag that carries no id is known only together with NoId. Tag 0x01 with id 5 stays
        // unknown and is written as "tag1:5:", since "user::" would lose the 5.
        const AclTag* known = nullptr;
        for (const AclTag& t : AclTags)
            if (t.tag == e.tag && (t.named || e.id == NoId)) known = &t;
        if (known && known->named)
            out.append(known->word).append(":").append(std::to_string(e.id)).append(":");
        else if (known)
            out.append(known->word).append("::");
        else
            out.append("tag")
                .append(std::to_string(e.tag))
                .append(":")
                .append(std::to_string(e.id))
                .append(":");
        // Perm 5 gives "r-x".
        out += e.perm & 4 ? 'r' : '-';
        out += e.perm & 2 ? 'w' : '-';
        out += e.perm & 1 ? 'x' : '-';
    }
}

// Parses in 64 bits and checks the range before narrowing: 4294967296 is refused, where a bare
// cast would make it 0. On failure value is left alone.
bool parseNumber32(std::string_view text, std::uint32_t& value, std::uint64_t max) {
    std::uint64_t n = 0;
    if (!Manifest::parseNumber(text, n) || n > max) return false;
    value = static_cast<std::uint32_t>(n);
    return true;
}

// Reads what appendAclWords writes, one WORD:ID:PERM entry per turn. Empty text gives false, so an
// ACL that was read is never empty, and readFieldComment can take an empty one as not yet read.
bool parseAclWords(std::string_view text, Acl& acl) {
    acl.clear();
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        std::string_view part = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        // A comma at the end would otherwise go unnoticed, as the loop stops once text is empty.
        if (comma != std::string_view::npos && text.empty()) return false;
        const std::size_t c1 = part.find(':');
        const std::size_t c2 = c1 == std::string_view::npos ? c1 : part.find(':', c1 + 1);
        // Exactly three characters must follow the second colon: in "user:1000:r-x" c2 is 9 and
        // the size 13. This is also what makes perm[0] to perm[2] valid further down.
        if (c2 == std::string_view::npos || part.size() != c2 + 4) return false;
        const std::string_view word = part.substr(0, c1), id = part.substr(c1 + 1, c2 - c1 - 1);
        AclEntry e;
        // Tag and id are taken as written, without a look at AclTags, so entries outside that
        // table read back unchanged.
        if (word.starts_with("tag")) {
            std::uint32_t tag = 0;
            if (!parseNumber32(word.substr(3), tag, 0xFFFF) || !parseNumber32(id, e.id, NoId))
                return false;
            e.tag = static_cast<std::uint16_t>(tag);
        } else {
            const AclTag* known = nullptr;
            // An id must be there exactly when the tag carries one: "mask:5:r--" matches nothing
            // and is refused.
            for (const AclTag& t : AclTags)
                if (t.word == word && t.named == !id.empty()) known = &t;
            if (!known) return false;
            e.tag = known->tag;
            e.id = NoId;
            if (known->named && !parseNumber32(id, e.id, NoId)) return false;
        }
        const std::string_view perm = part.substr(c2 + 1);
        const char want[] = "rwx";
        for (int i = 0; i < 3; ++i) {
            if (perm[i] != want[i] && perm[i] != '-') return false;
            // 4 >> i is 4, 2 and 1 for r, w and x.
            if (perm[i] != '-') e.perm |= static_cast<std::uint16_t>(4 >> i);
        }
        acl.push_back(e);
    }
    return !acl.empty();
}

// "user:1001=bob,group:100=staff", each name escaped, its commas and colons too.
void appendAclNames(std::string& out, const GivenFields& given) {
    bool first = true;
    for (const auto& [key, name] : given.aclNames) {
        if (!first) out.push_back(',');
        first = false;
        // nameAclEntries and parseAclNames add only tags 0x02 and 0x08, so what is not a user here
        // is a group.
        out.append(key.first == 0x02 ? "user:" : "group:").append(std::to_string(key.second));
        out.push_back('=');
        std::string escaped;
        // appendEscaped leaves commas and colons as they are, but in this list they separate
        // things, so they get octal escapes that unescape turns back: "a,b" is written a\054b. An
        // equals sign is escaped already.
        Manifest::appendEscaped(escaped, name);
        for (const char c : escaped)
            if (c == ',')
                out.append("\\054");
            else if (c == ':')
                out.append("\\072");
            else
                out.push_back(c);
    }
}

// Expects into.aclNames to be empty, which readFieldComment checks first: the result at the end
// only tells whether the map holds a name, not whether this text gave it.
bool parseAclNames(std::string_view text, GivenFields& into) {
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        // The first colon and the first equals sign are the separators. In "user:1001=bob" they
        // stand at 4 and 9, and the id is the four characters between them.
        const std::size_t colon = part.find(':'), equals = part.find('=');
        if (colon == std::string_view::npos || equals == std::string_view::npos || equals < colon)
            return false;
        const std::string_view word = part.substr(0, colon);
        std::uint16_t tag = 0;
        if (word == "user")
            tag = 0x02;
        else if (word == "group")
            tag = 0x08;
        else
            return false;
        std::uint32_t id = 0;
        std::string name;
        // A second name for the same tag and id is refused, which try_emplace reports. User 100
        // and group 100 are different keys and may both be there.
        if (!parseNumber32(part.substr(colon + 1, equals - colon - 1), id, NoId - 1) ||
            !Manifest::unescape(part.substr(equals + 1), name) || name.empty() ||
            !into.aclNames.try_emplace({tag, id}, std::move(name)).second)
            return false;
    }
    return !into.aclNames.empty();
}

// Ranges must be non-empty, ascending and apart: "0-4096,8192-12288" is taken, "0-4096,4096-8192"
// is not, as ranges that touch make up a single one. "none" succeeds with an empty layout, while
// empty text fails for want of a dash.
bool parseLayout(std::string_view text, DataLayout& layout) {
    layout.clear();
    if (text == "none") return true;
    std::uint64_t last = 0;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        const std::size_t dash = part.find('-');
        std::uint64_t from = 0, to = 0;
        if (dash == std::string_view::npos || !Manifest::parseNumber(part.substr(0, dash), from) ||
            !Manifest::parseNumber(part.substr(dash + 1), to) || from >= to ||
            (!layout.empty() && from <= last))
            return false;
        layout.emplace_back(from, to);
        last = to;
        if (comma == std::string_view::npos) return true;
        // After a comma at the end, the next turn gets an empty part and fails on the missing
        // dash.
        text.remove_prefix(comma + 1);
    }
}

// The path goes in as it is, so callers pass it escaped already: a bare space would end it early
// when readFieldComment splits the line into words.
void appendComment(std::string& out, std::string_view kind, std::string_view path) {
    out.append(kind).append(path).push_back(' ');
}

} // namespace

namespace Manifest {

// Sets fields and error only when both parts are good. An empty set of fields is refused, since 0
// in notGiven stands for an entry without such a line.
bool parseNotGiven(std::string_view list, std::string_view errorNumber, unsigned& fields,
                   int& error) {
    std::uint64_t number = 0;
    if (!parseNumber(errorNumber, number) || number == 0 || number > 4095) return false;
    const std::optional<unsigned> parsed =
        FieldNames::parse(QString::fromLatin1(list.data(), static_cast<qsizetype>(list.size())));
    if (!parsed || !*parsed) return false;
    fields = *parsed;
    error = static_cast<int>(number);
    return true;
}

void appendNotGiven(std::string& out, unsigned fields, int error) {
    out.append(FieldNames::list(fields).toStdString()).push_back(' ');
    out.append(std::to_string(error));
}

bool isFieldComment(std::string_view line) {
    for (const std::string_view kind : FieldComments)
        if (line.starts_with(kind)) return true;
    return false;
}

// Meant for lines that isFieldComment accepts; for others kind stays empty and they would end up
// in the last branch. Each call adds one line to into, so one GivenFields has to serve all the
// lines of an entry: the checks for a second line rely on what earlier calls left there.
QString readFieldComment(std::string_view line, std::string& path, GivenFields& into) {
    std::string_view kind;
    for (const std::string_view k : FieldComments)
        if (line.starts_with(k)) kind = k;
    std::vector<std::string_view> w;
    splitWords(line.substr(kind.size()), w);
    if (w.empty()) return QStringLiteral("a field line without a path");
    path.assign(w[0]);
    EntryFields& f = into.fields;
    if (kind == HardLinkComment) {
        // The group is kept in the inode field, where 0 means no group, so a group numbered 0 is
        // refused.
        std::uint64_t group = 0;
        if (w.size() != 2 || !parseNumber(w[1], group) || group == 0)
            return QStringLiteral("a bad hardlink line");
        if (f.ino) return QStringLiteral("a second hardlink line for one entry");
        f.ino = static_cast<ino_t>(group);
        return {};
    }
    if (kind == XattrComment) {
        std::string name, value;
        // ACLs have lines of their own and are turned away as attributes. A NUL can come out of
        // the escape \000, but attribute names are C strings and cannot hold one.
        if (w.size() < 2 || w.size() > 3 || !unescape(w[1], name) || name.empty() ||
            name.find('\0') != std::string::npos || name.starts_with("system.posix_acl_"))
            return QStringLiteral("a bad xattr line");
        // Security labels are compared by name, as a folder gives them.
        const bool byName = name.starts_with("security.");
        // A security label must come without a value, any other attribute with one. A lone "=" is
        // an empty value, which differs from a missing one.
        if (byName != (w.size() == 2) ||
            (w.size() == 3 && (!w[2].starts_with('=') || !unescape(w[2].substr(1), value))))
            return QStringLiteral("a bad xattr line");
        // Strictly ascending names rule out duplicates too: after user.b, both user.a and another
        // user.b are refused.
        if (!f.xattrs.empty() && f.xattrs.back().first >= name)
            return QStringLiteral("extended attributes out of order");
        f.xattrs.emplace_back(std::move(name), std::move(value));
        return {};
    }
    if (kind == NotGivenComment) {
        if (into.notGiven) return QStringLiteral("a second not-given line for one entry");
        if (w.size() != 3 || !parseNotGiven(w[1], w[2], into.notGiven, into.notGivenError))
            return QStringLiteral("a bad not-given line");
        return {};
    }
    if (kind == AclNamesComment) {
        if (w.size() != 2 || !into.aclNames.empty() || !parseAclNames(w[1], into))
            return QStringLiteral("a bad acl-names line");
        return {};
    }
    if (kind == AclComment) {
        const bool access = w.size() == 3 && w[1] == "access";
        if (w.size() != 3 || (!access && w[1] != "default"))
            return QStringLiteral("a bad acl line");
        Acl& acl = access ? f.aclAccess : f.aclDefault;
        if (!acl.empty()) return QStringLiteral("a second acl line of one kind for one entry");
        if (!parseAclWords(w[2], acl)) return QStringLiteral("a bad acl line");
        return {};
    }
    // The holes line is what remains. The flag sparse marks it as read, because the layout cannot:
    // it is empty for "none".
    if (w.size() != 2 || into.sparse || !parseLayout(w[1], into.layout))
        return QStringLiteral("a bad holes line");
    into.sparse = true;
    return {};
}

} // namespace Manifest

// Starts from what the comment lines gave, so those must have been read before. The recorded bits
// tell what the manifest really gives: without a mode keyword, f.mode still gets its type bits,
// but ModeField stays unset.
bool givenByKeywords(const Manifest::Keywords& k, const EntryFacts& facts, GivenFields& out,
                     const GivenFields* comments) {
    out = comments ? *comments : GivenFields{};
    // Those of comment lines are told by the manifest's header: an entry without such
    // lines has none of them.
    out.recorded = CommentFields & ~out.notGiven;
    EntryFields& f = out.fields;
    f.ok = true;
    f.mode = typeBits(facts.type) | k.mode.value_or(0);
    f.linkTarget = facts.linkTarget;
    f.size = facts.size;
    if (k.mode) out.recorded |= ModeField;
    // Half an owner counts as none: a uid without a gid leaves OwnerField unset. The names are
    // optional and stay empty when absent, so that appendGivenKeywords leaves them out again.
    if (k.uid && k.gid) {
        out.recorded |= OwnerField;
        f.uid = static_cast<uid_t>(*k.uid);
        f.gid = static_cast<gid_t>(*k.gid);
        f.ownerName = k.uname.value_or(std::string());
        f.groupName = k.gname.value_or(std::string());
    }
    if (k.time) {
        out.recorded |= MtimeField;
        f.mtimeSec = k.time->first;
        f.mtimeNsec = k.time->second;
    }
    f.nlink = k.nlink.value_or(1);
    // Other links but no group to tell them by: not recorded, rather than one group of all.
    if (f.nlink > 1 && facts.type != EntryType::Folder && !f.ino) out.recorded &= ~HardLinksField;
    // Done a second time because the keywords have set bits since: where a not-given line names a
    // field that also has a keyword, the not-given line wins.
    out.recorded &= ~out.notGiven;
    // ACL names alone do not make an entry worth keeping, as they only explain the ids in its
    // ACLs.
    const bool comment = f.ino || !f.xattrs.empty() || !f.aclAccess.empty() ||
                         !f.aclDefault.empty() || out.sparse || out.notGiven;
    // A link is kept whatever its line records: it tells a link from a file.
    return (out.recorded & KeywordFields) || comment || f.nlink > 1 ||
           facts.type == EntryType::Link;
}

// Each keyword brings its own leading space, so out should already hold the start of the entry's
// line.
void appendGivenKeywords(std::string& out, const GivenFields& given) {
    const EntryFields& f = given.fields;
    char text[64];
    if (given.recorded & ModeField) {
        // The mask drops the type bits that typeBits put in: 0100644 is written as 0644.
        snprintf(text, sizeof text, " mode=%04o", static_cast<unsigned>(f.mode & 07777));
        out += text;
    }
    if (given.recorded & OwnerField) {
        out.append(" uid=").append(std::to_string(f.uid));
        out.append(" gid=").append(std::to_string(f.gid));
        if (!f.ownerName.empty()) Manifest::appendEscaped(out.append(" uname="), f.ownerName);
        if (!f.groupName.empty()) Manifest::appendEscaped(out.append(" gname="), f.groupName);
    }
    if (given.recorded & MtimeField) {
        // The nanoseconds are a decimal fraction and need their leading zeros: 5 of them are
        // .000000005, where .5 would be half a second.
        snprintf(text, sizeof text, " time=%lld.%09u", static_cast<long long>(f.mtimeSec),
                 f.mtimeNsec);
        out += text;
    }
    if (given.recorded & HardLinksField) out.append(" nlink=").append(std::to_string(f.nlink));
}

// Writes whole lines, each with its newline, so it has to run before the entry's own line is
// begun.
void appendGivenComments(std::string& out, std::string_view path, const GivenFields& given) {
    const EntryFields& f = given.fields;
    // First: a reader that knows no such line skips it before the entry's other ones.
    if (given.notGiven) {
        appendComment(out, NotGivenComment, path);
        Manifest::appendNotGiven(out, given.notGiven, given.notGivenError);
        out.push_back('\n');
    }
    if ((given.recorded & AclField) && !given.aclNames.empty()) {
        appendComment(out, AclNamesComment, path);
        appendAclNames(out, given);
        out.push_back('\n');
    }
    if ((given.recorded & HardLinksField) && f.ino) {
        appendComment(out, HardLinkComment, path);
        out.append(std::to_string(f.ino)).push_back('\n');
    }
    // Written in the order held, which must be ascending by name for readFieldComment to take the
    // lines back.
    if (given.recorded & XattrsField)
        for (const auto& [name, value] : f.xattrs) {
            appendComment(out, XattrComment, path);
            Manifest::appendEscaped(out, name);
            // A label's value is left out even if one is held, as readFieldComment refuses a
            // security line that has one.
            if (!name.starts_with("security.")) Manifest::appendEscaped(out.append(" ="), value);
            out.push_back('\n');
        }
    if (given.recorded & AclField)
        for (const Acl* acl : {&f.aclAccess, &f.aclDefault}) {
            if (acl->empty()) continue;
            appendComment(out, AclComment, path);
            out.append(acl == &f.aclAccess ? "access " : "default ");
            appendAclWords(out, *acl);
            out.push_back('\n');
        }
    if ((given.recorded & HolesField) && given.sparse) {
        appendComment(out, HolesComment, path);
        // A sparse file without data still needs a word here, since readFieldComment refuses a
        // holes line with nothing after the path.
        if (given.layout.empty()) out.append("none");
        for (std::size_t i = 0; i < given.layout.size(); ++i) {
            if (i) out.push_back(',');
            out.append(std::to_string(given.layout[i].first)).push_back('-');
            out.append(std::to_string(given.layout[i].second));
        }
        out.push_back('\n');
    }
}

// Fills gaps only: a name already there, such as one read from a manifest, stays even if this
// system calls the id something else. An id without a name here gets no entry, which keeps out the
// empty names that parseAclNames refuses.
void nameAclEntries(GivenFields& given) {
    for (const Acl* acl : {&given.fields.aclAccess, &given.fields.aclDefault})
        for (const AclEntry& e : *acl) {
            if (!namesSomeone(e) || given.aclNames.contains({e.tag, e.id})) continue;
            std::string name = e.tag == 0x02 ? systemUserName(e.id) : systemGroupName(e.id);
            if (!name.empty()) given.aclNames.emplace(std::pair{e.tag, e.id}, std::move(name));
        }
}

// Wraps f in a GivenFields so that appendGivenKeywords does the writing. Fields that need comment
// lines are masked out of recorded, and an entry whose ok is false gets no keywords at all.
void appendFieldKeywords(std::string& out, const EntryFields& f, unsigned asked) {
    if (!f.ok) return;
    GivenFields given;
    given.fields = f;
    given.recorded = asked & (ModeField | OwnerField | MtimeField | HardLinksField);
    if (asked & OwnerField) { // the names as this system resolves the numbers
        given.fields.ownerName = systemUserName(f.uid);
        given.fields.groupName = systemGroupName(f.gid);
    }
    appendGivenKeywords(out, given);
}
