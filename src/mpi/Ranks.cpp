/*
 * Wraps MPI for one thread: construction starts MPI and learns this process's rank, destruction
 * completes pending sends before MPI ends. Ranks other than 0 block in send(), while rank 0 queues
 * nonblocking sends whose buffers live in pending_. Both send() on rank 0 and poll() clear
 * finished ones from that queue.
 */
#include "mpi/Ranks.h"

#include "base/Error.h"

#include <cstdlib>
#include <mpi.h>

struct Ranks::Pending {
    QByteArray bytes;
    MPI_Request request = MPI_REQUEST_NULL;
};

Ranks::Ranks(int& argc, char**& argv) {
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
}

Ranks::~Ranks() {
    reap(true);
    MPI_Finalize();
}

void Ranks::reap(bool all) {
    // Goes from the oldest send and, unless all is set, stops at the first unfinished one; later
    // sends that are done wait behind it.
    while (!pending_.empty()) {
        Pending* p = pending_.front().get();
        int done = 0;
        if (all)
            MPI_Wait(&p->request, MPI_STATUS_IGNORE);
        else
            MPI_Test(&p->request, &done, MPI_STATUS_IGNORE);
        if (!all && !done) return;
        pending_.pop_front();
    }
}

void Ranks::send(int to, Tag tag, const QByteArray& bytes, std::uint64_t findingBytes) {
    sentBytes_ += static_cast<std::uint64_t>(bytes.size()) - findingBytes;
    ++sentMessages_;
    if (rank_ != 0) {
        MPI_Send(bytes.constData(), static_cast<int>(bytes.size()), MPI_BYTE, to, tag,
                 MPI_COMM_WORLD);
        return;
    }
    auto p = std::make_unique<Pending>();
    // MPI reads this buffer until the request completes, so it must live as long as the request.
    p->bytes = bytes;
    MPI_Isend(p->bytes.constData(), static_cast<int>(p->bytes.size()), MPI_BYTE, to, tag,
              MPI_COMM_WORLD, &p->request);
    pending_.push_back(std::move(p));
    reap(false);
}

std::optional<Ranks::Message> Ranks::poll(int from) {
    reap(false);
    int arrived = 0;
    MPI_Status status;
    MPI_Iprobe(from < 0 ? MPI_ANY_SOURCE : from, MPI_ANY_TAG, MPI_COMM_WORLD, &arrived, &status);
    if (!arrived) return std::nullopt;
    int count = 0;
    MPI_Get_count(&status, MPI_BYTE, &count);
    Message m;
    m.from = status.MPI_SOURCE;
    m.tag = status.MPI_TAG;
    m.bytes.resize(count);
    // Names the probed source and tag, so that the message measured is the one received.
    MPI_Recv(m.bytes.data(), count, MPI_BYTE, m.from, m.tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    return m;
}

void Ranks::abortJob(int status) {
    MPI_Abort(MPI_COMM_WORLD, status);
    std::abort(); // MPI_Abort does not come back
}
