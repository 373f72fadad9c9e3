// The main window's size and place: room for the trees, the screen, the frame.
#include "app/EventHook.h"
#include "app/MainLayout.h"
#include "app/MainWindow.h"
#include "app/ScreenPlacement.h"
#include "app/SplitHandle.h"
#include "ui_MainWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

void MainWindow::placeFrame(QWindow* w) {
    frameHook_->unwatch(w);                      // once only
    if (isMaximized() || isFullScreen()) return; // the window manager places it
    const QMargins frame = w->frameMargins();
    if (w->framePosition() != startFrame_)
        w->setPosition(startFrame_ + QPoint(frame.left(), frame.top()));
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    keepNormalSize();
}

// What a restart restores: the size the user gave the window, not the screen's, and the
// split handle's place wherever the user left it.
void MainWindow::keepNormalSize() {
    if (!shown_) return;
    normalLog_ = layout_->logHeight();
    if (isMaximized() || isFullScreen()) return;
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
    // Trees first shown in a maximised window: their room joins the normal size too.
    if (event->type() == QEvent::WindowStateChange && shown_ && treesRoom_ &&
        (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMaximized) &&
        !isMaximized() && !isFullScreen() && normalSize_.isValid())
        resize(normalSize_.width(),
               std::min(normalSize_.height() + normalPanel_, roomOnScreen().height()));
}

// The window makes room for the trees the first time they are shown and keeps it: a
// later run that hides them lends their room to the log.
void MainWindow::showTrees(bool show) {
    if (show && !treesRoom_) {
        // Room first, trees after: shown in a window too small for them, they would
        // stretch it to the minimum before it grows.
        // Maximised, the screen sets the size: the trees take what the log leaves.
        treesRoom_ = true;
        if (!isMaximized() && !isFullScreen())
            resize(width(), std::min(height() + layout_->panel(), roomOnScreen().height()));
    }
    ui_->TreeView1->setVisible(show);
    ui_->TreeView2->setVisible(show);
    splitHandle_->setVisible(show);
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
