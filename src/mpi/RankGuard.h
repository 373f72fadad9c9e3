#pragma once

// The process that mpirun starts for a rank stays small and only watches: it forks the
// rank's real process at once and waits for it. A rank that dies of a signal (a crash, the
// kernel's out-of-memory killer, kill -9) is then named with its cause on standard error,
// and the guard ends with status 2, which mpirun makes the job's and ends the other ranks
// with; mpirun itself would only say the signal's status. SIGINT and SIGTERM that reach
// the guard (mpirun ending the job) go on to the rank, whose own status then stands.
//
// Returns in the rank's process only; the guard ends with the rank. Call it first in
// main, while the process has one thread.
void guardRank();
