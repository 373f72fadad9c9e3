#include "mpi/RankGuard.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t rankPid = 0;
volatile sig_atomic_t endAsked = 0;

void passOn(int signal) {
    endAsked = 1;
    if (rankPid > 0) kill(static_cast<pid_t>(rankPid), signal);
}

// The rank's number as the launcher gives it (Open MPI, then Slurm and PMIx).
const char* rankName() {
    for (const char* name : {"OMPI_COMM_WORLD_RANK", "PMIX_RANK", "SLURM_PROCID"})
        if (const char* value = std::getenv(name)) return value;
    return "0";
}

} // namespace

void guardRank() {
    const pid_t guard = getpid();
    const pid_t pid = fork();
    if (pid < 0) return; // no guard: the rank runs as mpirun started it
    if (pid == 0) {
        // The rank goes with its guard, so that none is left behind when mpirun kills it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != guard) _exit(2);
        return;
    }
    rankPid = pid;
    struct sigaction action {};
    action.sa_handler = passOn;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) _exit(2);
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    const int signal = WTERMSIG(status);
    // Ended as it was asked to: an interrupted rank, not a fault.
    if (endAsked && (signal == SIGINT || signal == SIGTERM || signal == SIGHUP)) _exit(130);
    std::fprintf(stderr, "pairview: Rank %s ended on signal %d (%s).\n", rankName(), signal,
                 strsignal(signal));
    _exit(2);
}
