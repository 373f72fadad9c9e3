#include "engine/reading/RingReads.h"

#include <QtGlobal>
#include <cerrno>
#include <fcntl.h>
#include <liburing.h>
#include <sys/mman.h>

namespace {

// As plain opens do, but without O_CLOEXEC: a slot of the ring is in no descriptor table.
constexpr int OpenFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK;
constexpr std::uint64_t CancelTag = UINT64_MAX;

} // namespace

RingReads::RingReads(unsigned files, std::size_t block)
    : ring_(std::make_unique<io_uring>()), capacity_(files), block_(block), dirs_(files),
      results_(files), names_(files) {}

RingReads::~RingReads() {
    if (ringReady_) io_uring_queue_exit(ring_.get()); // closes the files still in slots
    if (buffers_) munmap(buffers_, std::size_t{capacity_} * block_);
}

std::unique_ptr<RingReads> RingReads::make(unsigned files, std::size_t block) {
    std::unique_ptr<RingReads> r(new RingReads(files, block));
    // Each failing request gets its own completion; work the kernel defers is done when
    // this thread waits, not by interrupting it. Older kernels take fewer of the flags.
    const unsigned flagSets[] = {
        IORING_SETUP_SUBMIT_ALL | IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN,
        IORING_SETUP_SUBMIT_ALL | IORING_SETUP_COOP_TASKRUN,
        IORING_SETUP_SUBMIT_ALL,
    };
    for (const unsigned flags : flagSets) {
        io_uring_params params{};
        params.flags = flags;
        if (io_uring_queue_init_params(2 * files, r->ring_.get(), &params) == 0) {
            r->ringReady_ = true;
            break;
        }
    }
    if (!r->ringReady_ || io_uring_register_files_sparse(r->ring_.get(), files) != 0)
        return nullptr;
    void* p = mmap(nullptr, std::size_t{files} * block, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    r->buffers_ = static_cast<char*>(p);
    return r;
}

void RingReads::add(int dir, const std::string& name) {
    dirs_[count_] = dir;
    names_[count_] = name;
    results_[count_] = 0;
    ++count_;
}

bool RingReads::run(const std::stop_token& stop) {
    io_uring* ring = ring_.get();
    for (unsigned i = 0; i < count_; ++i) {
        // The read is linked: it starts once the open into the same slot is done, and is
        // cancelled when the open fails.
        io_uring_sqe* open = io_uring_get_sqe(ring);
        io_uring_prep_openat_direct(open, dirs_[i], names_[i].c_str(), OpenFlags, 0, i);
        open->flags |= IOSQE_IO_LINK;
        io_uring_sqe_set_data64(open, 2 * std::uint64_t{i});
        io_uring_sqe* read = io_uring_get_sqe(ring);
        io_uring_prep_read(read, static_cast<int>(i), buffers_ + std::size_t{i} * block_,
                           static_cast<unsigned>(block_), 0);
        read->flags |= IOSQE_FIXED_FILE;
        io_uring_sqe_set_data64(read, 2 * std::uint64_t{i} + 1);
    }
    // On a hot cache every request is done within the one call that submits them and
    // waits for them all. Otherwise the wait is in slices, so that a stopped run cancels
    // what has not started: a cold disk's batch may take far longer than an abort may.
    __kernel_timespec first{0, 5'000'000};
    io_uring_cqe* cqe = nullptr;
    int r = io_uring_submit_and_wait_timeout(ring, &cqe, 2 * count_, &first, nullptr);
    const unsigned unsent = io_uring_sq_ready(ring); // what the kernel did not take
    unsigned expected = 2 * count_ - unsent, seen = 0;
    bool ok = unsent == 0, cancelled = false, waited = true;
    while (seen < expected) {
        if (!waited) {
            __kernel_timespec slice{0, 5'000'000};
            r = io_uring_wait_cqes(ring, &cqe, expected - seen, &slice, nullptr);
        }
        waited = false;
        unsigned head = 0, n = 0;
        io_uring_for_each_cqe(ring, head, cqe) {
            const std::uint64_t tag = io_uring_cqe_get_data64(cqe);
            const unsigned i = static_cast<unsigned>(tag / 2);
            if (tag == CancelTag) {
                // answers for the others
            } else if (tag % 2 == 0) {
                if (cqe->res < 0) results_[i] = cqe->res; // stands over the cancelled read's
            } else if (results_[i] >= 0) {
                results_[i] = cqe->res;
            }
            ++n;
        }
        io_uring_cq_advance(ring, n);
        seen += n;
        if (r < 0 && r != -ETIME && r != -EINTR && n == 0) ok = false;
        if (!cancelled && (!ok || stop.stop_requested()) && seen < expected) {
            // Requests in flight still write into the buffers and slots: they end first.
            io_uring_sqe* cancel = io_uring_get_sqe(ring);
            io_uring_prep_cancel64(cancel, 0, IORING_ASYNC_CANCEL_ANY);
            io_uring_sqe_set_data64(cancel, CancelTag);
            // Sends what a failed submission left behind too: all of it answers.
            if (const int more = io_uring_submit(ring); more > 0)
                expected += static_cast<unsigned>(more);
            cancelled = true;
            ok = false;
        }
    }
    if (ok) {
        std::uint64_t read = 0;
        for (unsigned i = 0; i < count_; ++i)
            read += results_[i] >= 0;
        filesRead_.fetch_add(read, std::memory_order_relaxed);
    }
    return ok;
}

bool ringReadsWanted() {
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("PAIRVIEW_RING", &ok);
    return !ok || wanted != 0;
}
