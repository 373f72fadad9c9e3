// The window with a manifest: a folder box may name one, and the root of a scanned
// tree saves one.
#include "TestSupport.h"
#include "WindowSupport.h"
#include "platform/SaveFilePicker.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace {

// What the context menu of a tree's row offers.
QStringList menuTexts(Windows& w, QTreeView* view, const QModelIndex& index) {
    const QRect row = view->visualRect(index);
    QContextMenuEvent at(QContextMenuEvent::Mouse, row.center(),
                         view->viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(view->viewport(), &at);
    QMenu& menu = w.form->treePair().entryMenu();
    QStringList texts;
    for (QAction* a : menu.actions())
        if (a->isVisible()) texts << a->text();
    menu.hide();
    return texts;
}

// Save manifest... of the first tree's root, as the menu offers it.
void saveFromRoot(Windows& w) {
    QVERIFY(menuTexts(w, w.ui.TreeView1, w.form->model1().indexOf(0))
                .contains(QStringLiteral("Save &manifest...")));
    for (QAction* a : w.form->treePair().entryMenu().actions())
        if (a->text() == QStringLiteral("Save &manifest...")) a->trigger();
}

} // namespace

class TestManifestWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { useTemporaryConfigFolder(config_); }

    void saveManifestThenCompareWithIt() {
        Recorder rec;
        Fixture f, m;
        f.create(QStringLiteral("a/x.txt"), "x");
        f.create(QStringLiteral("y"), "yy");
        const QString saved = m.path(QStringLiteral("saved.mtree"));
        QStringList asked;
        setSaveFilePicker([&](const QString& caption, const QString& suggested) {
            asked << caption + u'|' + QFileInfo(suggested).fileName();
            return std::optional<QString>(saved);
        });
        Windows w;
        w.setFolders(f.path(), f.path(QStringLiteral("a")));
        w.process();
        // The menu of the root of a scanned folder offers the manifest; other rows do not.
        QVERIFY(!menuTexts(w, w.ui.TreeView1, w.form->model1().indexOf(1))
                     .contains(QStringLiteral("Save &manifest...")));
        saveFromRoot(w);
        QCOMPARE(asked,
                 QStringList{
                     QStringLiteral("Save manifest|%1.mtree").arg(QFileInfo(f.path()).fileName())});
        QVERIFY(QFileInfo(saved).isFile());
        QCOMPARE(rec.errors, QStringList());

        // Folder 2 names the manifest: the same rules, by digest, and the log says so.
        f.create(QStringLiteral("y"), "YY");
        w.setFolders(f.path(), saved);
        w.process();
        const QStringList log = w.log();
        QVERIFY(
            log.contains(QStringLiteral("Folder 2 is the manifest '%1'").arg(saved),
                         Qt::CaseSensitive) ||
            std::any_of(log.begin(), log.end(), [&](const QString& l) {
                return l.startsWith(
                           QStringLiteral("Folder 2 is the manifest '%1', written ").arg(saved)) &&
                       l.endsWith(QStringLiteral(", SHA-256"));
            }));
        QVERIFY(log.contains(QStringLiteral("File '%1' (2 B) is different with '%2' (2 B)")
                                 .arg(f.path("y"), saved + "/y")));
        QCOMPARE(log.back(),
                 QStringLiteral("Result: NOT IDENTICAL (contents compared by SHA-256 digests)"));
        // A manifest's tree has no manifest to save.
        QVERIFY(!menuTexts(w, w.ui.TreeView2, w.form->model2().indexOf(0))
                     .contains(QStringLiteral("Save &manifest...")));
        setSaveFilePicker({});
    }

    // Saving a manifest shows its progress as a run does, the window in use; Esc stops it
    // and leaves no file, not even a part of one; saved again, it is whole.
    void saveManifestShowsProgressAndStops() {
        Recorder rec;
        Fixture f, m;
        for (int i = 0; i < 3000; ++i)
            f.create(QStringLiteral("d%1/f%2").arg(i % 30).arg(i), "x");
        const QString saved = m.path(QStringLiteral("saved.mtree"));
        setSaveFilePicker([&](const QString&, const QString&) { return std::optional(saved); });
        auto unpick = qScopeGuard([] { setSaveFilePicker({}); });
        Windows w;
        w.setFolders(f.path(), f.path(QStringLiteral("d0")));
        w.process();
        struct Seen {
            QString bar, command;
            bool enabled = false, barShown = false;
        };
        std::optional<Seen> seen;
        bool abort = true;
        w.form->setPumpHook([&] {
            if (seen) return;
            seen = Seen{w.ui.ProgressBar1->format(), w.ui.ActCompare->text(), w.form->isEnabled(),
                        w.ui.ProgressBar1->isVisible()};
            if (abort) QTest::keyClick(w.form.get(), Qt::Key_Escape);
        });
        saveFromRoot(w);
        QVERIFY(seen);
        QVERIFY2(seen->bar.startsWith(QStringLiteral("Manifest: ")), qPrintable(seen->bar));
        QCOMPARE(seen->command, QStringLiteral("&Abort"));
        QVERIFY(seen->enabled && seen->barShown);
        QCOMPARE(QDir(m.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(rec.errors, QStringList());
        QCOMPARE(w.ui.ActCompare->text(), QStringLiteral("&Process"));
        QVERIFY(!w.form->runInProgress());

        seen.reset();
        abort = false;
        saveFromRoot(w);
        QVERIFY(seen);
        QCOMPARE(QDir(m.path()).entryList(QDir::Files), QStringList{"saved.mtree"});
        QFile text(saved);
        QVERIFY(text.open(QIODevice::ReadOnly));
        QVERIFY(text.readAll().endsWith("# end 3031\n"));
    }

private:
    QTemporaryDir config_;
};

QTEST_MAIN(TestManifestWindow)
#include "test_manifest_window.moc"
