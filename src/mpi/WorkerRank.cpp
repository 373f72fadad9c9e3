#include "mpi/WorkerRank.h"

#include "cli/CheckCommand.h"
#include "mpi/Wire.h"

#include <QElapsedTimer>
#include <chrono>
#include <csignal>
#include <deque>
#include <thread>
#include <unistd.h>

namespace {
// How often a rank inside a unit looks for word from rank 0 (a stop, more units).
constexpr qint64 LookEveryMs = 5;

// mpirun ends a job (Ctrl+C, a rank that died) with SIGTERM to every rank and SIGKILL to
// all as soon as one has gone. So a rank leaves its unit at once but stays until rank 0,
// which has the same signal, has said how the run ended; a second at most.
volatile sig_atomic_t terminated = 0;

void onTerminate(int) {
    terminated = 1;
    alarm(1);
}

void endNow(int) {
    _exit(CheckCommand::Interrupted);
}
} // namespace

void workAsRank(Ranks& ranks, UnitSides sides) {
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGALRM, endNow);
    std::signal(SIGTERM, onTerminate);
    std::deque<std::pair<std::uint64_t, Unit>> units;
    bool started = false, stop = false, finish = false;
    RankStats stats;
    const auto hear = [&](Ranks::Message& m) {
        WireIn in(std::move(m.bytes));
        switch (m.tag) {
        case Ranks::StartTag:
            sides.folder1 = in.text();
            sides.folder2 = in.text();
            started = true;
            break;
        case Ranks::UnitTag: {
            const std::uint64_t id = in.number();
            units.emplace_back(id, Unit::read(in));
            break;
        }
        case Ranks::StopTag:
            stop = true;
            units.clear();
            break;
        case Ranks::FinishTag:
            finish = stop = true;
            units.clear();
            break;
        default:
            break;
        }
    };
    while (!finish) {
        while (auto m = ranks.poll(0))
            hear(*m);
        if (terminated) units.clear();
        if (units.empty() || !started) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        auto [id, unit] = std::move(units.front());
        units.pop_front();
        QElapsedTimer since;
        since.start();
        const auto running = [&] {
            if (since.elapsed() >= LookEveryMs) {
                since.start();
                while (auto m = ranks.poll(0))
                    hear(*m);
            }
            return !stop && !terminated;
        };
        const std::optional<UnitResult> result = doUnit(unit, sides, running);
        if (stop || terminated) continue; // rank 0 waits for nothing more
        WireOut out;
        out.number(id);
        out.number(result ? 1 : 0);
        if (result) {
            result->write(out);
            stats.entries += result->entries;
            stats.listed += result->listed();
        }
        ranks.send(0, Ranks::ResultTag, out.bytes(), out.findingBytes());
    }
    if (terminated) endNow(0); // rank 0 is gone: nothing more to say, nobody to finalize with
    WireOut out;
    out.number(stats.entries);
    out.number(stats.listed);
    out.number(ranks.sentBytes());
    out.number(ranks.sentMessages());
    ranks.send(0, Ranks::StatsTag, out.bytes());
}
