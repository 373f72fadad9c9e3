#pragma once

#include "engine/reading/FileRoutines.h"
#include "engine/run/Finding.h"
#include "engine/trees/FolderScanner.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

class WireIn;
class WireOut;

// A share of a run that one rank does: a folder pair, named by its names below each root.
// Pair: the pair's own entries (its subfolders become units of their own); Span: some of
// the pair's subfolder pairs (only1, only2: their names on each side) and everything below
// them; Count1, Count2: a folder of one side without a counterpart, whose entries are only
// counted, as the walk passes by them.
struct Unit {
    enum Kind : std::uint8_t { Pair, Span, Count1, Count2 };
    Kind kind = Pair;
    QStringList below1, below2;
    QStringList only1, only2;
    // A Span's pairs' rows in folder 2's listing, as only2: its findings' places in pass 2's
    // order are the whole listing's.
    std::vector<std::uint32_t> rows2;
    // The folders on the way down to each side's folder, the root's first (links back to
    // them are cycles).
    std::vector<FolderScanner::FolderId> above1, above2;

    void write(WireOut& out) const;
    static Unit read(WireIn& in);
};

// What a rank found in a unit, for the rank that reports.
struct UnitResult {
    // Pass 1's lines in the walk's order: true a note, false a finding.
    std::vector<bool> order;
    std::vector<Finding> findings1, findings2; // pass 2's in their order
    // Pass 2's places in pass 2's order below the unit's folder pair, as one process's walk
    // gives them (see StreamedCompare): the same whatever the units.
    std::vector<std::string> places2;
    std::vector<Note> notes;
    std::uint64_t folders[2] = {0, 0}, files[2] = {0, 0}, bytes[2] = {0, 0};
    std::uint64_t entries = 0; // pass 1 examined
    bool same1 = true, same2 = true;
    LeftOut left[2];
    ReadMethod methods[2] = {ReadMethod::None, ReadMethod::None};
    // A Pair unit's subfolders: those paired (by their rows in each side's listing, in
    // tree 1's order), and those of each side without a counterpart.
    struct Child {
        std::uint32_t row2 = 0;
        QString name1, name2;
    };
    std::vector<Child> children;
    QStringList alone1, alone2;
    FolderScanner::FolderId self[2]; // a Pair unit's own folders, for its children's above
    // Trouble that ended the unit on this rank (a PairviewError's text); nothing else holds.
    QString trouble;
    // Entries the rank listed for the unit on both sides: its work, for the balance.
    std::uint64_t listed() const { return folders[0] + folders[1] + files[0] + files[1]; }
    // Something in it could not be read: another rank looks again before it stands.
    bool unreadable() const;

    void write(WireOut& out) const;
    static UnitResult read(WireIn& in);
};
