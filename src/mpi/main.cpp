#include "base/Error.h"
#include "cli/CheckCommand.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "engine/manifest/ManifestWriter.h"
#include "engine/reading/OpenFileLimit.h"
#include "mpi/RankCores.h"
#include "mpi/RankGuard.h"
#include "mpi/SharedWalk.h"
#include "mpi/Wire.h"
#include "mpi/WorkerRank.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

// How long rank 0 waits at the end for the others to say what they did.
constexpr qint64 StatsWaitMs = 5000;

UnitSides sidesOf(const CheckOptions& o, const Ranks& ranks) {
    Selection selection{o.mode, o.extensions, o.skipHidden, o.fromDisk, o.everyFolder};
    UnitSides sides;
    sides.fromDisk = o.fromDisk;
    sides.ranks = ranks.size();
    try {
        validateSelection(selection);
        sides.filter = scanFilterFor(selection);
    } catch (const PairviewError&) {
        // Rank 0 says what is wrong with it, and no unit comes.
    }
    return sides;
}

// The run is over: every other rank says what it did; with PAIRVIEW_MPI_STATS set, the
// figures go to that file (for the benchmark). They end with status 0: a rank that ends
// with another before rank 0 makes mpirun end the job at once, rank 0's last lines lost.
void finish(Ranks& ranks, std::vector<RankStats>& stats) {
    for (int r = 1; r < ranks.size(); ++r)
        ranks.send(r, Ranks::FinishTag, {});
    int heard = 1;
    QElapsedTimer since;
    since.start();
    while (heard < ranks.size() && since.elapsed() < StatsWaitMs) {
        std::optional<Ranks::Message> m = ranks.poll();
        if (!m) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (m->tag != Ranks::StatsTag) continue;
        WireIn in(std::move(m->bytes));
        RankStats& s = stats[static_cast<std::size_t>(m->from)];
        in.number(); // the rank's own count of entries: rank 0's is of the results it took
        in.number();
        s.bytes = in.number();
        s.messages = in.number();
        if (!in.atEnd()) s.cpuUs = in.number();
        ++heard;
    }
    stats[0].mainCpuUs = cpuUs(true) - stats[0].mainCpuUs;
    stats[0].cpuUs = cpuUs(false);
    stats[0].bytes = ranks.sentBytes();
    stats[0].messages = ranks.sentMessages();
    const QString file = qEnvironmentVariable("PAIRVIEW_MPI_STATS");
    if (file.isEmpty()) return;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    for (std::size_t r = 0; r < stats.size(); ++r)
        out.write(QStringLiteral(
                      "rank %1 entries %2 listed %3 bytes %4 messages %5 ranged %6 main_cpu_us %7 "
                      "cpu_us %8\n")
                      .arg(r)
                      .arg(stats[r].entries)
                      .arg(stats[r].listed)
                      .arg(stats[r].bytes)
                      .arg(stats[r].messages)
                      .arg(stats[r].ranged)
                      .arg(stats[r].mainCpuUs)
                      .arg(stats[r].cpuUs)
                      .toUtf8());
}

// mpirun answers Ctrl+C itself: it sends every rank SIGTERM, and SIGKILL a second later.
// Rank 0 takes SIGTERM as the Ctrl+C it stands for, so that the run ends as an interrupted
// check ends; the others leave their units at once and wait for its word. It may come twice (to the
// rank's process group and through its guard): a second SIGINT would end rank 0 before it says so.
volatile sig_atomic_t terminating = 0;

void onTerminate(int) {
    if (terminating) return;
    terminating = 1;
    std::raise(SIGINT);
}

const ProgramTexts& mpiTexts() {
    static const ProgramTexts texts{
        QStringLiteral("pairview-mpi"),
        QStringLiteral("Usage: mpirun [MPIRUN-OPTION]... -np N pairview-mpi --check [OPTION]... "
                       "FOLDER1 FOLDER2\n"),
        QStringLiteral(
            "Give the verdict of pairview --check, with the work shared by the ranks of an MPI\n"
            "job: every rank must see both folders at the same paths (a parallel or network\n"
            "file system). Rank 0 writes the lines, JSON, report and exit status. Manifests,\n"
            "far sides and --compare are run by rank 0 alone; --manifest writes a manifest\n"
            "on rank 0.\n")};
    return texts;
}

int firstRank(Ranks& ranks, const CommandLine& command, char* program) {
    // SIGINT stands for SIGTERM here, even where the job was started with it ignored.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, onTerminate);
    std::vector<RankStats> stats(static_cast<std::size_t>(ranks.size()));
    stats[0].mainCpuUs = cpuUs(true); // the run's own, from here
    int status = 0;
    if (command.action != CommandLine::Action::Check) {
        CommandLine only = command;
        if (only.action == CommandLine::Action::Window) {
            only.action = CommandLine::Action::Usage;
            only.error = QStringLiteral("missing option '--check'");
        }
        status = runWithoutWindow(only, program, mpiTexts());
    } else {
        int argc = 1;
        char* argv[] = {program, nullptr};
        QCoreApplication app(argc, argv);
        const UnitSides sides = sidesOf(command.check, ranks);
        CheckCommand check(command.folders, command.check);
        check.walkFoldersWith([&](const FolderWalkPlan& plan) {
            UnitSides own = sides;
            own.filter = plan.filter;
            return std::make_unique<SharedWalk>(plan, ranks, own, stats);
        });
        status = check.run();
    }
    if (status == CheckCommand::Interrupted) {
        // The other ranks are ending too (mpirun ends the job): they hear that the run is
        // over and end; waiting for them, or in MPI_Finalize, would outlast the second
        // before mpirun's SIGKILL.
        Console::flushOut();
        std::fflush(nullptr);
        for (int r = 1; r < ranks.size(); ++r)
            ranks.send(r, Ranks::FinishTag, {});
        ranks.waitForSends();
        _exit(status);
    }
    finish(ranks, stats);
    return status;
}

} // namespace

// mpirun -np N pairview-mpi --check [OPTION]... FOLDER1 FOLDER2: the check of pairview
// --check, its work shared by the job's ranks; rank 0 writes what pairview writes.
int main(int argc, char* argv[]) {
    widenDefaultBinding(); // while the launcher is the parent; the rank's threads inherit it
    guardRank();
    raiseOpenFileLimit();
    Ranks ranks(argc, argv);
    const CommandLine command = parseCommandLine(argc, argv);
    if (ranks.rank() == 0) return firstRank(ranks, command, argv[0]);
    workAsRank(ranks, sidesOf(command.check, ranks));
    return 0;
}
