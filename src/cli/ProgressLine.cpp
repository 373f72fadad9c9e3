/*
 * Keeps one status line on standard error current while a run goes on. step() opens a phase and
 * restarts its clock, byte base and estimate; pumped() redraws within the phase; draw() gathers
 * the numbers that text() words. Without a terminal, or when not wanted, step() and pumped()
 * return at once, so nothing is ever drawn or erased.
 */
#include "cli/ProgressLine.h"

#include "base/FileNames.h"
#include "cli/Console.h"
#include "engine/reading/FileRoutines.h"
#include "platform/LocaleFormats.h"

#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
constexpr qint64 DrawIntervalMs = 100;
constexpr qint64 RateAfterMs = 500;
} // namespace

ProgressLine::ProgressLine(bool wanted) : enabled_(wanted && Console::errorIsTerminal()) {
    winsize size{};
    // On failure, or a reported width of 0, the default of 80 columns stays.
    if (enabled_ && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        width_ = size.ws_col;
}

ProgressLine::~ProgressLine() {
    erase();
}

void ProgressLine::step(const CompareRun& run, RunStep step) {
    if (!enabled_) return;
    switch (step) {
    case RunStep::Scan:
        phase_ = QStringLiteral("Scanning");
        break;
    case RunStep::Pass1:
        phase_ = QStringLiteral("Examining folder 1");
        break;
    case RunStep::Pass2:
        phase_ = QStringLiteral("Examining folder 2");
        break;
    default:
        // Other steps leave the phase and its clock alone, so pumps go on redrawing the last one.
        return;
    }
    reading_ = step != RunStep::Scan;
    bytesBefore_ = run.bytesRead(); // the rate is this phase's own
    phaseClock_.start();
    estimate_.restart();
    draw(run);
}

void ProgressLine::pumped(const CompareRun& run) {
    if (!enabled_) return;
    // The clock is first started by draw(), so pumps before the first phase show nothing.
    if (drawClock_.isValid() && drawClock_.elapsed() >= DrawIntervalMs) draw(run);
}

QString ProgressLine::text(const QString& phase, bool reading, std::uint64_t entries,
                           std::uint64_t bytes, std::uint64_t phaseBytes, std::int64_t elapsedMs,
                           const ProgressEstimate& estimate) {
    QString text = phase + QStringLiteral(": ");
    if (const QString percent = estimate.percentText(); !percent.isEmpty())
        text += percent + QStringLiteral(", ");
    text += LocaleFormats::groupedNumber(entries) + QStringLiteral(" entries");
    if (reading) text += QStringLiteral(", ") + formatFileSize(static_cast<qint64>(bytes));
    // A rate means something only after a while.
    if (elapsedMs >= RateAfterMs) {
        // 3,000,000 bytes in 1,500 ms give 2,000,000 a second. The wait before this also keeps the
        // divisor above zero.
        text += QStringLiteral(", ") +
                (reading ? formatFileSize(static_cast<qint64>(phaseBytes * 1000 / elapsedMs))
                         : LocaleFormats::groupedNumber(entries * 1000 / elapsedMs) +
                               QStringLiteral(" entries")) +
                QStringLiteral("/s");
    }
    if (const QString left = estimate.timeLeftText(); !left.isEmpty())
        text += QStringLiteral(", ") + left;
    return text;
}

void ProgressLine::draw(const CompareRun& run) {
    drawClock_.start();
    if (phase_.isEmpty()) return;
    const std::uint64_t bytes = reading_ ? run.bytesRead() : 0;
    const CompareRun::Progress progress = run.progress();
    const qint64 ms = phaseClock_.elapsed();
    // Must come before text(), which reads the percentage and time left from the estimate.
    estimate_.update(progress.done, progress.total, ms);
    QString line = text(phase_, reading_, run.entriesDone(), bytes,
                        reading_ ? bytes - bytesBefore_ : 0, ms, estimate_);
    line.truncate(width_ - 1); // a line that wraps could not be rewritten in place
    // The return goes back to the first column and the closing sequence clears what a longer
    // earlier line left behind.
    const QByteArray out = "\r" + FileNames::encode(line) + "\033[K";
    fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stderr);
    fflush(stderr);
    shown_ = true;
}

void ProgressLine::erase() {
    // Makes a repeated call harmless, such as the destructor's after an explicit erase.
    if (!shown_) return;
    fputs("\r\033[K", stderr);
    fflush(stderr);
    shown_ = false;
}
