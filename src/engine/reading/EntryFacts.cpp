/*
 * Turns one directory entry into a type, size and digest or link target that can be compared. A
 * read opens the entry, settles links and special files from their status alone, and hashes
 * regular files block by block through the reader's one buffer. Buffer, hasher and byte count are
 * shared by successive reads, so a reader serves one thread at a time.
 */
#include "engine/reading/EntryFacts.h"

#include "engine/reading/FileRoutines.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace {
// Indexed by EntryType's numeric value, so the order must match the enum: Fifo is 3, and so is
// "fifo".
constexpr std::string_view TypeKeywords[] = {"dir",    "file", "link", "fifo",
                                             "socket", "char", "block"};
} // namespace

std::string_view entryTypeKeyword(EntryType type) {
    return TypeKeywords[static_cast<int>(type)];
}

std::optional<EntryType> entryTypeFromKeyword(std::string_view keyword) {
    for (int i = 0; i < int(std::size(TypeKeywords)); ++i)
        if (TypeKeywords[i] == keyword) return EntryType(i);
    return std::nullopt;
}

bool sameFacts(const EntryFacts& a, const EntryFacts& b, std::size_t digestLength) {
    if (a.type != b.type) return false;
    switch (a.type) {
    case EntryType::File:
        // Only the first digestLength bytes count, which must not exceed the size of DigestBytes.
        return a.size == b.size && std::memcmp(a.digest.data(), b.digest.data(), digestLength) == 0;
    case EntryType::Link:
        return a.linkTarget == b.linkTarget;
    default:
        return true;
    }
}

EntryFactsReader::EntryFactsReader(DigestKind kind, bool fromDisk)
    : hasher_(kind), buffer_(makeAlignedBuffer(BlockSize)),
      storage_(fromDisk ? std::make_unique<MountStorage>() : nullptr) {}

EntryFactsReader::~EntryFactsReader() = default;

EntryFactsReader::Result EntryFactsReader::read(int dir, const char* name, EntryFacts& facts,
                                                int& error, std::stop_token stop) {
    method_ = ReadMethod::None;
    OpenedEntry e = openEntry(dir, name, storage_ != nullptr);
    // On this return facts keeps whatever an earlier entry left there, so callers may use it only
    // after Ok.
    if (!e.ok) {
        error = e.error;
        return Result::CannotOpen;
    }
    facts.linkTarget.clear();
    facts.size = 0;
    facts.digest = {};
    const mode_t type = e.st.st_mode & S_IFMT;
    if (!e.linkTarget.empty() || S_ISLNK(e.st.st_mode)) {
        facts.type = EntryType::Link;
        facts.linkTarget = std::move(e.linkTarget);
        facts.size = facts.linkTarget.size();
        return Result::Ok;
    }
    if (type != S_IFREG) {
        facts.type = type == S_IFIFO    ? EntryType::Fifo
                     : type == S_IFSOCK ? EntryType::Socket
                     : type == S_IFCHR  ? EntryType::CharDevice
                     : type == S_IFBLK  ? EntryType::BlockDevice
                                        : EntryType::File;
        return Result::Ok;
    }
    facts.type = EntryType::File;
    // The size fstat gave is the content hashed: a file that grows meanwhile is read to
    // that size, one that shrinks is a failed read, as in the byte comparison.
    const auto size = static_cast<std::uint64_t>(e.st.st_size);
    facts.size = size;
    bool direct = false;
    // An empty file has no content to fetch, so its method stays None.
    if (storage_ && size > 0)
        method_ = storage_->readFromStorage(e.fd.get(), e.mount, e.dioFits, direct);
    if (size > BlockSize) posix_fadvise(e.fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    hasher_.start();
    // A file of 600 KiB is read as 256, 256 and 88 KiB. An empty file skips the loop but still
    // gets the hasher's digest of no bytes.
    for (std::uint64_t offset = 0; offset < size; offset += BlockSize) {
        if (stop.stop_requested()) return Result::Cancelled;
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, BlockSize));
        const ReadEnd end = readBlock(e.fd.get(), buffer_.get(), want, offset, direct);
        if (end != ReadEnd::Full) {
            // Only Failed comes with a fresh errno; a block of the wrong length sets none, so EIO
            // stands in.
            error = end == ReadEnd::Failed ? errno : EIO;
            return Result::CannotRead;
        }
        bytesRead_ += want;
        hasher_.add(buffer_.get(), want);
    }
    facts.digest = hasher_.finish();
    return Result::Ok;
}
