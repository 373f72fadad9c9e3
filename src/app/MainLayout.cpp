#include "app/MainLayout.h"

#include "app/TextRoom.h"
#include "ui_MainWindow.h"

#include <QWidgetItem>
#include <algorithm>
#include <array>

namespace {

// Least room between the heading and the picture, and between the report box and the
// first command button, when a caption pushes them together.
constexpr int Gap = 8;
// Least room between the heading and the line under the band.
constexpr int BandGap = 4;
// Between the verdict line and the log under it.
constexpr int VerdictGap = 2;

} // namespace

MainLayout::MainLayout(QWidget* window, Ui::MainWindow& ui, QWidget* verdictLine,
                       QWidget* selectionNote, QWidget* splitHandle)
    : QLayout(window), ui_(ui), verdictLine_(verdictLine), selectionNote_(selectionNote),
      form_(window->size()), design_(form_) {
    setContentsMargins(0, 0, 0, 0);
    verdictLine->setGeometry(ui.Memo1->x(), ui.Memo1->y(), ui.Memo1->width(), 0);
    const QRect label2 = ui.Label2->geometry();
    const int noteLeft = label2.right() + 1 + Gap;
    selectionNote->setGeometry(noteLeft, label2.top(),
                               ui.BtnFolder2->geometry().right() + 1 - noteLeft, label2.height());
    const QRect trees = ui.TreeView1->geometry();
    splitHandle->setGeometry(ui.Memo1->x(), trees.bottom() + 1, ui.Memo1->width(),
                             ui.Memo1->y() - trees.bottom() - 1);
    const auto add = [this](QWidget* w, Across across, Down down) {
        places_.push_back({new QWidgetItem(w), w->geometry(), w->geometry(), across, down});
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
    add(selectionNote, Across::LeftHalfThenGrow, Down::Keep);
    add(ui.edFolder2, Across::LeftHalfThenGrow, Down::Keep);
    add(ui.BtnFolder2, Across::FollowRight, Down::Keep);
    add(ui.TreeView2, Across::LeftHalfThenGrow, Down::Trees);
    add(splitHandle, Across::Grow, Down::Handle);
    add(ui.Memo1, Across::Grow, Down::Log);
    add(verdictLine, Across::Grow, Down::Verdict);
    add(ui.Animate1, Across::Keep, Down::Bottom);
    add(ui.cbCreateReport, Across::Keep, Down::Bottom);
    add(ui.ProgressBar1, Across::Grow, Down::Bottom);
    for (QWidget* w : {ui.BtnCompare, ui.BtnSelection, ui.BtnAbout, ui.BtnExit})
        add(w, Across::FollowRight, Down::Bottom);
    panel_ = designPanel();
    log_ = designLog();
}

MainLayout::~MainLayout() {
    for (const Place& p : places_)
        delete p.item;
}

// The controls are the form's; nothing else joins them.
void MainLayout::addItem(QLayoutItem* item) {
    delete item;
}

QLayoutItem* MainLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? places_[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* MainLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    const auto at = places_.begin() + index;
    QLayoutItem* item = at->item;
    places_.erase(at);
    return item;
}

int MainLayout::count() const {
    return static_cast<int>(places_.size());
}

Qt::Orientations MainLayout::expandingDirections() const {
    return Qt::Horizontal | Qt::Vertical;
}

bool MainLayout::treesShown() const {
    return !ui_.TreeView1->isHidden();
}

QSize MainLayout::sizeHint() const {
    return designSize() - QSize(0, treesShown() ? 0 : designPanel());
}

QSize MainLayout::minimumSize() const {
    return QSize(designSize().width(), chrome() + designLog() + (treesShown() ? designPanel() : 0));
}

void MainLayout::invalidate() {
    fitted_ = false;
    QLayout::invalidate();
}

void MainLayout::setLogHeight(int height) {
    log_ = std::max(height, designLog());
    // The window's rectangle: the layout's own is empty from an invalidation to the next
    // activation.
    if (treesShown()) setGeometry(parentWidget()->rect());
}

int MainLayout::logRoom(int windowHeight) const {
    // The trees keep half their designed panel: a few rows of each stay in view.
    return std::max(designLog(), windowHeight - chrome() - designPanel() / 2);
}

int MainLayout::panelFor(int windowHeight) const {
    const int room = windowHeight - chrome(); // the trees' panel and the log
    const int log = std::clamp(log_, designLog(), logRoom(windowHeight));
    return std::max(0, room - log);
}

void MainLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    fitIfNeeded();
    int panel = 0;
    if (treesShown()) panel = panel_ = panelFor(rect.height());
    arrange(rect.size(), panel);
}

QSize MainLayout::designSize() const {
    fitIfNeeded();
    return design_;
}

void MainLayout::fitIfNeeded() const {
    if (!fitted_) const_cast<MainLayout*>(this)->fit();
}

MainLayout::Place& MainLayout::place(const QWidget* widget) {
    return *std::find_if(places_.begin(), places_.end(),
                         [widget](const Place& p) { return p.item->widget() == widget; });
}

const MainLayout::Place& MainLayout::place(const QWidget* widget) const {
    return const_cast<MainLayout*>(this)->place(widget);
}

int MainLayout::designPanel() const {
    fitIfNeeded();
    return place(ui_.Memo1).design.top() - place(ui_.TreeView1).design.top();
}

int MainLayout::designLog() const {
    fitIfNeeded();
    return place(ui_.Memo1).design.height();
}

int MainLayout::chrome() const {
    return designSize().height() - designPanel() - designLog();
}

void MainLayout::fit() {
    fitted_ = true; // first: the steps below read the design through the getters
    design_ = form_;
    for (Place& p : places_)
        p.design = p.form;
    fitWidth();
    fitHeight();
}

void MainLayout::fitWidth() {
    const std::array commands{ui_.BtnExit, ui_.BtnAbout, ui_.BtnSelection, ui_.BtnCompare};
    const QRect heading = place(ui_.Label3).form, picture = place(ui_.Image1).form,
                report = place(ui_.cbCreateReport).form, first = place(ui_.BtnCompare).form;
    int command = first.width();
    for (QWidget* b : commands)
        command = std::max(command, textRoom(b).width());
    // The heading keeps clear of the picture; the bottom row holds the report box and
    // the four command buttons side by side.
    const int width =
        std::max({form_.width(),
                  heading.left() + std::max(heading.width(), textRoom(ui_.Label3).width()) + Gap +
                      form_.width() - picture.left(),
                  report.left() + std::max(report.width(), textRoom(ui_.cbCreateReport).width()) +
                      Gap + form_.width() - first.left() + 4 * (command - first.width())});
    for (Place& p : places_)
        p.design = across(p.form, p.across, width - form_.width());
    design_.setWidth(width);

    for (QWidget* w :
         std::initializer_list<QWidget*>{ui_.Label1, ui_.Label2, ui_.Label3, ui_.cbCreateReport}) {
        QRect& r = design(w);
        r.setWidth(std::max(r.width(), textRoom(w).width()));
    }
    // The selection note gives way to a wider folder label; its text is cut to what is left.
    QRect& note = design(selectionNote_);
    note.setLeft(std::max(note.left(), design(ui_.Label2).right() + 1 + Gap));
    // A browse button grows to the left, into its folder box.
    for (auto [box, browse] :
         {std::pair{ui_.edFolder1, ui_.BtnFolder1}, std::pair{ui_.edFolder2, ui_.BtnFolder2}}) {
        QRect& b = design(browse);
        const int wider = std::max(0, textRoom(browse).width() - b.width());
        b.setLeft(b.left() - wider);
        design(box).setRight(design(box).right() - wider);
    }
    // The command buttons take one width and keep their gaps, from the right edge.
    int right = design(commands[0]).right();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        QRect& r = design(commands[i]);
        r = QRect(right + 1 - command, r.top(), command, r.height());
        if (i + 1 < commands.size())
            right =
                r.left() - (place(commands[i]).form.left() - place(commands[i + 1]).form.right());
    }
    design(ui_.ProgressBar1)
        .setRight(design(ui_.BtnCompare).left() -
                  (first.left() - place(ui_.ProgressBar1).form.right()));
}

void MainLayout::fitHeight() {
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui_.Label1, ui_.Label2, ui_.Label3, selectionNote_}) {
        QRect& r = design(w);
        r.setHeight(std::max(r.height(), textRoom(w).height()));
    }
    const int band =
        std::max(0, design(ui_.Label3).bottom() + 1 + BandGap - design(ui_.Bevel1).top());
    design(ui_.Shape1).setHeight(design(ui_.Shape1).height() + band);
    push(design(ui_.Bevel1).top(), band);
    // A folder label may reach down to the box that it names; further, the row moves.
    const int labels = std::max(design(ui_.Label1).bottom(), design(ui_.Label2).bottom()) + 1;
    push(design(ui_.edFolder1).top(), labels - design(ui_.edFolder1).top());
    // The folder boxes and their browse buttons hold one line of the box's text.
    const int folders =
        std::max(0, textRoom(ui_.edFolder1).height() - design(ui_.edFolder1).height());
    for (QWidget* w : std::initializer_list<QWidget*>{ui_.edFolder1, ui_.edFolder2, ui_.BtnFolder1,
                                                      ui_.BtnFolder2})
        design(w).setHeight(design(w).height() + folders);
    push(design(ui_.TreeView1).top(), folders);
    // The bottom row is as tall as its tallest control: the buttons fill it, the others
    // stand in its middle.
    const QRect row = design(ui_.BtnCompare);
    int height = row.height();
    for (const Place& p : places_)
        if (p.down == Down::Bottom) height = std::max(height, textRoom(p.item->widget()).height());
    for (Place& p : places_) {
        if (p.down != Down::Bottom) continue;
        const int h = qobject_cast<QPushButton*>(p.item->widget())
                          ? height
                          : std::max(p.design.height(), textRoom(p.item->widget()).height());
        p.design = QRect(p.design.left(), row.top() + (height - h + 1) / 2, p.design.width(), h);
    }
    design_.setHeight(design_.height() + height - row.height());
}

void MainLayout::push(int y, int dy) {
    if (dy <= 0) return;
    for (Place& p : places_)
        if (p.design.top() >= y) p.design.translate(0, dy);
    design_.setHeight(design_.height() + dy);
}

QRect MainLayout::across(QRect r, Across how, int dx) {
    const int left = dx / 2, right = dx - left;
    switch (how) {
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
    return r;
}

void MainLayout::arrange(QSize window, int panel) const {
    const int dx = std::max(0, window.width() - design_.width());
    const int dy = window.height() - design_.height();
    const QRect trees = place(ui_.TreeView1).design, log = place(ui_.Memo1).design;
    const int gapBelowTrees = log.top() - trees.bottom() - 1;
    const int logTop = trees.top() + panel;
    const int logBottom = log.bottom() + 1 + dy;
    const int verdict = verdictLine_->isHidden() ? 0 : textRoom(verdictLine_).height();
    for (const Place& p : places_) {
        QRect r = across(p.design, p.across, dx);
        switch (p.down) {
        case Down::Keep:
            break;
        case Down::Bottom:
            r.moveTop(r.top() + dy);
            break;
        case Down::Trees:
            r.setHeight(std::max(0, panel - gapBelowTrees));
            break;
        case Down::Handle:
            r.moveTop(trees.top() + panel - gapBelowTrees);
            break;
        case Down::Log:
            r.setTop(logTop + (verdict ? verdict + VerdictGap : 0));
            r.setBottom(logBottom - 1);
            break;
        case Down::Verdict:
            r.setTop(logTop);
            r.setHeight(verdict);
            break;
        }
        // Straight to the widget: the form's sizes hold, whatever a style's hints say.
        p.item->widget()->setGeometry(r);
    }
}
