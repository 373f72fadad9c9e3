// What a bare system call costs on this machine: the best of five rounds of getppid,
// which does nothing but cross into the kernel and back. Built by bench/common.sh.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

int main() {
    constexpr int Calls = 2'000'000;
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        timespec start, end;
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (int i = 0; i < Calls; ++i)
            syscall(SYS_getppid);
        clock_gettime(CLOCK_MONOTONIC, &end);
        const double ns =
            ((end.tv_sec - start.tv_sec) * 1e9 + double(end.tv_nsec - start.tv_nsec)) / Calls;
        best = std::min(best, ns);
    }
    std::printf("a bare system call (getppid) costs %.0f ns here; %u cores\n", best,
                std::thread::hardware_concurrency());
}
