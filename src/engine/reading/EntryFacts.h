#pragma once

#include "engine/reading/Digest.h"
#include "engine/reading/FileRoutines.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

// The kinds of entry a manifest records. A link that leads somewhere is what it leads
// to (a run follows it); only a link that leads nowhere is a Link.
enum class EntryType : std::uint8_t { Folder, File, Link, Fifo, Socket, CharDevice, BlockDevice };

// "dir", "file", "link", "fifo", "socket", "char", "block": mtree's words for them.
std::string_view entryTypeKeyword(EntryType type);
std::optional<EntryType> entryTypeFromKeyword(std::string_view keyword);

// What an entry other than a folder is compared by when a side is a manifest: its type,
// and the digest of a file or the target of a link. The size is shown in findings: a
// file's length, a link's target length, else 0 (what the system reports for them).
struct EntryFacts {
    EntryType type = EntryType::File;
    std::uint64_t size = 0;
    DigestBytes digest{};
    std::string linkTarget;
};
bool sameFacts(const EntryFacts& a, const EntryFacts& b, std::size_t digestLength);

// Reads the facts of entries on this machine, relative to an open folder, hashing file
// contents through one fixed buffer. A worker keeps one for all its entries.
class EntryFactsReader {
public:
    enum class Result { Ok, CannotOpen, CannotRead, Cancelled };
    static constexpr std::size_t BlockSize = 256 << 10; // whole pages, for direct reads

    // fromDisk: file contents are asked for from the storage, as a comparison asks for them.
    explicit EntryFactsReader(DigestKind kind, bool fromDisk = false);
    ~EntryFactsReader();
    // CannotOpen and CannotRead leave the system's error number in error.
    Result read(int dir, const char* name, EntryFacts& facts, int& error,
                std::stop_token stop = {});
    std::uint64_t bytesRead() const { return bytesRead_; }
    DigestKind kind() const { return hasher_.kind(); }
    // How the last file's content was read, with fromDisk (None: no content read).
    ReadMethod method() const { return method_; }

private:
    Hasher hasher_;
    AlignedBuffer buffer_;
    std::uint64_t bytesRead_ = 0;
    std::unique_ptr<MountStorage> storage_; // with fromDisk
    ReadMethod method_ = ReadMethod::None;
};
