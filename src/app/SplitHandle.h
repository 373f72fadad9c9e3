#pragma once

#include <QWidget>

// The line between the trees and the log: dragged up or down, it shares their room anew.
class SplitHandle : public QWidget {
    Q_OBJECT
public:
    explicit SplitHandle(QWidget* parent);

Q_SIGNALS:
    // A drag began; then the pointer stands dy pixels below where it began.
    void dragStarted();
    void dragged(int dy);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int startY_ = -1; // global y where the drag began; below 0 while none is under way
};
