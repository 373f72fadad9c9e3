#include "FileRoutines.h"

#include "base/FullIo.h"
#include "base/UniqueFd.h"

#include <QLocale>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace {

struct Opened {
    UniqueFd fd;
    struct stat st {};
    bool ok = false;
    int error = 0;
    std::string linkTarget; // for a link that leads nowhere (dangling, or a loop)
};

// O_NONBLOCK: opening a FIFO must never wait for a writer. A socket cannot be opened
// at all (ENXIO); it is still an entry with a type, so it is not an open failure.
Opened openEntry(int dir, const char* name) {
    Opened o;
    o.fd.reset(openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (o.fd.valid()) {
        o.ok = fstat(o.fd.get(), &o.st) == 0;
        o.error = o.ok ? 0 : errno;
        return o;
    }
    o.error = errno;
    if (o.error == ENXIO) {
        o.ok = fstatat(dir, name, &o.st, 0) == 0 && S_ISSOCK(o.st.st_mode);
    } else if (o.error == ENOENT || o.error == ELOOP) {
        // A link whose target is missing or loops is still an entry: compared as a link.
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

FileComparer::Result FileComparer::compare(int dir1, const char* name1, int dir2, const char* name2,
                                           int& error) {
    Opened a = openEntry(dir1, name1);
    if (!a.ok) {
        error = a.error;
        return Result::CannotOpenFirst;
    }
    Opened b = openEntry(dir2, name2);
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
    if (!buffer1_) {
        buffer1_ = std::make_unique_for_overwrite<char[]>(BlockSize);
        buffer2_ = std::make_unique_for_overwrite<char[]>(BlockSize);
    }
    auto left = static_cast<std::uint64_t>(a.st.st_size);
    if (left > BlockSize) {
        posix_fadvise(a.fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        posix_fadvise(b.fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    // The size fstat gave is where both end; no extra read to find the end. A failed read,
    // or a file that shrank, is a difference.
    while (left > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, BlockSize));
        const auto full = static_cast<ssize_t>(want);
        if (FullIo::readFully(a.fd.get(), buffer1_.get(), want) != full ||
            FullIo::readFully(b.fd.get(), buffer2_.get(), want) != full ||
            std::memcmp(buffer1_.get(), buffer2_.get(), want) != 0)
            return Result::Different;
        left -= want;
    }
    return Result::Same;
}

QString cannotOpenMessage(const QString& path, int error) {
    return QStringLiteral("Cannot open file \"%1\". %2")
        .arg(path, QString::fromLocal8Bit(std::strerror(error)));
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
