#pragma once

#include <QString>
#include <memory>

// Compares file contents relative to open folder handles, with two fixed buffers that
// live as long as the comparer. Only regular files are read: anything else (a FIFO,
// a socket, a device, a link that leads nowhere) has no content to compare; two such
// entries are the same when they are of one type (devices: one device number; links:
// one target).
class FileComparer {
public:
    enum class Result { Same, Different, CannotOpenFirst, CannotOpenSecond };
    static constexpr std::size_t BlockSize = 1 << 20;

    // On CannotOpen*, error holds the system's error number.
    Result compare(int dir1, const char* name1, int dir2, const char* name2, int& error);

private:
    std::unique_ptr<char[]> buffer1_, buffer2_;
};

// "Cannot open file "<path>". <system text>"
QString cannotOpenMessage(const QString& path, int error);

// The size recorded for the entry (links followed), -1 when it is not found.
qint64 fileSizeOf(int dirFd, const char* name);
// "1.5 KB": kilobytes from 1000 bytes on, two decimals at most, the user's separators.
QString formatFileSize(qint64 size);
QString trimTrailingZeros(const QString& text);
