#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

struct io_uring;

// Opens files and reads the first block of each, many at a time, with one call to the
// kernel for them all (io_uring). On a hot cache an open or a read costs little more than
// the kernel's entry and exit, which one call per batch pays once. Each file goes into a
// slot of the ring's own table of files, where the next open into that slot closes it: no
// descriptor of the process is used, and no close is asked for.
//
// One thread only: the ring is made for the thread that makes it.
class RingReads {
public:
    // Null where the kernel has no io_uring, refuses it, or lacks a part used here; the
    // caller then reads with plain calls.
    static std::unique_ptr<RingReads> make(unsigned files, std::size_t block);
    ~RingReads();
    RingReads(const RingReads&) = delete;
    RingReads& operator=(const RingReads&) = delete;

    unsigned size() const { return count_; }
    // File size() is to be opened relative to dir.
    void add(int dir, const std::string& name);
    // Opens and reads every file added. False when the ring itself failed or the stop
    // came first: then no result holds, the ring is not to be used again, and the caller
    // reads the plain way (if at all).
    bool run(const std::stop_token& stop = {});
    // Bytes read into data(i) (a block at most), or -errno when the file could not be
    // opened or read.
    int result(unsigned i) const { return results_[i]; }
    const char* data(unsigned i) const { return buffers_ + std::size_t{i} * block_; }
    int dir(unsigned i) const { return dirs_[i]; }
    const std::string& name(unsigned i) const { return names_[i]; }
    void clear() { count_ = 0; }

    // Files that every ring of the process has opened and read so far: a test that means
    // to read through a ring tells by it that one did.
    static std::uint64_t filesRead() { return filesRead_.load(std::memory_order_relaxed); }

private:
    RingReads(unsigned files, std::size_t block);

    std::unique_ptr<io_uring> ring_;
    bool ringReady_ = false;
    const unsigned capacity_;
    const std::size_t block_;
    char* buffers_ = nullptr; // capacity_ blocks, mapped: only the pages reads fill are used
    unsigned count_ = 0;
    std::vector<int> dirs_, results_;
    std::vector<std::string> names_;
    static inline std::atomic<std::uint64_t> filesRead_{0};
};

// Whether runs may read through a ring (PAIRVIEW_RING=0 says no, for measuring).
bool ringReadsWanted();
