#pragma once

#include "base/UniqueFd.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

// Compares file contents relative to open folder handles, with two fixed buffers that
// live as long as the comparer. Only regular files are read: anything else (a FIFO,
// a socket, a device, a link that leads nowhere) has no content to compare; two such
// entries are the same when they are of one type (devices: one device number; links:
// one target).
class FileComparer {
public:
    // Large: two regular files of one size from largeFrom bytes on, left open in the
    // pair for a block-by-block comparison (see LargePairComparer).
    enum class Result : std::uint8_t { Same, Different, CannotOpenFirst, CannotOpenSecond, Large };
    static constexpr std::size_t BlockSize = 1 << 20;
    // Content read so far from the first and from the second file of the pairs.
    struct BytesRead {
        std::uint64_t first = 0, second = 0;
    };

    struct Pair {
        UniqueFd fd1, fd2;
        std::uint64_t size = 0;
    };

    explicit FileComparer(std::size_t blockSize = BlockSize, std::uint64_t largeFrom = UINT64_MAX);

    // On CannotOpen*, error holds the system's error number. A stop makes the result
    // Different at the next block; the caller then ignores it. listedRegular: the scan
    // saw two regular files, so their sizes need not be asked for first (see quick()).
    Result compare(int dir1, const char* name1, int dir2, const char* name2, int& error,
                   Pair* large = nullptr, const std::stop_token& stop = {},
                   bool listedRegular = false);
    const BytesRead& bytesRead() const { return bytesRead_; }

    // Opens both entries and settles what needs no content. Returns nothing when both are
    // regular files of one size whose bytes decide; they are then open in pair.
    static std::optional<Result> open(int dir1, const char* name1, int dir2, const char* name2,
                                      int& error, Pair& pair);

private:
    enum class Quick { Same, Different, Longer, Other };
    // Opens both and reads a block of each without asking for sizes: a read shorter than
    // the block is the end. Longer: both filled it with equal bytes and stay open in pair;
    // Other: a failure or a surprise, for the full way to settle; nothing stays open.
    Quick quick(int dir1, const char* name1, int dir2, const char* name2, Pair& pair);
    void makeBuffers();

    std::size_t blockSize_;
    std::uint64_t largeFrom_;
    std::unique_ptr<char[]> buffer1_, buffer2_;
    BytesRead bytesRead_;
};

// Reads fully what was asked; false on a failed read or a file that ended early.
bool readFullyAt(int fd, char* buffer, std::size_t want, std::uint64_t offset);

// "Cannot open file "<path>". <system text>"
QString cannotOpenMessage(const QString& path, int error);

// The size recorded for the entry (links followed), -1 when it is not found.
qint64 fileSizeOf(int dirFd, const char* name);
// "1.5 KB": kilobytes from 1000 bytes on, two decimals at most, the user's separators.
QString formatFileSize(qint64 size);
QString trimTrailingZeros(const QString& text);
// True when the path names a folder (links followed).
bool directoryExists(const QString& path);
// 0 when the folder can be opened for listing, else the system's error number.
int folderListError(const QString& path);
// "Folder <quoted name> cannot be read. <system text>": a folder that cannot be listed.
QString cannotReadFolderMessage(const QString& quotedName, int error);
