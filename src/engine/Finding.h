#pragma once

#include "FolderTree.h"

#include <QString>

// One finding of a pass, as the log, the report and the command line need it.
struct Finding {
    enum class Kind {
        FileDiffers,
        FileHasNoMatch,
        FolderHasNoMatch,
        FolderCannotBeRead,
        FileCannotBeRead,  // could not be opened or read: its content is unknown
        FileChanged,       // written while the run compared it: its verdict cannot stand
        FileDisappeared,   // listed by the scan, gone when its pair was opened
        FolderDisappeared, // the same for a folder, reported once for all it held
        // Fields beyond contents, when the run was asked to compare them (FieldRequest):
        ModeDiffers,
        OwnerDiffers, // owner or group
        MtimeDiffers,
        LinkTargetDiffers,
        LinkKindDiffers, // a symbolic link against a file that is none
        HardLinksDiffer,
        XattrsDiffer,
        AclDiffers,
        HolesDiffer,
        FieldNotGiven, // a side cannot give a field asked for: it was not compared there
    };
    Kind kind = Kind::FileDiffers;
    NodeId node = NoNode; // in the walked tree; NoNode when the entry is the other's
    // The counterpart of a differing file, or the entry itself when it is the other's.
    NodeId otherNode = NoNode;
    QString path, otherPath; // full paths; otherPath only for a differing file
    qint64 size = -1, otherSize = -1;
    int error = 0; // why an entry cannot be read: the system's error number
    QString text;  // the finding's line, as logged and reported

    // Something the run could not examine, as opposed to a difference it showed.
    bool notExamined() const {
        return kind == Kind::FolderCannotBeRead || kind == Kind::FileCannotBeRead ||
               kind == Kind::FileDisappeared || kind == Kind::FolderDisappeared ||
               kind == Kind::FieldNotGiven;
    }
    // A difference in a field beyond names, kinds and contents.
    bool aboutField() const { return kind >= Kind::ModeDiffers && kind <= Kind::HolesDiffer; }
};

// Something worth knowing about a pair that does not change the verdict: names matched
// only by folding the case of letters, or two unmatched names that differ only in their
// Unicode form (composed or decomposed accents).
struct Note {
    enum class Kind { Case, UnicodeForm };
    Kind kind = Kind::Case;
    QString path, otherPath;                  // full paths: in tree 1, in tree 2
    NodeId node = NoNode, otherNode = NoNode; // the two entries: in tree 1, in tree 2
    QString text;
};
