#pragma once

#include "engine/trees/FolderTree.h"

#include <QString>
#include <cstdint>
#include <functional>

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

// The findings of both passes counted by kind, and the notes: what a summary needs.
struct FindingTally {
    static constexpr int Kinds = int(Finding::Kind::FieldNotGiven) + 1;
    std::uint64_t byKind[2][Kinds] = {};
    std::uint64_t notes = 0;

    void add(int pass, Finding::Kind kind) { ++byKind[pass - 1][int(kind)]; }
    std::uint64_t of(int pass, Finding::Kind kind) const { return byKind[pass - 1][int(kind)]; }
    std::uint64_t findings(int pass) const {
        std::uint64_t n = 0;
        for (const std::uint64_t k : byKind[pass - 1])
            n += k;
        return n;
    }
    // A finding of a difference, as opposed to one of what could not be examined.
    bool anyDifference() const {
        Finding f;
        for (int pass = 1; pass <= 2; ++pass)
            for (int k = 0; k < Kinds; ++k) {
                f.kind = Finding::Kind(k);
                if (byKind[pass - 1][k] && !f.notExamined()) return true;
            }
        return false;
    }
};

// Findings kept apart from a run's result (a streamed run's, which may be too many for
// memory), read back in their order.
class FindingSource {
public:
    virtual ~FindingSource() = default;
    virtual void eachFinding(int pass, const std::function<void(const Finding&)>& fn) const = 0;
    virtual void eachNote(const std::function<void(const Note&)>& fn) const = 0;
    virtual FindingTally tally() const = 0;
};
