/*
 * Builds a node's path by climbing to the root and joining the names downwards, and finds where
 * the way to an entry breaks off on disk by opening its folders one by one from the root.
 */
#include "TreePaths.h"

#include "base/FileNames.h"
#include "base/NameRules.h"

#include "base/UniqueFd.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

QString nodePath(const FolderTree& tree, NodeId node) {
    std::vector<NodeId> chain;
    for (NodeId n = node; n != NoNode; n = tree.parent(n))
        chain.push_back(n);
    QString path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // The root's own text gets a delimiter only when something follows it.
        if (it != chain.rbegin()) path = withTrailingDelimiter(path);
        path += FileNames::qview(tree.name(*it));
    }
    return path;
}

QString relativeName(const QString& path, int count) {
    return quoted(path.mid(count));
}

NodeId firstMissing(const FolderTree& tree, NodeId entry) {
    std::vector<NodeId> chain;
    for (NodeId n = entry; n != NoNode; n = tree.parent(n))
        chain.push_back(n);
    UniqueFd dir;
    std::string name;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        name.clear();
        FileNames::appendEncoded(name, tree.name(*it));
        const int at = dir.valid() ? dir.get() : AT_FDCWD;
        if (*it == entry) {
            struct stat st;
            return fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? entry : *it;
        }
        // Each name is looked up in the folder just opened. O_PATH needs no right to read that
        // folder, and O_DIRECTORY refuses anything that is not one.
        UniqueFd next(openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next.valid()) return *it;
        dir = std::move(next);
    }
    return entry;
}
