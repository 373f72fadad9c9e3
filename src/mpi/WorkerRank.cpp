/*
 * Runs a loop that carries messages between rank 0 and a LocalWorker: units, ranges and answers go
 * in; results, asks and finished ranges go out. The start message has to come first, since the
 * worker is made from the folders it brings. A stop drops further work and output but keeps the
 * loop listening; a finish ends it, and the rank's figures are then sent.
 */
#include "mpi/WorkerRank.h"

#include "cli/CheckCommand.h"
#include "mpi/LocalWorker.h"
#include "mpi/Wire.h"

#include <chrono>
#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {
// mpirun ends a job (Ctrl+C, a rank that died) with SIGTERM to every rank and SIGKILL to
// all as soon as one has gone. So a rank leaves its unit at once but stays until rank 0,
// which has the same signal, has said how the run ended; a second at most.
volatile sig_atomic_t terminated = 0;

void onTerminate(int) {
    // Just a flag and a timer, as little else is allowed in a signal handler; the loop reads the
    // flag on its next pass.
    terminated = 1;
    alarm(1);
}

void endNow(int) {
    // Leaves without destructors or exit handlers, which could block or be unsafe inside a signal
    // handler.
    _exit(CheckCommand::Interrupted);
}
} // namespace

std::uint64_t cpuUs(bool thisThread) {
    rusage used{};
    if (getrusage(thisThread ? RUSAGE_THREAD : RUSAGE_SELF, &used) != 0) return 0;
    // Seconds are scaled before the microseconds are added: 1.5 s user and 0.25 s system give
    // 1750000.
    return static_cast<std::uint64_t>((used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1000000 +
                                      used.ru_utime.tv_usec + used.ru_stime.tv_usec);
}

void workAsRank(Ranks& ranks, UnitSides sides) {
    std::signal(SIGINT, SIG_IGN);
    // Set before the SIGTERM handler, which starts the alarm: without it SIGALRM would kill the
    // process by its default action.
    std::signal(SIGALRM, endNow);
    std::signal(SIGTERM, onTerminate);
    std::optional<LocalWorker> worker; // once the run's folders are known
    bool stop = false, finish = false;
    RankStats stats;
    const auto hear = [&](Ranks::Message& m) {
        WireIn in(std::move(m.bytes));
        switch (m.tag) {
        case Ranks::StartTag:
            sides.folder1 = in.text();
            sides.folder2 = in.text();
            worker.emplace(sides);
            break;
        case Ranks::UnitTag: {
            const std::uint64_t id = in.number();
            Unit unit = Unit::read(in);
            // Work that comes before the start or after a stop is read and dropped without a
            // reply.
            if (worker && !stop) worker->give(id, std::move(unit));
            break;
        }
        case Ranks::RangeTag:
            if (worker && !stop) worker->giveRange(RangeTask::read(in));
            break;
        case Ranks::AnswerTag: {
            const std::uint64_t id = in.number();
            const RangeEnd end = RangeEnd::read(in);
            // Unlike new work, an answer still reaches the worker after a stop.
            if (worker) worker->answer(id, end);
            break;
        }
        case Ranks::StopTag:
            stop = true;
            break;
        case Ranks::FinishTag:
            // Sets stop as well, so that the pass in progress still stops the worker before the
            // loop ends.
            finish = stop = true;
            break;
        default:
            break;
        }
    };
    while (!finish) {
        bool moved = false;
        // Takes every waiting message before looking at the worker, so a stop already here keeps
        // finished results from being sent.
        while (auto m = ranks.poll(0)) {
            hear(*m);
            moved = true;
        }
        if (terminated) stop = true;
        if (!worker) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // Runs on every pass once stop is set, so the worker has to bear repeated calls.
        if (stop) worker->stop(); // rank 0 waits for nothing more
        while (auto done = worker->take()) {
            moved = true;
            // Still takes the results, to empty the worker's queue, but sends and counts none.
            if (stop) continue;
            const std::optional<UnitResult>& result = done->second;
            WireOut out;
            out.number(done->first);
            // 1 when a result follows, 0 when the unit ended without one.
            out.number(result ? 1 : 0);
            if (result) {
                result->write(out);
                stats.entries += result->entries;
                stats.listed += result->listed();
            }
            ranks.send(0, Ranks::ResultTag, out.bytes(), out.findingBytes());
        }
        while (auto asked = worker->takeAsk()) {
            moved = true;
            if (stop) continue;
            WireOut out;
            out.number(asked->first);
            asked->second.write(out);
            ranks.send(0, Ranks::AskTag, out.bytes());
        }
        while (auto done = worker->takeRange()) {
            moved = true;
            if (stop) continue;
            WireOut out;
            out.number(done->first.split);
            out.number(done->first.part);
            done->second.write(out);
            ranks.send(0, Ranks::RangeDoneTag, out.bytes());
        }
        // Sleeps only after a pass that moved nothing, so a busy rank goes straight on.
        if (!moved) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    worker.reset();
    if (terminated) endNow(0); // rank 0 is gone: nothing more to say, nobody to finalize with
    WireOut out;
    // Rank 0 reads these five by position. The sent bytes and messages are taken before this
    // message goes out, so it does not count itself.
    out.number(stats.entries);
    out.number(stats.listed);
    out.number(ranks.sentBytes());
    out.number(ranks.sentMessages());
    out.number(cpuUs(false));
    ranks.send(0, Ranks::StatsTag, out.bytes());
}
