/*
 * Checks what the window writes to disk: the settings file, saved on closing and read by the next
 * window, and the HTML report of a run. The tests imitate restarts by destroying one window and
 * creating another over the same configuration folder, or they write a settings file by hand
 * first. Both files are removed after each test, so every test starts from defaults unless it
 * prepares something else. Two tests point XDG_CONFIG_HOME elsewhere and rely on scope guards to
 * put it back.
 */
#include "FileBytes.h"
#include "TestSupport.h"
#include "WindowSupport.h"
#include "app/ProgressText.h"
#include "base/Error.h"
#include "settings/AppData.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

// The window with what it keeps between starts (the settings file) and the report
// that a run writes when its option is ticked.
class TestWindowSettings : public QObject {
    Q_OBJECT
    QTemporaryDir config_;
    // Full paths of the settings file and the report, worked out once in initTestCase. They hold
    // only while the configuration folder is config_.
    QString ini_, report_;

private Q_SLOTS:
    void initTestCase() {
        useTemporaryConfigFolder(config_);
        ini_ = config_.filePath(iniFileNameFor(QCoreApplication::applicationFilePath()));
        report_ = config_.filePath("PairviewReport.html");
    }
    // Runs after each test, passed or failed. The report path is removed both as a file and as a
    // folder, because one test puts a folder there to make writing fail.
    void cleanup() {
        QFile::remove(ini_);
        QFile::remove(report_);
        QDir(report_).removeRecursively();
    }

    // Goes through three windows: a first start on defaults, a second that changes and saves
    // things, and a third that must find them again.
    void firstStartThenRestart() {
        Recorder rec;
        Fixture a, b;
        {
            Windows w;
            QCOMPARE(w.form->pos(), QPoint(0, 0));
            QVERIFY(w.ui.cbCreateReport->isChecked());
            QCOMPARE(w.ui.edFolder1->currentText(), QString());
            QCOMPARE(w.ui.edFolder1->count(), 0);
            QCOMPARE(w.dialog->selection(), Selection{});
            QCOMPARE(w.log(),
                     (QStringList{
                         "Welcome to Pairview!",
                         "Choose two folders and press Process to see whether they are identical.",
                         "Differences are listed here and shown in bold in the folder trees."}));
            w.form->close();
            QVERIFY(!w.form->isVisible());
        }
        // Compares the whole file byte for byte, so a new key, another order or a changed default
        // shows up here. The empty histories leave no sections of their own.
        QCOMPARE(readFile(ini_),
                 QByteArray("[Window]\nLeft=0\nTop=0\nWidth=463\nHeight="
                            "210\nTreePanel=245\nLogHeight=65\nMaximized=0\n[Options]\nReport=1\n"
                            "[Last]\nFolder1=\nFolder2=\n"
                            "[Selection]\nMode=0\nExtensions=\nSkipHidden=0\nFromDisk=0\n"
                            "EveryFolder=0\n"));
        {
            Windows w;
            w.ui.cbCreateReport->setChecked(false);
            w.dlg.rbExclusion->click();
            w.dlg.mmExtensions->setPlainText(".bak, .old");
            w.dlg.cbSkipHidden->setChecked(true);
            w.setFolders(a.path(), b.path());
            w.process();
            // Typed after the run and never compared, so the text and the history must be kept
            // apart: the next window shows "typed later" in the box but lists only the folder that
            // was run.
            w.ui.edFolder2->setEditText("typed later");
            w.form->move(30, 40);
            w.form->close();
        }
        Windows w;
        QCOMPARE(w.form->pos(), QPoint(30, 40));
        QVERIFY(!w.ui.cbCreateReport->isChecked());
        QCOMPARE(w.ui.edFolder1->currentText(), a.path());
        QCOMPARE(w.ui.edFolder2->currentText(), QStringLiteral("typed later"));
        QCOMPARE(w.ui.edFolder2->count(), 1);
        QCOMPARE(w.ui.edFolder2->itemText(0), b.path());
        // The run normalised the list before it started.
        QCOMPARE(w.dialog->selection(), (Selection{SelectionMode::Exclusion, ".bak,.old", true}));
        QVERIFY(w.dlg.rbExclusion->isChecked() && w.dlg.mmExtensions->isEnabled());
        QVERIFY(rec.errors.isEmpty());
    }

    // A mode outside the known ones is not turned into a default. No button is checked, the
    // extension list is disabled, and closing writes the value back as -1 and not as the -5 that
    // was read.
    void storedNoChoiceSelectsNoModeButton() {
        QVERIFY(writeFile(ini_, "[Selection]\nMode=-5\nExtensions=.x\n"));
        Windows w;
        for (QRadioButton* b : {w.dlg.rbAllFiles, w.dlg.rbInclusion, w.dlg.rbExclusion})
            QVERIFY(!b->isChecked());
        QVERIFY(!w.dlg.mmExtensions->isEnabled());
        w.form->close();
        QVERIFY(readFile(ini_).contains("Mode=-1\n"));
    }

    // The length limit applies when a run adds an entry, not on loading: all 20 stored entries
    // appear first, and 16 remain after the run.
    void historyLoadsEverythingAndARunTrimsIt() {
        Recorder rec;
        Fixture a, b;
        QByteArray file = "[Folder1]\n";
        // Both %1 in the line are filled with the same number, giving Entry0=/old/0 up to
        // Entry19=/old/19. The window accepts these key names although it writes others itself.
        for (int i = 0; i < 20; ++i)
            file += QStringLiteral("Entry%1=/old/%1\n").arg(i).toUtf8();
        file += "[Last]\nFolder1=" + QFile::encodeName(a.path()) +
                "\nFolder2=" + QFile::encodeName(b.path()) + "\n";
        QVERIFY(writeFile(ini_, file));
        Windows w;
        QCOMPARE(w.ui.edFolder1->count(), 20);
        QCOMPARE(w.ui.edFolder1->itemText(19), QStringLiteral("/old/19"));
        w.ui.cbCreateReport->setChecked(false);
        w.process();
        QCOMPARE(w.ui.edFolder1->count(), 16);
        QCOMPARE(w.ui.edFolder1->itemText(0), a.path());
        QCOMPARE(w.ui.edFolder1->currentText(), a.path());
        w.form->close();
        const QByteArray saved = readFile(ini_);
        // The compared folder takes place 0 and pushes the old entries down by one, so place 15
        // holds /old/14 and /old/15 to /old/19 are dropped.
        QVERIFY(saved.contains("Item15=/old/14\n"));
        // Saving replaces the old section entirely; leftover Entry keys would bring the dropped
        // folders back at the next start.
        QVERIFY(!saved.contains("Entry"));
    }

    // A settings file that cannot be written keeps the window open, every time.
    void failedSaveKeepsTheWindowOpen() {
        Recorder rec;
        Fixture f;
        f.create("config"); // a file where the settings folder should be
        // A path that leads through a plain file can be neither created nor written, even by root,
        // which file permissions would not stop.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(f.path("config")));
        auto restore = qScopeGuard([this] { useTemporaryConfigFolder(config_); });
        Windows w;
        const QString ini =
            f.path("config/") + iniFileNameFor(QCoreApplication::applicationFilePath());
        w.form->close();
        QCOMPARE(rec.errors, QStringList{"Unable to write to " + ini + "."});
        QVERIFY(w.form->isVisible());
        w.form->close();
        QCOMPARE(rec.errors.size(), 2);
        // With the obstacle gone, the same window must be able to create the folder, save and
        // close.
        QFile::remove(f.path("config"));
        w.form->close();
        QVERIFY(!w.form->isVisible());
        QVERIFY(readFile(ini).startsWith("[Window]\n"));
    }

    void runWritesAndOpensOneLine() {
        Recorder rec;
        Fixture a, b;
        a.create("x", "1");
        Windows w;
        w.ui.cbCreateReport->setChecked(true);
        w.setFolders(a.path(), b.path());
        w.process();
        QCOMPARE(rec.opened, QStringList{report_});
        const QByteArray page = readFile(report_);
        QVERIFY(page.startsWith("<!DOCTYPE HTML"));
        // The page is written without any line break, so a search in it need not allow for wrapped
        // text.
        QVERIFY(!page.contains('\n') && !page.contains('\r'));
        QVERIFY(page.endsWith("</html>"));
        QVERIFY(page.contains("<li>File 'x' (1 B) has no match</li>"));
        QCOMPARE(w.ui.ProgressBar1->value(), w.ui.ProgressBar1->maximum());
        // A second report replaces the first; the file is gone when the window is.
        QVERIFY(QFile::remove(a.path("x")));
        w.process();
        QVERIFY(!readFile(report_).contains("has no match"));
        // Destroys the window itself, since the report is expected to last as long as the window
        // does.
        w.form.reset();
        QVERIFY(!QFile::exists(report_));
    }

    void reportThatCannotBeWrittenEndsTheRun() {
        Recorder rec;
        Fixture a, b;
        QVERIFY(QDir().mkpath(report_)); // a folder cannot be opened as the report file
        Windows w;
        // The report option is not set here: with no settings file it starts ticked, and the test
        // depends on that.
        w.setFolders(a.path(), b.path());
        w.process();
        // The verdict stays in the log; the error names the file and why.
        QCOMPARE(rec.errors, QStringList{QStringLiteral("Cannot write file \"%1\". %2.")
                                             .arg(report_, systemErrorText(EISDIR))});
        QVERIFY(rec.opened.isEmpty());
        QCOMPARE(w.ui.ProgressBar1->value(),
                 ProgressText::barPosition(4)); // not moved for the report
        QCOMPARE(w.log().last(), QStringLiteral("Result: IDENTICAL"));
        QCOMPARE(w.ui.ActCompare->text(), QStringLiteral("&Process"));
        // A failed report must not leave the window stuck in its running state; the command is
        // ready for another run.
        QVERIFY(w.ui.ActCompare->isEnabled());
    }

    // On an account that has never saved its settings the folder is not there yet.
    void missingSettingsFolderIsCreatedForTheReport() {
        // Two levels are missing, "new" and "config", so creating just the last one would not be
        // enough.
        const QString folder = config_.filePath("new/config");
        const QByteArray before = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", folder.toUtf8());
        // Declared before the window and so run after the window is gone, while the variable still
        // points to the new folder. It also removes that folder, which cleanup does not know
        // about.
        auto restore = qScopeGuard([&] {
            qputenv("XDG_CONFIG_HOME", before);
            QDir(config_.filePath("new")).removeRecursively();
        });
        Recorder rec;
        Fixture a, b;
        Windows w;
        w.ui.cbCreateReport->setChecked(true);
        w.setFolders(a.path(), b.path());
        w.process();
        QVERIFY(rec.errors.isEmpty());
        const QString report = folder + QStringLiteral("/PairviewReport.html");
        QCOMPARE(rec.opened, QStringList{report});
        QVERIFY(readFile(report).startsWith("<!DOCTYPE HTML"));
    }
};

QTEST_MAIN(TestWindowSettings)
#include "test_window_settings.moc"
