/*
 * Turns tree nodes into path text and finds where a recorded path stops existing on disk. The node
 * functions climb the parent links to get the chain from the root. firstMissing hands that chain's
 * names to partsThere, which descends one directory descriptor at a time, and turns the count it
 * gets back into a node.
 */
#include "engine/trees/TreePaths.h"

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
        if (it != chain.rbegin()) path = withTrailingDelimiter(path);
        path += FileNames::qview(tree.name(*it));
    }
    return path;
}

QString relativeName(const QString& path, int count) {
    return quoted(path.mid(count));
}

std::size_t partsThere(const std::vector<QStringView>& parts) {
    UniqueFd dir;
    std::string name;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        name.clear();
        FileNames::appendEncoded(name, FileNames::view(parts[i]));
        const int at = dir.valid() ? dir.get() : AT_FDCWD;
        if (i + 1 == parts.size()) {
            struct stat st;
            // The last part may be of any kind, and a symbolic link counts by itself, even when
            // its target is gone.
            return fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? parts.size() : i;
        }
        UniqueFd next(openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next.valid()) return i;
        dir = std::move(next);
    }
    return parts.size();
}

NodeId firstMissing(const FolderTree& tree, NodeId entry) {
    std::vector<NodeId> chain;
    for (NodeId n = entry; n != NoNode; n = tree.parent(n))
        chain.insert(chain.begin(), n);
    std::vector<QStringView> parts;
    for (const NodeId n : chain)
        parts.push_back(FileNames::qview(tree.name(n)));
    const std::size_t there = partsThere(parts);
    // The count is also the index of the first absent part: with root, a, b and a gone it is 1, so
    // chain[1] is a.
    return there == chain.size() ? entry : chain[there];
}
