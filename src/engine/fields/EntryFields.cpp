/*
 * Reads the metadata of one entry: its status by statx, then the link target, extended attributes
 * and ACLs as far as they are asked for. A failed status ends the reading, while a later failure
 * only marks its field in failed, so the other fields stay usable. The status step comes first
 * because the later one looks at the mode to recognise a link. ACLs arrive as attribute values and
 * are parsed into entries. Separate functions turn an ACL into text, give a link's own size and
 * list the data ranges of a file.
 */
#include "EntryFields.h"

#include "base/FileNames.h"
#include "base/UniqueFd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

// The system calls that read extended attributes relative to a folder (Linux 6.13); older
// systems take a path through /proc.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif
#ifndef SYS_listxattrat
#define SYS_listxattrat 465
#endif

namespace {

constexpr char AccessName[] = "system.posix_acl_access";
constexpr char DefaultName[] = "system.posix_acl_default";

// The argument block that getxattrat takes by address, together with its size: 8 + 4 + 4 = 16
// bytes without padding. The order and widths of the fields are the kernel's and must stay.
struct XattrArgs {
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};

// Reads relative to a folder's descriptor, following a final link or not.
class XattrReader {
public:
    // The name is kept as a pointer, so the caller's string must outlive the reader.
    XattrReader(int dir, const char* name, bool follow)
        : dir_(dir), name_(name), atFlags_(follow ? 0 : AT_SYMLINK_NOFOLLOW), follow_(follow) {}

    ssize_t list(char* buffer, std::size_t size) {
        if (useAt()) {
            const long n = syscall(SYS_listxattrat, dir_, name_, atFlags_, buffer, size);
            // Only ENOSYS leads on to the older calls. Other errors go back to the caller with
            // errno intact, as readWhole needs to see ERANGE.
            if (n >= 0 || errno != ENOSYS) return n;
            atMissing() = true;
        }
        return follow_ ? listxattr(path(), buffer, size) : llistxattr(path(), buffer, size);
    }
    ssize_t get(const char* attr, char* buffer, std::size_t size) {
        if (useAt()) {
            XattrArgs args{reinterpret_cast<std::uintptr_t>(buffer),
                           static_cast<std::uint32_t>(size), 0};
            const long n = syscall(SYS_getxattrat, dir_, name_, atFlags_, attr, &args, sizeof args);
            if (n >= 0 || errno != ENOSYS) return n;
            atMissing() = true;
        }
        return follow_ ? getxattr(path(), attr, buffer, size)
                       : lgetxattr(path(), attr, buffer, size);
    }

private:
    // Shared by all readers, so the missing call is not tried again for each entry. Relaxed order
    // is enough: a thread that sees the flag late makes one more failing call and falls back as
    // well.
    static std::atomic<bool>& atMissing() {
        static std::atomic<bool> missing{false}; // set once, by whichever thread learns it
        return missing;
    }
    bool useAt() const { return dir_ != AT_FDCWD && !atMissing().load(std::memory_order_relaxed); }
    // For descriptor 7 and the name a.txt this gives /proc/self/fd/7/a.txt. The string is a
    // member, so the pointer stays good while the reader lives.
    const char* path() {
        if (dir_ == AT_FDCWD) return name_;
        if (procPath_.empty()) procPath_ = "/proc/self/fd/" + std::to_string(dir_) + '/' + name_;
        return procPath_.c_str();
    }
    int dir_;
    const char* name_;
    unsigned atFlags_;
    bool follow_;
    std::string procPath_;
};

// A value of any length: asks its size first when the usual room is too small.
// A list or a value of any length: read asks with a buffer, or with none for the size.
template <typename Read> bool readWhole(std::string& out, std::size_t room, Read read) {
    out.resize(room);
    // A value of 300 bytes with room for 256 fails with ERANGE, the size call answers 300, and the
    // second read with 301 bytes succeeds and is cut to 300. The limit of four keeps a value that
    // goes on growing from holding the loop forever.
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t n = read(out.data(), out.size());
        if (n >= 0) {
            out.resize(static_cast<std::size_t>(n));
            return true;
        }
        if (errno != ERANGE) return false;
        const ssize_t need = read(nullptr, 0);
        if (need < 0) return false;
        // The extra byte also keeps the size above zero; a read with size zero would return a
        // length and copy nothing.
        out.resize(static_cast<std::size_t>(need) + 1); // it may grow meanwhile
    }
    errno = ERANGE;
    return false;
}

bool readValue(XattrReader& reader, const char* attr, std::string& value) {
    return readWhole(
        value, 256, [&](char* buffer, std::size_t size) { return reader.get(attr, buffer, size); });
}

bool readNames(XattrReader& reader, std::string& names) {
    return readWhole(names, 1024,
                     [&](char* buffer, std::size_t size) { return reader.list(buffer, size); });
}

// Collects the bits of all failed fields but keeps the error of the first failure only.
void fail(EntryFields& out, unsigned fields, int error) {
    if (!out.failed) out.fieldError = error;
    out.failed |= fields;
}

void readAttributes(int dir, const char* name, unsigned fields, bool follow, EntryFields& out) {
    XattrReader reader(dir, name, follow);
    thread_local std::string names; // its room stays from entry to entry
    if (!readNames(reader, names)) {
        // Also where the file system keeps none: it cannot give them, which is not "none".
        fail(out, fields & (XattrsField | AclField), errno);
        return;
    }
    // The list is a row of names, each ended by a zero byte; a last name without one is taken up
    // to the end.
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = names.find('\0', at);
        const std::string attr = names.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? names.size() : end + 1;
        if (attr.empty()) continue;
        const bool access = attr == AccessName, isDefault = attr == DefaultName;
        if (access || isDefault) {
            // ACL attributes never go into xattrs, even when ACLs are not asked for, so they are
            // not compared twice or by raw bytes.
            if (!(fields & AclField)) continue;
            std::string value;
            if (!readValue(reader, attr.c_str(), value)) {
                // ENODATA means the ACL went away after the listing, which leaves the entry
                // without one and is no failure.
                if (errno != ENODATA) fail(out, AclField, errno);
                continue;
            }
            Acl& acl = access ? out.aclAccess : out.aclDefault;
            if (!parseAcl(value, acl)) fail(out, AclField, EINVAL);
            continue;
        }
        if (!(fields & XattrsField)) continue;
        std::string value;
        // Security labels differ from system to system: compared by name.
        if (attr.starts_with("security.")) {
            out.xattrs.emplace_back(attr, std::string());
            continue;
        }
        if (!readValue(reader, attr.c_str(), value)) {
            if (errno == ENODATA) continue; // removed since it was listed
            fail(out, XattrsField, errno);
            continue;
        }
        out.xattrs.emplace_back(attr, std::move(value));
    }
    // The system lists names in no promised order. The comparison tests the lists for equality and
    // merges them by name, and both need them sorted.
    std::sort(out.xattrs.begin(), out.xattrs.end());
}

} // namespace

// Four bytes of version, then eight per entry: 28 bytes hold three entries, 30 are refused. On
// false, acl is left empty.
bool parseAcl(const std::string& bytes, Acl& acl) {
    acl.clear();
    constexpr std::size_t Header = 4, Entry = 8;
    if (bytes.size() < Header || (bytes.size() - Header) % Entry) return false;
    // Little-endian whatever the machine, so 02 00 00 00 reads as 2. The casts keep bytes from
    // 0x80 up from being sign-extended.
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                          static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16);
    };
    if (u32(0) != 2) return false; // the only version there is
    for (std::size_t at = Header; at < bytes.size(); at += Entry)
        acl.push_back({u16(at), u16(at + 2), u32(at + 4)});
    return true;
}

// Ids are written as numbers: tag 0x02 with id 1001 and permission 5 gives user:1001:r-x. aclTexts
// later puts a name between the first two colons, so that shape has to stay.
std::string aclText(const Acl& acl) {
    std::string text;
    for (const AclEntry& e : acl) {
        if (!text.empty()) text += ',';
        switch (e.tag) {
        case 0x01:
            text += "user::";
            break;
        case 0x02:
            text += "user:" + std::to_string(e.id) + ':';
            break;
        case 0x04:
            text += "group::";
            break;
        case 0x08:
            text += "group:" + std::to_string(e.id) + ':';
            break;
        case 0x10:
            text += "mask::";
            break;
        case 0x20:
            text += "other::";
            break;
        default:
            text += "tag" + std::to_string(e.tag) + ':' + std::to_string(e.id) + ':';
            break;
        }
        text += e.perm & 4 ? 'r' : '-';
        text += e.perm & 2 ? 'w' : '-';
        text += e.perm & 1 ? 'x' : '-';
    }
    return text;
}

void readEntryFields(int dir, const char* name, unsigned fields, EntryFields& out) {
    // Clears whatever an earlier entry left, so one EntryFields can be used again and again.
    out = {};
    struct statx sx {};
    const int noFollow = fields & LinksField ? AT_SYMLINK_NOFOLLOW : 0;
    if (statx(dir, name, noFollow | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &sx) != 0) {
        out.error = errno;
        return;
    }
    fieldsFromStatus(sx, out);
    readFieldsBeyondStatus(dir, name, fields, out);
}

void fieldsFromStatus(const struct statx& sx, EntryFields& out) {
    out.ok = true;
    out.error = 0;
    out.mode = sx.stx_mode;
    out.uid = sx.stx_uid;
    out.gid = sx.stx_gid;
    out.mtimeSec = sx.stx_mtime.tv_sec;
    out.mtimeNsec = sx.stx_mtime.tv_nsec;
    out.nlink = sx.stx_nlink;
    out.size = sx.stx_size;
    out.blocks = sx.stx_blocks;
    out.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out.ino = sx.stx_ino;
}

// out.mode must be filled already, since it decides whether there is a link target to read.
void readFieldsBeyondStatus(int dir, const char* name, unsigned fields, EntryFields& out) {
    const int noFollow = fields & LinksField ? AT_SYMLINK_NOFOLLOW : 0;
    if ((fields & LinksField) && out.isLink()) {
        std::string target(256, '\0');
        for (;;) {
            const ssize_t n = readlinkat(dir, name, target.data(), target.size());
            if (n < 0) {
                fail(out, LinksField, errno);
                break;
            }
            // readlinkat cuts a long target without an error, so a result that fills the buffer
            // may be incomplete. A target of exactly 256 bytes is therefore read again with room
            // for 512.
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                out.linkTarget = std::move(target);
                break;
            }
            target.resize(target.size() * 2);
        }
    }
    if (fields & (XattrsField | AclField)) {
        // A link that is followed gives its target's, as for its other fields.
        readAttributes(dir, name, fields, noFollow == 0, out);
    }
}

qint64 linkSizeOf(int dir, const char* name) {
    struct stat st {};
    return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_size : -1;
}

qint64 linkSizeOf(const QString& path) {
    return linkSizeOf(AT_FDCWD, FileNames::encode(path).constData());
}

bool readDataLayout(int dir, const char* name, DataLayout& layout) {
    layout.clear();
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    UniqueFd fd(openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) return false;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return false;
    const off_t size = st.st_size;
    // Data at 0 to 4096 and 8192 to 12288 with a hole between gives two ranges: the first round
    // ends at 4096, and the second looks for data from there and finds it at 8192. A file that is
    // all hole gives an empty layout.
    for (off_t at = 0; at < size;) {
        const off_t data = lseek(fd.get(), at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break; // only a hole is left
            return false;
        }
        off_t hole = lseek(fd.get(), data, SEEK_HOLE);
        if (hole < 0) return false;
        // The file may have grown since fstat; the last range stays within the size taken then.
        hole = std::min(hole, size);
        layout.emplace_back(static_cast<std::uint64_t>(data), static_cast<std::uint64_t>(hole));
        at = hole;
    }
    return true;
}
