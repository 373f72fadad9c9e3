#include "TreePaths.h"

#include "base/FileNames.h"
#include "base/NameRules.h"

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
