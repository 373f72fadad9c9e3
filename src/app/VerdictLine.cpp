#include "app/VerdictLine.h"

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

VerdictLine::VerdictLine(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("VerdictLine"));
    setAccessibleName(QStringLiteral("Verdict"));
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    hide();
}

void VerdictLine::showVerdict(CompareResult::Outcome outcome, const QString& text) {
    outcome_ = outcome;
    setText(text);
    setToolTip(text);
    setAccessibleDescription(text);
    paint();
    show();
}

void VerdictLine::clearVerdict() {
    hide();
    clear();
}

void VerdictLine::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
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

// Until the engine words it: the verdict and the findings by kind.
QString VerdictLine::textFor(const CompareResult& result) {
    std::uint64_t differ = 0, only1 = 0, only2 = 0, unreadable = 0;
    for (const auto* findings : {&result.findings1, &result.findings2})
        for (const Finding& f : *findings)
            switch (f.kind) {
            case Finding::Kind::FileDiffers:
                differ += findings == &result.findings1;
                break;
            case Finding::Kind::FileHasNoMatch:
            case Finding::Kind::FolderHasNoMatch:
                ++(findings == &result.findings1 ? only1 : only2);
                break;
            case Finding::Kind::FolderCannotBeRead:
                ++unreadable;
                break;
            }
    QString text = result.resultLine().mid(QStringLiteral("Result: ").size());
    QStringList kinds;
    if (differ) kinds << QStringLiteral("%1 differ in content").arg(differ);
    if (only1) kinds << QStringLiteral("%1 only in folder 1").arg(only1);
    if (only2) kinds << QStringLiteral("%1 only in folder 2").arg(only2);
    if (unreadable) kinds << QStringLiteral("%1 could not be read").arg(unreadable);
    if (!kinds.isEmpty()) text += QStringLiteral(": ") + kinds.join(QStringLiteral(", "));
    return text;
}
