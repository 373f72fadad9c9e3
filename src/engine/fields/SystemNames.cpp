/*
 * Finds the name of a user or group number in the system's databases, through one template that is
 * given the lookup call and the way to the name.
 */
#include "SystemNames.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <vector>

namespace {

template <typename Entry, typename Id, typename Ask, typename NameOf>
std::string nameOf(Id id, Ask ask, NameOf name) {
    std::vector<char> buffer(4096);
    for (;;) {
        Entry entry{}, *found = nullptr;
        const int error = ask(id, &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the buffer was too small: it grows fourfold from 4 KiB up to 1 MiB, after
        // which the name is given as empty.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        // The found entry's strings lie in buffer, so the name is copied out before that is freed.
        return error == 0 && found ? std::string(name(*found)) : std::string();
    }
}

} // namespace

std::string systemUserName(uid_t uid) {
    return nameOf<passwd>(uid, getpwuid_r, [](const passwd& p) { return p.pw_name; });
}

std::string systemGroupName(gid_t gid) {
    return nameOf<group>(gid, getgrgid_r, [](const group& g) { return g.gr_name; });
}
