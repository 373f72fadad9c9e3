#pragma once

#include "engine/fields/ManifestFields.h"
#include "engine/reading/Digest.h"
#include "engine/reading/EntryFacts.h"
#include "engine/reading/FileRoutines.h"
#include "engine/trees/FolderScanner.h"
#include "engine/trees/FolderTree.h"
#include "filter/Selection.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What a manifest says about itself in its comments (all empty for one that another
// program wrote).
struct ManifestInfo {
    bool pairview = false;            // "# pairview-manifest 1": it must then end with its end line
    std::optional<DigestKind> digest; // from "# digest", else from the first digest met
    std::optional<Selection> selection; // "# selection" and "# skip-hidden"
    QDateTime written;                  // "# written", UTC; invalid when not given
    LeftOut leftOut;                    // "# left-out": what the selection left out
    std::optional<ReadMethod> read;     // "# read": how the writer read the files, when asked
    std::optional<unsigned> fields;     // "# fields": what its entries record beyond contents
    // "# cannot-give": what its writer's file system does not keep, and why (errno).
    unsigned cannotGive = 0;
    int cannotGiveError = 0;
    std::int64_t timeUnitNs = 1;     // "# time-unit": how coarse the times its writer read are
    std::optional<GivenFields> root; // what "." records of them, when it records any
};

// Where a reader hands its entries, in the manifest's order, instead of building a tree:
// what takes part, as it is read, with everything the reader has checked of it.
class ManifestEntries {
public:
    virtual ~ManifestEntries() = default;
    // key: the path below the root as bytes ("a/b"); line: where the manifest names it;
    // fieldWords: the keywords of the fields beyond contents it records (" mode=0755 ...").
    virtual void entry(std::string_view key, const EntryFacts& facts, std::uint64_t line,
                       std::string_view fieldWords) = 0;
    // The file handed last is one that the manifest's writer could not read: errno.
    virtual void fileError(int error) = 0;
    // A folder handed before ("" the root) could not be listed, as the line says.
    virtual void folderError(std::string_view key, int error, std::uint64_t line) = 0;
};

// Reads a manifest (see ManifestFormat.h) into a folder tree with the facts of its
// entries, strictly: the text is input from elsewhere. It takes its input in pieces of
// any size as they arrive (a file, or a stream from a far machine):
//
//     ManifestReader reader(QStringLiteral("Manifest 'x.mtree'"), QStringLiteral("x.mtree"));
//     while (piece) reader.feed(piece);   // raises at the first trouble
//     reader.finish();                    // the end of the input: raises when cut off
//     FolderTree tree = reader.takeTree(); // tree.facts() holds sizes, types, digests
//
// Full entries ("./a/b") and relative ones ("b", ".." to go up), "/set" and "/unset" are
// read; so are continued lines. Trouble is a PairviewError naming the source and the
// line: a first line other than "#mtree", a bad escape, "." or ".." inside a full path,
// a path named twice, an entry before its folder, a line longer than
// Manifest::MaxLineLength, a missing or unknown type, a size that is not a number, a
// file without a digest or with one of the wrong length, digests of two kinds, an
// unknown keyword, and, for a manifest that Pairview wrote, a missing or wrong end line.
// Entries that the filter does not take are left out with everything below them, as a
// scan leaves them out. Given entries, the reader hands them there and builds no tree:
// what only a tree shows (names twice in a folder, an unreadable folder that holds
// entries) is then for whoever lists the folders.
class ManifestReader {
public:
    // source names the input in messages ("Manifest 'x.mtree'"); rootText is the tree's root.
    ManifestReader(QString source, QString rootText, ScanFilter filter = {},
                   ManifestEntries* entries = nullptr);
    ~ManifestReader();
    ManifestReader(const ManifestReader&) = delete;
    ManifestReader& operator=(const ManifestReader&) = delete;

    void feed(std::string_view piece);
    void finish();

    // True once the first entry was read: info() then holds everything the header says.
    bool headerRead() const;
    const ManifestInfo& info() const;
    std::uint64_t lineNumber() const; // lines read so far
    std::uint64_t entries() const;    // entry lines read so far, those left out included
    // The tree with its facts (FolderTree::facts), after finish(); once.
    FolderTree takeTree();

private:
    class Parser;
    std::unique_ptr<Parser> parser_;
};

// True when the file at path looks like a manifest: it begins with "#mtree", or its name
// ends with ".mtree". A folder never does.
bool isManifestFile(const QString& path);

// The header of a manifest file: what it says about itself before its first entry.
// Raises as the reader does, or "Cannot open file ..." when it cannot be read.
ManifestInfo readManifestInfo(const QString& path);

class RunWait;

// The whole manifest file into a tree, pumping the run's hooks between pieces; false once
// the run's stop was asked for. Raises as the reader does, naming the file as
// "Manifest 'path'".
bool readManifestFile(const QString& path, ManifestReader& reader, RunWait& wait);
QString manifestSource(const QString& path);
