#include "FileSystemFields.h"

#include "filter/FieldRequest.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>

namespace {

// File systems that keep times coarser than a nanosecond, and those that keep no owners or
// permissions of their own (every entry shows the mount's).
constexpr long MsdosMagic = 0x4d44, ExfatMagic = 0x2011BAB0, NtfsMagic = 0x5346544e,
               Ntfs3Magic = 0x7366746e, IsoMagic = 0x9660;

std::int64_t timeUnitOf(long type) {
    switch (type) {
    case MsdosMagic:
        return 2'000'000'000;
    case ExfatMagic:
        return 10'000'000;
    case NtfsMagic:
    case Ntfs3Magic:
        return 100;
    case IsoMagic:
        return 1'000'000'000;
    default:
        return 1;
    }
}

// Whether the file system refuses the attribute's kind: asked for one that no entry holds,
// it answers "no such attribute" when it keeps them.
bool refuses(const char* path, const char* attr) {
    char none[1];
    return getxattr(path, attr, none, 0) < 0 && (errno == EOPNOTSUPP || errno == ENOTSUP);
}

} // namespace

FileSystemFields fileSystemFields(const char* path, unsigned fields) {
    FileSystemFields out;
    struct statfs fs {};
    if (statfs(path, &fs) == 0) {
        out.timeUnitNs = timeUnitOf(static_cast<long>(fs.f_type));
        if (fs.f_type == MsdosMagic || fs.f_type == ExfatMagic) {
            out.lacking |= fields & (ModeField | OwnerField);
            out.reason = ENOTSUP;
        }
    }
    char none[1];
    if ((fields & XattrsField) &&
        ((listxattr(path, none, 0) < 0 && errno == ENOTSUP) || refuses(path, "user.pairview"))) {
        // Without user attributes, none of the others that can be read either.
        out.lacking |= XattrsField;
        out.reason = EOPNOTSUPP;
    }
    if ((fields & AclField) && refuses(path, "system.posix_acl_access")) {
        out.lacking |= AclField;
        out.reason = EOPNOTSUPP;
    }
    return out;
}

const FileSystemFields& FileSystemsMet::root(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) rootDev_ = st.st_dev;
    root_ = fileSystemFields(path.c_str(), fields_);
    return root_;
}
