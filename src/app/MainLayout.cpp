#include "app/MainLayout.h"

#include "ui_MainWindow.h"

MainLayout::MainLayout(Ui::MainWindow& ui)
    : design_(ui.TreeView1->parentWidget()->size()), trees_(ui.TreeView1->geometry()),
      log_(ui.Memo1->geometry()) {
    const auto add = [this](QWidget* w, Across across, Down down) {
        places_.push_back({w, w->geometry(), across, down});
    };
    add(ui.Shape1, Across::Grow, Down::Keep);
    add(ui.Bevel1, Across::Grow, Down::Keep);
    add(ui.Label3, Across::Keep, Down::Keep);
    add(ui.Image1, Across::FollowRight, Down::Keep);
    add(ui.Label1, Across::Keep, Down::Keep);
    add(ui.edFolder1, Across::GrowLeftHalf, Down::Keep);
    add(ui.BtnFolder1, Across::FollowHalf, Down::Keep);
    add(ui.TreeView1, Across::GrowLeftHalf, Down::Trees);
    add(ui.Label2, Across::FollowHalf, Down::Keep);
    add(ui.edFolder2, Across::LeftHalfThenGrow, Down::Keep);
    add(ui.BtnFolder2, Across::FollowRight, Down::Keep);
    add(ui.TreeView2, Across::LeftHalfThenGrow, Down::Trees);
    add(ui.Memo1, Across::Grow, Down::Log);
    add(ui.Animate1, Across::Keep, Down::Bottom);
    add(ui.cbCreateReport, Across::Keep, Down::Bottom);
    add(ui.ProgressBar1, Across::Grow, Down::Bottom);
    for (QWidget* w : {ui.BtnCompare, ui.BtnSelection, ui.BtnAbout, ui.BtnExit})
        add(w, Across::FollowRight, Down::Bottom);
}

int MainLayout::treeTop() const {
    return trees_.top();
}

int MainLayout::designPanel() const {
    return log_.top() - trees_.top();
}

int MainLayout::designLog() const {
    return log_.height();
}

void MainLayout::arrange(QSize window, int panel) const {
    const int dx = std::max(0, window.width() - design_.width());
    const int left = dx / 2, right = dx - left;
    const int dy = window.height() - design_.height();
    const int gapBelowTrees = log_.top() - trees_.bottom() - 1;
    const int logTop = trees_.top() + panel;
    const int logBottom = log_.bottom() + 1 + dy;
    for (const Place& p : places_) {
        QRect r = p.design;
        switch (p.across) {
        case Across::Keep:
            break;
        case Across::Grow:
            r.setWidth(r.width() + dx);
            break;
        case Across::GrowLeftHalf:
            r.setWidth(r.width() + left);
            break;
        case Across::LeftHalfThenGrow:
            r.moveLeft(r.left() + left);
            r.setWidth(r.width() + right);
            break;
        case Across::FollowRight:
            r.moveLeft(r.left() + dx);
            break;
        case Across::FollowHalf:
            r.moveLeft(r.left() + left);
            break;
        }
        switch (p.down) {
        case Down::Keep:
            break;
        case Down::Bottom:
            r.moveTop(r.top() + dy);
            break;
        case Down::Trees:
            r.setHeight(std::max(0, panel - gapBelowTrees));
            break;
        case Down::Log:
            r.setTop(logTop);
            r.setBottom(logBottom - 1);
            break;
        }
        p.widget->setGeometry(r);
    }
}
