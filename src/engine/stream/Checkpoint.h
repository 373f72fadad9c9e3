#pragma once

#include "base/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class FindingStore;

// Where a streamed run stood when it last recorded its place: with the findings recorded
// before it, enough for the same run, started again, to go on from there and end as an
// unbroken run ends.
struct Checkpoint {
    // The folder pair to go on with, by its names below each root (none: the roots). Every
    // folder pair before it in the walk's order was reported.
    QStringList position1, position2;
    bool after = false;        // the pair named was reported too: go on with the one after it
    std::uint64_t entries = 0; // that pass 1 had examined
    std::uint64_t bytes1 = 0, bytes2 = 0; // read from each side's files
    bool same1 = true, same2 = true;
    // What lies before the place in the subtrees that a resumed run passes by, by side:
    // folders and files. Known (jump) unless the way to the place holds folders paired out
    // of their order (names that differ only in case); then a resumed run reads them again.
    bool jump = false;
    std::uint64_t folders[2] = {0, 0}, files[2] = {0, 0};
    // The fields each side was said to be unable to give before it: said once a run.
    std::uint32_t fieldsSaid[2] = {0, 0};
};

// The file of a run's checkpoint: what the run compares and how (its identity, as "name:
// value" lines: a file for another run is refused with the lines that differ), then the
// run's findings as FindingStore records them, with a place (a Checkpoint) after each
// stretch of them. It only grows: a stretch of findings is
// synced before the place that ends it, and the place is synced, so a crash or a kill at
// any moment leaves every place before the last one written whole, and what follows it is
// dropped when the run goes on. Each place carries a checksum of the file up to it.
class CheckpointFile {
public:
    explicit CheckpointFile(QString path) : path_(std::move(path)) {}

    // The last place the file records; none when there is no file, or no place in it yet.
    // A file that is not a record of this kind, or whose content does not match its
    // checksums, raises "The checkpoint 'path' is damaged: ...".
    std::optional<Checkpoint> read();
    // After read(): the identity the file was written for; none when there was no file.
    const QStringList& identity() const { return identity_; }
    // After read() found a place: what the run before kept of side i (1 or 2) for a run
    // that goes on, as it gave it to start(); empty for nothing.
    QByteArray side(int i) const { return last_ ? sides_[i - 1] : QByteArray(); }
    // After read(): the findings go to the file from now on, after those up to its last
    // place (which store then holds); a new file for identity and sides where there was
    // none.
    void start(FindingStore& store, const QStringList& identity, const QByteArray (&sides)[2]);
    // Records place after everything store holds so far.
    void record(FindingStore& store, const Checkpoint& place);
    // Removes the file's name; store can still read the findings in it.
    void remove();

private:
    [[noreturn]] void damaged(const QString& why) const;
    [[noreturn]] void cannotWrite(int error) const;
    QString what() const;

    QString path_;
    UniqueFd fd_;                    // the file read, until start() hands it on
    std::uint64_t placeEnd_ = 0;     // where its last place ends among them
    QByteArray sum_{16, '\0'};       // that place's checksum
    std::optional<Checkpoint> last_; // that place
    QStringList identity_;
    QByteArray sides_[2];
};

// The identity lines of record that differ from expected, each as "name: recorded, not
// expected"; none when it is the same run.
QStringList identityDifferences(const QStringList& recorded, const QStringList& expected);
