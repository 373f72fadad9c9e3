#pragma once

#include "engine/Finding.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a streamed run had done when it last recorded its place: enough for the same run,
// started again, to go on from there and end as an unbroken run ends.
struct Checkpoint {
    // What the run compares and how, as "name: value" lines: a record for another run is
    // refused with the lines that differ.
    QStringList identity;
    // The folder pair to go on with, by its names below each root (none: the roots). Every
    // folder pair before it in the walk's order was reported.
    QStringList position1, position2;
    std::uint64_t entries = 0;            // that pass 1 had examined
    std::uint64_t bytes1 = 0, bytes2 = 0; // read from each side's files
    bool same1 = true, same2 = true;
    QStringList log1; // pass 1's lines (findings and notes), in order
    std::vector<Finding> findings1;
    std::vector<Note> notes;
    std::vector<std::pair<std::string, Finding>> pending2; // pass 2's, with their places
    QStringList gone1, gone2;                              // reported as gone, per pass
};

// Writes the record so that a crash leaves either the last whole record or this one: to a
// new file beside it, synced, renamed over it, the folder synced. Raises with the reason.
void writeCheckpoint(const QString& path, const Checkpoint& record);
// The record at path; nothing when there is no file. A file that is not a whole record
// (cut off, changed, of another format) raises "The checkpoint 'path' is damaged: ...".
std::optional<Checkpoint> readCheckpoint(const QString& path);
// The identity lines of record that differ from expected, each as "name: recorded, not
// expected"; none when it is the same run.
QStringList identityDifferences(const QStringList& recorded, const QStringList& expected);
