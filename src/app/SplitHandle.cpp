/*
 * Turns a left-button drag into signals that say how far the pointer has gone; the handle moves
 * nothing itself. A press notes the start in startY_, moves are measured against it, and the
 * release sets it back to -1.
 */
#include "app/SplitHandle.h"

#include <QMouseEvent>
#include <QStyleOption>
#include <QStylePainter>

SplitHandle::SplitHandle(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Splitter1"));
    setAccessibleName(QStringLiteral("Line between the trees and the log"));
    setToolTip(QStringLiteral("Drag to give the trees or the log more room"));
    setCursor(Qt::SplitVCursor);
}

void SplitHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Global, not local: when the handle is moved under the pointer, local coordinates would shift
    // with it.
    startY_ = qRound(event->globalPosition().y());
    Q_EMIT dragStarted();
}

void SplitHandle::mouseMoveEvent(QMouseEvent* event) {
    if (startY_ < 0) return QWidget::mouseMoveEvent(event);
    // Counted from the press, not from the last move: pressed at 500, then moved to 520 and 530,
    // it gives 20 and 30.
    Q_EMIT dragged(qRound(event->globalPosition().y()) - startY_);
}

void SplitHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) startY_ = -1;
    QWidget::mouseReleaseEvent(event);
}

// Drawn as the style draws a splitter's handle, so that it looks like one.
void SplitHandle::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    option.state &= ~QStyle::State_Horizontal; // trees above, log below
    if (startY_ >= 0) option.state |= QStyle::State_Sunken;
    painter.drawControl(QStyle::CE_Splitter, option);
}
