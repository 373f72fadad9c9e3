#include "engine/reading/FileRoutines.h"

#include "base/Error.h"
#include "base/FileNames.h"
#include "base/FullIo.h"
#include "base/UniqueFd.h"
#include "engine/fields/EntryFields.h"

#include <QLocale>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

namespace {

// O_NONBLOCK: opening a FIFO must never wait for a writer.
constexpr int OpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// What a change check asks of a file after its read, the fields' part with it, but no
// access time: a read makes it stale, and a user-space file system (FUSE) would ask its
// server again for each file.
constexpr unsigned StatusAfterRead = StatusFieldsMask;

// One call for the type, the size and the times, and the mount that holds the file (and
// with dioAlign what direct reads need).
bool describe(OpenedEntry& o, struct statx& sx, bool dioAlign = false) {
    o.ok = statx(o.fd.get(), "", AT_EMPTY_PATH,
                 STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_MNT_ID |
                     (dioAlign ? STATX_DIOALIGN : 0u),
                 &sx) == 0;
    o.error = o.ok ? 0 : errno;
    o.st.st_mode = sx.stx_mode;
    o.st.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
    o.st.st_size = static_cast<off_t>(sx.stx_size);
    o.state = {sx.stx_size, sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
    o.mount = sx.stx_mnt_id;
    if (o.ok && dioAlign && (sx.stx_mask & STATX_DIOALIGN)) // else nothing is known against
        o.dioFits = sx.stx_dio_offset_align != 0 && sx.stx_dio_offset_align <= PageSize &&
                    sx.stx_dio_mem_align <= PageSize;
    return o.ok;
}

bool before(const struct statx_timestamp& t, const struct timespec& moment) {
    return t.tv_sec < moment.tv_sec || (t.tv_sec == moment.tv_sec && t.tv_nsec < moment.tv_nsec);
}

} // namespace

// A socket cannot be opened at all (ENXIO); it is still an entry with a type, so it is
// not an open failure.
OpenedEntry openEntry(int dir, const char* name, bool dioAlign) {
    OpenedEntry o;
    o.fd.reset(openat(dir, name, OpenFlags));
    if (o.fd.valid()) {
        struct statx sx; // the state before the first read
        describe(o, sx, dioAlign);
        return o;
    }
    o.error = errno;
    if (o.error == ENXIO) {
        o.ok = fstatat(dir, name, &o.st, 0) == 0 && S_ISSOCK(o.st.st_mode);
    } else if (o.error == ENOENT || o.error == ELOOP || o.error == ENOTDIR ||
               o.error == ENAMETOOLONG) {
        // A link that leads nowhere (its target is missing, loops, runs through a file or
        // holds too long a name) is still an entry: compared as a link, by its target.
        if (fstatat(dir, name, &o.st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(o.st.st_mode)) {
            char target[4096];
            const ssize_t n = readlinkat(dir, name, target, sizeof target);
            o.ok = n >= 0;
            if (o.ok) o.linkTarget.assign(target, static_cast<std::size_t>(n));
        }
    }
    if (o.ok) o.error = 0;
    return o;
}

bool fileStateOf(int fd, FileState& state, struct statx* status) {
    struct statx own;
    struct statx& sx = status ? *status : own;
    // The basic fields cost no more than two of them: one call gives them all.
    if (statx(fd, "", AT_EMPTY_PATH, StatusAfterRead, &sx) != 0) {
        sx.stx_mask = 0;
        return false;
    }
    state = {sx.stx_size, sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
    return true;
}

ReadEnd readBlock(int fd, char* buffer, std::size_t want, std::uint64_t offset, bool direct) {
    if (!direct) {
        const ssize_t got = FullIo::readFully(fd, buffer, want, static_cast<off_t>(offset));
        if (got < 0) return ReadEnd::Failed;
        return static_cast<std::size_t>(got) == want ? ReadEnd::Full : ReadEnd::Short;
    }
    const std::size_t ask = (want + PageSize - 1) / PageSize * PageSize;
    std::size_t got = 0;
    while (got < ask) {
        const ssize_t n = pread(fd, buffer + got, ask - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadEnd::Failed;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        if (got % PageSize != 0) break; // the file's end: a direct read resumes only on a page
    }
    return got == want ? ReadEnd::Full : got < want ? ReadEnd::Short : ReadEnd::Long;
}

void FreeAligned::operator()(char* p) const {
    std::free(p);
}

AlignedBuffer makeAlignedBuffer(std::size_t size) {
    auto* p = static_cast<char*>(
        std::aligned_alloc(PageSize, (size + PageSize - 1) / PageSize * PageSize));
    if (!p) throw std::bad_alloc();
    return AlignedBuffer(p);
}

namespace {

// By the file system's type: what lies below its page cache.
Storage storageOf(__fsword_t type) {
    switch (static_cast<std::uint32_t>(type)) {
    case 0x01021994: // tmpfs
    case 0x858458f6: // ramfs
        return Storage::Memory;
    case 0x65735546: // FUSE: a server in user space, often over a network (sshfs)
    case 0x6969:     // NFS
    case 0x517b:     // SMB
    case 0xfe534d42: // SMB2
    case 0xff534d42: // CIFS
    case 0x00c36400: // Ceph
    case 0x01021997: // 9p
    case 0x6b414653: // AFS
        return Storage::Remote;
    default:
        return Storage::Local;
    }
}

} // namespace

QString readMethodText(ReadMethod method) {
    switch (method) {
    case ReadMethod::None:
    case ReadMethod::Disk:
        break;
    case ReadMethod::CacheDropped:
        return QStringLiteral("cache dropped before reading");
    case ReadMethod::MaybeMemory:
        return QStringLiteral("may have been read from memory");
    }
    return QStringLiteral("read from the disk");
}

namespace {

// A file system that cannot be asked counts as the least trusted kind.
Storage storageOfFolder(const QString& folder) {
    struct statfs fs;
    return statfs(FileNames::encode(folder).constData(), &fs) == 0 ? storageOf(fs.f_type)
                                                                   : Storage::Remote;
}

} // namespace

ReadMethod bestReadMethod(const QString& folder) {
    return storageOfFolder(folder) == Storage::Local ? ReadMethod::Disk : ReadMethod::MaybeMemory;
}

bool timesFromThisClock(const QString& folder) {
    return storageOfFolder(folder) != Storage::Remote;
}

ReadMethod MountStorage::readFromStorage(int fd, std::uint64_t mount, bool dioFits, bool& direct) {
    const Storage storage = at(fd, "", mount);
    if (storage == Storage::Memory) return ReadMethod::MaybeMemory; // there is nothing below
    // A direct read needs the alignment the file system asks for (dioFits, asked when the
    // file was opened); buffers and offsets here are whole pages, enough where it asks no
    // more (or says nothing).
    // The flags are those every file here is opened with.
    if (dioFits && fcntl(fd, F_SETFL, OpenFlags | O_DIRECT) == 0) {
        direct = true;
        return storage == Storage::Local ? ReadMethod::Disk : ReadMethod::MaybeMemory;
    }
    // Refused: the pages go, but only once what was written has reached the storage.
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    return storage == Storage::Local ? ReadMethod::CacheDropped : ReadMethod::MaybeMemory;
}

FileComparer::Result FileComparer::unlessChanged(const Pair& pair, Result verdict, bool short1,
                                                 bool short2, struct statx* after) {
    FileState now;
    const bool changed1 = short1 || !fileStateOf(pair.fd1.get(), now, after) || now != pair.before1;
    const bool changed2 = short2 ||
                          !fileStateOf(pair.fd2.get(), now, after ? after + 1 : nullptr) ||
                          now != pair.before2;
    if (changed1 && changed2) return Result::ChangedBoth;
    if (changed1) return Result::ChangedFirst;
    if (changed2) return Result::ChangedSecond;
    return verdict;
}

FileComparer::FileComparer(std::size_t blockSize, std::uint64_t largeFrom, bool fromDisk)
    : blockSize_(blockSize), largeFrom_(largeFrom), fromDisk_(fromDisk) {
    clock_gettime(CLOCK_REALTIME, &start_);
    const auto margin = std::chrono::nanoseconds(quietMargin).count();
    quietBefore_.tv_sec = start_.tv_sec - static_cast<time_t>(margin / 1'000'000'000);
    quietBefore_.tv_nsec = start_.tv_nsec - static_cast<long>(margin % 1'000'000'000);
    if (quietBefore_.tv_nsec < 0) {
        quietBefore_.tv_nsec += 1'000'000'000;
        --quietBefore_.tv_sec;
    }
}

namespace {

// Both entries are open, or settled as links and sockets: what needs no content.
std::optional<FileComparer::Result> settle(OpenedEntry& a, OpenedEntry& b, int& error,
                                           FileComparer::Pair& pair) {
    using Result = FileComparer::Result;
    if (!a.ok) {
        error = a.error;
        return Result::CannotOpenFirst;
    }
    if (!b.ok) {
        error = b.error;
        return Result::CannotOpenSecond;
    }
    const bool regularA = S_ISREG(a.st.st_mode), regularB = S_ISREG(b.st.st_mode);
    if (!regularA || !regularB) {
        const bool sameType = (a.st.st_mode & S_IFMT) == (b.st.st_mode & S_IFMT);
        const bool device = S_ISCHR(a.st.st_mode) || S_ISBLK(a.st.st_mode);
        return sameType && (!device || a.st.st_rdev == b.st.st_rdev) && a.linkTarget == b.linkTarget
                   ? Result::Same
                   : Result::Different;
    }
    if (a.st.st_size != b.st.st_size) return Result::Different; // told without a read
    pair.fd1 = std::move(a.fd);
    pair.fd2 = std::move(b.fd);
    pair.size = static_cast<std::uint64_t>(a.st.st_size);
    pair.before1 = a.state;
    pair.before2 = b.state;
    pair.mount1 = a.mount;
    pair.mount2 = b.mount;
    pair.dioFits1 = a.dioFits;
    pair.dioFits2 = b.dioFits;
    return std::nullopt;
}

} // namespace

std::optional<FileComparer::Result> FileComparer::open(int dir1, const char* name1, int dir2,
                                                       const char* name2, int& error, Pair& pair,
                                                       bool dioAlign) {
    OpenedEntry a = openEntry(dir1, name1, dioAlign);
    if (!a.ok) {
        error = a.error;
        return Result::CannotOpenFirst;
    }
    OpenedEntry b = openEntry(dir2, name2, dioAlign);
    return settle(a, b, error, pair);
}

void FileComparer::makeBuffers() {
    if (buffer1_) return;
    buffer1_ = makeAlignedBuffer(blockSize_);
    buffer2_ = makeAlignedBuffer(blockSize_);
}

Storage MountStorage::at(int dir, const char* name, std::uint64_t mount) {
    for (const auto& [id, storage] : mounts_)
        if (id == mount) return storage;
    UniqueFd path;
    if (*name) path.reset(openat(dir, name, O_PATH | O_CLOEXEC));
    struct statfs fs;
    const Storage storage = (!*name || path.valid()) && fstatfs(*name ? path.get() : dir, &fs) == 0
                                ? storageOf(fs.f_type)
                                : Storage::Remote;
    mounts_.emplace_back(mount, storage);
    return storage;
}

// Any write, and any change of a file's times, sets its status change time to the clock's
// time, which the writer cannot choose: one statx after the read tells what one before
// and one after would, unless the change came just before this comparer began.
FileComparer::Since FileComparer::sinceStart(const struct statx& sx, int dir, const char* name) {
    if (!(sx.stx_mask & STATX_CTIME) || !(sx.stx_mask & STATX_MNT_ID) ||
        storage_.at(dir, name, sx.stx_mnt_id) == Storage::Remote)
        return Since::Unsure;
    if (!before(sx.stx_ctime, start_)) return Since::Written;
    return before(sx.stx_ctime, quietBefore_) ? Since::Quiet : Since::Unsure;
}

FileComparer::Since FileComparer::sinceStart(int dir, const char* name, std::uint64_t n, bool whole,
                                             struct statx& sx) {
    // By name, the entry that the name holds now: another file put in its place since the
    // read changed status too, so it counts as written. The basic fields come with it at
    // no cost, for a run that compares them.
    if (statx(dir, name, *name ? 0 : AT_EMPTY_PATH, StatusAfterRead | STATX_MNT_ID, &sx) != 0) {
        sx.stx_mask = 0;
        return Since::Unsure;
    }
    const Since since = sinceStart(sx, dir, name);
    if (since != Since::Quiet) return since;
    return (whole ? sx.stx_size == n : sx.stx_size >= n) ? Since::Quiet : Since::Written;
}

FileComparer::Result FileComparer::changed(Since since1, Since since2) {
    return since1 != Since::Written   ? Result::ChangedSecond
           : since2 != Since::Written ? Result::ChangedFirst
                                      : Result::ChangedBoth;
}

// A regular file's read returns less than asked only at its end, so one read into a block
// larger than the file tells both its size and its content: no size asked for first.
FileComparer::Quick FileComparer::quick(int dir1, const char* name1, int dir2, const char* name2,
                                        Pair& pair, Result& verdict) {
    UniqueFd fd1(openat(dir1, name1, OpenFlags));
    if (!fd1.valid()) return Quick::Other;
    UniqueFd fd2(openat(dir2, name2, OpenFlags));
    if (!fd2.valid()) return Quick::Other;
    if (beforeFirstRead) beforeFirstRead(name1);
    makeBuffers();
    const ssize_t n1 = read(fd1.get(), buffer1_.get(), blockSize_);
    if (n1 < 0) return Quick::Other; // no longer a regular file, or a failing one
    const ssize_t n2 = read(fd2.get(), buffer2_.get(), blockSize_);
    if (n2 < 0) return Quick::Other;
    const auto size1 = static_cast<std::uint64_t>(n1), size2 = static_cast<std::uint64_t>(n2);
    if (size1 == blockSize_ && size2 == blockSize_) {
        // Counted once the sizes are known to agree, as the full way counts.
        pair.fd1 = std::move(fd1);
        pair.fd2 = std::move(fd2);
        return Quick::Longer;
    }
    const auto settled = afterFirstReads({fd1.get(), "", buffer1_.get(), size1},
                                         {fd2.get(), "", buffer2_.get(), size2});
    if (!settled) return Quick::Other;
    verdict = *settled;
    return Quick::Settled;
}

std::optional<FileComparer::Result> FileComparer::afterFirstReads(const FirstRead& read1,
                                                                  const FirstRead& read2) {
    const bool whole1 = read1.n < blockSize_, whole2 = read2.n < blockSize_;
    after_[0].stx_mask = after_[1].stx_mask = 0;
    if (!whole1 && !whole2) return std::nullopt;
    const Since since1 = sinceStart(read1.dir, read1.name, read1.n, whole1, after_[0]);
    const Since since2 = sinceStart(read2.dir, read2.name, read2.n, whole2, after_[1]);
    if (since1 == Since::Written || since2 == Since::Written) return changed(since1, since2);
    if (since1 != Since::Quiet || since2 != Since::Quiet) return std::nullopt;
    if (read1.n != read2.n) return Result::Different; // of other sizes: nothing counts as compared
    bytesRead_.first += read1.n;
    bytesRead_.second += read2.n;
    return std::memcmp(read1.data, read2.data, read1.n) == 0 ? Result::Same : Result::Different;
}

FileComparer::Result FileComparer::compare(int dir1, const char* name1, int dir2, const char* name2,
                                           int& error, Pair* large, const std::stop_token& stop,
                                           bool listedRegular) {
    Pair pair;
    method1_ = method2_ = ReadMethod::None;
    after_[0].stx_mask = after_[1].stx_mask = 0;
    std::uint64_t from = 0; // compared equal so far
    Result verdict = Result::Different;
    switch (listedRegular && !fromDisk_ ? quick(dir1, name1, dir2, name2, pair, verdict)
                                        : Quick::Other) {
    case Quick::Settled:
        return verdict;
    case Quick::Longer: {
        // Both filled a block: their sizes decide, then the rest is read. The first block
        // counts only when neither file was written since this comparer began.
        OpenedEntry a, b;
        a.fd = std::move(pair.fd1);
        b.fd = std::move(pair.fd2);
        struct statx sx1, sx2;
        const Since since1 = describe(a, sx1) ? sinceStart(sx1, a.fd.get(), "") : Since::Unsure;
        const Since since2 = describe(b, sx2) ? sinceStart(sx2, b.fd.get(), "") : Since::Unsure;
        // Written since: perhaps between the first read and the states just taken.
        if (since1 == Since::Written || since2 == Since::Written) return changed(since1, since2);
        if (auto settled = settle(a, b, error, pair)) return *settled;
        if (large && pair.size >= largeFrom_) break; // read again from its start
        if (pair.size < blockSize_ || since1 != Since::Quiet || since2 != Since::Quiet)
            break; // read again from its start, with the states just taken as before
        bytesRead_.first += blockSize_;
        bytesRead_.second += blockSize_;
        if (std::memcmp(buffer1_.get(), buffer2_.get(), blockSize_) != 0) return Result::Different;
        from = blockSize_;
        break;
    }
    case Quick::Other:
        if (auto settled = open(dir1, name1, dir2, name2, error, pair, fromDisk_)) return *settled;
        if (beforeFirstRead) beforeFirstRead(name1);
        break;
    }
    if (fromDisk_ && pair.size > 0) {
        method1_ =
            storage_.readFromStorage(pair.fd1.get(), pair.mount1, pair.dioFits1, pair.direct1);
        method2_ =
            storage_.readFromStorage(pair.fd2.get(), pair.mount2, pair.dioFits2, pair.direct2);
    }
    if (large && pair.size >= largeFrom_) {
        *large = std::move(pair);
        return Result::Large;
    }
    makeBuffers();
    if (pair.size > blockSize_) {
        posix_fadvise(pair.fd1.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        posix_fadvise(pair.fd2.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    // The size statx gave is where both end; no extra read to find the end. A failed read
    // leaves the content unknown; a file that ended early was written meanwhile.
    for (std::uint64_t offset = from; offset < pair.size; offset += blockSize_) {
        if (stop.stop_requested()) return Result::Different;
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(pair.size - offset, blockSize_));
        const ReadEnd end1 = readBlock(pair.fd1.get(), buffer1_.get(), want, offset, pair.direct1);
        if (end1 == ReadEnd::Failed) {
            error = errno;
            return Result::CannotOpenFirst;
        }
        if (end1 == ReadEnd::Full) bytesRead_.first += want;
        const ReadEnd end2 = readBlock(pair.fd2.get(), buffer2_.get(), want, offset, pair.direct2);
        if (end2 == ReadEnd::Failed) {
            error = errno;
            return Result::CannotOpenSecond;
        }
        if (end2 == ReadEnd::Full) bytesRead_.second += want;
        if (end1 != ReadEnd::Full || end2 != ReadEnd::Full)
            return unlessChanged(pair, Result::Different, end1 != ReadEnd::Full,
                                 end2 != ReadEnd::Full, after_);
        if (std::memcmp(buffer1_.get(), buffer2_.get(), want) != 0)
            return unlessChanged(pair, Result::Different, false, false, after_);
    }
    return unlessChanged(pair, Result::Same, false, false, after_);
}

QString cannotOpenMessage(const QString& path, int error) {
    return QStringLiteral("Cannot open file \"%1\". %2")
        .arg(FileNames::displayName(path), systemErrorText(error));
}

qint64 fileSizeOf(int dirFd, const char* name) {
    struct stat st;
    if (fstatat(dirFd, name, &st, 0) != 0 && fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    return st.st_size;
}

QString trimTrailingZeros(const QString& text) {
    const QString separator = QLocale().decimalPoint();
    if (!text.contains(separator)) return text;
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u'0')
        --end;
    QString s = text.left(end);
    if (s.endsWith(separator)) s.chop(separator.size());
    return s;
}

QString formatFileSize(qint64 size) {
    const auto number = [](qint64 bytes, double unit) {
        return trimTrailingZeros(QLocale().toString(static_cast<double>(bytes) / unit, 'f', 2));
    };
    if (size >= 1024000000) return number(size, 1073741824.0) + QStringLiteral(" GB");
    if (size >= 1024000) return number(size, 1048576.0) + QStringLiteral(" MB");
    if (size < 1000) return QString::number(size) + QStringLiteral(" B");
    return number(size, 1024.0) + QStringLiteral(" KB");
}

bool directoryExists(const QString& path) {
    // A NUL would cut the path short and name another folder: no folder has one.
    const QByteArray bytes = FileNames::encode(path);
    struct stat st;
    return !bytes.isEmpty() && !bytes.contains('\0') && stat(bytes.constData(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

int folderListError(const QString& path) {
    const QByteArray bytes = FileNames::encode(path);
    if (bytes.contains('\0')) return ENOENT;
    const UniqueFd fd(open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    return fd.valid() ? 0 : errno;
}

QString cannotReadFolderMessage(const QString& quotedName, int error) {
    return QStringLiteral("Folder %1 cannot be read. %2").arg(quotedName, systemErrorText(error));
}

QString cannotReadFileMessage(const QString& quotedName, int error) {
    return QStringLiteral("File %1 cannot be read. %2").arg(quotedName, systemErrorText(error));
}
