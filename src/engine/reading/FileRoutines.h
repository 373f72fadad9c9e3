#pragma once

#include "base/UniqueFd.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

// What a regular file looked like at one moment: enough to tell that it was written since.
struct FileState {
    std::uint64_t size = 0;
    std::int64_t mtimeSec = 0;
    std::uint32_t mtimeNsec = 0;
    bool operator==(const FileState&) const = default;
};
// One entry of a folder, opened to be read (a regular file) or at least examined: a FIFO
// is opened without waiting for a writer, a socket is examined without being opened, a
// link that leads nowhere keeps its target. ok false: error holds why it failed.
struct OpenedEntry {
    UniqueFd fd;
    struct stat st {};
    FileState state; // of a regular file, from the same call as st
    bool ok = false;
    int error = 0;
    std::string linkTarget;  // for a link that leads nowhere (dangling, or a loop)
    std::uint64_t mount = 0; // of an opened entry
    // False when, asked with dioAlign, the system says that reads of whole pages do not
    // suit the file's direct reads.
    bool dioFits = true;
};
OpenedEntry openEntry(int dir, const char* name, bool dioAlign = false);

// The state of an open file now; false when the system cannot say. With status, the whole
// of the statx it took (StatusFieldsMask) lands there too.
bool fileStateOf(int fd, FileState& state, struct statx* status = nullptr);

// How one read of a block ended: every byte asked for, fewer (the file ended before the
// size it had), more (it went on past it), or a failed read (errno tells why).
enum class ReadEnd : std::uint8_t { Full, Short, Long, Failed };
// A direct read asks for whole pages (the buffer has room for them) and tells from the
// count it gets whether the file still ends where it did.
ReadEnd readBlock(int fd, char* buffer, std::size_t want, std::uint64_t offset,
                  bool direct = false);

// Buffers for direct reads: their address and length are multiples of a page.
inline constexpr std::size_t PageSize = 4096;
struct FreeAligned {
    void operator()(char* p) const;
};
using AlignedBuffer = std::unique_ptr<char[], FreeAligned>;
AlignedBuffer makeAlignedBuffer(std::size_t size);

// How the bytes of a file reached the comparison when they were asked for from the
// storage, from the strongest guarantee to the weakest (None: nothing was read).
enum class ReadMethod : std::uint8_t { None, Disk, CacheDropped, MaybeMemory };
// "read from the disk", "cache dropped before reading", "may have been read from memory"
QString readMethodText(ReadMethod method);
// The weakest method met by the threads that read one side's files.
class WeakestMethod {
public:
    void meet(ReadMethod method) {
        auto now = value_.load(std::memory_order_relaxed);
        const auto m = static_cast<std::uint8_t>(method);
        while (now < m && !value_.compare_exchange_weak(now, m, std::memory_order_relaxed)) {
        }
    }
    ReadMethod get() const { return ReadMethod(value_.load(std::memory_order_relaxed)); }

private:
    std::atomic<std::uint8_t> value_{0};
};
// What lies below a file system's page cache: a local device, memory (tmpfs), or a
// network or a user-space server (NFS, SMB, FUSE).
enum class Storage : std::uint8_t { Local, Memory, Remote };
// The best that the file system holding the folder allows: MaybeMemory on one that keeps
// files in memory (tmpfs) or behind a network or a user-space server (NFS, SMB, FUSE).
ReadMethod bestReadMethod(const QString& folder);
// Whether the files of the folder's file system carry times from this machine's clock
// (not a network's or a user-space server's), so that a quick read can trust them.
bool timesFromThisClock(const QString& folder);

// What lies below each mount met, asked once per mount; and an open file set up to be
// read from that storage. One thread's own, as a comparer or a hasher is.
class MountStorage {
public:
    // The storage of a mount, told by an open file or a name on it (dir itself when name
    // is empty).
    Storage at(int dir, const char* name, std::uint64_t mount);
    // Asks for the file's bytes from the storage, as far as its file system allows: a
    // direct read where it takes one (direct set; dioFits as OpenedEntry has it), else its
    // pages dropped once written out. Returns how the bytes will come.
    ReadMethod readFromStorage(int fd, std::uint64_t mount, bool dioFits, bool& direct);

private:
    std::vector<std::pair<std::uint64_t, Storage>> mounts_;
};

// Compares file contents relative to open folder handles, with two fixed buffers that
// live as long as the comparer. Only regular files are read: anything else (a FIFO,
// a socket, a device, a link that leads nowhere) has no content to compare; two such
// entries are the same when they are of one type (devices: one device number; links:
// one target).
class FileComparer {
public:
    // Large: two regular files of one size from largeFrom bytes on, left open in the
    // pair for a block-by-block comparison (see LargePairComparer). Changed*: a file was
    // written while it was read, so neither Same nor Different can be told. CannotOpen*:
    // a file could not be opened, or a read of it failed: its content is unknown.
    enum class Result : std::uint8_t {
        Same,
        Different,
        CannotOpenFirst,
        CannotOpenSecond,
        Large,
        ChangedFirst,
        ChangedSecond,
        ChangedBoth,
    };
    static constexpr std::size_t BlockSize = 1 << 20;
    // Content read so far from the first and from the second file of the pairs.
    struct BytesRead {
        std::uint64_t first = 0, second = 0;
    };

    struct Pair {
        UniqueFd fd1, fd2;
        std::uint64_t size = 0;
        FileState before1, before2;            // just before the first read
        bool direct1 = false, direct2 = false; // read past the page cache (O_DIRECT)
        std::uint64_t mount1 = 0, mount2 = 0;
        bool dioFits1 = true, dioFits2 = true; // see OpenedEntry
    };

    // The one place that tells whether a pair was written while it was read: a read that
    // ended before the size (short1, short2), or a size or modification time that is no
    // longer what it was before the first read. Returns verdict when neither file was.
    // With after, each file's statx taken for it lands in after[0] and after[1] (a mask of
    // 0 where none was taken).
    static Result unlessChanged(const Pair& pair, Result verdict, bool short1, bool short2,
                                struct statx* after = nullptr);

    // For tests: called on the worker with each pair's first name before its first read
    // (after the files' opening, or before it where many are opened and read at once).
    // Set only while no run is under way.
    static inline std::function<void(const char* name)> beforeFirstRead;
    // How long before a comparer began a file may have been written and still be read the
    // quick way: coarse file times lag the clock, and some file systems keep times to 2
    // seconds. Tests set 0 to read files they have just made the quick way.
    static inline std::chrono::nanoseconds quietMargin = std::chrono::seconds(3);

    // fromDisk: every byte compared is asked for from the storage, as far as each file's
    // file system allows (see ReadMethod).
    explicit FileComparer(std::size_t blockSize = BlockSize, std::uint64_t largeFrom = UINT64_MAX,
                          bool fromDisk = false);

    // On CannotOpen*, error holds the system's error number (of the open or the read). A
    // stop makes the result
    // Different at the next block; the caller then ignores it. listedRegular: the scan saw
    // two regular files, so their sizes need not be asked for first (see quick()).
    Result compare(int dir1, const char* name1, int dir2, const char* name2, int& error,
                   Pair* large = nullptr, const std::stop_token& stop = {},
                   bool listedRegular = false);
    const BytesRead& bytesRead() const { return bytesRead_; }
    // What the last pair's change check saw of file 1 (side 0) or 2 (side 1) once it was
    // read, StatusFieldsMask with links followed; nullptr where the pair was told without
    // that check.
    const struct statx* statusAfterRead(int side) const {
        return after_[side].stx_mask ? &after_[side] : nullptr;
    }
    // How the last pair's files were read (with fromDisk; None for a file not read).
    ReadMethod method1() const { return method1_; }
    ReadMethod method2() const { return method2_; }

    // The first block of a file, read elsewhere from the start into a block of the
    // comparer's size: n bytes, fewer than the block at the file's end. The file is named
    // by dir and name, where its state is asked for after the read.
    struct FirstRead {
        int dir = -1;
        const char* name = "";
        const char* data = nullptr;
        std::uint64_t n = 0;
    };
    // The verdict on a pair from the first blocks of both, or nothing when the full way
    // must settle it (both filled the block, or a file's state cannot be trusted).
    std::optional<Result> afterFirstReads(const FirstRead& read1, const FirstRead& read2);

    // Opens both entries and settles what needs no content. Returns nothing when both are
    // regular files of one size whose bytes decide; they are then open in pair.
    static std::optional<Result> open(int dir1, const char* name1, int dir2, const char* name2,
                                      int& error, Pair& pair, bool dioAlign = false);

private:
    enum class Quick { Settled, Longer, Other };
    // Opens both and reads a block of each without asking for sizes first: a read shorter
    // than the block is the end. Settled: verdict holds the result. Longer: both filled the
    // block and stay open in pair. Other: a failure, or a file written too recently to
    // tell, for the full way to settle; nothing stays open.
    Quick quick(int dir1, const char* name1, int dir2, const char* name2, Pair& pair,
                Result& verdict);
    // After a quick read of n bytes: whether the file was left alone since before this
    // comparer began (Quiet), was written since (Written), or cannot be told (Unsure).
    enum class Since { Quiet, Written, Unsure };
    // The file is name relative to dir, or dir itself when name is empty.
    Since sinceStart(int dir, const char* name, std::uint64_t n, bool whole, struct statx& sx);
    Since sinceStart(const struct statx& sx, int dir, const char* name);
    // A verdict for a pair of which at least one file was written since.
    static Result changed(Since since1, Since since2);
    void makeBuffers();

    std::size_t blockSize_;
    std::uint64_t largeFrom_;
    bool fromDisk_;
    AlignedBuffer buffer1_, buffer2_;
    BytesRead bytesRead_;
    // When this comparer began, and a moment safely before it: a file whose status last
    // changed before quietBefore_ was not written while read here.
    struct timespec start_ {
    }, quietBefore_{};
    // Mounts met, and what lies below them: a network's or a server's files may carry
    // times from another clock.
    MountStorage storage_;
    ReadMethod method1_ = ReadMethod::None, method2_ = ReadMethod::None;
    struct statx after_[2]{}; // see statusAfterRead()
};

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
// "File <quoted name> cannot be read. <system text>": a file that cannot be opened or read.
QString cannotReadFileMessage(const QString& quotedName, int error);
