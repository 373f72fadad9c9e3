// Runs the window's real compare run headless on two folders and prints where the
// time goes: each phase, the findings, and the memory the trees took.
#include "app/MainWindow.h"
#include "engine/OpenFileLimit.h"
#include "platform/MessageBoxes.h"
#include "platform/Sound.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER1 FOLDER2\n", argv[0]);
        return 2;
    }
    raiseOpenFileLimit();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    // No box may wait for a click here: a failure is printed and the run's end is measured.
    setErrorBoxHandler([](const QString& text) { std::printf("error    %s\n", qPrintable(text)); });
    setSoundPlayer([](Sound) {});
    MainWindow form;
    form.show();
    QCoreApplication::processEvents();
    form.cbCreateReport->setChecked(false);
    form.edFolder1->setEditText(QString::fromLocal8Bit(argv[1]));
    form.edFolder2->setEditText(QString::fromLocal8Bit(argv[2]));
    form.updateActions();
    const long emptyKiB = statusKiB("VmRSS:");

    QElapsedTimer total, phase;
    std::string current;
    const auto endPhase = [&](const std::string& next) {
        if (!current.empty())
            std::printf("%-8s %9.3f s\n", current.c_str(), phase.nsecsElapsed() / 1e9);
        current = next;
        phase.start();
    };
    form.setPhaseHook([&](const char* name) { endPhase(name); });
    // The longest stretch between two pumps bounds how late an abort is seen.
    QElapsedTimer sincePump;
    qint64 longestGap = 0;
    form.setPumpHook([&] {
        if (sincePump.isValid()) longestGap = std::max(longestGap, sincePump.nsecsElapsed());
        sincePump.start();
    });
    total.start();
    form.ActCompare->trigger();
    endPhase("");
    const double seconds = total.nsecsElapsed() / 1e9;

    const QStringList log = form.Memo1->toPlainText().split(u'\n');
    const qsizetype findings = log.size() - 5;
    const std::size_t entries = form.tree1().size() + form.tree2().size();
    const long peakKiB = statusKiB("VmHWM:");
    std::printf("total    %9.3f s\n", seconds);
    std::printf("pumps    longest gap %.2f ms\n", longestGap / 1e6);
    std::printf("result   %s\n",
                qPrintable(log.last().mid(log.last().indexOf(QStringLiteral("] ")) + 2)));
    std::printf("findings %lld\n", static_cast<long long>(findings));
    std::printf("entries  %zu (both trees)\n", entries);
    std::printf("trees    %.1f bytes per entry (tree storage)\n",
                entries ? double(form.tree1().memoryBytes() + form.tree2().memoryBytes()) /
                              double(entries)
                        : 0.0);
    std::printf("memory   %.1f bytes per entry (peak RSS %ld KiB - empty window %ld KiB)\n",
                entries ? (peakKiB - emptyKiB) * 1024.0 / double(entries) : 0.0, peakKiB, emptyKiB);
    return 0;
}
