#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The properties beyond names, kinds and contents that a run may be asked to compare.
enum Field : unsigned {
    ModeField = 1u << 0,      // permission bits with setuid, setgid, sticky
    OwnerField = 1u << 1,     // owner and group
    MtimeField = 1u << 2,     // modification time
    LinksField = 1u << 3,     // symbolic links as links, by their target text
    HardLinksField = 1u << 4, // entries sharing an inode
    XattrsField = 1u << 5,    // extended attributes
    AclField = 1u << 6,       // POSIX ACLs, access and default
    HolesField = 1u << 7,     // where a file's data and holes lie
};
inline constexpr unsigned AllFields = 0xFF;
// What mtree's own keywords record (mode, uid, gid, uname, gname, time; links as links): all
// that another writer's manifest may give.
inline constexpr unsigned KeywordFields = ModeField | OwnerField | MtimeField | LinksField;
// What Pairview's manifests record: the rest in comment lines of its own, with nlink.
inline constexpr unsigned ManifestFields = AllFields;
inline constexpr unsigned CommentFields = AllFields & ~KeywordFields;

// What a run compares beyond contents: none by default.
struct FieldRequest {
    unsigned fields = 0;
    std::int64_t mtimeToleranceNs = 0;
    bool any() const { return fields != 0; }
    bool has(Field f) const { return fields & f; }
    bool operator==(const FieldRequest&) const = default;
};

namespace FieldNames {
// "mode", "owner", ... as the command line and the settings spell them.
const char* name(Field field);
// "mode,owner,mtime": every field asked, in the fixed order; "" for none.
QString list(unsigned fields);
// A comma list of names or "all"; nullopt with an unknown name (in unknown).
std::optional<unsigned> parse(const QString& text, QString* unknown = nullptr);
// "2s", "500ms", "1.5s", "100us", "10ns" or a plain number of seconds; nullopt when
// the text is none of these.
std::optional<std::int64_t> parseDuration(const QString& text);
// "2s", "10ms", "7ns": a duration as parseDuration reads it, in its largest whole unit.
QString durationText(std::int64_t ns);
// The words a field's findings and notes use: "mode", "owner", "modification time", ...
QString words(Field field);
} // namespace FieldNames
