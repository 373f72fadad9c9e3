#include "app/VerdictLine.h"

#include "engine/run/RunSummary.h"

#include <QEvent>

namespace {

// Dark shades on a light window, light shades on a dark one: each keeps a contrast of
// at least 4.5 to 1 against the usual window colours of either kind.
QColor colourFor(CompareResult::Outcome outcome, bool darkWindow) {
    switch (outcome) {
    case CompareResult::Outcome::Identical:
        return darkWindow ? QColor(0x8f, 0xe3, 0x9a) : QColor(0x1b, 0x5e, 0x20);
    case CompareResult::Outcome::NotIdentical:
        return darkWindow ? QColor(0xff, 0x9e, 0x9e) : QColor(0xb0, 0x1c, 0x1c);
    case CompareResult::Outcome::Incomplete:
        break;
    }
    return darkWindow ? QColor(0xff, 0xd0, 0x80) : QColor(0x8a, 0x4b, 0x00);
}

} // namespace

VerdictLine::VerdictLine(QWidget* parent) : ElidedLabel(parent) {
    setObjectName(QStringLiteral("VerdictLine"));
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    clearVerdict();
}

void VerdictLine::showVerdict(CompareResult::Outcome outcome, const QString& text) {
    outcome_ = outcome;
    setFullText(text);
    paint();
    show();
}

void VerdictLine::clearVerdict() {
    hide();
    setFullText(QString());
    setAccessibleName(QStringLiteral("Verdict"));
}

void VerdictLine::changeEvent(QEvent* event) {
    ElidedLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        paint();
}

void VerdictLine::paint() {
    const QColor window = parentWidget() ? parentWidget()->palette().color(QPalette::Window)
                                         : palette().color(QPalette::Window);
    QPalette p = palette();
    const QColor colour = colourFor(outcome_, window.lightness() < 128);
    if (p.color(QPalette::WindowText) == colour) return; // painting again would loop
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

// The verdict and the findings by kind, worded as the command line's last line, and the
// number of notes.
QString VerdictLine::textFor(const CompareResult& result) {
    QString text = summarize(result).text();
    // The notes come last: they change no verdict.
    if (const std::size_t notes = result.notes.size(); notes > 0)
        text += QStringLiteral("; %1 %2").arg(notes).arg(notes == 1 ? QStringLiteral("note")
                                                                    : QStringLiteral("notes"));
    return text;
}
