// Preloaded (LD_PRELOAD) into pairview and the ranks of pairview-mpi by tests/mpi.sh: a
// file changes while it is read, at a point that no timing decides. PAIRVIEW_CHANGE_FILES
// names files (absolute paths, ':' between them), each with the offset of the read that
// changes it (path@offset; none: its first read). That read, by any process, first writes
// the file's first bytes again as they are and gives it another modification time: only
// the change check can tell, never the contents. A mark in the folder
// PAIRVIEW_CHANGE_MARKS makes that once a file for all the processes of a job.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int MaxFiles = 8;
std::atomic<unsigned> done{0}; // a bit a file: its mark is there
std::atomic<bool> none{false}; // nothing to change in this process

void change(const char* path) {
    // File times come from a clock that may lag a tick behind the one a comparer started
    // by: a change must come later than that to be told by its time.
    usleep(30000);
    const int w = open(path, O_RDWR | O_CLOEXEC);
    if (w < 0) return;
    char first[8];
    const auto got = static_cast<ssize_t>(syscall(SYS_pread64, w, first, sizeof first, 0));
    const timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
    if (got < 0 || pwrite(w, first, static_cast<std::size_t>(got), 0) != got ||
        futimens(w, times) != 0)
        std::fprintf(stderr, "change_on_read: cannot change %s\n", path);
    close(w);
}

// offset: where the read starts, or -1 where the descriptor says.
void changeOnRead(int fd, off_t offset) {
    if (none.load(std::memory_order_relaxed)) return;
    const char* files = std::getenv("PAIRVIEW_CHANGE_FILES");
    const char* marks = std::getenv("PAIRVIEW_CHANGE_MARKS");
    if (!files || !marks || !*files) {
        none = true;
        return;
    }
    char link[32], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return;
    path[n] = '\0';
    int index = 0;
    long long from = 0;
    for (const char* p = files;; ++index) {
        if (!*p || index >= MaxFiles) return;
        const char* end = strchrnul(p, ':');
        const char* at =
            static_cast<const char*>(memchr(p, '@', static_cast<std::size_t>(end - p)));
        const char* nameEnd = at ? at : end;
        if (nameEnd - p == n && std::memcmp(p, path, static_cast<std::size_t>(n)) == 0) {
            from = at ? std::atoll(at + 1) : 0;
            break;
        }
        p = *end ? end + 1 : end;
    }
    if (done.load() & (1u << index)) return;
    if (offset < 0) offset = lseek(fd, 0, SEEK_CUR);
    if (offset < from) return;
    char mark[4096];
    std::snprintf(mark, sizeof mark, "%s/%d", marks, index);
    const int m = open(mark, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    done |= 1u << index;
    if (m < 0) return; // another process or thread changed it
    close(m);
    change(path);
}

template <typename F> F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t count) {
    static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
    changeOnRead(fd, -1);
    return real(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    changeOnRead(fd, offset);
    return real(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
    static const auto real = next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    changeOnRead(fd, offset);
    return real(fd, buffer, count, offset);
}
}
