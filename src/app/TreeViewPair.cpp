/*
 * Keeps two tree views in step and carries out the commands on their entries. Signals of either
 * view lead to its counterpart in the other: a new current entry selects its match, and opening,
 * closing and scrolling are repeated while the link action is checked. Two flags stop the echo,
 * pairing_ for the selection and following_ for expansion and scrolling; code that moves a view on
 * its own account sets them first. showMenu() notes the entry that the menu's actions later work
 * on. Commands that need a file's contents get a local path from readableFile(), which copies
 * files of a far side first.
 */
#include "app/TreeViewPair.h"

#include "app/FolderTreeModel.h"
#include "base/FileNames.h"
#include "base/NameRules.h"
#include "engine/run/CompareRun.h"
#include "engine/run/FindingTexts.h"
#include "engine/trees/TreeComparer.h"
#include "engine/trees/TreeWalk.h"
#include "platform/CompareTool.h"
#include "platform/MessageBoxes.h"
#include "platform/ShellOpen.h"
#include "platform/Sound.h"
#include "remote/FarCopy.h"
#include "remote/FarOperand.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTreeView>

// Both views must have their models set already: the connections below go to the selection model a
// view has now, and QTreeView::setModel() would put a new one in its place.
TreeViewPair::TreeViewPair(QWidget* window, QTreeView* view1, FolderTreeModel* model1,
                           QTreeView* view2, FolderTreeModel* model2)
    : QObject(window), window_(window), sides_{{view1, model1}, {view2, model2}},
      menu_(new QMenu(window)) {
    menu_->setObjectName(QStringLiteral("EntryMenu"));
    menu_->setToolTipsVisible(true); // why a command stands disabled
    actOpen_ = menu_->addAction(QStringLiteral("&Open"));
    actOpenFolder_ = menu_->addAction(QStringLiteral("Open &containing folder"));
    actCopyPath_ = menu_->addAction(QStringLiteral("Copy &path"));
    actCompare_ = menu_->addAction(QStringLiteral("Compare &files"));
    actSaveManifest_ = menu_->addAction(QStringLiteral("Save &manifest..."));
    menu_->addSeparator();
    actLink_ = menu_->addAction(QStringLiteral("&Link the trees"));
    // No slot is connected to this action here. followExpansion() and followScroll() ask for its
    // state each time, so checking it again does not by itself bring the trees level.
    actLink_->setCheckable(true);
    actLink_->setChecked(true);
    actOnlyDifferences_ = menu_->addAction(QStringLiteral("Show only &differences"));
    actOnlyDifferences_->setCheckable(true);
    actOnlyDifferences_->setShortcut(Qt::Key_F7);
    actOnlyDifferences_->setShortcutContext(Qt::WindowShortcut);
    window->addAction(actOnlyDifferences_); // the key works with the menu closed
    // Opening and comparing can throw PairviewError, and Qt does not support exceptions that leave
    // a slot, so both go through runGuarded().
    connect(actOpen_, &QAction::triggered, this,
            [this] { runGuarded(window_, [this] { openEntry(menuView_, menuNode_); }); });
    connect(actOpenFolder_, &QAction::triggered, this,
            [this] { openContainingFolder(menuView_, menuNode_); });
    connect(actCopyPath_, &QAction::triggered, this, [this] { copyPath(menuView_, menuNode_); });
    connect(actSaveManifest_, &QAction::triggered, this, [this] {
        if (saveManifest_) saveManifest_(pathOf(menuView_, menuNode_));
    });
    connect(actCompare_, &QAction::triggered, this,
            [this] { runGuarded(window_, [this] { compareFiles(menuView_, menuNode_); }); });
    connect(actOnlyDifferences_, &QAction::toggled, this, &TreeViewPair::setOnlyDifferences);

    // The lambdas keep references to the elements of sides_, not to the loop variable, so the
    // elements must stay in place as long as the connections do.
    for (const Side& side : sides_) {
        side.view->setContextMenuPolicy(Qt::CustomContextMenu);
        // A click below the last entry gives an invalid index, on which showMenu() does nothing.
        connect(side.view, &QWidget::customContextMenuRequested, this,
                [this, &side](const QPoint& pos) { showMenu(side, side.view->indexAt(pos)); });
        // From the keyboard the menu opens on the current entry.
        auto* keyboardMenu = new QAction(side.view);
        keyboardMenu->setShortcuts(
            {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
        // Both views carry the same keys. Bound to the widget, the keys reach the action of the
        // view with the focus; with a window-wide context they would be ambiguous.
        keyboardMenu->setShortcutContext(Qt::WidgetShortcut);
        side.view->addAction(keyboardMenu);
        // With no current entry the menu opens on the first row; in an empty tree that index is
        // invalid too and no menu appears.
        connect(keyboardMenu, &QAction::triggered, this, [this, &side] {
            const QModelIndex current = side.view->currentIndex();
            showMenu(side, current.isValid() ? current : side.view->model()->index(0, 0));
        });
        connect(side.view, &QAbstractItemView::doubleClicked, this,
                [this, &side](const QModelIndex& index) {
                    // A folder opens and closes on a double click; a file opens.
                    const NodeId node = side.model->nodeOf(index);
                    if (node != NoNode && side.model->tree().isFile(node))
                        runGuarded(window_, [&] { openEntry(side.view, node); });
                });
        connect(side.view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, &side](const QModelIndex& current) {
                    // When selectCounterpart() moves the other view's current entry, that view's
                    // signal arrives here as well; pairing_ keeps it from selecting back.
                    if (!pairing_) selectCounterpart(side, side.model->nodeOf(current));
                });
        connect(side.view, &QTreeView::expanded, this,
                [this, &side](const QModelIndex& i) { followExpansion(side, i, true); });
        connect(side.view, &QTreeView::collapsed, this,
                [this, &side](const QModelIndex& i) { followExpansion(side, i, false); });
        // The trees changed, or are shown afresh: what was matched is dropped.
        connect(side.model, &QAbstractItemModel::modelReset, this, [this] {
            // Each store holds matches from one tree into the other, so a reset of either model
            // makes both stale.
            counterparts_[0].clear();
            counterparts_[1].clear();
        });
        connect(side.view->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this, &side](int value) { followScroll(side, value); });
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

// A view that is not the second one, null included, counts as the first; callers check for null
// themselves where it matters.
const TreeViewPair::Side& TreeViewPair::sideOf(const QTreeView* view) const {
    return view == sides_[1].view ? sides_[1] : sides_[0];
}

const TreeViewPair::Side& TreeViewPair::otherSide(const QTreeView* view) const {
    return view == sides_[1].view ? sides_[0] : sides_[1];
}

// i is the side the node comes from and 1 - i the side searched; each direction has its own store.
NodeId TreeViewPair::counterpartOf(const Side& from, NodeId node) {
    const int i = from.view == sides_[1].view ? 1 : 0;
    return counterparts_[i].of(from.model->tree(), node, sides_[1 - i].model->tree());
}

void TreeViewPair::markFindings(const CompareResult& result) {
    // A pass's findings lie in the tree it walked; an entry of the other tree (a file
    // written or gone there, the counterpart of a differing file) comes as otherNode.
    for (int pass = 0; pass < 2; ++pass) {
        FolderTreeModel& walked = *sides_[pass].model;
        FolderTreeModel& other = *sides_[1 - pass].model;
        for (const Finding& f : pass == 0 ? result.findings1 : result.findings2) {
            walked.markFinding(f.node, f.kind);
            other.markFinding(f.otherNode, f.kind);
            if (f.kind == Finding::Kind::FileHasNoMatch ||
                f.kind == Finding::Kind::FolderHasNoMatch)
                markKindMismatch(sides_[pass], f.node);
        }
    }
    for (const Note& n : result.notes) {
        const bool unicode = n.kind == Note::Kind::UnicodeForm;
        // A note is told from both sides: side 0's entry names its twin in folder 2 (2 - 0), side
        // 1's entry its twin in folder 1 (2 - 1). It takes both nodes, as each text quotes the
        // other's name.
        for (int side = 0; side < 2; ++side) {
            const NodeId node = side == 0 ? n.node : n.otherNode;
            const NodeId twin = side == 0 ? n.otherNode : n.node;
            const FolderTree& twinTree = sides_[1 - side].model->tree();
            if (node == NoNode || twin == NoNode) continue;
            const QString other =
                quoted(FileNames::displayName(twinTree.text(twin))) +
                (unicode ? FindingTexts::unicodeFormOf(twinTree.name(twin)) : QString());
            sides_[side].model->markRemark(
                node, Glyphs::Badge::Note,
                (unicode ? QStringLiteral("Differs only in Unicode form from %1 in folder %2")
                         : QStringLiteral("Matched %1 in folder %2, which differs in case"))
                    .arg(other)
                    .arg(2 - side));
        }
    }
}

// An entry without a match beside one of the same name and the other kind: both are
// marked, each naming what the other side holds.
void TreeViewPair::markKindMismatch(const Side& side, NodeId node) {
    // Marks node alone. Its twin gets its mark when the other pass reports it as having no match.
    // A root has no parent to search under and is skipped, and so is an entry whose folder has no
    // counterpart.
    const FolderTree& tree = side.model->tree();
    const NodeId parent = node == NoNode ? NoNode : tree.parent(node);
    if (parent == NoNode) return;
    const Side& otherSide = sides_[&side == &sides_[0] ? 1 : 0];
    const NodeId otherParent = counterpartOf(side, parent);
    if (otherParent == NoNode) return;
    const FolderTree& other = otherSide.model->tree();
    // Each level stands folders first, then by the name rule.
    const bool wantFile = !tree.isFile(node);
    // A binary search for the first child that does not stand before the wanted kind and name; it
    // relies on the children being sorted that way. Take folders a and c, then files b and d, and
    // look for file b: mid 2 is b itself, so hi becomes 2; mid 1 is folder c, which stands before
    // files, so lo becomes 2, and the search ends on b.
    std::uint32_t lo = 0, hi = other.childCount(otherParent);
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        const NodeId c = other.child(otherParent, mid);
        const bool before = other.isFile(c) != wantFile
                                ? !other.isFile(c)
                                : compareText(other.name(c), tree.name(node)) < 0;
        if (before)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The search gives the place where the name would stand, which may be past the end or hold
    // another entry, so kind and name are checked before the mark is set.
    if (lo == other.childCount(otherParent)) return;
    const NodeId twin = other.child(otherParent, lo);
    if (other.isFile(twin) != wantFile || compareText(other.name(twin), tree.name(node)) != 0)
        return;
    const int otherNumber = &otherSide == &sides_[0] ? 1 : 2;
    side.model->markRemark(node, Glyphs::Badge::KindMismatch,
                           QStringLiteral("In folder %1 this name is a %2")
                               .arg(otherNumber)
                               .arg(wantFile ? QStringLiteral("file") : QStringLiteral("folder")));
}

// following_ keeps one tree's opened folders from being opened in the other, which may have no
// finding there.
void TreeViewPair::showWayToFindings() {
    const QScopedValueRollback following(following_, true); // each tree opens its own way
    for (const Side& side : sides_) {
        const FolderTree& tree = side.model->tree();
        // Findings often share folders, so those an earlier finding opened are passed over.
        for (NodeId finding : TreeWalk::findings(tree, ExpandLimit))
            for (NodeId a : TreeWalk::ancestors(tree, finding))
                if (!side.view->isExpanded(side.model->indexOf(a)))
                    side.view->expand(side.model->indexOf(a));
    }
}

// False when the entry is not shown (the other tree shows only differences).
bool TreeViewPair::reveal(const Side& side, NodeId node) {
    // The ancestors are opened first, so that the entry has a row to scroll to. Setting the
    // current index emits currentChanged, which selects the counterpart too unless pairing_ is
    // set: goToFinding() and showEntry() leave it unset and so move both trees.
    const QModelIndex index = side.model->indexOf(node);
    if (!index.isValid()) return false;
    for (NodeId a : TreeWalk::ancestors(side.model->tree(), node))
        side.view->expand(side.model->indexOf(a));
    side.view->setCurrentIndex(index);
    side.view->scrollTo(index);
    return true;
}

void TreeViewPair::goToFinding(bool backwards) {
    // The tree with the focus is searched, and the first one when neither has it. The search
    // starts at the current entry, or at NoNode when there is none.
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

// A tree number other than 2 means the first tree. A hidden view or NoNode leaves focus and
// selection alone.
void TreeViewPair::showEntry(int tree, NodeId node) {
    const Side& side = sides_[tree == 2 ? 1 : 0];
    if (!side.view->isVisible() || node == NoNode) return;
    side.view->setFocus();
    reveal(side, node);
}

void TreeViewPair::selectCounterpart(const Side& from, NodeId node) {
    const Side& to = otherSide(from.view);
    const NodeId match = counterpartOf(from, node);
    const QScopedValueRollback pairing(pairing_, true);
    // Without a match, or with one that is filtered out, the other tree shows no selection.
    // clearSelection() keeps the current index, so the keyboard still goes on from the old place
    // there.
    if (match == NoNode || !reveal(to, match)) to.view->selectionModel()->clearSelection();
}

void TreeViewPair::followExpansion(const Side& from, const QModelIndex& index, bool expand) {
    if (following_ || !actLink_->isChecked()) return;
    const NodeId node = from.model->nodeOf(index);
    // Roots stay open; expanding a whole tree reports its files too.
    if (node == NoNode || from.model->tree().parent(node) == NoNode ||
        from.model->tree().childCount(node) == 0)
        return;
    // The entry may have no counterpart, or one that is not shown, or one already in the wanted
    // state; then there is nothing to repeat.
    const Side& to = otherSide(from.view);
    const QModelIndex there = to.model->indexOf(counterpartOf(from, node));
    if (!there.isValid() || to.view->isExpanded(there) == expand) return;
    const QScopedValueRollback following(following_, true);
    if (expand)
        to.view->expand(there);
    else
        to.view->collapse(there);
}

// The scroll bar cuts the value to its own range. If this tree goes to 500 and the other ends at
// 300, the other's signal would bring 300 back and pull this one up; following_ stops that.
void TreeViewPair::followScroll(const Side& from, int value) {
    if (following_ || !actLink_->isChecked()) return;
    const QScopedValueRollback following(following_, true);
    otherSide(from.view).view->verticalScrollBar()->setValue(value);
}

void TreeViewPair::setOnlyDifferences(bool only) {
    // A call from elsewhere only checks the action and returns. The toggled signal then calls this
    // method again with the state already right, and that inner call does the work, so menu and
    // trees cannot disagree.
    if (actOnlyDifferences_->isChecked() != only) {
        actOnlyDifferences_->setChecked(only); // its toggled signal comes back here
        return;
    }
    // Changing the filter and opening folders again makes both views emit signals; with the flags
    // set, neither tree acts on the other while one is filtered and the other is not yet.
    const QScopedValueRollback following(following_, true), pairing(pairing_, true);
    for (const Side& side : sides_) {
        if (side.model->onlyFindings() == only) continue;
        // The folders open now stay open where they are still shown.
        std::vector<NodeId> open, stack;
        const FolderTree& tree = side.model->tree();
        if (!tree.empty()) stack.push_back(tree.root());
        while (!stack.empty()) {
            const NodeId n = stack.back();
            stack.pop_back();
            // The walk goes down through open folders alone, so a folder left open inside a closed
            // one is not remembered.
            if (!side.view->isExpanded(side.model->indexOf(n))) continue;
            open.push_back(n);
            for (std::uint32_t i = 0; i < tree.childCount(n); ++i)
                stack.push_back(tree.child(n, i));
        }
        // Taken as a node before the filter changes, since a model index does not outlive the
        // change while the node still names the same entry of the tree.
        const NodeId current = side.model->nodeOf(side.view->currentIndex());
        side.model->setOnlyFindings(only);
        // A parent was put in this list before its children, so folders open from the top down.
        // One that is no longer shown cannot be expanded, and its glyph is set to the closed
        // folder directly.
        for (NodeId n : open) {
            const QModelIndex index = side.model->indexOf(n);
            if (index.isValid())
                side.view->expand(index);
            else
                side.model->setGlyph(n, ClosedFolderGlyph);
        }
        // If the filter hides the entry that was current, none is chosen in its place.
        if (const QModelIndex index = side.model->indexOf(current); index.isValid()) {
            side.view->setCurrentIndex(index);
            side.view->scrollTo(index);
        }
    }
}

QString TreeViewPair::pathOf(const QTreeView* view, NodeId node) const {
    return nodePath(sideOf(view).model->tree(), node);
}

// The order decides: an empty tree counts as a folder, and a root that reads as a far operand is
// Far whether or not the tree has facts().
TreeViewPair::Source TreeViewPair::sourceOf(const Side& side) const {
    const FolderTree& tree = side.model->tree();
    if (tree.empty()) return Source::Folder;
    if (parseFarOperand(tree.text(tree.root()))) return Source::Far;
    return tree.facts() ? Source::Manifest : Source::Folder;
}

// Gives a path on this machine that a program can read. Callers turn manifests away first, as
// those have no file behind an entry.
QString TreeViewPair::readableFile(const Side& side, NodeId node) {
    const QString path = nodePath(side.model->tree(), node);
    // Absolute, so that a folder typed relative (even one that starts with "-") names a
    // file and never an option of a program.
    if (sourceOf(side) != Source::Far) return QFileInfo(path).absoluteFilePath();
    // The folder for copies is made at the first need and kept, because a started program may read
    // its copy long after this call. QTemporaryDir removes the folder and its contents when it is
    // destroyed.
    if (!farCopies_) {
        farCopies_ = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                     QStringLiteral("/pairview-far-XXXXXX"));
        if (!farCopies_->isValid())
            throw PairviewError(QStringLiteral("Cannot create folder \"%1\". %2")
                                    .arg(farCopies_->path(), farCopies_->errorString()));
    }
    // A folder per copy: both sides' files keep their own names, which tell programs
    // what they hold.
    const QString folder = farCopies_->filePath(QString::number(++copiesMade_));
    // The number rises with each copy, so two files called a.txt become 1/a.txt and 2/a.txt, and a
    // copy some program still has open is not overwritten.
    if (!QDir().mkdir(folder))
        throw PairviewError(QStringLiteral("Cannot create folder \"%1\".").arg(folder));
    const QString copy = folder + PathDelimiter + side.model->tree().text(node);
    // The dereference relies on a path below a far root reading as a far operand, as the root's
    // own text did in sourceOf().
    copyFarFile(*parseFarOperand(path), far_, copy);
    return copy;
}

void TreeViewPair::openEntry(const QTreeView* view, NodeId node) {
    if (!view || node == NoNode) return;
    const Side& side = sideOf(view);
    // A double click comes here without passing the menu, so the disabled menu command is not
    // enough and the source is checked again.
    if (sourceOf(side) == Source::Manifest) {
        playEventSound(Sound::Error); // nothing to open: see the menu's tooltip
        return;
    }
    open(readableFile(side, node));
}

// The reason passed back by openWithDesktop() goes to log_, and is dropped while no log is set.
void TreeViewPair::open(const QString& path) {
    openWithDesktop(path, this, [this](const QString& why) {
        if (log_) log_(why);
    });
}

void TreeViewPair::openContainingFolder(const QTreeView* view, NodeId node) {
    if (!view || node == NoNode) return;
    if (sourceOf(sideOf(view)) != Source::Folder) {
        playEventSound(Sound::Error);
        return;
    }
    const FolderTree& tree = sideOf(view).model->tree();
    const NodeId parent = tree.parent(node);
    if (parent != NoNode) {
        open(nodePath(tree, parent));
        return;
    }
    // The compared folder itself: the folder its text names it in.
    QString path = tree.text(node);
    // Trailing delimiters go first, or the cut would fall behind the folder's own name; a lone "/"
    // stays. With "/" as the delimiter, "/data/photos/" opens "/data", "/photos" opens "/", and
    // "photos" opens ".".
    while (path.size() > 1 && path.endsWith(PathDelimiter))
        path.chop(1);
    const qsizetype cut = path.lastIndexOf(PathDelimiter);
    open(cut < 0 ? QStringLiteral(".") : cut == 0 ? QString(PathDelimiter) : path.left(cut));
}

void TreeViewPair::copyPath(const QTreeView* view, NodeId node) {
    if (!view || node == NoNode) return;
    QString path = pathOf(view, node); // a far side's reads HOST:PATH
    // With a manifest root "m", the path "m/docs/a.txt" loses the two characters of "m/" and is
    // copied as "docs/a.txt". The root itself keeps its whole text.
    const FolderTree& tree = sideOf(view).model->tree();
    // Inside a manifest, a path means something only below its root.
    if (sourceOf(sideOf(view)) == Source::Manifest && node != tree.root())
        path.remove(0, withTrailingDelimiter(tree.text(tree.root())).size());
    QApplication::clipboard()->setText(path);
}

// iniFile is used just for the message that tells where to name a program; when it is empty the
// message says "the settings file".
void TreeViewPair::setCompareCommand(const QString& command, const QString& iniFile) {
    compareCommand_ = command;
    iniFile_ = iniFile;
}

void TreeViewPair::compareFiles(const QTreeView* view, NodeId node) {
    if (!view || node == NoNode) return;
    const Side& side = sideOf(view);
    const Side& other = otherSide(view);
    const NodeId match = counterpartOf(side, node);
    if (match == NoNode) return;
    // Checked before readableFile(), which needs a side with real files; one manifest in the pair
    // is enough to rule the comparison out.
    if (sourceOf(side) == Source::Manifest || sourceOf(other) == Source::Manifest) {
        playEventSound(Sound::Error);
        return;
    }
    // Folder 1's file first, whichever tree the menu was opened in.
    const bool first = view == sides_[0].view;
    // Either call may copy a file from a far side, and a failure there throws before a program is
    // looked for.
    const QString here = readableFile(side, node);
    const QString there = readableFile(other, match);
    const std::optional<ToolCommand> command =
        compareCommandFor(compareCommand_, first ? here : there, first ? there : here);
    if (!command) {
        // The four-argument arg() replaces the place markers in one pass, so the literal "%1" and
        // "%2" put in for %3 and %4 survive, and the example reads "Compare=meld %1 %2".
        showInformationBox(
            window_, QStringLiteral("Compare files"),
            QStringLiteral("No program to compare files was found (looked for %1).\n\n"
                           "Name one in %2, in the section [Tools], for example:\n"
                           "Compare=meld %3 %4")
                .arg(commonCompareTools().join(QStringLiteral(", ")),
                     iniFile_.isEmpty() ? QStringLiteral("the settings file") : iniFile_,
                     QStringLiteral("%1"), QStringLiteral("%2")));
        return;
    }
    // Zero means the program was started; another value is a system error number, put into words
    // for the message.
    if (const int error = startProgram(*command))
        throw PairviewError(QStringLiteral("Cannot start the comparison program '%1'. %2")
                                .arg(command->program, systemErrorText(error)));
}

void TreeViewPair::showMenu(const Side& side, const QModelIndex& index) {
    if (!index.isValid()) return;
    // popup() returns at once and the actions fire later, so the entry is kept in members. They
    // hold until the menu is opened on another entry.
    menuView_ = side.view;
    menuNode_ = side.model->nodeOf(index);
    // Null when the entry has no finding, so the pointer is tested before the kind is read.
    const Finding::Kind* kind = side.model->findingKind(menuNode_);
    // A manifest holds no contents to open or compare; a far folder is not opened here.
    const Source source = sourceOf(side), otherSource = sourceOf(otherSide(side.view));
    const QString noContents = QStringLiteral("A manifest holds digests, not contents");
    actOpen_->setEnabled(source != Source::Manifest);
    actOpen_->setToolTip(source == Source::Manifest ? noContents : QString());
    actOpenFolder_->setEnabled(source == Source::Folder);
    actOpenFolder_->setToolTip(source == Source::Manifest ? noContents
                               : source == Source::Far
                                   ? QStringLiteral("A folder on another machine opens there")
                                   : QString());
    const bool manifestPair = source == Source::Manifest || otherSource == Source::Manifest;
    // Comparing is offered just for an entry marked as a differing file, and not when either side
    // is a manifest.
    actCompare_->setEnabled(kind && *kind == Finding::Kind::FileDiffers && !manifestPair);
    actCompare_->setToolTip(manifestPair ? noContents : QString());
    // This also selects the counterpart in the other tree, through currentChanged.
    side.view->setCurrentIndex(index);
    // Only a scanned folder has a manifest to save: a manifest's tree is one already.
    const FolderTree& tree = side.model->tree();
    actSaveManifest_->setVisible(menuNode_ == tree.root() && !tree.facts());
    // Scrolling comes before visualRect(), which gives a useful place only for an entry in view.
    // The menu opens at the middle of the entry's row, the same for mouse and keyboard.
    side.view->scrollTo(index);
    menu_->popup(side.view->viewport()->mapToGlobal(side.view->visualRect(index).center()));
}
