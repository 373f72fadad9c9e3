#pragma once

#include "mpi/Ranks.h"
#include "mpi/UnitWork.h"

// A rank other than 0: it does the units rank 0 hands it until rank 0 says the run is
// over, then says what it did. SIGINT is rank 0's to answer: mpirun passes it to every
// rank, and rank 0 tells the others to stop.
void workAsRank(Ranks& ranks, UnitSides sides);

// What a rank says at the end (StatsTag), and rank 0 about itself.
struct RankStats {
    std::uint64_t entries = 0, listed = 0, bytes = 0, messages = 0;
    std::uint64_t ranged = 0;    // bytes of very large pairs compared by ranges (rank 0 counts)
    std::uint64_t mainCpuUs = 0; // rank 0: its main thread's CPU time (units out, results in)
    std::uint64_t cpuUs = 0;     // the rank's own CPU time, every thread, at its end
};

// The CPU time (user and system) of this process, or of the calling thread.
std::uint64_t cpuUs(bool thisThread);
