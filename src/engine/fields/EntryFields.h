#pragma once

#include "filter/FieldRequest.h"

#include <QString>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

// One POSIX ACL as the system keeps it: entries of a tag, an id where the tag names one,
// and permission bits, in the system's order.
struct AclEntry {
    std::uint16_t tag = 0, perm = 0;
    std::uint32_t id = 0;
    bool operator==(const AclEntry&) const = default;
};
using Acl = std::vector<AclEntry>;
// The ACL an extended attribute holds (system.posix_acl_access or _default); false when
// the bytes are not one.
bool parseAcl(const std::string& bytes, Acl& acl);
// "user::rwx,user:bob:r-x,group::r-x,mask::r-x,other::r--"
std::string aclText(const Acl& acl);

// Where the data of a file lies: [start, end) ranges, holes between them.
using DataLayout = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// What one entry gives of the fields asked, read afresh. A field the entry could not
// give leaves its bit in failed and the reason in errors.
struct EntryFields {
    bool ok = false; // the entry's status was read
    int error = 0;   // why not
    mode_t mode = 0; // with the file type bits
    uid_t uid = 0;
    gid_t gid = 0;
    std::int64_t mtimeSec = 0;
    std::uint32_t mtimeNsec = 0;
    std::uint64_t nlink = 0, size = 0, blocks = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string linkTarget;
    std::string ownerName, groupName; // as a manifest recorded them; empty: asked of this system
    std::vector<std::pair<std::string, std::string>> xattrs; // sorted by name; ACLs apart
    Acl aclAccess, aclDefault;
    unsigned failed = 0; // fields that could not be read
    int fieldError = 0;  // why the first of them could not

    bool isLink() const { return (mode & S_IFMT) == S_IFLNK; }
    bool isRegular() const { return (mode & S_IFMT) == S_IFREG; }
    bool isFolder() const { return (mode & S_IFMT) == S_IFDIR; }
    bool maybeSparse() const { return isRegular() && blocks * 512 < size; }
};

// Reads the fields asked of name in dir (a folder's descriptor, or AT_FDCWD and a path):
// one statx, and only what the fields need beyond it. Links are not followed when links
// are compared, else they are (as the scan follows them).
void readEntryFields(int dir, const char* name, unsigned fields, EntryFields& out);
// What the fields take of a statx: the basic ones but the access time.
inline constexpr unsigned StatusFieldsMask = STATX_BASIC_STATS & ~STATX_ATIME;
// The same in two steps, for a reader that has the entry's statx already (with
// StatusFieldsMask, links as the fields want them): what it gives, then the rest, where
// out keeps what an earlier step could not give.
void fieldsFromStatus(const struct statx& sx, EntryFields& out);
void readFieldsBeyondStatus(int dir, const char* name, unsigned fields, EntryFields& out);
// The size of a link itself (its target's length), not of what it leads to; -1 when it
// cannot be told.
qint64 linkSizeOf(int dir, const char* name);
qint64 linkSizeOf(const QString& path);
// The layout of data and holes of a regular file; false when it cannot be read (errno).
bool readDataLayout(int dir, const char* name, DataLayout& layout);
