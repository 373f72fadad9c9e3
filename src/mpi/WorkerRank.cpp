#include "mpi/WorkerRank.h"

#include "mpi/Wire.h"

#include <QElapsedTimer>
#include <chrono>
#include <csignal>
#include <deque>
#include <thread>

namespace {
// How often a rank inside a unit looks for word from rank 0 (a stop, more units).
constexpr qint64 LookEveryMs = 5;
} // namespace

void workAsRank(Ranks& ranks, UnitSides sides) {
    std::signal(SIGINT, SIG_IGN);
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
            return !stop;
        };
        const std::optional<UnitResult> result = doUnit(unit, sides, running);
        if (stop) continue; // rank 0 waits for nothing more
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
    WireOut out;
    out.number(stats.entries);
    out.number(stats.listed);
    out.number(ranks.sentBytes());
    out.number(ranks.sentMessages());
    ranks.send(0, Ranks::StatsTag, out.bytes());
}
