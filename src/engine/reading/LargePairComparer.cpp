#include "engine/reading/LargePairComparer.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>

// One side's reads, one block at a time, on a thread of its own. The run's thread submits
// and compares; the reader's thread only reads into the buffer it was given.
class LargePairComparer::Reader {
public:
    Reader() : buffers_{makeBuffer(), makeBuffer()}, thread_([this] { loop(); }) {}
    ~Reader() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

    char* buffer(unsigned which) { return buffers_[which].get(); }

    void submit(int fd, bool direct, unsigned which, std::size_t want, std::uint64_t offset,
                RunWait* wait) {
        {
            std::lock_guard lock(mutex_);
            fd_ = fd;
            direct_ = direct;
            which_ = which;
            want_ = want;
            offset_ = offset;
            wait_ = wait;
            stop_ = wait->token();
            ++submitted_;
        }
        cv_.notify_all();
    }
    // Sequentially consistent with the store in loop(), as RunWait's waits need.
    bool idle() const { return completed_.load(std::memory_order_seq_cst) == submittedSeen(); }
    ReadEnd end() const { return end_; } // valid once idle
    int error() const { return error_; } // of a failed read; valid once idle
    // Waits, without pumping, for the read in flight: it ends within one block.
    void drain() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return completed_.load() == submitted_; });
    }

private:
    static AlignedBuffer makeBuffer() { return makeAlignedBuffer(FileComparer::BlockSize); }
    std::uint64_t submittedSeen() const {
        std::lock_guard lock(mutex_);
        return submitted_;
    }
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return quit_ || completed_.load() != submitted_; });
            if (quit_) return;
            const std::uint64_t seq = submitted_;
            const int fd = fd_;
            const bool direct = direct_;
            char* buffer = buffers_[which_].get();
            const std::size_t want = want_;
            const std::uint64_t offset = offset_;
            RunWait* wait = wait_;
            const bool stopped = stop_.stop_requested();
            lock.unlock();
            // Once the run stops, what is read no longer matters: the block only ends.
            const ReadEnd end =
                stopped ? ReadEnd::Failed : readBlock(fd, buffer, want, offset, direct);
            const int error = end == ReadEnd::Failed ? errno : 0;
            lock.lock();
            end_ = end;
            error_ = error;
            completed_.store(seq, std::memory_order_seq_cst);
            lock.unlock();
            cv_.notify_all();
            if (wait) wait->notify();
            lock.lock();
        }
    }

    // Guards the request (fd_ to stop_), submitted_, end_, error_ and quit_; completed_ is also
    // read without it. Nothing is called under it.
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    AlignedBuffer buffers_[2]; // [which]: the reader fills it, the run's thread reads it
    int fd_ = -1;
    bool direct_ = false;
    unsigned which_ = 0;
    std::size_t want_ = 0;
    std::uint64_t offset_ = 0;
    RunWait* wait_ = nullptr;
    std::stop_token stop_;
    std::uint64_t submitted_ = 0;
    std::atomic<std::uint64_t> completed_{0};
    ReadEnd end_ = ReadEnd::Failed;
    int error_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

LargePairComparer::LargePairComparer()
    : readers_{std::make_unique<Reader>(), std::make_unique<Reader>()} {}

LargePairComparer::~LargePairComparer() = default;

std::optional<FileComparer::Result> LargePairComparer::compare(const FileComparer::Pair& pair,
                                                               RunWait& wait,
                                                               std::atomic<std::uint64_t>& bytes1,
                                                               std::atomic<std::uint64_t>& bytes2,
                                                               int& error) {
    using Result = FileComparer::Result;
    const int fds[2] = {pair.fd1.get(), pair.fd2.get()};
    const bool direct[2] = {pair.direct1, pair.direct2};
    for (int fd : fds)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::uint64_t block = FileComparer::BlockSize;
    const auto wantAt = [&](std::uint64_t offset) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(pair.size - offset, block));
    };
    const auto issue = [&](std::uint64_t offset, unsigned which) {
        for (int side = 0; side < 2; ++side)
            readers_[side]->submit(fds[side], direct[side], which, wantAt(offset), offset, &wait);
    };
    // However the comparison ends, no read may still fill a buffer.
    const auto drain = [&] {
        for (auto& r : readers_)
            r->drain();
    };
    if (pair.size == 0) return FileComparer::unlessChanged(pair, Result::Same, false, false);
    issue(0, 0);
    unsigned which = 0;
    for (std::uint64_t offset = 0; offset < pair.size; offset += block, which ^= 1) {
        if (!wait.until([&] { return readers_[0]->idle() && readers_[1]->idle(); })) {
            drain();
            return std::nullopt;
        }
        const ReadEnd end1 = readers_[0]->end(), end2 = readers_[1]->end();
        if (end1 == ReadEnd::Full) bytes1.fetch_add(wantAt(offset), std::memory_order_relaxed);
        if (end2 == ReadEnd::Full) bytes2.fetch_add(wantAt(offset), std::memory_order_relaxed);
        if (end1 == ReadEnd::Failed || end2 == ReadEnd::Failed) {
            drain();
            if (wait.token().stop_requested()) return std::nullopt; // the stop failed the read
            const bool first = end1 == ReadEnd::Failed;
            error = readers_[first ? 0 : 1]->error();
            return first ? Result::CannotOpenFirst : Result::CannotOpenSecond;
        }
        if (end1 != ReadEnd::Full || end2 != ReadEnd::Full) { // ended before or after its size
            drain();
            return FileComparer::unlessChanged(pair, Result::Different, end1 != ReadEnd::Full,
                                               end2 != ReadEnd::Full);
        }
        if (offset + block < pair.size) issue(offset + block, which ^ 1);
        const std::size_t want = wantAt(offset);
        if (std::memcmp(readers_[0]->buffer(which), readers_[1]->buffer(which), want) != 0) {
            drain();
            return FileComparer::unlessChanged(pair, Result::Different, false, false);
        }
        if (!wait.pump()) {
            drain();
            return std::nullopt;
        }
    }
    return FileComparer::unlessChanged(pair, Result::Same, false, false);
}
