#pragma once

#include "FolderTree.h"

#include <QString>

// One finding of a pass, as the log, the report and the command line need it.
struct Finding {
    enum class Kind { FileDiffers, FileHasNoMatch, FolderHasNoMatch };
    Kind kind = Kind::FileDiffers;
    NodeId node = NoNode;      // in the walked tree
    NodeId otherNode = NoNode; // the counterpart of a differing file, else NoNode
    QString path, otherPath;   // full paths; otherPath only for a differing file
    qint64 size = -1, otherSize = -1;
    QString text; // the finding's line, as logged and reported
};
