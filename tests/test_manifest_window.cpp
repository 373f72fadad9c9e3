// The window with a manifest: a folder box may name one, and the root of a scanned
// tree saves one.
#include "TestSupport.h"
#include "WindowSupport.h"
#include "platform/SaveFilePicker.h"

#include <QContextMenuEvent>
#include <QMenu>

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
        const auto menuTexts = [&](QTreeView* view, const QModelIndex& index) {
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
        };
        QTreeView* view = w.ui.TreeView1;
        QVERIFY(!menuTexts(view, w.form->model1().indexOf(1))
                     .contains(QStringLiteral("Save &manifest...")));
        QVERIFY(menuTexts(view, w.form->model1().indexOf(0))
                    .contains(QStringLiteral("Save &manifest...")));
        for (QAction* a : w.form->treePair().entryMenu().actions())
            if (a->text() == QStringLiteral("Save &manifest...")) a->trigger();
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
        QVERIFY(!menuTexts(w.ui.TreeView2, w.form->model2().indexOf(0))
                     .contains(QStringLiteral("Save &manifest...")));
        setSaveFilePicker({});
    }

private:
    QTemporaryDir config_;
};

QTEST_MAIN(TestManifestWindow)
#include "test_manifest_window.moc"
