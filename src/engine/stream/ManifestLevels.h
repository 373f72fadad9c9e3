#pragma once

#include "Level.h"
#include "base/UniqueFd.h"
#include "engine/reading/Digest.h"
#include "engine/trees/FolderScanner.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A manifest file as a side of a streamed run: each folder's level is read from the file
// when the run reaches it, so memory holds the folders on the run's path, not the tree.
// That needs the manifest in the form Pairview writes: full entries ("./a/b"), each folder
// named before its entries, and a folder's entries (at any depth) together after it,
// before anything outside it. Entries that the filter does not take are left out with
// everything below them.
class ManifestLevels : public LevelSource {
public:
    // What one reading of the whole file found: whether it can be streamed (every line as
    // the whole reader would take it, in the form above), and the digest its files carry.
    struct Check {
        bool streamable = false;
        std::optional<DigestKind> digest;
        // Where the lines below a folder end (and the number of the line before), by where
        // the folder's own line begins: for folders that hold much, so that the listing of
        // their parent passes over them without reading them.
        struct End {
            std::uint64_t at, end, line;
            bool operator<(const End& other) const { return at < other.at; }
        };
        std::vector<End> ends;
    };
    // goOn is asked now and then; a "no" ends the reading (not streamable).
    static Check check(const QString& path, const std::function<bool()>& goOn = {});
    // A streamable file's check as bytes, kept (by a checkpoint) to be taken again for the
    // same file instead of a reading of it; none from bytes that are not one.
    static QByteArray saved(const Check& check);
    static std::optional<Check> fromSaved(const QByteArray& bytes);
    // The same of a file already open; path names it in messages.
    static Check check(int fd, const QString& path, const std::function<bool()>& goOn = {});

    ManifestLevels(const QString& path, ScanFilter filter, DigestKind digest, Check check);
    // The line of the manifest that a line of the file comes from, where the file is one
    // written from it (see ManifestSort).
    using LineOf = std::function<std::uint64_t(std::uint64_t)>;
    // A file already open; source names the manifest in messages ("Manifest 'x.mtree'"),
    // lineOf the lines they name.
    ManifestLevels(UniqueFd fd, const QString& path, QString source, ScanFilter filter,
                   DigestKind digest, Check check, LineOf lineOf);
    ~ManifestLevels() override;
    bool next(Level& level) override;
    bool skip() override; // the next folder's lines are known without reading them

private:
    // A folder still to be listed: its path as the file writes it, and where the lines
    // below it are.
    struct Range {
        std::uint64_t begin = 0, end = 0, line = 0; // line: the number of the line before begin
        std::string token;
        int error = 0;
        std::uint32_t errorLine = 0;
    };
    class Lines;
    [[noreturn]] void fail(const QString& what, std::uint64_t line) const;
    // Of two lines of the file, the one that comes later in the manifest.
    std::uint64_t later(std::uint64_t a, std::uint64_t b) const;
    bool takes(std::u16string_view name, bool folder) const;

    QString path_, source_;
    LineOf lineOf_;
    ScanFilter filter_;
    DigestKind digest_;
    std::size_t digestLength_;
    UniqueFd fd_;
    std::unique_ptr<Lines> lines_;
    std::vector<Range> pending_;   // the levels still to come, the next one last
    std::vector<Check::End> ends_; // sorted
    bool rootDone_ = false;
    // Scratch of one listing, kept for its capacity.
    struct Child {
        std::uint32_t entry;
        Range range;
    };
    std::vector<Child> children_;
    std::vector<std::string_view> words_;
};
