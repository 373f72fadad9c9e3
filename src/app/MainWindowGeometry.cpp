// The main window's size and place: room for the trees, the screen, the frame.
#include "app/EventHook.h"
#include "app/MainLayout.h"
#include "app/MainWindow.h"
#include "app/ScreenPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

void MainWindow::placeFrame(QWindow* w) {
    frameHook_->unwatch(w); // once only
    const QMargins frame = w->frameMargins();
    if (w->framePosition() != startFrame_)
        w->setPosition(startFrame_ + QPoint(frame.left(), frame.top()));
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // What a restart restores: the size the user gave the window, not the screen's.
    if (!shown_ || isMaximized() || isFullScreen()) return;
    normalSize_ = QSize(width(), height() - (treesRoom_ ? layout_->panel() : 0));
    normalPanel_ = layout_->panel();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The design follows the captions: the layout measures them again.
    if (event->type() == QEvent::FontChange) {
        layout_->invalidate();
        layout_->activate();
    }
}

// The window makes room for the trees the first time they are shown and keeps it: a
// later run that hides them lends their room to the log.
void MainWindow::showTrees(bool show) {
    if (show && !treesRoom_) {
        // Room first, trees after: shown in a window too small for them, they would
        // stretch it to the minimum before it grows.
        treesRoom_ = true;
        if (isMaximized() || isFullScreen()) {
            // The screen sets the size: the trees take the larger share of it.
            const int room = height() - layout_->chrome();
            layout_->setPanel(std::max(layout_->panel(), room * 2 / 3), height());
        } else {
            const int grown = height() + layout_->panel();
            layout_->setPanel(layout_->panel(), grown);
            resize(width(), std::min(grown, roomOnScreen().height()));
        }
    }
    ui_.TreeView1->setVisible(show);
    ui_.TreeView2->setVisible(show);
    layout_->activate(); // the minimum size follows the trees at once
    keepOnScreen();
}

// What the screen holds for the window, its frame taken off.
QSize MainWindow::roomOnScreen() const {
    const QRect available =
        screen() ? screen()->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
    const QSize frame = frameGeometry().size() - size();
    return available.size() - frame;
}

void MainWindow::keepOnScreen() {
    if (isMaximized() || isFullScreen()) return;
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens())
        screens.append(s->availableGeometry());
    const QRect frame = frameGeometry();
    const QPoint place = placeOnScreen(frame, screens);
    if (place != frame.topLeft()) move(place);
}
