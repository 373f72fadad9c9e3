#pragma once

#include "engine/trees/FolderTree.h"
#include "engine/trees/TreeWalk.h"
#include "remote/FarCommand.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <memory>

class FolderTreeModel;
struct CompareResult;
class QTreeView;
class QWidget;

// What the two trees do together after a run: show the way to the findings, move
// from finding to finding (F3, Shift+F3), select an entry's counterpart in the other
// tree, open and close folders and scroll together, show only the differences, and act
// on an entry (double click, context menu) through the desktop. A manifest side has no
// contents to open or compare; a far side's file is fetched first.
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
    // How a far side's files are fetched: its ssh command, as the run reached it.
    void setFarOptions(const FarOptions& options) { far_ = options; }
    // Where the window's log takes a line: why an entry could not be opened.
    void setLog(std::function<void(const QString&)> log) { log_ = std::move(log); }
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
    // Where a tree's entries are: here, in a manifest (digests only), on another machine.
    enum class Source { Folder, Manifest, Far };
    Source sourceOf(const Side& side) const;
    // A file of a side as a program here reads it: the file itself, or a copy of the far
    // one in the program's private folder (read-only, gone when the program ends).
    QString readableFile(const Side& side, NodeId node);
    const Side& sideOf(const QTreeView* view) const;
    const Side& otherSide(const QTreeView* view) const;
    NodeId counterpartOf(const Side& from, NodeId node);
    void markKindMismatch(const Side& side, NodeId node);
    bool reveal(const Side& side, NodeId node);
    void selectCounterpart(const Side& from, NodeId node);
    void followExpansion(const Side& from, const QModelIndex& index, bool expand);
    void followScroll(const Side& from, int value);
    void showMenu(const Side& side, const QModelIndex& index);
    void open(const QString& path);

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
    FarOptions far_;
    std::function<void(const QString&)> log_;
    std::unique_ptr<QTemporaryDir> farCopies_; // made for the first far file fetched
    std::uint64_t copiesMade_ = 0;             // each copy in a folder of its own
    TreeWalk::Counterparts counterparts_[2];   // of tree 1's entries in tree 2, and back
};
