// What the window shows of a result and lets the user do with it, and how the window
// itself behaves on a desktop: marks, expansion, F3, paired rows, entry commands,
// focus, names for assistive tools, contrast, the desktop's font, placement, size, drops,
// progress.
#include "TestSupport.h"
#include "WindowSupport.h"
#include "app/Glyphs.h"
#include "app/ProgressText.h"
#include "app/ScreenPlacement.h"
#include "app/SummaryHeader.h"
#include "base/FileNames.h"
#include "engine/manifest/ManifestWriter.h"

#include <QAccessible>
#include <QClipboard>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// A tree as the view shows it: indent by depth, then "*" bold, "@" holds a finding,
// "+" expanded in the view. Only what the view can reach is listed.
QStringList dumpView(const QTreeView* view, FolderTreeModel& model) {
    // The walk goes through the tree's nodes and asks the view about each one by its model index.
    // The two can be compared this way because the view takes the indexes of this very model.
    QStringList lines;
    const FolderTree& tree = model.tree();
    // An explicit stack keeps the rows in display order: a row is written when popped, then its
    // children are pushed last to first, so that child 0 is popped next. The int beside each node
    // is its depth.
    std::vector<std::pair<NodeId, int>> stack;
    if (!tree.empty()) stack.emplace_back(tree.root(), 0);
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        const bool open = view->isExpanded(model.indexOf(n));
        // The marks have a fixed order, so an expected list can be written by hand: an open folder
        // at depth 1 on the way to a finding reads " sub @ +", and a bold file at depth 3 reads "
        // y.txt *".
        lines << QString(depth, u' ') + tree.text(n) + (tree.bold(n) ? " *" : "") +
                     (tree.holdsFinding(n) ? " @" : "") + (open ? " +" : "");
        // A closed folder's children are not pushed, so its whole branch is absent from the
        // result, even where folders inside it are still expanded in the view.
        if (open)
            for (std::uint32_t i = tree.childCount(n); i-- > 0;)
                stack.emplace_back(tree.child(n, i), depth + 1);
    }
    return lines;
}

// The rows a view can reach through its model, as dumpView writes them, without the marks.
QStringList dumpShown(const QTreeView* view) {
    // Rows are counted and read through the view's own model instead of the tree, so rows that the
    // model currently leaves out are absent here. The test of F7 depends on that difference from
    // dumpView.
    QStringList lines;
    const QAbstractItemModel* model = view->model();
    std::vector<std::pair<QModelIndex, int>> stack;
    // The walk starts at the first top-level row alone, which is the compared folder. An empty
    // model leaves the stack empty and gives an empty list.
    if (model->rowCount() > 0) stack.emplace_back(model->index(0, 0), 0);
    while (!stack.empty()) {
        auto [i, depth] = stack.back();
        stack.pop_back();
        const bool open = view->isExpanded(i);
        lines << QString(depth, u' ') + i.data().toString() + (open ? " +" : "");
        if (open)
            for (int r = model->rowCount(i); r-- > 0;)
                stack.emplace_back(model->index(r, 0, i), depth + 1);
    }
    return lines;
}

// The entry at a path below a tree's root ("" for the root), or NoNode.
NodeId entryAt(const FolderTree& tree, const QString& path) {
    // Goes down one path part at a time. An empty path has no parts, so the root comes back. The
    // first part that is not found turns n into NoNode, and the check in the inner loop then keeps
    // the remaining parts from asking for children of no node.
    NodeId n = tree.root();
    for (const QString& part : path.split('/', Qt::SkipEmptyParts)) {
        NodeId next = NoNode;
        for (std::uint32_t i = 0; n != NoNode && i < tree.childCount(n); ++i)
            if (tree.text(tree.child(n, i)) == part) next = tree.child(n, i);
        n = next;
    }
    return n;
}

// Opens the entry menu on a node of a view as a right click does.
QMenu& openMenuOn(MainWindow& w, QTreeView* view, FolderTreeModel& model, NodeId node) {
    // scrollTo opens closed parents and brings the row into the viewport. Without it visualRect
    // could be empty or lie outside the visible area, and the event would not fall on the row.
    view->scrollTo(model.indexOf(node));
    const QRect row = view->visualRect(model.indexOf(node));
    // The position in the viewport picks the row, the global one is where a menu is put. Callers
    // that need the menu on screen wait for it themselves. The returned menu has to be the same
    // object at each call, since compareFilesStartsTheProgram goes on using the reference from its
    // first call after a second one.
    QContextMenuEvent menuAt(QContextMenuEvent::Mouse, row.center(),
                             view->viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(view->viewport(), &menuAt);
    return w.treePair().entryMenu();
}

QAction* menuItem(QMenu& menu, const QString& text) {
    // The text is compared with its mnemonic, so callers write "&Open". A missing item ends the
    // whole test program through qFatal, which is why callers may use the result without a null
    // check.
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    qFatal("no menu item %s", qPrintable(text));
}

// What is wrong with a caption in its control, or nothing: the text (without its
// mnemonic) and, for a check or radio box, the indicator must fit the control's width,
// a push button's text must stay inside the bevel, and the line must fit the height.
QString captionFault(const QWidget* c) {
    const QStyle* style = c->style();
    const auto metric = [&](QStyle::PixelMetric m) { return style->pixelMetric(m, nullptr, c); };
    QString text;
    // The text's own size comes from the font metrics further down; these collect what the kind of
    // control adds to it. A plain label adds nothing, and a widget that is neither label nor
    // button leaves the text empty and passes.
    int extraWidth = 0, extraHeight = 0, minHeight = 0;
    if (const auto* label = qobject_cast<const QLabel*>(c)) {
        text = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(c)) {
        text = button->text();
        // Check and radio boxes are abstract buttons too, so they are told apart before the push
        // button's case. Their indicator stands beside the text: it adds to the width, but sets
        // only a lower limit for the height.
        if (qobject_cast<const QCheckBox*>(c)) {
            extraWidth =
                metric(QStyle::PM_IndicatorWidth) + metric(QStyle::PM_CheckBoxLabelSpacing);
            minHeight = metric(QStyle::PM_IndicatorHeight);
        } else if (qobject_cast<const QRadioButton*>(c)) {
            extraWidth = metric(QStyle::PM_ExclusiveIndicatorWidth) +
                         metric(QStyle::PM_RadioButtonLabelSpacing);
            minHeight = metric(QStyle::PM_ExclusiveIndicatorHeight);
        } else {
            // The bevel runs along both sides of the caption, so its width counts twice in each
            // direction: a frame of 2 pixels asks for 4 more in width and 4 more in height.
            extraWidth = extraHeight = 2 * metric(QStyle::PM_DefaultFrameWidth);
        }
    }
    text.remove(u'&');
    if (text.isEmpty()) return {};
    const QFontMetrics fm = c->fontMetrics();
    const int width = fm.horizontalAdvance(text) + extraWidth;
    // The line and the indicator share the same height, so the taller one decides: a line of 15
    // pixels beside an indicator of 16 needs 16, not 31.
    const int height = std::max(fm.height() + extraHeight, minHeight);
    if (width <= c->width() && height <= c->height()) return {};
    return QStringLiteral("%1 needs %2 x %3, has %4 x %5")
        .arg(c->objectName())
        .arg(width)
        .arg(height)
        .arg(c->width())
        .arg(c->height());
}

// The view's object name decides which model its index belongs to; an index given to the other
// side's model would name a wrong entry. With no current row the result is an empty string, and
// pathOf is not asked.
QString currentPath(MainWindow& w, QTreeView* view) {
    FolderTreeModel& model = view->objectName() == "TreeView2" ? w.model2() : w.model1();
    const NodeId n = model.nodeOf(view->currentIndex());
    return n == NoNode ? QString() : w.treePair().pathOf(view, n);
}

// A double click as a person makes it: a click, then the second press.
void doubleClick(QWidget* w, QPoint at) {
    // An item view takes a double click on a row other than the one last pressed as a mere press.
    // The single click first makes this row the pressed one, so that the second counts as a double
    // click.
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    QTest::mouseDClick(w, Qt::LeftButton, {}, at);
}

// Two folders that differ two levels down, in a folder of their own and at the top.
struct DeepPair {
    // Tests address entries of folder 1 by position, folders before files: child 0 of the root is
    // "only", child 1 is "sub", in it child 0 is "deep", and in that child 1 is "y.txt". A new
    // entry that sorts before one of these shifts the numbers in several tests.
    Fixture a, b;
    DeepPair() {
        for (Fixture* f : {&a, &b}) {
            f->create("sub/deep/same.txt", "same");
            f->create("sub/other/z.txt", "z");
            f->create("Photo.JPG", "p");
        }
        // Both texts are 3 bytes long, so the pair differs in its bytes and not in its size. The
        // log test looks for "(3 B)" on both sides, and the progress test counts these bytes in
        // its total.
        a.create("sub/deep/y.txt", "one");
        b.create("sub/deep/y.txt", "two");
        a.create("only/inner.txt");
        b.create("extra.txt");
    }
};

} // namespace

// Each test builds its own folders and its own windows, lets a run finish, and then reads trees,
// log and controls. What the tests share is the settings file in config_: a test writes it before
// the windows are made, closing a window writes it, and cleanup removes it, so that one test's
// window size does not reach the next. A Recorder made before the windows collects sounds,
// messages and started programs in place of real ones.
class TestWindowView : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

    // Folders go in before the run starts, and the report is switched off. Callers look at the
    // results in the next statement, so process() has to return when the run is over and not while
    // it is going on.
    static void run(Windows& w, const QString& a, const QString& b) {
        w.ui.cbCreateReport->setChecked(false);
        w.setFolders(a, b);
        w.process();
    }

    QString iniPath() const { return config_.path() + "/test_window_view.ini"; }
    // Settings must be written before the Windows object is made, as that is when they are read. A
    // failed QVERIFY leaves only this helper: the test is marked as failed but its body goes on.
    void writeIni(const QByteArray& text) const {
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A missing file gives an empty array, so a check with contains() fails in the ordinary way
    // when a window has written no settings.
    QByteArray readIni() const {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    // Qt Test calls this after each test and after each data row, so rows do not see each other's
    // settings either. When there is no file, remove simply returns false.
    void cleanup() { QFile::remove(iniPath()); }

    void initTestCase() {
        useTemporaryConfigFolder(config_);
        // The expected texts in this class are fixed English strings, so the default locale is
        // fixed as well and does not come from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void wayToEachFindingIsMarkedAndOpen() {
        Recorder rec;
        DeepPair f;
        Windows w;
        run(w, f.a.path(), f.b.path());
        // The folder "only" is bold but closed: it is a finding itself, while the way to it, the
        // root, is open. "sub/other" holds nothing to report, so it stays closed and its file is
        // not listed.
        QCOMPARE(dumpView(w.ui.TreeView1, w.form->model1()),
                 (QStringList{f.a.path() + " @ +", " only *", " sub @ +", "  deep @ +",
                              "   same.txt", "   y.txt *", "  other", " Photo.JPG"}));
        QCOMPARE(dumpView(w.ui.TreeView2, w.form->model2()),
                 (QStringList{f.b.path() + " @ +", " sub @ +", "  deep @ +", "   same.txt",
                              "   y.txt *", "  other", " extra.txt *", " Photo.JPG"}));
        // The mark is drawn on the glyph, apart from bold, and named for assistive tools.
        const QModelIndex sub = w.form->model1().indexOf(w.form->tree1().child(0, 1));
        QVERIFY(!sub.data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(sub.data(Qt::DecorationRole).value<QIcon>().cacheKey() !=
                w.form->model1()
                    .indexOf(w.form->tree1().child(w.form->tree1().child(0, 1), 1))
                    .data(Qt::DecorationRole)
                    .value<QIcon>()
                    .cacheKey());
        QCOMPARE(sub.data(Qt::AccessibleDescriptionRole).toString(), "Holds a difference");
        // The next run starts from closed folders again.
        f.a.create("sub/deep/y.txt", "two");
        run(w, f.a.path(), f.b.path());
        QCOMPARE(dumpView(w.ui.TreeView1, w.form->model1()).first(), f.a.path() + " @ +");
        QCOMPARE(dumpView(w.ui.TreeView1, w.form->model1()).mid(1, 2),
                 (QStringList{" only *", " sub"}));
    }

    void onlyTheFirstFindingsOpenTheirWay() {
        Recorder rec;
        Fixture a, b;
        // Ten folders more than may be opened, each with one differing file, so that each asks for
        // its way to be opened and the limit has to turn some down.
        const int folders = int(TreeViewPair::ExpandLimit) + 10;
        for (int i = 0; i < folders; ++i) {
            // Three digits with leading zeros make the order by name the same as the order by
            // number: "d002" sorts before "d010", where "d2" would sort after "d10". Child i of
            // the root is therefore folder i.
            const QString name = QString("d%1/x").arg(i, 3, 10, QChar('0'));
            a.create(name, "1");
            b.create(name, "2");
        }
        Windows w;
        run(w, a.path(), b.path());
        const FolderTree& tree = w.form->tree1();
        int open = 0;
        for (std::uint32_t i = 0; i < tree.childCount(0); ++i)
            open += w.ui.TreeView1->isExpanded(w.form->model1().indexOf(tree.child(0, i)));
        // The count alone would also hold if the wrong folders were open. The checks of the first
        // and the last child add that the limit is spent from the top of the tree.
        QCOMPARE(open, int(TreeViewPair::ExpandLimit));
        QVERIFY(w.ui.TreeView1->isExpanded(w.form->model1().indexOf(tree.child(0, 0))));
        QVERIFY(!w.ui.TreeView1->isExpanded(w.form->model1().indexOf(tree.child(0, folders - 1))));
    }

    void f3MovesFromFindingToFinding() {
        Recorder rec;
        DeepPair f;
        Windows w;
        run(w, f.a.path(), f.b.path());
        const auto press = [&](Qt::KeyboardModifiers mods, int times) {
            QStringList seen;
            for (int i = 0; i < times; ++i) {
                // The widget with the focus is looked up before each key, because the first F3 is
                // sent to the folder box and moves the focus to the tree.
                QTest::keyClick(w.form->focusWidget(), Qt::Key_F3, mods);
                // Cuts the compared folder and the slash after it from the path, so that the lists
                // hold names such as "sub/deep/y.txt" whatever the temporary folder is called.
                seen << currentPath(*w.form, w.ui.TreeView1).mid(f.a.path().size() + 1);
            }
            return seen;
        };
        w.ui.edFolder1->setFocus();
        // Tree 1 has two stops, "only" and "sub/deep/y.txt"; the file inside "only" is not one of
        // its own. The third press wraps round to the first stop, and Shift+F3 from there wraps
        // back to the last.
        QCOMPARE(press(Qt::NoModifier, 3), (QStringList{"only", "sub/deep/y.txt", "only"}));
        QCOMPARE(w.form->focusWidget(), w.ui.TreeView1);
        QCOMPARE(press(Qt::ShiftModifier, 2), (QStringList{"sub/deep/y.txt", "only"}));
        // The focused tree is the one searched.
        w.ui.TreeView2->setFocus();
        // Without a current row the search backwards starts from the end of the tree, so it stops
        // at "extra.txt", which stands below "sub/deep/y.txt" there.
        w.ui.TreeView2->setCurrentIndex({});
        QTest::keyClick(w.ui.TreeView2, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(currentPath(*w.form, w.ui.TreeView2), f.b.path("extra.txt"));
        QVERIFY(rec.sounds.count(Sound::Error) == 0);
        // No finding at all: the error sound, nothing selected.
        f.a.create("sub/deep/y.txt", "two");
        QDir(f.a.path("only")).removeRecursively();
        f.a.create("extra.txt");
        run(w, f.a.path(), f.b.path());
        w.ui.TreeView1->setFocus();
        QTest::keyClick(w.ui.TreeView1, Qt::Key_F3);
        QCOMPARE(rec.sounds.last(), Sound::Error);
    }

    void selectingAnEntrySelectsItsCounterpart_data() {
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("counterpart"); // empty: none
        QTest::newRow("deep file") << 1 << "sub/deep/same.txt"
                                   << "sub/deep/same.txt";
        // The run leaves "sub/other" closed in both trees, as it holds no finding. The counterpart
        // has to be found there all the same.
        QTest::newRow("closed folder") << 1 << "sub/other/z.txt"
                                       << "sub/other/z.txt";
        QTest::newRow("root") << 2 << ""
                              << "";
        QTest::newRow("no match") << 1 << "only"
                                  << "-";
        QTest::newRow("back from tree 2") << 2 << "sub/deep/y.txt"
                                          << "sub/deep/y.txt";
    }
    void selectingAnEntrySelectsItsCounterpart() {
        QFETCH(int, side);
        QFETCH(QString, entry);
        QFETCH(QString, counterpart);
        Recorder rec;
        DeepPair f;
        Windows w;
        run(w, f.a.path(), f.b.path());
        QTreeView* from = side == 1 ? w.ui.TreeView1 : w.ui.TreeView2;
        QTreeView* to = side == 1 ? w.ui.TreeView2 : w.ui.TreeView1;
        const Fixture& fromDir = side == 1 ? f.a : f.b;
        const Fixture& toDir = side == 1 ? f.b : f.a;
        // Something selected before, to see it go when there is no counterpart.
        to->setCurrentIndex(to->model()->index(0, 0));
        FolderTreeModel& model = side == 1 ? w.form->model1() : w.form->model2();
        // Goes down part by part as entryAt does, but without a check for a part that is not
        // found, so each data row has to name an entry that exists on its side. An empty entry
        // stays at the root.
        NodeId n = model.tree().root();
        for (const QString& part : entry.split('/', Qt::SkipEmptyParts)) {
            NodeId next = NoNode;
            for (std::uint32_t i = 0; i < model.tree().childCount(n); ++i)
                if (model.tree().text(model.tree().child(n, i)) == part)
                    next = model.tree().child(n, i);
            n = next;
        }
        from->setCurrentIndex(model.indexOf(n));
        // Three cases in one column: "-" stands for no counterpart, an empty string for the
        // compared folder itself, and anything else for a path below it.
        const QString expected = counterpart == "-"      ? QString()
                                 : counterpart.isEmpty() ? toDir.path()
                                                         : toDir.path(counterpart);
        // For an entry without a counterpart the selection is what counts, not the current index;
        // the path is compared only when something should be selected.
        QCOMPARE(to->selectionModel()->selectedIndexes().isEmpty(), expected.isEmpty());
        if (!expected.isEmpty()) QCOMPARE(currentPath(*w.form, to), expected);
        QCOMPARE(currentPath(*w.form, from),
                 entry.isEmpty() ? fromDir.path() : fromDir.path(entry));
    }

    void caseOnlyDifferencesArePaired() {
        Recorder rec;
        Fixture a, b;
        a.create("Photo.JPG", "p");
        b.create("photo.jpg", "p");
        Windows w;
        run(w, a.path(), b.path());
        // Each folder holds a single file, so child 0 of the root is the photo. Selecting it must
        // reach the entry on the other side although the two names are not the same string.
        w.ui.TreeView1->setCurrentIndex(w.form->model1().indexOf(w.form->tree1().child(0, 0)));
        QCOMPARE(currentPath(*w.form, w.ui.TreeView2), b.path("photo.jpg"));
    }

    void entryCommandsGoThroughTheDesktop() {
        Recorder rec;
        DeepPair f;
        Windows w;
        run(w, f.a.path(), f.b.path());
        QTreeView* view = w.ui.TreeView1;
        FolderTreeModel& model = w.form->model1();
        const NodeId sub = w.form->tree1().child(0, 1);
        const NodeId deep = w.form->tree1().child(sub, 0);
        const NodeId y = w.form->tree1().child(deep, 1);
        QMenu& menu = openMenuOn(*w.form, view, model, y);
        // The row's place is taken while "deep" is open and is used for the double click further
        // down, so nothing before that click may scroll the view or open or close a folder above
        // the row.
        const QRect rowOfY = view->visualRect(model.indexOf(y));
        QTRY_VERIFY(menu.isVisible());
        QStringList texts;
        // Hidden items are left out, and a separator counts as an item with an empty text, which
        // is the "" in the expected list.
        for (QAction* a : menu.actions())
            if (a->isVisible()) texts << a->text();
        QCOMPARE(texts,
                 (QStringList{"&Open", "Open &containing folder", "Copy &path", "Compare &files",
                              "", "&Link the trees", "Show only &differences"}));
        // Triggers Open, Open containing folder and Copy path in menu order. The first two each
        // leave one path in rec.opened, the third goes to the clipboard, so a new item among the
        // first three changes what this checks.
        for (QAction* a : menu.actions().mid(0, 3))
            a->trigger();
        menu.hide();
        QCOMPARE(rec.opened, (QStringList{f.a.path("sub/deep/y.txt"), f.a.path("sub/deep")}));
        QCOMPARE(QApplication::clipboard()->text(), f.a.path("sub/deep/y.txt"));
        // The compared folder's containing folder is the one its text names.
        rec.opened.clear();
        // Node 0 is the root, whose text is a full path instead of a name. Its containing folder
        // therefore comes from that path and not from a parent node.
        w.form->treePair().openContainingFolder(view, 0);
        QCOMPARE(rec.opened, QStringList{QFileInfo(f.a.path()).absolutePath()});
        // A double click opens a file; a folder opens and closes as before.
        rec.opened.clear();
        doubleClick(view->viewport(), rowOfY.center());
        QCOMPARE(rec.opened, QStringList{f.a.path("sub/deep/y.txt")});
        const QRect rowOfDeep = view->visualRect(model.indexOf(deep));
        // The list still holds the one path of the file after this, so the folder was not handed
        // to the desktop. It was open after the run, which is why the double click closes it.
        doubleClick(view->viewport(), rowOfDeep.center());
        QCOMPARE(rec.opened.size(), 1);
        QVERIFY(!view->isExpanded(model.indexOf(deep)));
        // Enter still runs Process from a tree.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(w.log().first(), QStringLiteral("Compare prosess is started"));
        QCOMPARE(w.log().count(), 9);
    }

    // A manifest holds digests, not contents: what would need them stands disabled on
    // either tree, with the reason in its tooltip, and nothing starts; a path is copied
    // as the manifest names it, below its root.
    void manifestSideHasNoContents() {
        Recorder rec;
        Fixture a, b, m;
        a.create("docs/page0.txt", "1");
        b.create("docs/page0.txt", "2");
        const QString manifest = m.path("b.mtree");
        {
            // The writer hands its output over in pieces, which are collected before they are
            // saved. The manifest is made from folder 2, whose page0.txt has other contents than
            // folder 1's, so the pair differs.
            std::string text;
            QVERIFY(ManifestWriter({b.path(), {}, DigestKind::Sha256, false}, {})
                        .write([&](std::string_view piece) { text.append(piece); }));
            // The file is closed at the end of this block, which also writes out what is still
            // buffered. The run below would otherwise read a manifest that is not all there.
            QFile file(manifest);
            QVERIFY(file.open(QIODevice::WriteOnly) &&
                    file.write(text.data(), qint64(text.size())) == qint64(text.size()));
        }
        Windows w;
        run(w, a.path(), manifest);
        const QString noContents = QStringLiteral("A manifest holds digests, not contents");
        for (QTreeView* view : {w.ui.TreeView1, w.ui.TreeView2}) {
            const bool ofManifest = view == w.ui.TreeView2;
            FolderTreeModel& model = ofManifest ? w.form->model2() : w.form->model1();
            const NodeId page = entryAt(model.tree(), "docs/page0.txt");
            QMenu& menu = openMenuOn(*w.form, view, model, page);
            QVERIFY(menu.toolTipsVisible());
            QStringList off;
            // For an entry of folder 1 only the comparison is off, because its counterpart has no
            // contents; opening it still works. An entry of the manifest has no file behind it, so
            // all three are off.
            for (const char* item : {"&Open", "Open &containing folder", "Compare &files"})
                if (!menuItem(menu, item)->isEnabled()) {
                    off << item;
                    QCOMPARE(menuItem(menu, item)->toolTip(), noContents);
                }
            const QStringList expected =
                ofManifest ? QStringList{"&Open", "Open &containing folder", "Compare &files"}
                           : QStringList{"Compare &files"};
            QCOMPARE(off, expected);
            menuItem(menu, "Copy &path")->trigger();
            menu.hide();
            QCOMPARE(QApplication::clipboard()->text(),
                     ofManifest ? "docs/page0.txt" : a.path("docs/page0.txt"));
            // Calls the command directly, past the disabled menu item. The check at the end then
            // covers the command's own refusal for both trees and not just the state of the menu.
            w.form->treePair().compareFiles(view, page);
        }
        doubleClick(w.ui.TreeView2->viewport(), w.ui.TreeView2
                                                    ->visualRect(w.form->model2().indexOf(
                                                        entryAt(w.form->tree2(), "docs/page0.txt")))
                                                    .center());
        QVERIFY(rec.opened.isEmpty() && rec.started.isEmpty() && rec.errors.isEmpty());
    }

    // A far side's file is fetched through the far side's own ssh command before it is
    // opened or compared: a read-only copy in a private folder; its path is HOST:PATH.
    void farSideFilesAreFetched() {
        QTemporaryDir bin;
        const QString ssh = bin.path() + "/ssh";
        {
            // As ssh does, the far command line goes to a shell: here, on this machine.
            QFile stub(ssh);
            // The script is closed at the end of this block, before anything runs it. Linux
            // refuses to execute a file that is still open for writing, and buffered text would be
            // missing.
            QVERIFY(stub.open(QIODevice::WriteOnly));
            // The loop drops ssh's options: -o together with its value, others alone. The shift
            // after it drops the host, and a shell runs what is left. From "-o A=B -T nas cat f"
            // only "cat f" is run.
            stub.write("#!/bin/sh\nwhile [ $# -gt 0 ]; do\n  case $1 in -o) shift 2 ;; -*) "
                       "shift ;; *) break ;; esac\ndone\nshift\nexec sh -c \"$*\"\n");
            QVERIFY(stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        writeIni("[Tools]\nCompare=cmp -l\n[Remote]\nSsh=" + ssh.toUtf8() + "\n");
        Recorder rec;
        Fixture a, b;
        a.create("docs/page0.txt", "1");
        b.create("docs/page0.txt", "far bytes");
        Windows w;
        // This run is an ordinary one between two local folders. It gives tree 1 its entries and
        // paths; tree 2 is then replaced by one that is built by hand.
        run(w, a.path(), b.path());
        // The far side's tree as a run makes it: its root is the operand.
        FolderTree far;
        // Children are added below a parent after beginChildren was called for it, and the root's
        // come before those of "docs". The root's text carries the host, and the paths of the
        // entries below are built from it.
        const NodeId root = far.addRoot("nas:" + b.path());
        far.beginChildren(root);
        const NodeId docs = far.addChild(root, u"docs", ClosedFolderGlyph);
        far.beginChildren(docs);
        const NodeId page = far.addChild(docs, u"page0.txt", FileGlyph);
        // The model takes the tree over by move. The ids stay good because they are numbers into
        // the tree and not pointers, so "page" can be used with the model afterwards.
        w.form->model2().setTree(std::move(far));
        TreeViewPair& pair = w.form->treePair();
        pair.copyPath(w.ui.TreeView2, page);
        QCOMPARE(QApplication::clipboard()->text(), "nas:" + b.path("docs/page0.txt"));
        pair.openEntry(w.ui.TreeView2, page);
        pair.compareFiles(w.ui.TreeView2, page);
        QCOMPARE(rec.errors, QStringList());
        QCOMPARE(rec.opened.size(), 1);
        QCOMPARE(rec.started.size(), 1);
        // The command was given on tree 2, yet the file of folder 1 comes first after the
        // program's own option. The order follows the sides and not the tree in which the user
        // chose the command.
        QCOMPARE(rec.started[0].arguments.mid(0, 2), (QStringList{"-l", a.path("docs/page0.txt")}));
        // The same checks hold for the copy that was opened and the one given to the comparison
        // program. Each keeps the name of the far file, so the program shows a name the user
        // knows.
        for (const QString& copy : {rec.opened[0], rec.started[0].arguments[2]}) {
            QCOMPARE(QFileInfo(copy).fileName(), "page0.txt");
            QFile file(copy);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("far bytes"));
            // The mask takes out two bits, writing by the owner and reading by others, and both
            // must be off. A copy that could be edited would suggest that the change reaches the
            // far file.
            QCOMPARE(file.permissions() & (QFile::WriteOwner | QFile::ReadOther),
                     QFile::Permissions());
            // The copy lies in a folder of its own; the one above that is the private folder,
            // hence the "/..". It must not be readable by the group or by others.
            const QFileInfo folder(QFileInfo(copy).absolutePath() + "/..");
            QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther),
                     QFile::Permissions());
        }
        // Opening and comparing each fetch a copy of their own, so the two paths differ although
        // both stand for the same far file.
        QVERIFY(rec.opened[0] != rec.started[0].arguments[2]);
        // A far folder is not opened here.
        QMenu& menu = openMenuOn(*w.form, w.ui.TreeView2, w.form->model2(), page);
        QVERIFY(!menuItem(menu, "Open &containing folder")->isEnabled());
        menu.hide();
    }

    // When the desktop's opener cannot start or cannot open an entry, the log says why,
    // in xdg-open's words for its status.
    void openSaysWhyItFailed_data() {
        QTest::addColumn<QByteArray>("opener"); // xdg-open's script; empty: none on the PATH
        QTest::addColumn<QString>("why");
        QTest::newRow("no tool") << QByteArray("#!/bin/sh\nexit 3\n")
                                 << "xdg-open found no tool it needs (status 3)";
        QTest::newRow("failed") << QByteArray("#!/bin/sh\nexit 4\n")
                                << "xdg-open could not open it (status 4)";
        QTest::newRow("not installed") << QByteArray() << "No such file or directory";
        QTest::newRow("opened") << QByteArray("#!/bin/sh\nexit 0\n") << QString();
    }
    void openSaysWhyItFailed() {
        QFETCH(QByteArray, opener);
        QFETCH(QString, why);
        QTemporaryDir bin;
        if (!opener.isEmpty()) {
            QFile script(bin.path() + "/xdg-open");
            QVERIFY(script.open(QIODevice::WriteOnly) && script.write(opener) == opener.size());
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        // The PATH consists of the test's own folder alone, so an xdg-open installed on the
        // machine is not found. The scripts still run because their first line names the shell by
        // its full path.
        qputenv("PATH", bin.path().toUtf8());
        // The guard puts the PATH back when the function is left, also where a failed check
        // returns early. The tests that follow would otherwise look for programs in a folder that
        // is gone.
        auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        Recorder rec;
        // This has to come after the Recorder is made, as it replaces the opener that would only
        // note the path. With an empty one, the real way through xdg-open is taken.
        setShellOpener({}); // the desktop's own: xdg-open
        DeepPair f;
        Windows w;
        run(w, f.a.path(), f.b.path());
        const int before = w.log().size();
        const NodeId y = entryAt(w.form->tree1(), "sub/deep/y.txt");
        w.form->treePair().openEntry(w.ui.TreeView1, y);
        const QString line =
            QStringLiteral("Cannot open \"%1\". %2").arg(f.a.path("sub/deep/y.txt"), why);
        if (why.isEmpty()) {
            // Success says nothing, so there is no event to wait for. The test gives the script
            // time to end and then checks that the log has not grown.
            QTest::qWait(300); // xdg-open's end, unreported
            QCOMPARE(w.log().size(), before);
            return;
        }
        // The opener's status arrives after openEntry has returned, so the log is polled. Exactly
        // one line more is expected, which also rules out a second message for the same failure.
        QTRY_COMPARE(w.log().size(), before + 1);
        QCOMPARE(w.log().last(), line);
    }

    // Shift+F10 and the Menu key open the menu on the current entry; each item has an
    // access key of its own; a long name is cut in the middle with the whole in a tooltip.
    void entryMenuFromTheKeyboard_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Shift+F10") << QKeySequence(Qt::SHIFT | Qt::Key_F10);
        QTest::newRow("Menu") << QKeySequence(Qt::Key_Menu);
    }
    void entryMenuFromTheKeyboard() {
        QFETCH(QKeySequence, keys);
        Recorder rec;
        DeepPair f;
        Windows w;
        run(w, f.a.path(), f.b.path());
        // Shortcuts work in the active window, so the keys would be lost if they were sent before
        // the window is active.
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        QTreeView* view = w.ui.TreeView1;
        const NodeId sub = w.form->tree1().child(0, 1);
        view->setFocus();
        view->setCurrentIndex(w.form->model1().indexOf(sub));
        QTest::keySequence(view, keys);
        QMenu& menu = w.form->treePair().entryMenu();
        QTRY_VERIFY(menu.isVisible());
        QStringList keysOfItems;
        for (QAction* a : menu.actions())
            if (!a->isSeparator())
                keysOfItems << a->text().mid(a->text().indexOf('&') + 1, 1).toLower();
        // A set drops repeated letters, so equal sizes mean that no two items share an access key.
        QCOMPARE(QSet<QString>(keysOfItems.begin(), keysOfItems.end()).size(), keysOfItems.size());
        menu.actions()[2]->trigger(); // Copy path: the entry the keys chose
        menu.hide();
        QCOMPARE(QApplication::clipboard()->text(), f.a.path("sub"));
        QCOMPARE(view->textElideMode(), Qt::ElideMiddle);
        QCOMPARE(w.form->model1().indexOf(0).data(Qt::ToolTipRole).toString(),
                 f.a.path() + "\nHolds a difference");
    }

    // Each kind of finding has a mark of its own on the glyph, besides bold, with its
    // words in the tooltip and for assistive tools.
    void findingKindsCarryTheirOwnMarks_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("words");
        using K = Finding::Kind;
        // Eight kinds share four marks: a file and a folder without a match carry the same one,
        // and so do the unreadable ones and those that changed or disappeared. The words depend on
        // the side as well, since "No match in folder 2" is said in tree 1.
        QTest::newRow("differs") << int(K::FileDiffers) << 1 << "Differs in content";
        QTest::newRow("file without match")
            << int(K::FileHasNoMatch) << 1 << "No match in folder 2";
        QTest::newRow("folder without match")
            << int(K::FolderHasNoMatch) << 2 << "No match in folder 1";
        QTest::newRow("cannot be read") << int(K::FolderCannotBeRead) << 1 << "Could not be read";
        QTest::newRow("file cannot be read")
            << int(K::FileCannotBeRead) << 2 << "Could not be read";
        QTest::newRow("changed") << int(K::FileChanged) << 2 << "Changed during the comparison";
        QTest::newRow("file gone")
            << int(K::FileDisappeared) << 1 << "Disappeared during the comparison";
        QTest::newRow("folder gone")
            << int(K::FolderDisappeared) << 2 << "Disappeared during the comparison";
    }
    void findingKindsCarryTheirOwnMarks() {
        QFETCH(int, kind);
        QFETCH(int, side);
        QFETCH(QString, words);
        // One entry of each mark, plus an equal one, under a root that holds them.
        using K = Finding::Kind;
        // One kind for each mark. The entry under test gets the kind of the data row, and its icon
        // must turn out to be one of these.
        const std::vector<K> marks{K::FileDiffers, K::FileHasNoMatch, K::FolderCannotBeRead,
                                   K::FileChanged};
        FolderTree tree;
        const NodeId root = tree.addRoot("/r");
        tree.beginChildren(root);
        std::vector<NodeId> marked;
        // These entries all have the file glyph, also where the kind speaks of a folder, so that a
        // difference between their icons can come from the mark alone.
        for (std::size_t i = 0; i < marks.size(); ++i)
            marked.push_back(
                tree.addChild(root, QString("m%1").arg(i).toStdU16String(), FileGlyph));
        const NodeId equal = tree.addChild(root, u"equal", FileGlyph);
        const NodeId entry = tree.addChild(root, u"entry", FileGlyph);
        for (NodeId n : marked)
            tree.setBold(n);
        tree.setBold(entry);
        FolderTreeModel model(side);
        // Attached before the model gets its tree, so the tester also watches the change from
        // empty to filled. It reports broken model rules as failures of this test.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setTree(std::move(tree));
        // The kinds are set after setTree, because markFinding works on the tree that the model
        // holds.
        for (std::size_t i = 0; i < marks.size(); ++i)
            model.markFinding(marked[i], marks[i]);
        model.markFinding(entry, K(kind));
        const QModelIndex at = model.indexOf(entry);
        QCOMPARE(at.data(Qt::ToolTipRole).toString(), "entry\n" + words);
        QCOMPARE(at.data(Qt::AccessibleDescriptionRole).toString(), words);
        QVERIFY(at.data(Qt::FontRole).value<QFont>().bold());
        // Four marks apart from each other, from the way to a finding and from no mark.
        QSet<qint64> icons;
        for (NodeId n : marked)
            icons << model.indexOf(n).data(Qt::DecorationRole).value<QIcon>().cacheKey();
        icons << model.indexOf(root).data(Qt::DecorationRole).value<QIcon>().cacheKey();
        icons << model.indexOf(equal).data(Qt::DecorationRole).value<QIcon>().cacheKey();
        // Six icons: four with marks, the root's, which stands for the way to a finding, and that
        // of the equal entry. Any two that looked the same would make the set smaller.
        QCOMPARE(icons.size(), 6);
        // Two QIcon objects have the same cache key only when they share their data. The model
        // must therefore hand out one stored icon per glyph and mark and not draw a new one at
        // each request.
        QVERIFY(icons.contains(at.data(Qt::DecorationRole).value<QIcon>().cacheKey()));
        QVERIFY(!model.indexOf(equal).data(Qt::AccessibleDescriptionRole).isValid());
    }

    // Names that look alike and still stand apart carry marks of their own, with a
    // tooltip that names the other entry and how it differs; the verdict line counts
    // the notes after the findings.
    void lookAlikesAreMarked_data() {
        QTest::addColumn<QStringList>("files1"); // "x/y" makes the folder x
        QTest::addColumn<QStringList>("files2");
        QTest::addColumn<QString>("row1"); // the top-level rows in question
        QTest::addColumn<QString>("row2");
        QTest::addColumn<QString>("tip1");
        QTest::addColumn<QString>("tip2");
        QTest::addColumn<int>("badge");
        QTest::addColumn<QString>("verdict");
        // Both names show the same letter. The first has it as one code point, the second as "e"
        // followed by a combining accent, so the strings differ while they look alike.
        const QString nfc = QStringLiteral("caf\u00e9.txt"), nfd = QStringLiteral("cafe\u0301.txt");
        // Names that differ in case are still a pair, so the verdict stays at identical and the
        // remark is counted as a note.
        QTest::newRow("case") << QStringList{"Notes.md"} << QStringList{"NOTES.md"} << "Notes.md"
                              << "NOTES.md"
                              << "Matched 'NOTES.md' in folder 2, which differs in case"
                              << "Matched 'Notes.md' in folder 1, which differs in case"
                              << int(Glyphs::Badge::Note) << "IDENTICAL; 1 note";
        // Unlike a difference in case, this one does not make a pair: each side reports an entry
        // without a match. The tooltip therefore has two lines, the finding and then the note, but
        // the verdict counts one note for both.
        QTest::newRow("Unicode form")
            << QStringList{nfc} << QStringList{nfd} << nfc << nfd
            << "No match in folder 2\nDiffers only in Unicode form from '" + nfd +
                   "' (NFD) in folder 2"
            << "No match in folder 1\nDiffers only in Unicode form from '" + nfc +
                   "' (NFC) in folder 1"
            << int(Glyphs::Badge::Note)
            << "NOT IDENTICAL: 1 only in folder 1, 1 only in folder 2; 1 note";
        // A file and a folder of the same name do not match each other, so each side has one entry
        // of its own. The file inside the folder is not counted again.
        QTest::newRow("a file against a folder")
            << QStringList{"x", "same"} << QStringList{"x/y", "same"} << "x"
            << "x"
            << "No match in folder 2\nIn folder 2 this name is a folder"
            << "No match in folder 1\nIn folder 1 this name is a file"
            << int(Glyphs::Badge::KindMismatch)
            << "NOT IDENTICAL: 1 only in folder 1, 1 only in folder 2";
    }
    void lookAlikesAreMarked() {
        QFETCH(QStringList, files1);
        QFETCH(QStringList, files2);
        QFETCH(QString, row1);
        QFETCH(QString, row2);
        QFETCH(QString, tip1);
        QFETCH(QString, tip2);
        QFETCH(int, badge);
        QFETCH(QString, verdict);
        Recorder rec;
        Fixture a, b;
        for (const QString& f : files1)
            a.create(f, "1");
        for (const QString& f : files2)
            b.create(f, "1");
        Windows w;
        // Made before the run, so that the models are watched while the run fills them and marks
        // their entries.
        ModelTesters testers(w);
        run(w, a.path(), b.path());
        QCOMPARE(control<QLabel>(w.form.get(), "VerdictLine")->toolTip(), verdict);
        for (auto [model, name, tip] : {std::tuple{&w.form->model1(), row1, tip1},
                                        std::tuple{&w.form->model2(), row2, tip2}}) {
            const QModelIndex root = model->index(0, 0);
            QModelIndex at;
            // Looks for the row by its text among the root's children. The order of the rows does
            // not matter that way, and a name that is missing leaves the index invalid for the
            // check below.
            for (int r = 0; r < model->rowCount(root); ++r)
                if (model->index(r, 0, root).data().toString() == name)
                    at = model->index(r, 0, root);
            QVERIFY2(at.isValid(), qPrintable(name));
            QCOMPARE(at.data(Qt::ToolTipRole).toString(), name + u'\n' + tip);
            const NodeId node = model->nodeOf(at);
            QCOMPARE(
                at.data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                Glyphs::findingGlyph(model->tree().glyph(node), Glyphs::Badge(badge)).cacheKey());
        }
    }

    // Each field asked for in the Selection dialog: both entries carry its badge and words
    // (the folders named too), and the verdict line counts it.
    void fieldsAreMarked_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("entry"); // "" for the folders named
        QTest::addColumn<QString>("words");
        QTest::newRow("mode") << "mode"
                              << "run.sh"
                              << "mode";
        QTest::newRow("owner") << "owner"
                               << "run.sh"
                               << "owner";
        QTest::newRow("mtime") << "mtime"
                               << "run.sh"
                               << "modification time";
        QTest::newRow("link target") << "links"
                                     << "l"
                                     << "link target";
        QTest::newRow("a link against a file") << "links"
                                               << "k"
                                               << "being a link";
        QTest::newRow("hard links") << "hardlinks"
                                    << "t"
                                    << "hard links";
        QTest::newRow("xattrs") << "xattrs"
                                << "run.sh"
                                << "extended attributes";
        QTest::newRow("acl") << "acl"
                             << "run.sh"
                             << "ACL";
        QTest::newRow("holes") << "holes"
                               << "s"
                               << "holes";
        QTest::newRow("the folders named") << "mode"
                                           << ""
                                           << "mode";
    }
    void fieldsAreMarked() {
        QFETCH(QString, field);
        QFETCH(QString, entry);
        QFETCH(QString, words);
        Recorder rec;
        Fixture a, b;
        const auto at = [](Fixture& f, const char* name) { return f.bytes(name); };
        // Both folders start with the same names and contents, and each case below changes one
        // property on one side. Because the contents stay equal, the field asked for is the only
        // thing the verdict can count.
        for (Fixture* f : {&a, &b})
            createFiles(*f, {"run.sh=echo", "s=", "t=", "k=x"});
        const QByteArray script = at(a, "run.sh"), other = at(b, "run.sh");
        QString why;
        if (field == "mode" && entry.isEmpty()) {
            QVERIFY(chmod(at(a, "").constData(), 0755) == 0 &&
                    chmod(at(b, "").constData(), 0700) == 0);
        } else if (field == "mode") {
            QVERIFY(chmod(script.constData(), 0755) == 0 && chmod(other.constData(), 0644) == 0);
        } else if (field == "owner") {
            // The root check comes first, so an ordinary user does not even try. The group id of
            // -1 tells chown to leave the group alone.
            if (geteuid() != 0 || chown(other.constData(), 65534, gid_t(-1)) != 0)
                why = QStringLiteral("changing owners needs root");
        } else if (field == "mtime") { // every time alike but one
            // Files made one after the other have different times on the two sides, which would
            // add findings. All entries, the compared folders included, therefore get the same
            // time first.
            const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
            for (Fixture* f : {&a, &b})
                for (const char* name : {"run.sh", "s", "t", "k", ""})
                    utimensat(AT_FDCWD, at(*f, name).constData(), times, 0);
            // One second later than the common time, on one file of folder 1. That leaves exactly
            // one pair for the field to find.
            const timespec later[2] = {{1700000001, 0}, {1700000001, 0}};
            QVERIFY(utimensat(AT_FDCWD, script.constData(), later, 0) == 0);
        } else if (field == "links" && entry == "l") {
            // Both targets exist, but they are different files, so the links differ in the text
            // they hold and not in being broken.
            QVERIFY(symlink("run.sh", at(a, "l").constData()) == 0 &&
                    symlink("s", at(b, "l").constData()) == 0);
        } else if (field == "links") {
            // In folder 1 "k" remains a regular file, while in folder 2 a link takes its place.
            // The finding is about the kind of entry, which the same field covers.
            QVERIFY(QFile::remove(b.path("k")) && symlink("run.sh", at(b, "k").constData()) == 0);
        } else if (field == "hardlinks") {
            // In folder 1 "t" becomes a second name of "s"; in folder 2 the two are separate
            // files. All of them are empty, so the contents still agree.
            QFile::remove(a.path("t"));
            QVERIFY(link(at(a, "s").constData(), at(a, "t").constData()) == 0);
        } else if (field == "xattrs") {
            if (setxattr(script.constData(), "user.k", "v", 1, 0) != 0)
                why = QStringLiteral("no extended attributes here");
        } else if (field == "acl") {
            // The result is also not 0 when setfacl is not installed, so a machine without the
            // tool skips this row in the same way as a file system without ACLs.
            if (QProcess::execute(QStringLiteral("setfacl"),
                                  {"-m", "u:1001:r", a.path("run.sh")}) != 0)
                why = QStringLiteral("no ACLs here (setfacl)");
        } else if (field == "holes") {
            for (Fixture* f : {&a, &b}) {
                QFile file(f->path("s"));
                QVERIFY(file.open(QIODevice::WriteOnly));
                // Both files are 1048576 bytes long, 1048575 zeros and an "x". Here the zeros are
                // written out; in folder 1 the seek alone passes over them and can leave a hole.
                // Reading gives the same bytes from both.
                if (f == &b) file.write(QByteArray((1 << 20) - 1, '\0'));
                QVERIFY(file.seek((1 << 20) - 1) && file.write("x") == 1);
            }
            struct stat st {};
            // st_blocks counts units of 512 bytes. When folder 1's file takes up its full length
            // on the disk, the file system has made no hole and there is nothing to compare.
            if (stat(at(a, "s").constData(), &st) != 0 || st.st_blocks * 512 >= (1 << 20))
                why = QStringLiteral("the file system keeps no holes");
        }
        if (!why.isEmpty()) QSKIP(qPrintable(why));
        Windows w;
        // The parsed field is used without a check, so each name in the data has to be one that
        // FieldNames knows. The run compares all files and adds this one field.
        w.dialog->setSelection({SelectionMode::AllFiles, "", false, false, false,
                                FieldRequest{*FieldNames::parse(field), 0}});
        run(w, a.path(), b.path());
        QCOMPARE(control<QLabel>(w.form.get(), "VerdictLine")->toolTip(),
                 QStringLiteral("NOT IDENTICAL: 1 differ in ") + words);
        for (FolderTreeModel* model : {&w.form->model1(), &w.form->model2()}) {
            // Starts at the root, which is already the right row when the entry is empty: then the
            // compared folders themselves differ. Otherwise the loop replaces it with the child of
            // that name.
            QModelIndex index = model->index(0, 0);
            for (int row = 0; !entry.isEmpty() && row < model->rowCount(model->index(0, 0)); ++row)
                if (model->index(row, 0, model->index(0, 0)).data().toString() == entry)
                    index = model->index(row, 0, model->index(0, 0));
            QVERIFY2(entry.isEmpty() || index.data().toString() == entry, qPrintable(entry));
            QCOMPARE(index.data(Qt::ToolTipRole).toString(),
                     index.data().toString() + QStringLiteral("\nDiffers in ") + words);
            QCOMPARE(index.data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                     Glyphs::findingGlyph(model->tree().glyph(model->nodeOf(index)),
                                          Glyphs::Badge::Field)
                         .cacheKey());
        }
    }

    // Opening, closing and scrolling one tree moves the other, until the link is off;
    // F7 shows only what is or leads to a difference, in both trees.
    void treesMoveTogetherAndHideTheEqual() {
        Recorder rec;
        DeepPair f;
        // Forty equal files make "sub/other" taller than the view. Without them there would be
        // nothing to scroll, and the test needs a scroll range of more than 5 rows.
        for (int i = 0; i < 40; ++i)
            for (Fixture* side : {&f.a, &f.b})
                side->create(QString("sub/other/f%1").arg(i, 2, 10, QChar('0')), "=");
        Windows w;
        ModelTesters testers(w);
        run(w, f.a.path(), f.b.path());
        QTreeView *view1 = w.ui.TreeView1, *view2 = w.ui.TreeView2;
        FolderTreeModel &model1 = w.form->model1(), &model2 = w.form->model2();
        const FolderTree &tree1 = w.form->tree1(), &tree2 = w.form->tree2();
        QVERIFY(w.form->treePair().linkAction().isChecked());
        QCOMPARE(model2.indexOf(entryAt(tree2, "extra.txt")).data(Qt::AccessibleDescriptionRole),
                 QVariant("No match in folder 1"));
        view1->collapse(model1.indexOf(entryAt(tree1, "sub")));
        QVERIFY(!view2->isExpanded(model2.indexOf(entryAt(tree2, "sub"))));
        view2->expand(model2.indexOf(entryAt(tree2, "sub")));
        view2->expand(model2.indexOf(entryAt(tree2, "sub/other")));
        QVERIFY(view1->isExpanded(model1.indexOf(entryAt(tree1, "sub/other"))));
        QVERIFY(view2->verticalScrollBar()->maximum() > 5);
        view2->verticalScrollBar()->setValue(5);
        QCOMPARE(view1->verticalScrollBar()->value(), 5);
        // From here on the trees are on their own. Closing "sub/other" in tree 1 now leaves it
        // open in tree 2, and the last part of the test depends on that difference.
        w.form->treePair().linkAction().trigger();
        view1->collapse(model1.indexOf(entryAt(tree1, "sub/other")));
        QVERIFY(view2->isExpanded(model2.indexOf(entryAt(tree2, "sub/other"))));
        view1->verticalScrollBar()->setValue(0);
        QCOMPARE(view2->verticalScrollBar()->value(), 5);

        view1->setFocus();
        view1->setCurrentIndex(model1.indexOf(entryAt(tree1, "sub/deep/y.txt")));
        QTest::keyClick(view1, Qt::Key_F7);
        QVERIFY(w.form->treePair().onlyDifferencesAction().isChecked());
        // Equal files and the folder "other" are gone; what is left are the findings and the
        // folders that lead to them. "only" is shown closed, as it was before.
        QCOMPARE(dumpShown(view1),
                 (QStringList{f.a.path() + " +", " only", " sub +", "  deep +", "   y.txt"}));
        QCOMPARE(dumpShown(view2),
                 (QStringList{f.b.path() + " +", " sub +", "  deep +", "   y.txt", " extra.txt"}));
        // Rows above the current one have disappeared, so its position has changed. The current
        // entry must still be the same file.
        QCOMPARE(currentPath(*w.form, view1), f.a.path("sub/deep/y.txt"));
        // Shown again, every folder as it was left; the hidden "other" closed in tree 1.
        QTest::keyClick(view1, Qt::Key_F7);
        QCOMPARE(dumpShown(view1),
                 (QStringList{f.a.path() + " +", " only", " sub +", "  deep +", "   same.txt",
                              "   y.txt", "  other", " Photo.JPG"}));
        QCOMPARE(model1.indexOf(entryAt(tree1, "sub/other"))
                     .data(Qt::DecorationRole)
                     .value<QIcon>()
                     .cacheKey(),
                 Glyphs::treeGlyph(ClosedFolderGlyph).cacheKey());
        // The first five rows are enough here: in tree 2 "other" is still open, so its many files
        // would follow further down.
        QCOMPARE(dumpShown(view2).mid(0, 5),
                 (QStringList{f.b.path() + " +", " sub +", "  deep +", "   same.txt", "   y.txt"}));
    }

    // Double click or Enter on a finding in the log selects its entry, its way opened.
    void logLineLeadsToItsEntry() {
        Recorder rec;
        DeepPair f;
        Windows w;
        run(w, f.a.path(), f.b.path());
        QPlainTextEdit* log = w.ui.Memo1;
        // Compares the end of the line, so that whatever the log puts before the message does not
        // matter. A text that is not found ends the test program instead of giving an invalid
        // block.
        const auto lineOf = [&](const QString& text) {
            for (QTextBlock b = log->document()->begin(); b.isValid(); b = b.next())
                if (b.text().endsWith(text)) return b;
            qFatal("no log line %s", qPrintable(text));
        };
        // The run has opened this folder already. It is closed again so that the double click has
        // to open the way itself.
        w.ui.TreeView1->collapse(w.form->model1().indexOf(entryAt(w.form->tree1(), "sub")));
        QTextCursor at(lineOf(QString("File '%1' (3 B) is different with '%2' (3 B)")
                                  .arg(f.a.path("sub/deep/y.txt"), f.b.path("sub/deep/y.txt"))));
        log->setTextCursor(at);
        // cursorRect is given in the viewport's coordinates, so the line has to be scrolled into
        // view before a click can be aimed at it.
        log->ensureCursorVisible();
        doubleClick(log->viewport(), log->cursorRect(at).center());
        QCOMPARE(w.form->focusWidget(), w.ui.TreeView1);
        QCOMPARE(currentPath(*w.form, w.ui.TreeView1), f.a.path("sub/deep/y.txt"));
        QVERIFY(
            w.ui.TreeView1->isExpanded(w.form->model1().indexOf(entryAt(w.form->tree1(), "sub"))));
        // From the keyboard, to the second tree.
        log->setFocus();
        log->setTextCursor(QTextCursor(lineOf("File 'extra.txt' (0 B) has no match")));
        QTest::keyClick(log, Qt::Key_Return);
        QCOMPARE(w.form->focusWidget(), w.ui.TreeView2);
        QCOMPARE(currentPath(*w.form, w.ui.TreeView2), f.b.path("extra.txt"));
        // Enter elsewhere in the log still runs Process.
        log->setFocus();
        // The log's first line tells of the start and belongs to no entry, so Enter has nothing to
        // select there and keeps its usual meaning.
        log->setTextCursor(QTextCursor(log->document()->begin()));
        QTest::keyClick(log, Qt::Key_Return);
        QCOMPARE(w.log().first(), QStringLiteral("Compare prosess is started"));
    }

    // "Compare files" on a pair that differs: the program the settings name, else a common
    // one on the PATH, else a message that says how to name one.
    void compareFilesStartsTheProgram_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("onPath");      // a program in the PATH's only folder
        QTest::addColumn<QStringList>("command"); // A and B for the files; empty: the message
        // A common program is on the PATH as well, to show that the settings win. The quotes keep
        // the space inside the program's name, and %1 is replaced within a longer argument too.
        QTest::newRow("named in the settings")
            << QByteArray("[Tools]\nCompare=\"/opt/my tool/cmp\" --left=%1 -r %2\n") << "meld"
            << QStringList{"/opt/my tool/cmp", "--left=A", "-r", "B"};
        // When the command names neither file, the two are added at its end, folder 1's first.
        QTest::newRow("neither file named")
            << QByteArray("[Tools]\nCompare=cmp -l\n") << "" << QStringList{"cmp", "-l", "A", "B"};
        QTest::newRow("on the PATH")
            << QByteArray() << "kdiff3" << QStringList{"PATH/kdiff3", "A", "B"};
        QTest::newRow("none") << QByteArray() << "" << QStringList{};
    }
    void compareFilesStartsTheProgram() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, onPath);
        QFETCH(QStringList, command);
        if (!ini.isEmpty()) writeIni(ini);
        QTemporaryDir bin;
        if (!onPath.isEmpty()) {
            QFile tool(bin.path() + '/' + onPath);
            QVERIFY(tool.open(QIODevice::WriteOnly));
            tool.write("#!/bin/sh\n");
            tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8());
        auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        Recorder rec;
        // A name with a space and a "%2" of its own stays one argument, as it is.
        Fixture a, b;
        // The name itself contains "%2". If the places were filled one after the other in the same
        // string, the "%2" that came in with the first file would be replaced by the second file's
        // path.
        a.create("x %2.txt", "1");
        b.create("x %2.txt", "2");
        a.create("same", "s");
        b.create("same", "s");
        Windows w;
        run(w, a.path(), b.path());
        FolderTreeModel& model2 = w.form->model2();
        // An equal pair leaves nothing to compare, so the item is disabled there. The same menu is
        // then opened on the pair that differs, which must enable it again.
        QMenu& menu = openMenuOn(*w.form, w.ui.TreeView2, model2, entryAt(w.form->tree2(), "same"));
        QVERIFY(!menuItem(menu, "Compare &files")->isEnabled());
        menu.hide();
        openMenuOn(*w.form, w.ui.TreeView2, model2, entryAt(w.form->tree2(), "x %2.txt"));
        QVERIFY(menuItem(menu, "Compare &files")->isEnabled());
        menuItem(menu, "Compare &files")->trigger();
        menu.hide();
        if (command.isEmpty()) {
            QVERIFY(rec.started.isEmpty());
            QCOMPARE(rec.infos.size(), 1);
            QVERIFY2(rec.infos[0].contains("[Tools]") &&
                         rec.infos[0].contains("Compare=meld %1 %2") &&
                         rec.infos[0].contains(iniPath()),
                     qPrintable(rec.infos[0]));
            return;
        }
        QCOMPARE(rec.started.size(), 1);
        QStringList seen{rec.started[0].program};
        seen += rec.started[0].arguments;
        // The temporary folders have other names at each run, so the paths become A, B and PATH
        // before the comparison. The command was given on tree 2, and A must still come before B.
        for (QString& word : seen)
            word.replace(a.path("x %2.txt"), "A")
                .replace(b.path("x %2.txt"), "B")
                .replace(bin.path(), "PATH");
        QCOMPARE(seen, command);
        QVERIFY(rec.errors.isEmpty() && rec.infos.isEmpty());
    }

    // The real start: no shell, and each argument as the bytes of the name it stands for.
    void comparisonProgramGetsTheNamesBytes() {
        Fixture out;
        // The byte 0xff cannot occur in valid UTF-8, while a file name on Linux may contain it.
        // Decoding must keep it in such a way that the same byte comes out again when the program
        // is started.
        const QString name = FileNames::decode("x\xff y");
        // The words after the script become $0, $1 and $2: "sh", the name and the output file. The
        // script writes to a ".part" file and renames it, so once "args" exists it is complete,
        // and the wait below cannot see half of it.
        QCOMPARE(startProgram({"/bin/sh",
                               {"-c", "printf %s \"$1\" > \"$2.part\" && mv \"$2.part\" \"$2\"",
                                "sh", name, out.path("args")}}),
                 0);
        QTRY_VERIFY(QFile::exists(out.path("args")));
        QFile args(out.path("args"));
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(args.readAll(), QByteArray("x\xff y"));
        // The result is 0 for a started program and otherwise the error number, here the one for a
        // file that does not exist.
        QCOMPARE(startProgram({out.path("no such tool"), {}}), ENOENT);
    }

    void expandAllKeepsFileGlyphs() {
        Recorder rec;
        DeepPair f;
        Windows w;
        run(w, f.a.path(), f.b.path());
        w.ui.TreeView1->setFocus();
        w.ui.TreeView1->setCurrentIndex(w.form->model1().index(0, 0));
        QTest::keyClick(w.ui.TreeView1, Qt::Key_Asterisk);
        const FolderTree& tree = w.form->tree1();
        for (NodeId n = 0; n < tree.size(); ++n) {
            // Reads as three cases: a file has glyph 2, a folder without children 0, and a folder
            // with children 1, since the asterisk has opened it. Opening all rows must not turn a
            // file's glyph into a folder's.
            const int want = tree.isFile(n) || tree.childCount(n) == 0 ? tree.isFile(n) ? 2 : 0 : 1;
            QCOMPARE(int(tree.glyph(n)), want);
        }
    }

    void frameIsPlacedOnAScreen_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QPoint>("placed");
        // Two screens side by side, the right one lower and smaller.
        QTest::newRow("on screen") << QRect(100, 384, 465, 231) << QPoint(100, 384);
        QTest::newRow("title bar above the top") << QRect(100, -15, 465, 231) << QPoint(100, 0);
        QTest::newRow("far above") << QRect(100, -5000, 465, 231) << QPoint(100, 0);
        // The first screen is 768 high and the frame 231, so the lowest place that shows it whole
        // is 768 - 231 = 537.
        QTest::newRow("below the bottom") << QRect(10, 700, 465, 231) << QPoint(10, 537);
        QTest::newRow("left of everything") << QRect(-900, 10, 465, 231) << QPoint(0, 10);
        QTest::newRow("mostly on the second") << QRect(1200, 300, 465, 231) << QPoint(1200, 300);
        // The second screen ends at 1024 + 996 = 2020, so a frame 465 wide goes back to 2020 - 465
        // = 1555. Its height on the screen is left as it was.
        QTest::newRow("off the second's right") << QRect(2000, 300, 465, 231) << QPoint(1555, 300);
        // This frame touches neither screen: it starts right of the first one and ends above the
        // second. It goes to the second, whose top is at 200, and keeps its 1500 from the left.
        QTest::newRow("between, above the second")
            << QRect(1500, 50, 300, 100) << QPoint(1500, 200);
        // A frame that does not fit is put at the screen's top left corner, which keeps the title
        // bar in reach while the right and the bottom stick out.
        QTest::newRow("larger than its screen")
            << QRect(1100, 300, 3000, 2000) << QPoint(1024, 200);
    }
    void frameIsPlacedOnAScreen() {
        QFETCH(QRect, frame);
        QFETCH(QPoint, placed);
        const QList<QRect> screens{QRect(0, 0, 1024, 768), QRect(1024, 200, 996, 600)};
        QCOMPARE(placeOnScreen(frame, screens), placed);
    }

    void restoredWindowKeepsItsFrameOnScreen() {
        writeIni("[Window]\nLeft=40\nTop=-300\n");
        Recorder rec;
        Windows w;
        // Only the coordinate that is off the screen changes: -300 becomes 0 and the 40 stays.
        // Closing then stores the corrected place.
        QCOMPARE(w.form->pos(), QPoint(40, 0));
        w.form->close();
        QVERIFY(readIni().contains("Left=40\nTop=0\n"));
    }

    void firstFocusIsOnFolderBox1_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::newRow("first start") << QByteArray();
        QTest::newRow("remembered folders") << QByteArray("[Last]\nFolder1=/a\nFolder2=/b\n");
    }
    void firstFocusIsOnFolderBox1() {
        QFETCH(QByteArray, ini);
        writeIni(ini);
        Windows w;
        w.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        QCOMPARE(QApplication::focusWidget(), w.ui.edFolder1);
        // With a remembered folder the typed text follows it, "/a" and then "/typed". The caret
        // must stand at the end of the box, and the text must not be selected, as typing would
        // then replace it.
        QTest::keyClicks(QApplication::focusWidget(), "/typed");
        QCOMPARE(w.ui.edFolder1->currentText(), ini.isEmpty() ? "/typed" : "/a/typed");
    }

    void everyControlHasANameAndCommandsATooltip() {
        Windows w;
        QStringList unnamed, untipped;
        for (QWidget* window :
             {static_cast<QWidget*>(w.form.get()), static_cast<QWidget*>(w.dialog)})
            for (QWidget* c : window->findChildren<QWidget*>()) {
                const QString name = c->objectName();
                // Leaves out widgets without a name, Qt's own inner ones and the two that are
                // decoration. A widget that belongs to another window is left out too:
                // findChildren also goes into child windows, and the dialog has its own turn in
                // the loop.
                if (name.isEmpty() || name.startsWith("qt_") || name == "Shape1" ||
                    name == "Bevel1" || c->window() != window)
                    continue;
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
                const QString spoken = a ? a->text(QAccessible::Name).remove('&') : QString();
                // A button that shows only "..." would be read out as just that, so its caption
                // does not count as a name.
                if (spoken.trimmed().isEmpty() || spoken == "...") unnamed << name;
                if (qobject_cast<QPushButton*>(c) && c->toolTip().isEmpty()) untipped << name;
            }
        QCOMPARE(unnamed, QStringList());
        QCOMPARE(untipped, QStringList());
        // The folder boxes' text fields, which take the focus, are named for what they hold.
        QCOMPARE(w.ui.edFolder1->lineEdit()->accessibleName(), "Folder 1");
        QCOMPARE(w.ui.edFolder2->lineEdit()->accessibleName(), "Folder 2");
        QVERIFY(!w.ui.Label1->toolTip().isEmpty() && !w.ui.Label2->toolTip().isEmpty());
    }

    void headingKeepsItsContrastUnderADarkPalette() {
        const QPalette before = QApplication::palette();
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
        dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
        dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::Text, QColor(0xF0, 0xF0, 0xF0));
        QApplication::setPalette(dark);
        // The palette belongs to the whole application. The guard restores it also after a failed
        // check, or later tests would run in dark colours.
        auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        Windows w;
        auto* heading = w.form->findChild<QLabel*>("Label3");
        // The picture is taken from the form and not from the label, so it includes what lies
        // behind the label as well as its text.
        const QImage band = w.form->grab(heading->geometry()).toImage();
        int dark_ = 0, light = 0;
        for (int y = 0; y < band.height(); ++y)
            for (int x = 0; x < band.width(); ++x) {
                // Greys from 0 to 255: below 80 counts as text and above 220 as band. The range
                // between them belongs to neither, so the softened edges of the letters do not
                // decide the result.
                const int g = qGray(band.pixel(x, y));
                dark_ += g < 80;
                light += g > 220;
            }
        QVERIFY2(light > band.width() * band.height() / 2, "the band is not light");
        QVERIFY2(dark_ > 30, "the heading's text does not stand out from the band");
    }

    // The windows take the desktop's font, also when it changes while they are open;
    // at the usual sizes every caption fits its control, and no control grows onto
    // another or out of its window.
    void captionsFitTheDesktopFont_data() {
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("whileOpen");
        for (int points = 9; points <= 13; ++points)
            for (bool whileOpen : {false, true})
                QTest::addRow("%d pt%s", points, whileOpen ? ", changed while open" : "")
                    << points << whileOpen;
    }
    void captionsFitTheDesktopFont() {
        QFETCH(int, points);
        QFETCH(bool, whileOpen);
        const QFont before = QApplication::font();
        auto restore = qScopeGuard([&] { QApplication::setFont(before); });
        QFont desktop = before;
        desktop.setPointSize(points);
        // One half of the rows sets the font before the windows exist, the other after. In the
        // second case the events have to be processed first, as the controls learn of the new font
        // through them.
        if (!whileOpen) QApplication::setFont(desktop);
        Windows w;
        if (whileOpen) {
            QApplication::setFont(desktop);
            QCoreApplication::processEvents();
        }
        QStringList faults;
        for (QWidget* window :
             {static_cast<QWidget*>(w.form.get()), static_cast<QWidget*>(w.dialog)})
            for (QWidget* c : window->findChildren<QWidget*>()) {
                if (c->window() != window) continue;
                if (c->font().family() != desktop.family() || c->font().pointSize() != points)
                    faults << c->objectName() + " keeps " + c->font().toString();
                if (!qobject_cast<QLabel*>(c) && !qobject_cast<QAbstractButton*>(c)) continue;
                if (const QString fault = captionFault(c); !fault.isEmpty()) faults << fault;
                // From here on it is about places. Hidden controls take no room, and Shape1 lies
                // beneath other controls on purpose, so neither can count as an overlap.
                if (c->isHidden() || c->objectName() == "Shape1") continue;
                const QWidget* parent = c->parentWidget();
                // A control's geometry and its parent's rect use the same coordinates, so they can
                // be compared directly. For the same reason the overlaps are looked for among
                // children of the same parent.
                if (!parent->rect().contains(c->geometry()))
                    faults << c->objectName() + " leaves " + parent->objectName();
                for (const QWidget* other :
                     parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    if (other != c && !other->isHidden() && other->objectName() != "Shape1" &&
                        other->geometry().intersects(c->geometry()))
                        faults << c->objectName() + " overlaps " + other->objectName();
            }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
        QVERIFY(w.form->font().pointSize() == points && w.ui.Label1->font().bold() == false);
        QVERIFY(w.form->findChild<QLabel*>("Label3")->font().bold());
        QVERIFY(w.form->height() >= w.form->minimumHeight());
    }

    void folderDialogLeavesNothingInTheSettingsFolder() {
        setFolderPicker({}); // the real dialog
        QTimer closer;
        closer.setInterval(20);
        // pickFolder does not return while the dialog is open, so something has to close it from
        // within the dialog's own event loop. The timer looks every 20 ms and must be started
        // before the call.
        connect(&closer, &QTimer::timeout, [] {
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                d->reject();
        });
        closer.start();
        // Cancelling gives an empty optional, not an empty path.
        QCOMPARE(pickFolder(nullptr, "Select folder to compare.", config_.path()),
                 std::optional<QString>());
        QVERIFY(QDir(config_.path()).entryList({"QtProject*"}, QDir::AllEntries).isEmpty());
        QVERIFY(!QDir(config_.path() + "/QtProject").exists());
    }

    void windowGrowsAndKeepsItsSize() {
        Recorder rec;
        DeepPair f;
        {
            Windows w;
            run(w, f.a.path(), f.b.path());
            QCOMPARE(w.form->size(), QSize(463, 455));
            // The window grows by 200 x 100. The two trees share the width, 100 each, and take the
            // whole height: 334 instead of the designed 234.
            w.form->resize(663, 555);
            // The trees take the growth; the log keeps its height.
            QCOMPARE(w.ui.TreeView1->geometry(), QRect(8, 99, 318, 334));
            QCOMPARE(w.ui.TreeView2->geometry(), QRect(337, 99, 318, 334));
            QCOMPARE(w.ui.edFolder2->geometry(), QRect(337, 68, 295, w.ui.edFolder2->height()));
            QCOMPARE(w.ui.BtnFolder2->pos(), QPoint(634, 68));
            // The verdict line takes the top of the log's room.
            const QRect verdict = control<QLabel>(w.form.get(), "VerdictLine")->geometry();
            QCOMPARE(verdict.topLeft(), QPoint(8, 444));
            // The verdict, a gap of 2 and the log share the 65 pixels from 444 to 509. With a
            // verdict 15 high the log starts at 461 and is 48 high.
            QCOMPARE(w.ui.Memo1->geometry(),
                     QRect(8, 446 + verdict.height(), 647, 63 - verdict.height()));
            QCOMPARE(w.ui.BtnCompare->pos(), QPoint(338, 521));
            QCOMPARE(w.ui.BtnExit->pos(), QPoint(580, 521));
            QCOMPARE(w.ui.ProgressBar1->geometry(), QRect(30, 525, 295, 17));
            QVERIFY(w.ui.cbCreateReport->pos() == QPoint(12, 525));
            // The next run hides the trees and brings them back at the same size.
            w.process();
            QCOMPARE(w.form->size(), QSize(663, 555));
            QCOMPARE(w.ui.TreeView1->height(), 334);
            w.form->close();
        }
        // The height is stored without the trees: 555 - 345 = 210, where 345 is a tree's 334 plus
        // the gap of 11. The next window starts without trees, so it needs the two parts
        // separately.
        QVERIFY(readIni().contains(
            "Left=0\nTop=0\nWidth=663\nHeight=210\nTreePanel=345\nLogHeight=65\nMaximized=0\n"));
        Windows w;
        QCOMPARE(w.form->size(), QSize(663, 210));
        // Before the first run the log stands where the trees will be, with its full 65 pixels as
        // no verdict is shown. The run then adds the stored 345 and the window is 555 high again.
        QCOMPARE(w.ui.Memo1->geometry(), QRect(8, 99, 647, 65));
        run(w, f.a.path(), f.b.path());
        QCOMPARE(w.form->size(), QSize(663, 555));
        QCOMPARE(w.ui.TreeView2->geometry(), QRect(337, 99, 318, 334));
        // Smaller than designed it does not go.
        QCOMPARE(w.form->minimumSize(), QSize(463, 455));
    }

    // The first run makes room for the trees; later runs keep the window's size, also
    // when the user enlarged it before or during a run. The window stays within the
    // screen's available area with its command buttons inside.
    void windowKeepsItsSizeAcrossRuns_data() {
        QTest::addColumn<int>("enlargeBefore");   // the run before which (1) or in which (2)
        QTest::addColumn<QList<QSize>>("during"); // at each run's first pass
        QTest::addColumn<QList<QSize>>("after");  // a height of 0: all that the screen holds
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        const QSize large(663, screen.height() - 20), full(663, 0), small(463, 210),
            design(463, 455);
        QTest::newRow("as designed")
            << 0 << QList<QSize>{small, design, design} << QList<QSize>{design, design, design};
        // The window is only 20 pixels lower than the screen, so the trees' panel cannot be added
        // in full. The height stops at what the screen holds and stays there in the later runs.
        QTest::newRow("enlarged before the first run")
            << 1 << QList<QSize>{large, full, full} << QList<QSize>{full, full, full};
        QTest::newRow("enlarged during the second run")
            << 2 << QList<QSize>{small, large, large} << QList<QSize>{design, large, large};
    }
    void windowKeepsItsSizeAcrossRuns() {
        QFETCH(int, enlargeBefore);
        QFETCH(QList<QSize>, during);
        QFETCH(QList<QSize>, after);
        Recorder rec;
        DeepPair f;
        Windows w;
        const QRect screen = w.form->screen()->availableGeometry();
        // The screen must hold the title bar and borders too, so what is left for the window's
        // inside is the available height less the frame's.
        const int room = screen.height() - (w.form->frameGeometry().height() - w.form->height());
        for (QList<QSize>* sizes : {&during, &after})
            for (QSize& size : *sizes)
                if (size.height() == 0) size.setHeight(room);
        const QSize large(663, screen.height() - 20);
        int runs = 0;
        QList<QSize> seenDuring, seenAfter;
        w.form->setStepHook([&](RunStep step) {
            // The hook is called at several steps of a run. Noting the size at one of them alone
            // gives one entry per run, which the expected lists count on.
            if (step != RunStep::Pass1) return;
            // "runs" counts from 0, so 1 is the second run. The lambda reads it by reference,
            // which is why the loop below uses a counter declared outside of it.
            if (enlargeBefore == 2 && runs == 1) w.form->resize(large);
            seenDuring << w.form->size();
        });
        if (enlargeBefore == 1) w.form->resize(large);
        for (; runs < 3; ++runs) {
            run(w, f.a.path(), f.b.path());
            seenAfter << w.form->size();
            QVERIFY(screen.contains(w.form->frameGeometry()));
            QVERIFY(w.form->rect().contains(w.ui.BtnExit->geometry()));
            QVERIFY(w.ui.TreeView1->isVisible());
        }
        QCOMPARE(seenDuring, during);
        QCOMPARE(seenAfter, after);
    }

    void storedSizeLargerThanTheScreen() {
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        // The stored width is too large by itself, and the height becomes so once the trees' 400
        // are added. The first limit is therefore seen at the start and the second after the run.
        writeIni(QStringLiteral("[Window]\nWidth=%1\nHeight=%2\nTreePanel=400\n")
                     .arg(screen.width() + 300)
                     .arg(screen.height() - 100)
                     .toUtf8());
        Recorder rec;
        DeepPair f;
        Windows w;
        QCOMPARE(w.form->size(), QSize(screen.width(), screen.height() - 100));
        run(w, f.a.path(), f.b.path());
        const int frame = w.form->frameGeometry().height() - w.form->height();
        QCOMPARE(w.form->size(), QSize(screen.width(), screen.height() - frame));
        QVERIFY(w.form->rect().contains(w.ui.BtnExit->geometry()));
        QVERIFY(w.ui.TreeView1->height() >= 234); // as designed at least
    }

    // The handle between the trees and the log moves their border, within a few rows
    // of each; its place and the maximised state come back at the next start.
    void splitHandleAndMaximisedStateAreKept() {
        Recorder rec;
        DeepPair f;
        {
            Windows w;
            auto* handle = control<QWidget>(w.form.get(), "Splitter1");
            QVERIFY(!handle->isVisible());
            run(w, f.a.path(), f.b.path());
            QVERIFY(handle->isVisible());
            QCOMPARE(handle->geometry().top(), w.ui.TreeView1->geometry().bottom() + 1);
            const int log = w.ui.Memo1->height(), trees = w.ui.TreeView1->height();
            const QPoint grip = handle->rect().center();
            // Dragging the handle up by 40 gives the log 40 and takes the same from the trees, so
            // the window keeps its size.
            QTest::mousePress(handle, Qt::LeftButton, {}, grip);
            QTest::mouseMove(handle, grip - QPoint(0, 40));
            QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 40));
            QCOMPARE(w.ui.Memo1->height(), log + 40);
            QCOMPARE(w.ui.TreeView1->height(), trees - 40);
            QCOMPARE(w.form->size(), QSize(463, 455));
            // Dragged far down, the log keeps its designed height; far up, the trees
            // keep half their panel.
            for (int dy : {500, -2000}) {
                QTest::mousePress(handle, Qt::LeftButton, {}, grip);
                QTest::mouseMove(handle, grip + QPoint(0, dy));
                QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(0, dy));
                // The panel is 245 high, the trees' 234 and a gap of 11. Half of it in whole
                // numbers is 122, and less the gap 111 remain for the trees.
                QCOMPARE(w.ui.TreeView1->height(), dy > 0 ? 234 : 245 / 2 - 11); // less the gap
            }
            QTest::mousePress(handle, Qt::LeftButton, {}, grip);
            // Positions are relative to the handle, and the handle moves with the border. The
            // first move goes down to the log's designed height, and the second is counted from
            // there, so the log ends 30 higher than at the start.
            QTest::mouseMove(handle, grip + QPoint(0, 300));
            QTest::mouseMove(handle, grip - QPoint(0, 30));
            QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 30));
            QCOMPARE(w.ui.Memo1->height(), log + 30);
            w.form->showMaximized();
            QTRY_VERIFY(w.form->isMaximized());
            w.form->close();
        }
        // The stored parts fit together: the log has 65 + 30 = 95, the panel 245 - 30 = 215, and
        // the window without the trees 210 + 30 = 240. The sum of 240 and 215 is again the 455 of
        // the normal window, although it was closed while maximised.
        QVERIFY(readIni().contains("Width=463\nHeight=240\nTreePanel=215\nLogHeight=95\n"));
        QVERIFY(readIni().contains("Maximized=1\n"));
        Windows w;
        QTRY_VERIFY(w.form->isMaximized());
        run(w, f.a.path(), f.b.path());
        // The stored 95 covers the verdict line, the gap of 2 and the log, so the three are added
        // up here. The maximised window gives the additional height to the trees.
        QCOMPARE(w.ui.Memo1->height() + control<QLabel>(w.form.get(), "VerdictLine")->height() + 2,
                 95);
        QVERIFY(w.form->rect().contains(w.ui.BtnExit->geometry()));
        w.form->showNormal();
        QTRY_COMPARE(w.form->size(), QSize(463, 455));
        w.form->close();
        QVERIFY(readIni().contains("Maximized=0\n"));
    }

    void maximisedTheTreesTakeTheLargerShare() {
        Recorder rec;
        DeepPair f;
        Windows w;
        w.form->showMaximized();
        QTRY_VERIFY(w.form->isMaximized());
        run(w, f.a.path(), f.b.path());
        // The trees should have about twice the log's height; the 20 pixels allow for the gaps and
        // the verdict line.
        QVERIFY(w.ui.TreeView1->height() > 2 * w.ui.Memo1->height() - 20);
        QVERIFY(w.form->rect().contains(w.ui.BtnExit->geometry()));
    }

    // After a run the verdict stays in view above the log, with the findings by kind,
    // in a colour that stands out in a light and a dark palette.
    void verdictLineTellsTheResult_data() {
        QTest::addColumn<QStringList>("only1"); // files only in folder 1, and so on
        QTest::addColumn<QStringList>("only2");
        QTest::addColumn<QStringList>("differ");
        QTest::addColumn<bool>("abort"); // at the first pass
        QTest::addColumn<QString>("text");
        QTest::newRow("identical")
            << QStringList() << QStringList() << QStringList() << false << "IDENTICAL";
        // The order in the text is fixed, contents first and then folder 1 and folder 2, whatever
        // the order in which the files were found. A count of zero is left out, as the next row
        // shows.
        QTest::newRow("every kind")
            << QStringList{"a1", "a2"} << QStringList{"b1"} << QStringList{"x", "y", "z"} << false
            << "NOT IDENTICAL: 3 differ in content, 2 only in folder 1, 1 only in folder 2";
        QTest::newRow("only in folder 2") << QStringList() << QStringList{"b1"} << QStringList()
                                          << false << "NOT IDENTICAL: 1 only in folder 2";
        QTest::newRow("aborted") << QStringList() << QStringList() << QStringList() << true
                                 << "INCOMPLETE: the run was aborted";
    }
    void verdictLineTellsTheResult() {
        QFETCH(QStringList, only1);
        QFETCH(QStringList, only2);
        QFETCH(QStringList, differ);
        QFETCH(bool, abort);
        QFETCH(QString, text);
        Fixture a, b;
        for (Fixture* f : {&a, &b})
            f->create("same.txt", "same");
        for (const QString& name : only1)
            a.create(name);
        for (const QString& name : only2)
            b.create(name);
        for (const QString& name : differ) {
            a.create(name, "one");
            b.create(name, "two");
        }
        const QPalette before = QApplication::palette();
        auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        // The light palette comes first, while the application still has its own. Each round makes
        // new windows, so the dark one is built under the dark palette.
        for (bool dark : {false, true}) {
            if (dark) {
                QPalette p;
                p.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
                p.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
                QApplication::setPalette(p);
            }
            Recorder rec;
            Windows w;
            auto* verdict = control<QLabel>(w.form.get(), "VerdictLine");
            QVERIFY(!verdict->isVisible());
            w.form->setStepHook([&](RunStep step) {
                // While a run is going on, the action that starts one aborts it. Triggering it at
                // the first pass makes sure that the run has not finished yet.
                if (abort && step == RunStep::Pass1) w.ui.ActCompare->trigger();
            });
            run(w, a.path(), b.path());
            QVERIFY(verdict->isVisible());
            QCOMPARE(verdict->toolTip(), text);
            QCOMPARE(verdict->accessibleName(), text);
            QVERIFY(verdict->geometry().bottom() < w.ui.Memo1->geometry().top());
            // WCAG's contrast ratio of the text against the window behind it.
            const auto luminance = [](QColor c) {
                const auto channel = [](double v) {
                    // Turns a channel from 0 to 1 into linear light. The dark window's 0x30 is
                    // 0.188, which gives about 0.030, and as the three weights add up to 1, that
                    // is also the grey's luminance.
                    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
                };
                return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
                       0.0722 * channel(c.blueF());
            };
            const double l1 = luminance(verdict->palette().color(QPalette::WindowText));
            const double l2 = luminance(w.form->palette().color(QPalette::Window));
            // The lighter of the two goes on top, so the same formula serves both palettes.
            // Against a window of 0.030 the text needs a luminance of about 0.31 to reach 4.5.
            QVERIFY2((std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05) >= 4.5,
                     dark ? "dark palette" : "light palette");
            // The log's last line is in view.
            const QScrollBar* bar = w.ui.Memo1->verticalScrollBar();
            QCOMPARE(bar->value(), bar->maximum());
        }
    }

    // At the designed width a text that does not fit ends in "…", and is whole in its
    // tooltip and for assistive tools: the verdict line and each tree's header.
    void cutTextsAreMarked() {
        Recorder rec;
        Fixture a, b;
        for (const char* name : {"a1.txt", "a2.txt", "a3.txt"})
            a.create(name);
        b.create("b1.txt");
        for (const char* name : {"x.txt", "y.txt", "z.txt"}) {
            a.create(name, "one");
            b.create(name, "two");
        }
        Windows w;
        // The long list of endings makes each tree's summary too wide for its header. The flag
        // after it skips hidden entries, whose remark ends the summary and is thus the part that
        // is cut off.
        w.dialog->setSelection(
            Selection{SelectionMode::Inclusion, ".txt,.md,.rst,.html,.css,.json", true});
        run(w, a.path(), b.path());
        QCOMPARE(w.form->width(), 463);
        // Without its last character, the mark, the shown text must be the beginning of the whole
        // one. More than 8 characters are asked for, so that a lone mark in a control without room
        // does not pass.
        const auto isCut = [](const QString& shown, const QString& whole) {
            return shown.endsWith(QChar(0x2026)) && whole.startsWith(shown.chopped(1)) &&
                   shown.size() > 8;
        };
        auto* verdict = control<QLabel>(w.form.get(), "VerdictLine");
        const QString whole =
            "NOT IDENTICAL: 3 differ in content, 3 only in folder 1, 1 only in folder 2";
        QCOMPARE(verdict->toolTip(), whole);
        QCOMPARE(verdict->accessibleName(), whole);
        QVERIFY2(isCut(verdict->text(), whole), qPrintable(verdict->text()));
        // A text that ends in the mark could still be too long, so its width is measured with the
        // label's own font.
        QVERIFY(verdict->fontMetrics().horizontalAdvance(verdict->text()) <=
                verdict->contentsRect().width());
        for (QTreeView* view : {w.ui.TreeView1, w.ui.TreeView2}) {
            auto* header = dynamic_cast<SummaryHeader*>(view->header());
            QVERIFY(header && header->isVisible());
            const QAbstractItemModel* model = view->model();
            const QString summary = model->headerData(0, Qt::Horizontal).toString();
            QVERIFY(summary.endsWith("; hidden entries skipped"));
            QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(), summary);
            QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
                     summary);
            QVERIFY2(isCut(header->shownText(0), summary), qPrintable(header->shownText(0)));
        }
        // Room enough, and nothing is cut.
        w.form->resize(1400, w.form->height());
        QCOMPARE(verdict->text(), whole);
        auto* header = dynamic_cast<SummaryHeader*>(w.ui.TreeView1->header());
        QCOMPARE(header->shownText(0), header->model()->headerData(0, Qt::Horizontal).toString());
    }

    void oddStoredSizesStayWithinTheForm_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QSize>("size");
        QTest::newRow("tiny") << QByteArray("[Window]\nWidth=10\nHeight=10\nTreePanel=1\n")
                              << QSize(463, 210);
        QTest::newRow("huge") << QByteArray("[Window]\nWidth=99999\nHeight=99999\n")
                              << QSize(463, 210).expandedTo(QSize(1, 1));
        QTest::newRow("not numbers")
            << QByteArray("[Window]\nWidth=x\nHeight=\n") << QSize(463, 210);
    }
    void oddStoredSizesStayWithinTheForm() {
        QFETCH(QByteArray, ini);
        QFETCH(QSize, size);
        writeIni(ini);
        Windows w;
        const QRect screen = w.form->screen()->availableGeometry();
        // The upper limit is the available area of the screen that the window is on. It is known
        // only once the window exists, so this row's expected size is set here.
        if (QTest::currentDataTag() == QByteArray("huge"))
            size = QSize(screen.width(), screen.height());
        QCOMPARE(w.form->size(), size);
        // Even a stored panel height of 1 is raised, so that window and trees together reach the
        // designed 455. With the smallest height of 210 that makes 245 for the panel.
        QVERIFY(w.form->height() + w.form->treePanelHeight() >= 455);
    }

    void droppedFolderFillsTheBox_data() {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a folder") << QStringList{"@sub"} << true;
        QTest::newRow("a folder with a slash") << QStringList{"@sub/"} << true;
        QTest::newRow("a file") << QStringList{"@x.txt"} << false;
        QTest::newRow("two folders") << QStringList{"@sub", "@sub"} << false;
        QTest::newRow("not local") << QStringList{"https://example.org/sub"} << false;
    }
    void droppedFolderFillsTheBox() {
        QFETCH(QStringList, urls);
        QFETCH(bool, taken);
        Fixture f;
        f.create("sub/x");
        f.create("x.txt");
        Windows w;
        w.ui.edFolder2->setEditText("/before");
        QMimeData data;
        QList<QUrl> list;
        // The "@" stands for the test's own folder, which does not exist yet when the data rows
        // are made. The string is taken by value because replace changes it.
        for (QString u : urls)
            list << (u.startsWith('@') ? QUrl::fromLocalFile(u.replace("@", f.path() + "/"))
                                       : QUrl(u));
        data.setUrls(list);
        QWidget* box = w.ui.edFolder2->lineEdit();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        QCOMPARE(enter.isAccepted(), taken);
        // The drop is sent even when the drag was turned down, which a desktop would not do. The
        // box thus has to check the data again and keep its old text by itself.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &drop);
        // A taken folder replaces the text instead of being added to it, and a slash at its end is
        // dropped: "@sub/" gives the same result as "@sub".
        QCOMPARE(w.ui.edFolder2->currentText(), taken ? f.path("sub") : QString("/before"));
    }

    void progressTellsWhatTheRunDoes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("skipHidden");
        QTest::addColumn<QString>("examined1");
        // Folder 1 of DeepPair holds the folders only, sub, deep and other. Its five files have 4
        // + 1 + 1 + 3 + 0 = 9 bytes: same.txt, z.txt, Photo.JPG, y.txt and the empty inner.txt.
        QTest::newRow("every entry")
            << int(SelectionMode::AllFiles) << "" << false << "4 folders, 5 files, 9 B read";
        QTest::newRow("a filter that keeps one file")
            << int(SelectionMode::Inclusion) << ".JPG" << false
            << "0 folders, 1 file, 1 B read; only .JPG";
        QTest::newRow("without some")
            << int(SelectionMode::Exclusion) << ".txt" << true
            << "4 folders, 1 file, 1 B read; without .txt; hidden entries skipped";
    }
    void progressTellsWhatTheRunDoes() {
        QFETCH(int, mode);
        QFETCH(QString, list);
        QFETCH(bool, skipHidden);
        QFETCH(QString, examined1);
        Recorder rec;
        DeepPair f;
        Windows w;
        w.dialog->setSelection(Selection{SelectionMode(mode), list, skipHidden});
        QStringList phases, passTexts;
        QList<int> values;
        // The hook looks at the bar again and again during the run. A phase is noted only when it
        // differs from the last one, so going back to an earlier phase would show up as an
        // additional entry.
        w.form->setPumpHook([&] {
            const QString text = w.ui.ProgressBar1->text();
            const QString phase = text.section(':', 0, 0);
            if (phases.isEmpty() || phases.last() != phase) phases << phase;
            if (phase.startsWith("Pass")) passTexts << text;
            values << w.ui.ProgressBar1->value();
        });
        run(w, f.a.path(), f.b.path());
        QCOMPARE(phases, (QStringList{"Scan", "Pass 1", "Pass 2"}));
        // The passes tell how far they are, and the bar only moves on, to its end.
        static const QRegularExpression pass("^Pass [12](: [0-9]{1,3}%(, .+ left)?)?$");
        for (const QString& text : passTexts)
            QVERIFY2(pass.match(text).hasMatch(), qPrintable(text));
        // Equal neighbours are allowed, as the bar may stand still between two looks, but a
        // smaller value after a larger one fails.
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        QCOMPARE(w.ui.ProgressBar1->value(), w.ui.ProgressBar1->maximum());
        QVERIFY(!w.ui.TreeView1->isHeaderHidden());
        QCOMPARE(w.form->model1().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 examined1);
    }

    // The selection in force stands beside the folder labels before any run: cut to its
    // room, whole in its tooltip and its accessible name, and new when the selection is.
    void selectionInForceIsShown_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("skipHidden");
        QTest::addColumn<QString>("text");
        // The list is filled in here although the mode is for all files: a list left over from
        // another mode must not appear in the text.
        QTest::newRow("every entry")
            << int(SelectionMode::AllFiles) << ".txt" << false << "All files";
        QTest::newRow("no mode chosen, hidden skipped")
            << int(SelectionMode::NoChoice) << "" << true << "All files; hidden entries skipped";
        QTest::newRow("only some")
            << int(SelectionMode::Inclusion) << ".txt .md" << false << "Only .txt, .md";
        QTest::newRow("all but some, hidden skipped")
            << int(SelectionMode::Exclusion) << ".tmp" << true
            << "All but .tmp; hidden entries skipped";
        QTest::newRow("too long to show whole")
            << int(SelectionMode::Inclusion)
            << ".aaaa,.bbbb,.cccc,.dddd,.eeee,.ffff,.gggg,.hhhh,.iiii,.jjjj,.kkkk" << false
            << "Only .aaaa, .bbbb, .cccc, .dddd, .eeee, .ffff, .gggg, .hhhh, .iiii, .jjjj, .kkkk";
    }
    void selectionInForceIsShown() {
        QFETCH(int, mode);
        QFETCH(QString, list);
        QFETCH(bool, skipHidden);
        QFETCH(QString, text);
        Windows w;
        const QSize start = w.form->size();
        w.dialog->setSelection(Selection{SelectionMode(mode), list, skipHidden});
        auto* note = w.form->findChild<QLabel*>("Label4");
        QVERIFY(note && note->isVisible());
        // Even the longest text must not widen the window, which a label could do through its size
        // hint.
        QCOMPARE(w.form->size(), start);
        QCOMPARE(note->toolTip(), "Selection in force: " + text);
        QCOMPARE(note->accessibleName(), "Selection: " + text);
        const QString shown = note->text();
        QVERIFY(note->fontMetrics().horizontalAdvance(shown) <= note->contentsRect().width());
        if (shown != text) {
            QVERIFY2(shown.endsWith(QChar(0x2026)) && text.startsWith(shown.chopped(1)),
                     qPrintable(shown));
            QVERIFY(shown.size() > 8); // more than a mark: the room beside the labels is real
        }
        // The note has the row of the second label to itself on the right: it begins after that
        // label and ends flush with the button below it.
        QVERIFY(note->geometry().left() > w.ui.Label2->geometry().right());
        QCOMPARE(note->geometry().right(), w.ui.BtnFolder2->geometry().right());
        QCOMPARE(note->geometry().top(), w.ui.Label2->geometry().top());
    }
};

// Makes the main function with an application object and runs the slots above. The moc file has to
// be included here because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestWindowView)
#include "test_window_view.moc"
