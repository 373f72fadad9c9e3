#include "app/TreeViewPair.h"

#include "app/FolderTreeModel.h"
#include "base/NameRules.h"
#include "engine/TreeComparer.h"
#include "engine/TreeWalk.h"
#include "platform/ShellOpen.h"
#include "platform/Sound.h"

#include <QApplication>
#include <QClipboard>
#include <QTreeView>

TreeViewPair::TreeViewPair(QWidget* window, QTreeView* view1, FolderTreeModel* model1,
                           QTreeView* view2, FolderTreeModel* model2)
    : QObject(window), window_(window), sides_{{view1, model1}, {view2, model2}},
      menu_(new QMenu(window)) {
    menu_->setObjectName(QStringLiteral("EntryMenu"));
    actOpen_ = menu_->addAction(QStringLiteral("&Open"));
    actOpenFolder_ = menu_->addAction(QStringLiteral("Open &containing folder"));
    actCopyPath_ = menu_->addAction(QStringLiteral("Copy &path"));
    connect(actOpen_, &QAction::triggered, this, [this] { openEntry(menuView_, menuNode_); });
    connect(actOpenFolder_, &QAction::triggered, this,
            [this] { openContainingFolder(menuView_, menuNode_); });
    connect(actCopyPath_, &QAction::triggered, this, [this] { copyPath(menuView_, menuNode_); });
    actSaveManifest_ = menu_->addAction(QStringLiteral("Save &manifest..."));
    connect(actSaveManifest_, &QAction::triggered, this, [this] {
        if (saveManifest_) saveManifest_(pathOf(menuView_, menuNode_));
    });

    for (const Side& side : sides_) {
        side.view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(side.view, &QWidget::customContextMenuRequested, this,
                [this, &side](const QPoint& pos) { showMenu(side, side.view->indexAt(pos)); });
        // From the keyboard the menu opens on the current entry.
        auto* keyboardMenu = new QAction(side.view);
        keyboardMenu->setShortcuts(
            {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
        keyboardMenu->setShortcutContext(Qt::WidgetShortcut);
        side.view->addAction(keyboardMenu);
        connect(keyboardMenu, &QAction::triggered, this, [this, &side] {
            const QModelIndex current = side.view->currentIndex();
            showMenu(side, current.isValid() ? current : side.view->model()->index(0, 0));
        });
        connect(side.view, &QAbstractItemView::doubleClicked, this,
                [this, &side](const QModelIndex& index) {
                    // A folder opens and closes on a double click; a file opens.
                    const NodeId node = side.model->nodeOf(index);
                    if (node != NoNode && side.model->tree().isFile(node))
                        openEntry(side.view, node);
                });
        connect(side.view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, &side](const QModelIndex& current) {
                    if (!pairing_) selectCounterpart(side, side.model->nodeOf(current));
                });
    }

    auto* next = new QAction(window);
    next->setShortcut(Qt::Key_F3);
    auto* previous = new QAction(window);
    previous->setShortcut(Qt::SHIFT | Qt::Key_F3);
    for (QAction* a : {next, previous}) {
        a->setShortcutContext(Qt::WindowShortcut);
        window->addAction(a);
    }
    connect(next, &QAction::triggered, this, [this] { goToFinding(false); });
    connect(previous, &QAction::triggered, this, [this] { goToFinding(true); });
}

const TreeViewPair::Side& TreeViewPair::sideOf(const QTreeView* view) const {
    return view == sides_[1].view ? sides_[1] : sides_[0];
}

const TreeViewPair::Side& TreeViewPair::otherSide(const QTreeView* view) const {
    return view == sides_[1].view ? sides_[0] : sides_[1];
}

void TreeViewPair::showWayToFindings() {
    for (const Side& side : sides_) {
        const FolderTree& tree = side.model->tree();
        for (NodeId finding : TreeWalk::findings(tree, ExpandLimit))
            for (NodeId a : TreeWalk::ancestors(tree, finding))
                if (!side.view->isExpanded(side.model->indexOf(a)))
                    side.view->expand(side.model->indexOf(a));
    }
}

void TreeViewPair::reveal(const Side& side, NodeId node) {
    for (NodeId a : TreeWalk::ancestors(side.model->tree(), node))
        side.view->expand(side.model->indexOf(a));
    const QModelIndex index = side.model->indexOf(node);
    side.view->setCurrentIndex(index);
    side.view->scrollTo(index);
}

void TreeViewPair::goToFinding(bool backwards) {
    const Side& side = sideOf(sides_[1].view->hasFocus() ? sides_[1].view : sides_[0].view);
    if (!side.view->isVisible()) return;
    const NodeId from = side.model->nodeOf(side.view->currentIndex());
    const NodeId found = TreeWalk::nextFinding(side.model->tree(), from, backwards);
    if (found == NoNode) {
        playEventSound(Sound::Error);
        return;
    }
    side.view->setFocus();
    reveal(side, found);
}

void TreeViewPair::selectCounterpart(const Side& from, NodeId node) {
    const Side& to = otherSide(from.view);
    const NodeId match = TreeWalk::counterpart(from.model->tree(), node, to.model->tree());
    pairing_ = true;
    if (match == NoNode)
        to.view->selectionModel()->clearSelection();
    else
        reveal(to, match);
    pairing_ = false;
}

QString TreeViewPair::pathOf(const QTreeView* view, NodeId node) const {
    return nodePath(sideOf(view).model->tree(), node);
}

void TreeViewPair::openEntry(const QTreeView* view, NodeId node) {
    if (view && node != NoNode) openWithDesktop(pathOf(view, node));
}

void TreeViewPair::openContainingFolder(const QTreeView* view, NodeId node) {
    if (!view || node == NoNode) return;
    const FolderTree& tree = sideOf(view).model->tree();
    const NodeId parent = tree.parent(node);
    if (parent != NoNode) {
        openWithDesktop(nodePath(tree, parent));
        return;
    }
    // The compared folder itself: the folder its text names it in.
    QString path = tree.text(node);
    while (path.size() > 1 && path.endsWith(PathDelimiter))
        path.chop(1);
    const qsizetype cut = path.lastIndexOf(PathDelimiter);
    openWithDesktop(cut < 0    ? QStringLiteral(".")
                    : cut == 0 ? QString(PathDelimiter)
                               : path.left(cut));
}

void TreeViewPair::copyPath(const QTreeView* view, NodeId node) {
    if (view && node != NoNode) QApplication::clipboard()->setText(pathOf(view, node));
}

void TreeViewPair::showMenu(const Side& side, const QModelIndex& index) {
    if (!index.isValid()) return;
    menuView_ = side.view;
    menuNode_ = side.model->nodeOf(index);
    side.view->setCurrentIndex(index);
    // Only a scanned folder has a manifest to save: a manifest's tree is one already.
    const FolderTree& tree = side.model->tree();
    actSaveManifest_->setVisible(menuNode_ == tree.root() && !tree.facts());
    side.view->scrollTo(index);
    menu_->popup(side.view->viewport()->mapToGlobal(side.view->visualRect(index).center()));
}
