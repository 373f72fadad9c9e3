#pragma once

#include "engine/FolderTree.h"
#include "engine/TreeWalk.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <functional>

class FolderTreeModel;
struct CompareResult;
class QTreeView;
class QWidget;

// What the two trees do together after a run: show the way to the findings, move
// from finding to finding (F3, Shift+F3), select an entry's counterpart in the other
// tree, open and close folders and scroll together, show only the differences, and act
// on an entry (double click, context menu) through the desktop.
class TreeViewPair : public QObject {
    Q_OBJECT
public:
    // Findings whose way is opened after a run: enough to see, few enough that a
    // result of thousands does not open every folder.
    static constexpr std::size_t ExpandLimit = 50;

    TreeViewPair(QWidget* window, QTreeView* view1, FolderTreeModel* model1, QTreeView* view2,
                 FolderTreeModel* model2);

    // Marks each entry that is a finding with its kind, in both trees.
    void markFindings(const CompareResult& result);
    // Expands both trees along the paths to their first findings.
    void showWayToFindings();
    // Selects the next (or previous) finding of the focused tree, else of tree 1.
    void goToFinding(bool backwards);
    // Selects an entry of tree 1 or 2, opens its way, scrolls to it and takes the focus.
    void showEntry(int tree, NodeId node);
    // The full path of an entry, as the run names it.
    QString pathOf(const QTreeView* view, NodeId node) const;
    // The context menu's commands, on the entry the menu was opened for.
    void openEntry(const QTreeView* view, NodeId node);
    void openContainingFolder(const QTreeView* view, NodeId node);
    void copyPath(const QTreeView* view, NodeId node);
    // Starts the comparison program on a pair of files that differ in content.
    void compareFiles(const QTreeView* view, NodeId node);
    // The comparison program's command line from the settings, and the settings file
    // that a message names when there is none.
    void setCompareCommand(const QString& command, const QString& iniFile);
    // Shows only the entries that are or hold a finding, in both trees.
    void setOnlyDifferences(bool only);

    QMenu& entryMenu() { return *menu_; }
    // What "Save manifest..." on the root of a tree of a scanned folder does with it.
    void setSaveManifest(std::function<void(const QString& folder)> save) {
        saveManifest_ = std::move(save);
    }
    QAction& linkAction() { return *actLink_; }
    QAction& onlyDifferencesAction() { return *actOnlyDifferences_; }

private:
    struct Side {
        QTreeView* view;
        FolderTreeModel* model;
    };
    const Side& sideOf(const QTreeView* view) const;
    const Side& otherSide(const QTreeView* view) const;
    NodeId counterpartOf(const Side& from, NodeId node);
    void markKindMismatch(const Side& side, NodeId node);
    bool reveal(const Side& side, NodeId node);
    void selectCounterpart(const Side& from, NodeId node);
    void followExpansion(const Side& from, const QModelIndex& index, bool expand);
    void followScroll(const Side& from, int value);
    void showMenu(const Side& side, const QModelIndex& index);

    QWidget* window_;
    Side sides_[2];
    bool pairing_ = false;   // a counterpart is being selected: it selects nothing back
    bool following_ = false; // the other tree follows: it is not followed back
    QMenu* menu_;
    QAction* actOpen_;
    QAction* actOpenFolder_;
    QAction* actCopyPath_;
    QAction* actSaveManifest_;
    std::function<void(const QString& folder)> saveManifest_;
    QAction* actCompare_;
    QAction* actLink_;
    QAction* actOnlyDifferences_;
    const QTreeView* menuView_ = nullptr;
    NodeId menuNode_ = NoNode;
    QString compareCommand_, iniFile_;
    TreeWalk::Counterparts counterparts_[2]; // of tree 1's entries in tree 2, and back
};
