#include "cli/ProgressLine.h"

#include "base/FileNames.h"
#include "cli/Console.h"
#include "engine/FileRoutines.h"
#include "platform/LocaleFormats.h"

#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
constexpr qint64 DrawIntervalMs = 100;
}

ProgressLine::ProgressLine(bool wanted) : enabled_(wanted && Console::errorIsTerminal()) {
    winsize size{};
    if (enabled_ && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        width_ = size.ws_col;
}

ProgressLine::~ProgressLine() {
    erase();
}

void ProgressLine::step(RunStep step) {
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
        return;
    }
    entries_ = 0;
    phaseClock_.start();
    draw();
}

void ProgressLine::entry() {
    if (!enabled_) return;
    ++entries_;
    if (drawClock_.isValid() && drawClock_.elapsed() >= DrawIntervalMs) draw();
}

void ProgressLine::draw() {
    drawClock_.start();
    if (phase_.isEmpty()) return;
    const double seconds = std::max<qint64>(phaseClock_.elapsed(), 1) / 1000.0;
    QString text = phase_ + QStringLiteral(": ") + LocaleFormats::groupedNumber(entries_) +
                   QStringLiteral(" entries");
    if (bytesRead_ && phase_ != QStringLiteral("Scanning")) {
        const std::uint64_t bytes = bytesRead_();
        text += QStringLiteral(", ") + formatFileSize(static_cast<qint64>(bytes)) +
                QStringLiteral(" read, ") + formatFileSize(static_cast<qint64>(bytes / seconds)) +
                QStringLiteral("/s");
    } else {
        text += QStringLiteral(", ") +
                LocaleFormats::groupedNumber(static_cast<quint64>(entries_ / seconds)) +
                QStringLiteral(" entries/s");
    }
    text.truncate(width_ - 1); // a line that wraps could not be rewritten in place
    const QByteArray bytes = "\r" + FileNames::encode(text) + "\033[K";
    fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    fflush(stderr);
    shown_ = true;
}

void ProgressLine::erase() {
    if (!shown_) return;
    fputs("\r\033[K", stderr);
    fflush(stderr);
    shown_ = false;
}
