#pragma once

#include "EntryFields.h"
#include "engine/manifest/ManifestKeywords.h"
#include "engine/reading/EntryFacts.h"

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The fields beyond contents as a manifest records them, with mtree's own keywords: mode,
// uid, gid, uname, gname, time and nlink; links are recorded as links (type=link link=...).
// The rest go in comment lines just before their entry's line, each naming its path, which
// other readers skip:
//   # hardlink PATH GROUP          (its hard-link group, a number local to the manifest)
//   # xattr PATH NAME =VALUE       (NAME alone for security.*, compared by name)
//   # acl PATH access|default TEXT (user::rwx,user:1000:r-x,...)
//   # holes PATH FROM-TO,...       (where a sparse file's data lies; "none" for no data)
//   # not-given PATH FIELDS ERRNO  (fields its writer could not read, and why; first)
//   # acl-names PATH user:1001=bob,group:100=staff (the names its writer's system gives
//                                  the ACLs' ids; before the other lines, which older
//                                  readers then take as they did)
// The top folder's are those of ".". Header lines say what the writer's file system cannot
// give at all, and how coarse the times it keeps are, where coarser than a nanosecond:
//   # cannot-give FIELDS ERRNO
//   # time-unit 2s
struct GivenFields {
    EntryFields fields;    // a hard-link group is its inode (dev 0)
    unsigned recorded = 0; // the fields the entry's lines give
    DataLayout layout;     // where sparse is set
    bool sparse = false;
    unsigned notGiven = 0; // fields its writer could not read
    int notGivenError = 0; // why
    // The names of the users and groups its ACLs name, by tag and id, as recorded.
    std::map<std::pair<std::uint16_t, std::uint32_t>, std::string> aclNames;
};

// Whether an ACL entry names a user or a group by its id.
inline bool namesSomeone(const AclEntry& e) {
    return e.tag == 0x02 || e.tag == 0x08;
}
// The names this system gives the users and groups that given's ACLs name.
void nameAclEntries(GivenFields& given);

// What an entry's keywords give, with comments: what its comment lines gave before it.
// False when nothing is worth keeping: no field given, and no link.
bool givenByKeywords(const Manifest::Keywords& k, const EntryFacts& facts, GivenFields& out,
                     const GivenFields* comments = nullptr);
// The keywords of the fields a manifest's line recorded, as they were given.
void appendGivenKeywords(std::string& out, const GivenFields& given);
// The comment lines of the fields beyond mtree's keywords, for the entry at path.
void appendGivenComments(std::string& out, std::string_view path, const GivenFields& given);
// The keywords of the fields asked (those a manifest records) for an entry read here.
void appendFieldKeywords(std::string& out, const EntryFields& fields, unsigned asked);

namespace Manifest {
inline constexpr std::string_view CannotGiveComment = "# cannot-give ";
inline constexpr std::string_view TimeUnitComment = "# time-unit ";
// "xattrs,acl" and "95": fields and the system's error number; false when they are not so.
bool parseNotGiven(std::string_view list, std::string_view errorNumber, unsigned& fields,
                   int& error);
void appendNotGiven(std::string& out, unsigned fields, int error);
// Whether a line is one of the field comments.
bool isFieldComment(std::string_view line);
// Reads a field comment into into, and the path it names (escaped, as written) into path.
// On trouble, what is wrong, else empty.
QString readFieldComment(std::string_view line, std::string& path, GivenFields& into);
} // namespace Manifest
