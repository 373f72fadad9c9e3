#pragma once

#include "engine/FolderTree.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <functional>

class FolderTreeModel;
class QTreeView;
class QWidget;

// What the two trees do together after a run: show the way to the findings, move
// from finding to finding (F3, Shift+F3), select an entry's counterpart in the other
// tree, and act on an entry (double click, context menu) through the desktop.
class TreeViewPair : public QObject {
    Q_OBJECT
public:
    // Findings whose way is opened after a run: enough to see, few enough that a
    // result of thousands does not open every folder.
    static constexpr std::size_t ExpandLimit = 50;

    TreeViewPair(QWidget* window, QTreeView* view1, FolderTreeModel* model1, QTreeView* view2,
                 FolderTreeModel* model2);

    // Expands both trees along the paths to their first findings.
    void showWayToFindings();
    // Selects the next (or previous) finding of the focused tree, else of tree 1.
    void goToFinding(bool backwards);
    // The full path of an entry, as the run names it.
    QString pathOf(const QTreeView* view, NodeId node) const;
    // The context menu's commands, on the entry the menu was opened for.
    void openEntry(const QTreeView* view, NodeId node);
    void openContainingFolder(const QTreeView* view, NodeId node);
    void copyPath(const QTreeView* view, NodeId node);

    QMenu& entryMenu() { return *menu_; }
    // What "Save manifest..." on the root of a tree of a scanned folder does with it.
    void setSaveManifest(std::function<void(const QString& folder)> save) {
        saveManifest_ = std::move(save);
    }

private:
    struct Side {
        QTreeView* view;
        FolderTreeModel* model;
    };
    const Side& sideOf(const QTreeView* view) const;
    const Side& otherSide(const QTreeView* view) const;
    void reveal(const Side& side, NodeId node);
    void selectCounterpart(const Side& from, NodeId node);
    void showMenu(const Side& side, const QModelIndex& index);

    QWidget* window_;
    Side sides_[2];
    bool pairing_ = false; // a counterpart is being selected: it selects nothing back
    QMenu* menu_;
    QAction* actOpen_;
    QAction* actOpenFolder_;
    QAction* actCopyPath_;
    QAction* actSaveManifest_;
    std::function<void(const QString& folder)> saveManifest_;
    const QTreeView* menuView_ = nullptr;
    NodeId menuNode_ = NoNode;
};
