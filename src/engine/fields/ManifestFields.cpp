#include "ManifestFields.h"

#include "engine/ManifestFormat.h"

#include <grp.h>
#include <pwd.h>

namespace {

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

} // namespace

bool givenByKeywords(const Manifest::Keywords& k, const EntryFacts& facts, GivenFields& out) {
    out = {};
    EntryFields& f = out.fields;
    f.ok = true;
    f.mode = typeBits(facts.type) | k.mode.value_or(0);
    f.linkTarget = facts.linkTarget;
    if (k.mode) out.recorded |= ModeField;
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
    // A link is kept whatever its line records: it tells a link from a file.
    return out.recorded != 0 || facts.type == EntryType::Link;
}

void appendGivenKeywords(std::string& out, const GivenFields& given) {
    const EntryFields& f = given.fields;
    char text[64];
    if (given.recorded & ModeField) {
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
        snprintf(text, sizeof text, " time=%lld.%09u", static_cast<long long>(f.mtimeSec),
                 f.mtimeNsec);
        out += text;
    }
}

void appendFieldKeywords(std::string& out, const EntryFields& f, unsigned asked) {
    if (!f.ok) return;
    GivenFields given{f, asked & (ModeField | OwnerField | MtimeField)};
    if (asked & OwnerField) { // the names as this system resolves the numbers
        char buffer[4096];
        passwd pw{}, *user = nullptr;
        if (getpwuid_r(f.uid, &pw, buffer, sizeof buffer, &user) == 0 && user)
            given.fields.ownerName = user->pw_name;
        group gr{}, *grp = nullptr;
        if (getgrgid_r(f.gid, &gr, buffer, sizeof buffer, &grp) == 0 && grp)
            given.fields.groupName = grp->gr_name;
    }
    appendGivenKeywords(out, given);
}
