#include "RingReads.h"

#include <QtGlobal>
#include <cerrno>
#include <fcntl.h>
#include <liburing.h>
#include <sys/mman.h>

namespace {

// As plain opens do, but without O_CLOEXEC: a slot of the ring is in no descriptor table.
constexpr int OpenFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK;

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

bool RingReads::run() {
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
    // Every request submitted gives one completion, a cancelled read too.
    const unsigned expected = 2 * count_;
    unsigned submitted = 0, seen = 0;
    while (seen < expected) {
        const int r = io_uring_submit_and_wait(ring, expected - seen);
        if (r > 0) submitted += static_cast<unsigned>(r);
        if (r < 0 && r != -EINTR) {
            // Requests in flight still write into the buffers and slots: wait them out. The
            // ring is not used again.
            io_uring_cqe* cqe = nullptr;
            while (seen < submitted && io_uring_wait_cqe(ring, &cqe) == 0) {
                io_uring_cqe_seen(ring, cqe);
                ++seen;
            }
            return false;
        }
        io_uring_cqe* cqe = nullptr;
        unsigned head = 0, n = 0;
        io_uring_for_each_cqe(ring, head, cqe) {
            const std::uint64_t tag = io_uring_cqe_get_data64(cqe);
            const unsigned i = static_cast<unsigned>(tag / 2);
            if (tag % 2 == 0) {
                if (cqe->res < 0) results_[i] = cqe->res; // stands over the cancelled read's
            } else if (results_[i] >= 0) {
                results_[i] = cqe->res;
            }
            ++n;
        }
        io_uring_cq_advance(ring, n);
        seen += n;
    }
    return true;
}

bool ringReadsWanted() {
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("PAIRVIEW_RING", &ok);
    return !ok || wanted != 0;
}
