/*
 * Drives the comparison window through its own widgets, as a user would, and checks what a run
 * leaves behind: log lines, tree marks, progress bar, sounds, error messages and the opened
 * report. Tests build throwaway folders with Fixture, put their paths into the two folder boxes
 * and start a run, which has finished by the time the call returns. A Recorder declared ahead of
 * the window gathers its sounds, errors and opened files. To act in the middle of a run the tests
 * install a pump hook, and to act inside a modal dialog or menu they queue a zero timer before
 * opening it.
 */
#include "FileBytes.h"
#include "TestSupport.h"
#include "WindowSupport.h"
#include "app/ProgressText.h"
#include "base/NameRules.h"
#include "platform/SaveFilePicker.h"
#include "report/HtmlReport.h"
#include "settings/AppData.h"

// Qt Test runs the private slots in the order they are declared and feeds each row of a "_data"
// slot to the slot of the same name. The folder in config_ serves the whole class and nothing
// empties it between tests, so settings that one test saves by closing its window are there for
// the windows of later tests.
class TestWindow : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private Q_SLOTS:
    // Runs once before the tests. Text formatted through the default locale then comes out the
    // same on any machine, which the literal comparisons below rely on.
    void initTestCase() {
        useTemporaryConfigFolder(config_);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void identicalRunLogsItsSteps_data() {
        QTest::addColumn<bool>("report");
        QTest::newRow("without report") << false;
        QTest::newRow("with report") << true;
    }
    // Runs twice, with and without a report. The log is the same both times; the flag shows only
    // in the length of the progress bar and in whether a file is opened at the end.
    void identicalRunLogsItsSteps() {
        QFETCH(bool, report);
        Recorder rec;
        Fixture a, b;
        for (Fixture* f : {&a, &b}) {
            f->create("x.txt", "same");
            f->create("sub/y", "y");
        }
        Windows w;
        w.ui.cbCreateReport->setChecked(report);
        w.setFolders(a.path(), b.path());
        w.process();
        // Log texts are compared letter for letter, so a change of wording in the window needs the
        // same change here.
        QCOMPARE(w.log(), (QStringList{"Compare prosess is started", "Creating folder trees",
                                       "Examining folder 1...", "Examining folder 2...",
                                       "Result: IDENTICAL"}));
        QCOMPARE(rec.sounds, QList<Sound>{Sound::Information});
        // The maximum depends on the report option, and the next check wants the bar full at the
        // end in both cases.
        QCOMPARE(w.ui.ProgressBar1->maximum(), ProgressText::barMaximum(report));
        QCOMPARE(w.ui.ProgressBar1->value(), w.ui.ProgressBar1->maximum());
        QCOMPARE(rec.opened, report ? QStringList{w.form->reportFileName()} : QStringList());
        QVERIFY(rec.errors.isEmpty());
        QVERIFY(w.ui.TreeView1->isVisibleTo(w.form.get()));
        QCOMPARE(w.ui.ActCompare->text(), QStringLiteral("&Process"));
        QVERIFY(!w.form->isRunning() && !w.form->runInProgress());
        // A finished run puts the compared folder at the top of the box's history.
        QCOMPARE(w.ui.edFolder1->itemText(0), a.path());
    }

    // Both x.txt files hold three bytes, so their sizes agree and only reading the contents tells
    // "one" from "two". The folder "only" exists on one side alone.
    void differingRunShowsBoldEntries() {
        Recorder rec;
        Fixture a, b;
        a.create("x.txt", "one");
        a.create("only/deep");
        b.create("x.txt", "two");
        Windows w;
        const ModelTesters testers(w);
        w.ui.cbCreateReport->setChecked(false);
        w.setFolders(a.path(), b.path());
        w.process();
        const QString diff = "File " + quoted(a.path("x.txt")) + " (3 B) is different with " +
                             quoted(b.path("x.txt")) + " (3 B)";
        const QString back = "File " + quoted(b.path("x.txt")) + " (3 B) is different with " +
                             quoted(a.path("x.txt")) + " (3 B)";
        // The differing file is logged in both passes, each time named from the side being
        // examined. The unmatched folder gives a single line: the file "deep" inside it is not
        // reported separately.
        QCOMPARE(w.log(), (QStringList{"Compare prosess is started", "Creating folder trees",
                                       "Examining folder 1...", "Folder 'only' has no match", diff,
                                       "Examining folder 2...", back, "Result: NOT IDENTICAL"}));
        QCOMPARE(rec.sounds, QList<Sound>{Sound::Warning});
        // In the dump each level adds one space of indent and " *" stands for a marked entry.
        // "deep" has no mark, because the mark goes to the top of the unmatched branch and not to
        // its contents.
        QCOMPARE(dumpTree(w.form->tree1()),
                 (QStringList{a.path(), " only *", "  deep", " x.txt *"}));
        // The view shows the marks, and the root stands open.
        const QModelIndex root = w.form->model1().index(0, 0);
        QVERIFY(w.ui.TreeView1->isExpanded(root));
        QCOMPARE(w.form->tree1().glyph(0), OpenFolderGlyph);
        // Row 0 under the root is "only", the first of the marked entries in the dump above.
        QVERIFY(w.form->model1().index(0, 0, root).data(Qt::FontRole).value<QFont>().bold());
    }

    // A locked file in a backup is a finding, not an error box: the run goes on to its
    // trees and its verdict, the file marked as one that could not be read.
    void unreadableFileEndsNothing() {
        Recorder rec;
        Fixture a, b;
        for (Fixture* f : {&a, &b}) {
            f->create("lock", "l");
            f->create("z.txt", "same");
            // The run below happens under an ordinary account, which needs read and search
            // permission on the fixture folders to list them.
            QCOMPARE(chmod(f->bytes().constData(), 0755), 0);
        }
        // Mode 0 keeps out even the owner of the file, but not root. That is why the run has to go
        // through asUnprivileged when the tests are started as root.
        QCOMPARE(chmod(a.bytes("lock").constData(), 0), 0);
        Windows w;
        w.ui.cbCreateReport->setChecked(false);
        w.setFolders(a.path(), b.path());
        const bool dropped = asUnprivileged([&] { w.process(); });
        // Comes before the first check on the run, since a failing QCOMPARE or a QSKIP returns
        // from the test at once and would leave the file locked.
        chmod(a.bytes("lock").constData(), 0644);
        if (!dropped) QSKIP("cannot run as an ordinary user here");
        QCOMPARE(rec.errors, QStringList());
        // The locked file is logged in the first pass only. With no difference found elsewhere the
        // verdict is INCOMPLETE: the run can claim neither identity nor difference.
        QCOMPARE(w.log(), (QStringList{"Compare prosess is started", "Creating folder trees",
                                       "Examining folder 1...",
                                       "File 'lock' cannot be read. Permission denied",
                                       "Examining folder 2...", "Result: INCOMPLETE"}));
        QVERIFY(w.ui.TreeView1->isVisibleTo(w.form.get()));
        // "lock" comes before "z.txt", so it is the first child of the root.
        const QModelIndex lock = w.form->model1().indexOf(w.form->tree1().child(0, 0));
        QCOMPARE(lock.data(Qt::AccessibleDescriptionRole).toString(), "Could not be read");
        QCOMPARE(rec.sounds, QList<Sound>{Sound::Warning});
    }

    // An "@" in a row stands for the fixture's folder and a slash; the test fills it in, since
    // that path is known only at run time. The column field1 is the text expected in the first box
    // after the failed run.
    void folderErrors_data() {
        QTest::addColumn<QString>("folder1");
        QTest::addColumn<QString>("folder2");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field1");
        QTest::addColumn<int>("box"); // the folder box at fault, which takes the focus
        // With both folders missing only the first is reported, so the order in which the window
        // checks them matters here.
        QTest::newRow("folder 1 missing, folder 2 too") << "/no/such/one"
                                                        << " /no/such/two "
                                                        << "Folder '/no/such/one' doesn't exist."
                                                        << "/no/such/one" << 1;
        // Blanks are enough to enable the command, but the run trims them: the message names an
        // empty folder and the box ends up empty.
        QTest::newRow("blanks only") << "   "
                                     << "/tmp"
                                     << "Folder '' doesn't exist."
                                     << "" << 1;
        // The path exists, yet it leads to a plain file, and the message is the same as for a
        // missing folder.
        QTest::newRow("a file is no folder") << "@file"
                                             << "/tmp"
                                             << "Folder '@file' doesn't exist."
                                             << "@file" << 1;
        QTest::newRow("folder 2 missing") << "/tmp"
                                          << "/no/such/two"
                                          << "Folder '/no/such/two' doesn't exist."
                                          << "/tmp" << 2;
        // The fixture holds both "A" and "a" as separate folders, and the window still refuses
        // them as the same. The second box is the one that gets the focus.
        QTest::newRow("same but for case") << "@A"
                                           << "@a"
                                           << "Folders to compare are the same."
                                           << "@A" << 2;
        // Folder 1 is no folder here, and yet folder 2 is the one at fault.
        QTest::newRow("folder 1 a manifest, folder 2 missing")
            << "@m.mtree"
            << "/no/such/two"
            << "Folder '/no/such/two' doesn't exist."
            << "@m.mtree" << 2;
        // A first folder written as host and path does not hold up the check of the second: the
        // only error expected is the one about the local folder.
        QTest::newRow("folder 1 far, folder 2 missing") << "nas:/srv/a"
                                                        << "/no/such/two"
                                                        << "Folder '/no/such/two' doesn't exist."
                                                        << "nas:/srv/a" << 2;
        // A quote inside a quoted name is doubled in the message, so /no/it's is shown as
        // '/no/it''s', while the box keeps the text as typed.
        QTest::newRow("quote doubled") << "/no/it's"
                                       << "/tmp"
                                       << "Folder '/no/it''s' doesn't exist."
                                       << "/no/it's" << 1;
    }
    void folderErrors() {
        QFETCH(QString, folder1);
        QFETCH(QString, folder2);
        QFETCH(QString, message);
        QFETCH(QString, field1);
        QFETCH(int, box);
        Recorder rec;
        Fixture f;
        f.create("file");
        f.mkdir("A");
        f.mkdir("a");
        // A small manifest, so that the row with "@m.mtree" passes the check of folder 1 and the
        // error falls on folder 2.
        f.create("m.mtree",
                 "#mtree\n# pairview-manifest 1\n# digest sha256\n. type=dir\n# end 1\n");
        // Takes its argument by value, so the fetched row stays as it was. With a fixture at
        // /tmp/f, "@file" becomes "/tmp/f/file"; text without "@" passes through unchanged.
        const auto at = [&](QString s) { return s.replace(u'@', f.path() + u'/'); };
        Windows w;
        // A widget reports focus only while its window is active, so without this wait the
        // hasFocus check below could fail for no fault of the window.
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        w.setFolders(at(folder1), at(folder2));
        QVERIFY(w.ui.ActCompare->isEnabled());
        w.process();
        QCOMPARE(rec.errors, QStringList{at(message)});
        // The message ends the log as well as filling the error box, and no "Examining" line
        // follows: the run stops before anything is compared.
        QCOMPARE(w.log(),
                 (QStringList{"Compare prosess is started", "Creating folder trees", at(message)}));
        QComboBox* faulty = box == 1 ? w.ui.edFolder1 : w.ui.edFolder2;
        QVERIFY(faulty->hasFocus());
        // The whole text is selected, so that typing replaces the wrong path.
        QCOMPARE(faulty->lineEdit()->selectedText(), faulty->currentText());
        QCOMPARE(w.ui.edFolder1->currentText(), at(field1));
        // A run refused for its folders adds nothing to the history.
        QCOMPARE(w.ui.edFolder1->count(), 0);
        QVERIFY(w.form->tree1().empty() && w.form->tree2().empty());
        QVERIFY(!w.ui.TreeView1->isVisibleTo(w.form.get()));
        QVERIFY(rec.sounds.isEmpty());
        QVERIFY(!w.form->isRunning() && !w.form->runInProgress());
    }

    // Each row names the log line at which the abort strikes and the lines expected from there to
    // the end. An abort during the scan leaves no verdict and no report; one during the comparison
    // still gives both.
    void abortDuringARun_data() {
        QTest::addColumn<QString>("when"); // the log line after which the abort comes
        QTest::addColumn<QStringList>("tail");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<QString>("title"); // of the report; none when the scan was aborted
        QTest::newRow("scan") << "Creating folder trees"
                              << QStringList{"Creating folder trees", "Compare prosess was aborted"}
                              << 1 << QString();
        // The unmatched folder was found before the abort, and one difference is enough for NOT
        // IDENTICAL however much was left unexamined.
        QTest::newRow("pass 1 after a finding")
            << "Folder 'zz' has no match"
            << QStringList{"Folder 'zz' has no match", "Examining folder 2...",
                           "Result: NOT IDENTICAL", "Compare prosess was aborted"}
            << 2 << "<title>Pairview :: Not Identical</title>";
        // Nothing found before the abort is no proof of identity.
        QTest::newRow("pass 1 before any finding")
            << "Examining folder 1..."
            << QStringList{"Examining folder 1...", "Examining folder 2...", "Result: INCOMPLETE",
                           "Compare prosess was aborted"}
            << 2 << "<title>Pairview :: Incomplete</title>";
    }
    void abortDuringARun() {
        QFETCH(QString, when);
        QFETCH(QStringList, tail);
        QFETCH(int, warnings);
        QFETCH(QString, title);
        Recorder rec;
        Fixture a, b;
        // "a" and "m" match and "zz" exists only in the first folder, so the first pass has
        // exactly one finding to log, and an abort can come before or after it.
        a.mkdir("a");
        a.create("zz/1");
        a.create("m");
        b.mkdir("a");
        b.create("m");
        Windows w;
        const ModelTesters testers(w);
        w.ui.cbCreateReport->setChecked(true);
        w.setFolders(a.path(), b.path());
        int closes = 0;
        // The window calls the hook while it is busy, which lets the test act in the middle of a
        // run on the same thread. The condition waits for the chosen log line to be the latest and
        // ignores calls made outside a run.
        w.form->setPumpHook([&] {
            if (w.log().last() != when || !w.form->isRunning()) return;
            w.form->close(); // refused while running
            ++closes;
            // Escape on the button is the abort itself; the refused close before it must not have
            // ended the run or hidden the window.
            QTest::keyClick(w.ui.BtnCompare, Qt::Key_Escape);
            w.ui.ActCompare->trigger(); // a second command while unwinding starts nothing
        });
        w.process();
        // One hit shows both that the wanted line was reached and that the hook did not meet the
        // same state again while the run was unwinding.
        QCOMPARE(closes, 1);
        QVERIFY(w.form->isVisible());
        // Compares from the trigger line to the end of the log, so any extra line after the abort
        // fails the test as well.
        QCOMPARE(w.log().mid(w.log().indexOf(when)), tail);
        QCOMPARE(w.log().count("Compare prosess is started"), 1);
        // The error sound has to come first. One warning follows an aborted scan, two follow an
        // abort that still reaches a verdict.
        QCOMPARE(rec.sounds.first(), Sound::Error);
        QCOMPARE(rec.sounds.count(Sound::Warning), warnings);
        const bool scanAborted = when == "Creating folder trees";
        QCOMPARE(w.form->tree1().empty(), scanAborted);
        QCOMPARE(w.ui.TreeView1->isVisibleTo(w.form.get()), !scanAborted);
        // After an aborted scan the second box has no history entry, while the first box has one
        // in every row.
        QCOMPARE(w.ui.edFolder2->count(), scanAborted ? 0 : 1);
        QCOMPARE(w.ui.edFolder1->count(), 1);
        QCOMPARE(rec.opened.size(), title.isEmpty() ? 0 : 1);
        if (!title.isEmpty()) {
            // The opened report must carry the verdict of the aborted run in its title, not merely
            // exist.
            QFile report(w.form->reportFileName());
            QVERIFY(report.open(QIODevice::ReadOnly));
            QVERIFY(report.readAll().contains(title.toLatin1()));
        }
    }

    // An editable combo box normally inserts its text into the list when Return is pressed. A
    // second entry here would mean that this insertion happened on top of the run's own.
    void enterRunsFromAFolderFieldWithoutAddingToItsList() {
        Recorder rec;
        Fixture a, b;
        Windows w;
        w.ui.cbCreateReport->setChecked(false);
        w.setFolders(a.path(), b.path());
        w.ui.edFolder1->setFocus();
        // The run takes place inside the handling of this key press, so its verdict can be read
        // straight afterwards.
        QTest::keyClick(w.ui.edFolder1->lineEdit(), Qt::Key_Return);
        QCOMPARE(w.log().last(), QStringLiteral("Result: IDENTICAL"));
        QCOMPARE(w.ui.edFolder1->count(), 1); // only the history entry of the run
        // After the run Enter works again, from the check box too.
        w.ui.cbCreateReport->setFocus();
        QTest::keyClick(w.ui.cbCreateReport, Qt::Key_Return);
        QCOMPARE(w.log().count("Compare prosess is started"),
                 1); // the log was emptied by the second run
        QCOMPARE(rec.sounds, (QList<Sound>{Sound::Information, Sound::Information}));
    }

    // Linux tells /data/Alpha and /DATA/ALPHA apart: the folder box must not trade the
    // text typed for a history entry that differs only in case.
    void returnComparesTheFolderTyped_data() {
        QTest::addColumn<int>("box");
        QTest::newRow("folder 1") << 1;
        QTest::newRow("folder 2") << 2;
    }
    // Runs once for each box, because both have a history that could replace the typed text.
    void returnComparesTheFolderTyped() {
        QFETCH(int, box);
        Recorder rec;
        Fixture root;
        // Only data/Alpha matches copy. If the box swapped in the history entry DATA/ALPHA, the
        // contents "other" and "same" would differ and the verdict would give it away.
        root.create("data/Alpha/x.txt", "same");
        root.create("DATA/ALPHA/x.txt", "other");
        root.create("copy/x.txt", "same");
        Windows w;
        w.ui.cbCreateReport->setChecked(false);
        QComboBox* typed = box == 1 ? w.ui.edFolder1 : w.ui.edFolder2;
        typed->addItem(root.path("DATA/ALPHA"));
        // Adding an item to an empty combo box can make it current; this leaves the old path in
        // the list only.
        typed->setCurrentIndex(-1);
        w.setFolders(root.path(box == 1 ? "data/Alpha" : "copy"),
                     root.path(box == 1 ? "copy" : "data/Alpha"));
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        typed->setFocus();
        QTest::keyClick(typed->lineEdit(), Qt::Key_Return);
        QCOMPARE(w.log().last(), QStringLiteral("Result: IDENTICAL"));
        QCOMPARE(typed->currentText(), root.path("data/Alpha"));
        QCOMPARE(typed->itemText(0), root.path("data/Alpha")); // the history's own rule
    }

    // Showing the trees adds the height of their panel once: 210 + 245 = 455. The second run must
    // stay at 455 and not grow by another 245 to 700.
    void heightAlternatesBetweenTwoValues() {
        Recorder rec;
        Fixture a, b;
        Windows w;
        w.ui.cbCreateReport->setChecked(false);
        QCOMPARE(w.form->size(), QSize(463, 210));
        QCOMPARE(w.form->treePanelHeight(), 245);
        QCOMPARE(w.ui.Memo1->y(), 99);
        w.setFolders(a.path(), b.path());
        w.process();
        QCOMPARE(w.form->height(), 455);
        QCOMPARE(w.ui.BtnCompare->y(), 421);
        w.process();
        QCOMPARE(w.form->height(), 455);
    }

    // The command depends on the boxes holding any text at all: an empty box disables it, a single
    // blank does not. Whether the folder exists is found out only by the run.
    void enablingRules() {
        Recorder rec;
        Fixture a, b;
        a.create("x");
        b.create("x");
        Windows w;
        w.setFolders("", "x");
        QVERIFY(!w.ui.ActCompare->isEnabled());
        QVERIFY(!w.ui.BtnCompare->isEnabled());
        w.setFolders(" ", "x");
        QVERIFY(w.ui.ActCompare->isEnabled());
        // What the window offers: idle, during a run (seen at its first pump), idle again.
        const auto offered = [&] {
            return QList<bool>{w.ui.edFolder1->isEnabled(),
                               w.ui.BtnFolder2->isEnabled(),
                               w.ui.ActSelection->isEnabled(),
                               w.ui.ActAbout->isEnabled(),
                               w.ui.BtnExit->isEnabled(),
                               w.ui.cbCreateReport->isVisibleTo(w.form.get()),
                               w.ui.Animate1->isVisibleTo(w.form.get()),
                               w.ui.ProgressBar1->isVisibleTo(w.form.get())};
        };
        // The values follow the order of the list above. The first six are offered while idle; the
        // last two, the animation and the progress bar, show only during a run.
        const QList<bool> idle{true, true, true, true, true, true, false, false};
        const QList<bool> running{false, false, false, false, false, false, true, true};
        QCOMPARE(offered(), idle);
        QList<bool> duringRun;
        w.form->setPumpHook([&] {
            // Keeps the state at the first pump only, so later calls, when the run may be winding
            // down, cannot overwrite it.
            if (duringRun.isEmpty()) duringRun = offered();
        });
        w.setFolders(a.path(), b.path());
        w.process();
        QCOMPARE(duringRun, running);
        QCOMPARE(w.ui.ActCompare->text(), QStringLiteral("&Process"));
        w.form->updateActions(); // the idle moment after the run
        QCOMPARE(offered(), idle);
    }

    void folderLabels_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opens");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("a file") << "@file" << false;
        QTest::newRow("missing") << "@nothing" << false;
        // The lone "@" becomes the fixture's path with a trailing slash, and the slash is expected
        // to survive in the path that is opened.
        QTest::newRow("a folder") << "@" << true;
    }
    void folderLabels() {
        QFETCH(QString, text);
        QFETCH(bool, opens);
        Recorder rec;
        Fixture f;
        f.create("file");
        text.replace(u'@', f.path() + u'/');
        Windows w;
        w.ui.edFolder2->setEditText(text);
        // A click on the label opens the folder named in its box; text that names no existing
        // folder gives the error sound and opens nothing.
        QTest::mouseClick(w.ui.Label2, Qt::LeftButton);
        QCOMPARE(rec.opened, opens ? QStringList{text} : QStringList());
        QCOMPARE(rec.sounds, opens ? QList<Sound>() : QList<Sound>{Sound::Error});
        // Hovering shows the link colour; leaving restores the window's.
        QEvent enter(QEvent::Enter), leave(QEvent::Leave);
        // Sending the events directly makes the check independent of where the real mouse pointer
        // is.
        QApplication::sendEvent(w.ui.Label2, &enter);
        QCOMPARE(w.ui.Label2->palette().color(QPalette::WindowText),
                 w.form->palette().color(QPalette::Link));
        QApplication::sendEvent(w.ui.Label2, &leave);
        QCOMPARE(w.ui.Label2->palette().color(QPalette::WindowText),
                 w.form->palette().color(QPalette::WindowText));
    }

    void browseFolder() {
        Recorder rec;
        Fixture f;
        Windows w;
        w.ui.edFolder1->setEditText("/no/such/folder");
        // An empty answer stands for a cancelled dialog and must leave the typed text alone.
        rec.pickAnswer = std::nullopt;
        w.ui.BtnFolder1->click();
        QCOMPARE(w.ui.edFolder1->currentText(), QStringLiteral("/no/such/folder"));
        w.ui.edFolder1->setEditText(f.path());
        rec.pickAnswer = QStringLiteral("/chosen");
        w.ui.BtnFolder1->click();
        QCOMPARE(w.ui.edFolder1->currentText(), QStringLiteral("/chosen"));
        // Each record is the caption, a bar and the folder the dialog starts in. The first has
        // nothing after the bar because /no/such/folder does not exist; the second starts in the
        // existing folder from the box.
        QCOMPARE(rec.pickCalls, (QStringList{"Select folder to compare.|",
                                             "Select folder to compare.|" + f.path()}));
        QCOMPARE(w.ui.edFolder1->count(), 0); // browsing adds nothing to the history
    }

    void aboutAndAccessKeys() {
        Recorder rec;
        Windows w;
        w.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        // Keys go to whichever widget has the focus at that moment, as they would from a keyboard,
        // so the access keys must work from anywhere in the window.
        QTest::keyClick(w.form->focusWidget(), Qt::Key_B, Qt::AltModifier);
        // A button's access key clicks it after a short visible press.
        QTRY_COMPARE(rec.infos, QStringList{"About|Pairview\nversion 1.0\n\nTells whether two "
                                            "folder structures are identical.\n" +
                                            QString(MakerMailAddress) +
                                            "\nMade by the Pairview authors, wherever they live."});
        // This access key only moves the focus, which happens at once, so a plain comparison will
        // do where the button keys need a waiting one.
        QTest::keyClick(w.form->focusWidget(), Qt::Key_2, Qt::AltModifier);
        QCOMPARE(w.form->focusWidget(), w.ui.edFolder2);
        // The box has to start ticked for the key to leave it unticked, so this test relies on no
        // earlier one having saved the option switched off.
        QTest::keyClick(w.form->focusWidget(), Qt::Key_R, Qt::AltModifier);
        QTRY_VERIFY(!w.ui.cbCreateReport->isChecked());
        QTest::keyClick(w.form->focusWidget(), Qt::Key_X, Qt::AltModifier);
        QTRY_VERIFY(!w.form->isVisible());
    }

    // The Far sides dialog sets how a far folder is reached; the settings file keeps it,
    // and an error of a far side sends the user to the dialog.
    void farSidesAreSetInTheWindow() {
        Recorder rec;
        Fixture a, tools;
        // An ssh that reaches a machine without pairview: the far shell's "not found".
        tools.create("fake-ssh", "#!/bin/sh\nexit 127\n");
        // The script must be executable, or starting it would fail before it could return its exit
        // status.
        QFile::setPermissions(tools.path("fake-ssh"), QFile::ReadOwner | QFile::ExeOwner);
        {
            // The inner scope destroys the first window before the settings file is read and
            // before a second window loads it.
            Windows w;
            w.ui.cbCreateReport->setChecked(false);
            // Queued before the dialog opens, because the trigger below does not return until the
            // dialog is closed. The timer fires inside the dialog's own event loop.
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Far sides"));
                control<QLineEdit>(dialog, "edSsh")->setText(tools.path("fake-ssh"));
                control<QLineEdit>(dialog, "edFarPairview")->setText("/opt/pv/pairview");
                auto* digest = control<QComboBox>(dialog, "cbDigest");
                // Picks the entry by its stored value, so neither its label nor its place in the
                // list matters.
                digest->setCurrentIndex(digest->findData("sha256"));
                control<QPushButton>(dialog, "BtnOK")->click();
            });
            control<QAction>(w.form.get(), "ActFarSides")->trigger();
            w.setFolders(a.path(), "nas.lan:/srv/x");
            w.process();
            // Exit status 127 is how a shell says that a command was not found. The message names
            // the host part of nas.lan:/srv/x and points to the dialog.
            QCOMPARE(rec.errors, QStringList{"pairview was not found on nas.lan; name it in Far "
                                             "sides... (a folder box's context menu)"});
            w.form->close();
        }
        const QByteArray ini =
            readFile(config_.filePath(iniFileNameFor(QCoreApplication::applicationFilePath())));
        // Compares neighbouring lines in one piece, so the section, the order of its keys and
        // their values are all fixed by this check.
        QVERIFY2(ini.contains("[Remote]\nSsh=" + QFile::encodeName(tools.path("fake-ssh")) +
                              "\nPairview=/opt/pv/pairview\nDigest=sha256\n"),
                 ini.constData());
        // An ssh command that cannot be read keeps the dialog open with the reason.
        Windows w;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // The value comes from the settings file, since this is a new window.
            QCOMPARE(control<QLineEdit>(dialog, "edSsh")->text(), tools.path("fake-ssh"));
            control<QLineEdit>(dialog, "edSsh")->setText("ssh -i 'open");
            control<QPushButton>(dialog, "BtnOK")->click();
            QVERIFY(dialog->isVisible());
            // The count includes the error from the run in the first window, so two means that the
            // refused OK added exactly one.
            QCOMPARE(rec.errors.size(), 2);
            // Needed to end the modal loop; otherwise the trigger below would not return.
            control<QPushButton>(dialog, "BtnCancel")->click();
        });
        control<QAction>(w.form.get(), "ActFarSides")->trigger();
    }

    // "Save log..." in the log's menu keeps the log as UTF-8 text, time stamps and all;
    // a file that cannot be made is named in the error box.
    void logIsSavedFromItsMenu() {
        Recorder rec;
        Fixture a, b, out;
        // The accent in the name makes the saved bytes depend on the encoding, so the check for
        // UTF-8 means something.
        a.create("café.txt");
        QString answer;
        QStringList asked;
        setSaveFilePicker([&](const QString& caption, const QString& suggested) {
            asked << caption + u'|' + QFileInfo(suggested).suffix();
            return std::optional<QString>(answer);
        });
        // The picker refers to locals of this test and must not outlive them, even when a failed
        // check returns early.
        auto restore = qScopeGuard([] { setSaveFilePicker({}); });
        Windows w;
        w.ui.cbCreateReport->setChecked(false);
        w.setFolders(a.path(), b.path());
        w.process();
        // The menu offers the editor's commands and the log's own.
        QStringList texts;
        // The menu blocks the signal below until it closes, so its contents have to be read from a
        // timer. If no menu opens, "texts" stays empty and the size check fails.
        QTimer::singleShot(0, [&] {
            if (QWidget* menu = QApplication::activePopupWidget()) {
                for (QAction* action : menu->actions())
                    texts << action->text();
                menu->close();
            }
        });
        Q_EMIT w.ui.Memo1->customContextMenuRequested(QPoint(5, 5));
        QVERIFY(texts.size() > 2 && texts.contains("&Copy\tCtrl+C"));
        QCOMPARE(texts.last(), "Save log...");
        auto* save = control<QAction>(w.form.get(), "ActSaveLog");

        answer = out.path("run.log");
        save->trigger();
        QCOMPARE(asked, QStringList{"Save log|log"});
        const QByteArray saved = readFile(answer);
        // The file is the log as shown, with one line break added after the last line.
        QCOMPARE(saved, w.ui.Memo1->toPlainText().toUtf8() + '\n');
        QVERIFY(saved.contains("] File 'café.txt' (0 B) has no match\n"));
        QVERIFY(rec.errors.isEmpty());

        // The folder "missing" does not exist, so the file cannot be created there.
        answer = out.path("missing/run.log");
        save->trigger();
        QCOMPARE(rec.errors.size(), 1);
        QVERIFY2(rec.errors[0].startsWith("Cannot create file \"" + answer + "\". "),
                 qPrintable(rec.errors[0]));
    }
};

// Supplies main with a QApplication. The moc output is included below because the class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestWindow)
#include "test_window.moc"
