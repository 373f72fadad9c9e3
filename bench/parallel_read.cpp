// The floor of a storage: lists every folder of the given trees and then reads every
// regular file in full, each phase with N requests in flight, and prints how long each
// phase took. Any compare of those trees has to do at least this much waiting.
//
//   parallel_read [-j N] [--list-only] ROOT...
//
// Built on its own by bench/common.sh, not part of the project's build.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct File {
    std::string path;
    off_t size;
};

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::atomic<long> errors{0};

void fail(const std::string& what, const std::string& path) {
    std::fprintf(stderr, "parallel_read: %s %s: %s\n", what.c_str(), path.c_str(),
                 std::strerror(errno));
    ++errors;
}

// Folders are handed out as they are found, so a wide tree has many listings in flight.
class Lister {
public:
    explicit Lister(const std::vector<std::string>& roots) : pending_(roots.begin(), roots.end()) {}

    void work() {
        std::vector<File> found;
        for (;;) {
            std::string dir;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !pending_.empty() || busy_ == 0; });
                if (pending_.empty()) break;
                dir = std::move(pending_.front());
                pending_.pop_front();
                ++busy_;
            }
            std::vector<std::string> subdirs;
            list(dir, subdirs, found);
            {
                std::lock_guard lock(mutex_);
                for (auto& s : subdirs)
                    pending_.push_back(std::move(s));
                --busy_;
                ++folders_;
            }
            ready_.notify_all();
        }
        std::lock_guard lock(mutex_);
        files_.insert(files_.end(), std::make_move_iterator(found.begin()),
                      std::make_move_iterator(found.end()));
    }

    std::vector<File>& files() { return files_; }
    long folders() const { return folders_; }

private:
    static void list(const std::string& dir, std::vector<std::string>& subdirs,
                     std::vector<File>& found) {
        const std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
        if (!d) return fail("cannot list", dir);
        // A comparer needs every entry's kind and size, so each entry is looked at.
        for (;;) {
            errno = 0;
            const dirent* e = readdir(d.get());
            if (!e) {
                if (errno) fail("cannot list", dir);
                break;
            }
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
            struct stat st;
            if (fstatat(dirfd(d.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                fail("cannot stat", dir + '/' + e->d_name);
                continue;
            }
            std::string path = dir + '/' + e->d_name;
            if (S_ISDIR(st.st_mode))
                subdirs.push_back(std::move(path));
            else if (S_ISREG(st.st_mode))
                found.push_back({std::move(path), st.st_size});
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> pending_;
    int busy_ = 0;
    long folders_ = 0;
    std::vector<File> files_;
};

long long readAll(const std::vector<File>& files, int readers) {
    std::atomic<size_t> next{0};
    std::atomic<long long> bytes{0};
    const auto work = [&] {
        // Untouched pages cost nothing: small files fault in only what they use.
        constexpr size_t bufferSize = 1 << 20;
        const auto buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
        long long mine = 0;
        for (size_t i; (i = next++) < files.size();) {
            Fd fd(open(files[i].path.c_str(), O_RDONLY | O_CLOEXEC));
            if (fd.get() < 0) {
                fail("cannot open", files[i].path);
                continue;
            }
            // Read up to the listed size: one more read to see the end would be one more request.
            for (off_t left = files[i].size; left > 0;) {
                const ssize_t n =
                    read(fd.get(), buffer.get(), std::min<off_t>(left, off_t(bufferSize)));
                if (n < 0) {
                    fail("cannot read", files[i].path);
                    break;
                }
                if (n == 0) break;
                left -= n;
                mine += n;
            }
        }
        bytes += mine;
    };
    std::vector<std::jthread> pool;
    for (int i = 0; i < readers; ++i)
        pool.emplace_back(work);
    pool.clear();
    return bytes;
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char* argv[]) {
    int readers = 32;
    bool listOnly = false;
    std::vector<std::string> roots;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-j" && i + 1 < argc)
            readers = std::atoi(argv[++i]);
        else if (arg == "--list-only")
            listOnly = true;
        else
            roots.push_back(arg);
    }
    if (roots.empty() || readers < 1) {
        std::fprintf(stderr, "usage: %s [-j N] [--list-only] ROOT...\n", argv[0]);
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    Lister lister(roots);
    {
        std::vector<std::jthread> pool;
        for (int i = 0; i < readers; ++i)
            pool.emplace_back([&] { lister.work(); });
    }
    const double listed = since(start);
    const auto readStart = std::chrono::steady_clock::now();
    const long long bytes = listOnly ? 0 : readAll(lister.files(), readers);
    const double read = since(readStart);
    std::printf("readers %d, folders %ld, files %zu, bytes %lld\n", readers, lister.folders(),
                lister.files().size(), bytes);
    std::printf("list %.3f s, read %.3f s, total %.3f s\n", listed, read, since(start));
    return errors ? 1 : 0;
}
