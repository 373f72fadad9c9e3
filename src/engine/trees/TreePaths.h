#pragma once

#include "engine/trees/FolderTree.h"

#include <QString>
#include <QStringView>
#include <vector>

// The node's text preceded by each ancestor's text with a trailing delimiter.
QString nodePath(const FolderTree& tree, NodeId node);
// The path without its first count code units, quoted.
QString relativeName(const QString& path, int count);
// The first entry on the way from the root to entry that is no longer there (the root,
// a folder, the entry itself), looked up afresh; entry when nothing is missing.
NodeId firstMissing(const FolderTree& tree, NodeId entry);
// How many of parts (a folder's text, then a name below each part) are still there,
// looked up afresh, each relative to the one before it: all of them, or the number before
// the first one that is gone.
std::size_t partsThere(const std::vector<QStringView>& parts);
