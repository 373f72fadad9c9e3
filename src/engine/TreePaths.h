#pragma once

#include "FolderTree.h"

#include <QString>

// The node's text preceded by each ancestor's text with a trailing delimiter.
QString nodePath(const FolderTree& tree, NodeId node);
// The path without its first count code units, quoted.
QString relativeName(const QString& path, int count);
