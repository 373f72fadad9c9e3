#pragma once

#include "engine/reading/Digest.h"
#include "engine/reading/EntryFacts.h"
#include "engine/run/RunHooks.h"
#include "engine/trees/FolderScanner.h"
#include "filter/Selection.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// What a manifest is made of: a folder, the entries that take part, the digest.
struct ManifestRequest {
    QString folder;      // as typed; trimmed and checked as a run checks a folder
    Selection selection; // recorded in the manifest, validated
    DigestKind digest = DigestKind::Sha256;
    bool greeting = false; // Manifest::Greeting first, for a reader at the far end of a pipe
    bool fromDisk = false; // contents read from the storage; the manifest says how
};

// Writes the manifest of a folder: the tree exactly as a run scans it (same selection,
// hidden rule, links, special files, folders that cannot be read), parents first in the
// run's order, each file with its digest, hashed by many workers at once.
class ManifestWriter {
public:
    // Receives the text in pieces; it may throw to stop the writing.
    using Sink = std::function<void(std::string_view)>;

    ManifestWriter(ManifestRequest request, RunHooks hooks);
    // False when the run was aborted; the text written so far then has no end line.
    // Raises the run's texts for a folder to write that does not exist or cannot be read;
    // a folder or a file inside it that cannot be read is recorded as such.
    bool write(const Sink& sink);

    std::uint64_t entries() const { return entries_; }
    std::uint64_t bytesRead() const { return bytesRead_; }
    const QString& folder() const { return request_.folder; }

private:
    ManifestRequest request_;
    RunHooks hooks_;
    std::uint64_t entries_ = 0, bytesRead_ = 0;
};

// Pieces of an entry's line as the writer writes them: one name of its path, escaped; and
// the rest of the line (its type, a file's size and digest, a link's target, the newline).
void appendEntryName(std::string& out, std::u16string_view name);
void appendEntryFacts(std::string& out, const EntryFacts& facts, DigestKind digest);
