#include "FileRoutines.h"

#include "base/Error.h"
#include "base/FileNames.h"
#include "base/FullIo.h"
#include "base/UniqueFd.h"

#include <QLocale>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Opened {
    UniqueFd fd;
    struct stat st {};
    bool ok = false;
    int error = 0;
    std::string linkTarget; // for a link that leads nowhere (dangling, or a loop)
};

// O_NONBLOCK: opening a FIFO must never wait for a writer.
constexpr int OpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// A socket cannot be opened at all (ENXIO); it is still an entry with a type, so it is
// not an open failure.
Opened openEntry(int dir, const char* name) {
    Opened o;
    o.fd.reset(openat(dir, name, OpenFlags));
    if (o.fd.valid()) {
        o.ok = fstat(o.fd.get(), &o.st) == 0;
        o.error = o.ok ? 0 : errno;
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

} // namespace

// A failed read, or a file that shrank, is a difference.
bool readFullyAt(int fd, char* buffer, std::size_t want, std::uint64_t offset) {
    return FullIo::readFully(fd, buffer, want, static_cast<off_t>(offset)) ==
           static_cast<ssize_t>(want);
}

FileComparer::FileComparer(std::size_t blockSize, std::uint64_t largeFrom)
    : blockSize_(blockSize), largeFrom_(largeFrom) {}

namespace {

// Both entries are open, or settled as links and sockets: what needs no content.
std::optional<FileComparer::Result> settle(Opened& a, Opened& b, int& error,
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
    if (a.st.st_size != b.st.st_size) return Result::Different;
    pair.fd1 = std::move(a.fd);
    pair.fd2 = std::move(b.fd);
    pair.size = static_cast<std::uint64_t>(a.st.st_size);
    return std::nullopt;
}

Opened described(UniqueFd fd) {
    Opened o;
    o.fd = std::move(fd);
    o.ok = fstat(o.fd.get(), &o.st) == 0;
    o.error = o.ok ? 0 : errno;
    return o;
}

} // namespace

std::optional<FileComparer::Result> FileComparer::open(int dir1, const char* name1, int dir2,
                                                       const char* name2, int& error, Pair& pair) {
    Opened a = openEntry(dir1, name1);
    if (!a.ok) {
        error = a.error;
        return Result::CannotOpenFirst;
    }
    Opened b = openEntry(dir2, name2);
    return settle(a, b, error, pair);
}

void FileComparer::makeBuffers() {
    if (buffer1_) return;
    buffer1_ = std::make_unique_for_overwrite<char[]>(blockSize_);
    buffer2_ = std::make_unique_for_overwrite<char[]>(blockSize_);
}

// A regular file's read returns less than asked only at its end, so one read into a block
// larger than the file tells both its size and its content: no fstat on either side.
FileComparer::Quick FileComparer::quick(int dir1, const char* name1, int dir2, const char* name2,
                                        Pair& pair) {
    UniqueFd fd1(openat(dir1, name1, OpenFlags));
    if (!fd1.valid()) return Quick::Other;
    UniqueFd fd2(openat(dir2, name2, OpenFlags));
    if (!fd2.valid()) return Quick::Other;
    makeBuffers();
    const ssize_t n1 = read(fd1.get(), buffer1_.get(), blockSize_);
    if (n1 < 0) return Quick::Other; // no longer a regular file, or a failing one
    const ssize_t n2 = read(fd2.get(), buffer2_.get(), blockSize_);
    if (n2 < 0) return Quick::Other;
    if (n1 != n2) return Quick::Different; // of other sizes: nothing counts as compared
    if (static_cast<std::size_t>(n1) == blockSize_) {
        // Counted once the sizes are known to agree, as the full way counts.
        pair.fd1 = std::move(fd1);
        pair.fd2 = std::move(fd2);
        return Quick::Longer;
    }
    bytesRead_.first += static_cast<std::uint64_t>(n1);
    bytesRead_.second += static_cast<std::uint64_t>(n2);
    return std::memcmp(buffer1_.get(), buffer2_.get(), static_cast<std::size_t>(n1)) == 0
               ? Quick::Same
               : Quick::Different;
}

FileComparer::Result FileComparer::compare(int dir1, const char* name1, int dir2, const char* name2,
                                           int& error, Pair* large, const std::stop_token& stop,
                                           bool listedRegular) {
    Pair pair;
    std::uint64_t from = 0; // compared equal so far
    switch (listedRegular ? quick(dir1, name1, dir2, name2, pair) : Quick::Other) {
    case Quick::Same:
        return Result::Same;
    case Quick::Different:
        return Result::Different;
    case Quick::Longer: {
        // Both filled a block: their sizes decide, then the rest is read.
        Opened a = described(std::move(pair.fd1)), b = described(std::move(pair.fd2));
        if (auto settled = settle(a, b, error, pair)) return *settled;
        if (pair.size < blockSize_) return Result::Different; // it shrank after the read
        if (large && pair.size >= largeFrom_) break;          // read again from its start
        bytesRead_.first += blockSize_;
        bytesRead_.second += blockSize_;
        if (std::memcmp(buffer1_.get(), buffer2_.get(), blockSize_) != 0) return Result::Different;
        from = blockSize_;
        break;
    }
    case Quick::Other:
        if (auto settled = open(dir1, name1, dir2, name2, error, pair)) return *settled;
        break;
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
    // The size fstat gave is where both end; no extra read to find the end.
    for (std::uint64_t offset = from; offset < pair.size; offset += blockSize_) {
        if (stop.stop_requested()) return Result::Different;
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(pair.size - offset, blockSize_));
        if (!readFullyAt(pair.fd1.get(), buffer1_.get(), want, offset)) return Result::Different;
        bytesRead_.first += want;
        if (!readFullyAt(pair.fd2.get(), buffer2_.get(), want, offset)) return Result::Different;
        bytesRead_.second += want;
        if (std::memcmp(buffer1_.get(), buffer2_.get(), want) != 0) return Result::Different;
    }
    return Result::Same;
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
