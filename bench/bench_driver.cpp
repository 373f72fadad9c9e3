// Times one compare run over two folders and prints where the time goes: each phase,
// the findings, the longest stretch between two pumps and the memory the trees took.
// By default the engine's run goes headless and pumps by the clock as the window does;
// --window runs the real window's run offscreen instead.
#include "app/MainWindow.h"
#include "base/Error.h"
#include "engine/manifest/ManifestFacts.h"
#include "engine/reading/OpenFileLimit.h"
#include "engine/run/CompareRun.h"
#include "engine/run/ProgressEstimate.h"
#include "engine/run/PumpClock.h"
#include "platform/MessageBoxes.h"
#include "platform/Sound.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// The field name comes with its colon: for "VmRSS:    5120 kB" std::stol gets the rest of the
// line, skips the blanks and stops at the unit, giving 5120. The result is 0 when the file cannot
// be opened or no line starts with the field.
long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return 0;
}

// Prints each phase's time when the next one begins.
class Phases {
public:
    void step(RunStep step) {
        switch (step) {
        case RunStep::Scan:
            begin("scan 1");
            break;
        case RunStep::Tree1Built:
            begin("scan 2");
            break;
        case RunStep::Pass1:
            begin("pass 1");
            break;
        case RunStep::Pass2:
            begin("pass 2");
            break;
        case RunStep::Pass2Done:
            begin("end"); // what follows the passes: trees shown, report, result
            break;
        case RunStep::Tree2Built:
        case RunStep::Pass1Done:
            break;
        }
    }
    // The first call prints nothing, as no phase is open yet. A null name closes the open phase
    // without starting another. Only the pointer is kept, so a name has to outlive the phase; the
    // callers pass literals.
    void begin(const char* next) {
        if (current_) std::printf("%-8s %9.3f s\n", current_, clock_.nsecsElapsed() / 1e9);
        current_ = next;
        clock_.start();
    }

private:
    const char* current_ = nullptr;
    QElapsedTimer clock_;
};

// The longest stretch between two pumps bounds how late an abort is seen.
class PumpGaps {
public:
    void pump() {
        // The first pump has no predecessor and only starts the clock, so the time before it
        // counts as no gap.
        if (since_.isValid()) longest_ = std::max(longest_, since_.nsecsElapsed());
        since_.start();
    }
    double longestMs() const { return longest_ / 1e6; }

private:
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

// What the time left said along the run, against the time that really remained: the
// reading last shown at 20, 50 and 80 % of the run's time.
class TimeLeftError {
public:
    void start() { clock_.start(); }
    // A time left as the user reads it ("45%, 12 s left"); none is shown in some phases.
    void sample(const QString& shown) {
        // Either minutes, with or without hours, or seconds come before "left". A group that took
        // no part is captured empty and counts as 0: "1 h 5 min left" gives 3600 + 300 = 3900, "12
        // s left" gives 12.
        static const QRegularExpression left(
            QStringLiteral("(?:(\\d+) h )?(?:(\\d+) min|(\\d+) s) left"));
        const QRegularExpressionMatch m = left.match(shown);
        // Stays below 0 when the text names no time left, which print() reports as none shown.
        double seconds = -1;
        if (m.hasMatch())
            seconds = m.captured(1).toDouble() * 3600 + m.captured(2).toDouble() * 60 +
                      m.captured(3).toDouble();
        samples_.push_back({clock_.nsecsElapsed() / 1e9, seconds});
    }
    void print(double total) const {
        for (int percent : {20, 50, 80}) {
            // With a total of 10 s the 20 % mark is at 2 s. If the last sample before it came at
            // 1.9 s and showed 9 s, 8.1 s really remained and the ratio printed is 1.11; above 1
            // the estimate was too long.
            const double at = total * percent / 100;
            const Sample* last = nullptr;
            // The samples are in order of time, so the last one that passes the test is the newest
            // at or before the mark.
            for (const Sample& s : samples_)
                if (s.at <= at) last = &s;
            // Counted from the moment of the sample, not from the mark, because the reading was
            // made then.
            const double really = last ? total - last->at : total - at;
            if (!last || last->left < 0)
                std::printf("left@%d%%  none shown, really %.2f s\n", percent, really);
            else
                std::printf("left@%d%%  shown %.0f s, really %.2f s: %.2f x\n", percent, last->left,
                            really, last->left / really);
        }
    }

private:
    struct Sample {
        double at, left; // seconds into the run; the time left shown, below 0 for none
    };
    QElapsedTimer clock_;
    std::vector<Sample> samples_;
};

// The counts stay empty after a window run or a failed headless one, and the manifest fields stay
// 0 when no tree has facts. main() checks both before it prints them.
struct Outcome {
    QString result; // the result line, or the error
    qsizetype findings = 0;
    std::size_t entries = 0, treeBytes = 0;
    std::optional<std::pair<RunCounts, RunCounts>> counts;
    std::size_t manifestEntries = 0, manifestBytes = 0, digestBytes = 0;
};

Outcome runHeadless(const QString& folder1, const QString& folder2, Phases& phases, PumpGaps& gaps,
                    TimeLeftError& timeLeft) {
    PumpClock pumpClock;
    RunHooks hooks;
    std::optional<CompareRun> run;
    // The estimate as --check's progress line keeps it: anew for each phase.
    ProgressEstimate estimate;
    QElapsedTimer phaseClock;
    hooks.running = [] { return true; };
    hooks.pump = [&] {
        gaps.pump();
        if (pumpClock.due()) {
            const CompareRun::Progress progress = run->progress();
            estimate.update(progress.done, progress.total, phaseClock.elapsed());
            timeLeft.sample(estimate.timeLeftText());
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            pumpClock.restart();
        }
    };
    hooks.step = [&](RunStep step) {
        phases.step(step);
        if (step == RunStep::Scan || step == RunStep::Pass1 || step == RunStep::Pass2) {
            estimate.restart();
            phaseClock.start();
        }
    };
    CompareRequest request{folder1, folder2, {}};
    request.compareWhileListing = true; // as the window asks
    run.emplace(std::move(request), std::move(hooks));
    Outcome out;
    try {
        const CompareResult& result = run->execute();
        out.result = result.resultLine();
        out.findings = qsizetype(result.findings1.size() + result.findings2.size());
        out.counts = {result.counts1, result.counts2};
    } catch (const PairviewError& e) {
        out.result = QStringLiteral("error: ") + e.message();
    }
    phases.begin(nullptr);
    out.entries = run->tree1().size() + run->tree2().size();
    out.treeBytes = run->tree1().memoryBytes() + run->tree2().memoryBytes();
    for (const FolderTree* tree : {&run->tree1(), &run->tree2()})
        if (const ManifestFacts* facts = tree->facts()) {
            out.manifestEntries = tree->size();
            out.manifestBytes = tree->memoryBytes() + facts->memoryBytes() - facts->digestBytes();
            out.digestBytes = facts->digestBytes();
        }
    return out;
}

Outcome runWindow(MainWindow& form, Phases& phases, PumpGaps& gaps, TimeLeftError& timeLeft) {
    form.setStepHook([&](RunStep step) { phases.step(step); });
    const auto* bar = form.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    // Read at the window's own pace: a regular expression per entry cost the measured run
    // a third of its time.
    PumpClock sampleClock;
    form.setPumpHook([&, bar] {
        gaps.pump();
        if (!sampleClock.due()) return;
        // The whole text: at the designed width the bar may show only a part of it.
        timeLeft.sample(bar->toolTip().section(u'\n', 0, 0));
    });
    form.findChild<QAction*>(QStringLiteral("ActCompare"))->trigger();
    phases.begin(nullptr);
    const QStringList log =
        form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText().split(u'\n');
    Outcome out;
    out.result = log.last().mid(log.last().indexOf(QStringLiteral("] ")) + 2);
    out.findings = log.size() - 5;
    out.entries = form.tree1().size() + form.tree2().size();
    out.treeBytes = form.tree1().memoryBytes() + form.tree2().memoryBytes();
    return out;
}

} // namespace

// Both modes fill the same Outcome and share the printing below. The measuring objects live out
// here because the hooks hold references to them.
int main(int argc, char* argv[]) {
    const bool window = argc > 1 && std::strcmp(argv[1], "--window") == 0;
    if (argc != (window ? 4 : 3)) {
        std::fprintf(stderr, "usage: %s [--window] FOLDER1 FOLDER2\n", argv[0]);
        return 2;
    }
    // The folders are the last two arguments with or without --window.
    const QString folder1 = QString::fromLocal8Bit(argv[argc - 2]),
                  folder2 = QString::fromLocal8Bit(argv[argc - 1]);
    raiseOpenFileLimit();
    Phases phases;
    PumpGaps gaps;
    TimeLeftError timeLeft;
    QElapsedTimer total;
    Outcome out;
    long emptyKiB = 0;
    const char* emptyWhat = nullptr;
    if (window) {
        // Has to be set before QApplication is built, which picks its platform plugin then.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // An empty folder stands in for the user's settings folder. Declared before the
        // application and the form, it is removed only after both are gone.
        QTemporaryDir config;
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        QApplication app(argc, argv);
        // No box may wait for a click here: a failure is printed and the run's end is measured.
        setErrorBoxHandler(
            [](const QString& text) { std::printf("error    %s\n", qPrintable(text)); });
        setSoundPlayer([](Sound) {});
        MainWindow form;
        form.show();
        // Lets the shown window settle first, so that its cost falls into the baseline and not
        // into the run.
        QCoreApplication::processEvents();
        form.findChild<QCheckBox*>(QStringLiteral("cbCreateReport"))->setChecked(false);
        form.findChild<QComboBox*>(QStringLiteral("edFolder1"))->setEditText(folder1);
        form.findChild<QComboBox*>(QStringLiteral("edFolder2"))->setEditText(folder2);
        // Comes after both folders are entered, because runWindow() triggers an action and a
        // disabled one would ignore that.
        form.updateActions();
        emptyKiB = statusKiB("VmRSS:");
        emptyWhat = "empty window";
        // Both clocks start together, so that the sample times and the total passed to print()
        // count from the same zero.
        total.start();
        timeLeft.start();
        out = runWindow(form, phases, gaps, timeLeft);
    } else {
        QCoreApplication app(argc, argv);
        emptyKiB = statusKiB("VmRSS:");
        emptyWhat = "before the run";
        total.start();
        timeLeft.start();
        out = runHeadless(folder1, folder2, phases, gaps, timeLeft);
    }
    const double seconds = total.nsecsElapsed() / 1e9;
    // The kernel keeps this peak for the whole process, so it still covers the trees although they
    // have been freed by now.
    const long peakKiB = statusKiB("VmHWM:");
    std::printf("total    %9.3f s\n", seconds);
    std::printf("pumps    longest gap %.2f ms\n", gaps.longestMs());
    timeLeft.print(seconds);
    std::printf("result   %s\n", qPrintable(out.result));
    std::printf("findings %lld\n", static_cast<long long>(out.findings));
    if (out.counts) {
        const auto& [c1, c2] = *out.counts;
        std::printf(
            "examined %llu+%llu folders, %llu+%llu files, %llu+%llu bytes read\n",
            static_cast<unsigned long long>(c1.folders),
            static_cast<unsigned long long>(c2.folders), static_cast<unsigned long long>(c1.files),
            static_cast<unsigned long long>(c2.files), static_cast<unsigned long long>(c1.bytes),
            static_cast<unsigned long long>(c2.bytes));
    }
    std::printf("entries  %zu (both trees)\n", out.entries);
    std::printf("trees    %.1f bytes per entry (tree storage)\n",
                out.entries ? double(out.treeBytes) / double(out.entries) : 0.0);
    if (out.manifestEntries)
        std::printf("manifest side %.1f bytes per entry plus %.1f of digests (%zu entries)\n",
                    double(out.manifestBytes) / double(out.manifestEntries),
                    double(out.digestBytes) / double(out.manifestEntries), out.manifestEntries);
    // Covers all memory the run added at its peak, not the trees alone: a peak of 150000 KiB over
    // 50000 KiB with 1000000 entries gives 102.4 bytes each. Without entries 0 is printed instead
    // of dividing by zero.
    std::printf("memory   %.1f bytes per entry (peak RSS %ld KiB - %s %ld KiB)\n",
                out.entries ? (peakKiB - emptyKiB) * 1024.0 / double(out.entries) : 0.0, peakKiB,
                emptyWhat, emptyKiB);
    return 0;
}
