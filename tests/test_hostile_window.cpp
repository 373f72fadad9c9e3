// Whatever the disk does to the window's run and its files, the window reports it clearly.
#include "TestSupport.h"
#include "WindowSupport.h"
#include "app/ProgressText.h"
#include "base/Error.h"
#include "engine/reading/OpenFileLimit.h"
#include "settings/AppData.h"
#include "settings/IniFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs the real window and the settings file against awkward input: names that need escaping, a
// very deep folder chain, full and read-only disks, and garbage settings. The run tests build
// folders in Fixtures, pass their paths to a Windows object, call process(), and then read the
// outcome from the log, the tree, the report and the errors a Recorder collected. The disk tests
// save through IniFile directly and compare what is left on disk with what was there before. The
// temporary folder in config_ is a member, so it lasts for the whole test object.
class TestHostileWindow : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the settings folder is redirected before
    // any window is built.
    void initTestCase() {
        useTemporaryConfigFolder(config_);
        raiseOpenFileLimit();
    }

    void awkwardNamesInTheReport() {
        Recorder rec;
        Fixture a, b;
        const QString longName(255, u'n');
        for (const QString& n : {QStringLiteral("line\nbreak"), longName, QStringLiteral("it's"),
                                 QStringLiteral("&<>\"")})
            a.create(n, "1");
        // A lone 0xFF byte is not valid UTF-8, so this name is created from raw bytes; the report
        // has to show it as \xFF.
        a.createRaw("bad\xff", "1");
        Windows w;
        w.setFolders(a.path(), b.path());
        w.process();
        QVERIFY(rec.errors.isEmpty());
        QFile report(w.form->reportFileName());
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray page = report.readAll();
        QVERIFY(page.contains("<li>File '&amp;&lt;&gt;&quot;' (1 B) has no match</li>"));
        QVERIFY(page.contains("<li>File 'it''s' (1 B) has no match</li>"));
        QVERIFY(page.contains("<li>File 'bad\\xFF' (1 B) has no match</li>"));
        QVERIFY(page.contains("<li>File 'line\\nbreak' (1 B) has no match</li>"));
        QVERIFY(page.contains(("<li>File '" + longName + "' (1 B) has no match</li>").toLatin1()));
        QVERIFY(!page.contains('\n') && !page.contains('\r'));
        // Four names from the loop and the raw one make five children of the top folder.
        QCOMPARE(w.form->tree1().childCount(0), 5u);
        // Every log line carries its time stamp: no name splits one.
        for (const QString& line : w.ui.Memo1->toPlainText().split(u'\n'))
            QVERIFY2(line.startsWith(u'['), qPrintable(line));
        QVERIFY(w.log().contains("File 'line\\nbreak' (1 B) has no match"));
    }

    void deepChainThroughTheWindow() {
        Recorder rec;
        Fixture a, b;
        // The 2000 parts add up to 80 + 810 + 9000 + 11000 = 20890 bytes, far beyond the 4096
        // bytes Linux accepts in one path, so no single system call can reach the leaf by its full
        // path.
        QByteArray rel;
        for (int i = 0; i < 2000; ++i)
            rel += "level-" + QByteArray::number(i) + "/";
        a.createRaw(rel + "leaf", "a");
        b.createRaw(rel + "leaf", "b");
        QVERIFY(a.bytes(rel).size() > 4096);
        Windows w;
        w.setFolders(a.path(), b.path());
        w.process();
        QVERIFY(rec.errors.isEmpty());
        QCOMPARE(w.log().last(), QStringLiteral("Result: NOT IDENTICAL"));
        // The top folder, 2000 levels and the leaf.
        QCOMPARE(w.form->tree1().size(), 2002u);
        // The view can walk down to the deepest node.
        QModelIndex index = w.form->model1().index(0, 0);
        for (int depth = 0; depth < 2001; ++depth)
            index = w.form->model1().index(0, 0, index);
        QCOMPARE(index.data().toString(), QStringLiteral("leaf"));
        QVERIFY(index.data(Qt::FontRole).value<QFont>().bold());
    }

    void reportOnAFullDisk() {
        Recorder rec;
        Fixture a, b;
        Windows w;
        const QByteArray report = QFile::encodeName(w.form->reportFileName());
        // The link must be in place before process(), which then writes the report through it.
        QCOMPARE(symlink("/dev/full", report.constData()), 0); // writes fail: no space left
        // A failing check returns early from the test; the guard removes the link on that way out
        // too.
        auto remove = qScopeGuard([&] { unlink(report.constData()); });
        w.setFolders(a.path(), b.path());
        w.process();
        QCOMPARE(rec.errors,
                 QStringList{QStringLiteral("Cannot write file \"%1\". %2.")
                                 .arg(w.form->reportFileName(), systemErrorText(ENOSPC))});
        QVERIFY(rec.opened.isEmpty());
        QCOMPARE(w.ui.ProgressBar1->value(),
                 ProgressText::barPosition(4)); // not moved for the report
        QVERIFY(!w.form->runInProgress());
    }

    void settingsOnAFullOrReadOnlyDisk() {
        Fixture f;
        const QByteArray mountPoint = f.bytes("small");
        QCOMPARE(::mkdir(mountPoint.constData(), 0755), 0);
        // Mounting needs privileges, so an ordinary user skips here. The small size lets the
        // filler use up the space quickly.
        if (mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("no tmpfs can be mounted here");
        const QString ini = f.path("small/pairview.ini");
        {
            IniFile first(ini);
            first.writeString("Last", "Folder1", "/old");
            first.save();
        }
        const QByteArray before = [&] {
            QFile q(ini);
            q.open(QIODevice::ReadOnly);
            return q.readAll();
        }();
        {
            QFile filler(f.path("small/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            // QFile buffers its writes, so a full disk may show up only in flush(); the loop ends
            // at the first failure of either.
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        IniFile full(ini);
        // The long value cannot fit into what is left, so save() has to fail after the old
        // settings were already on disk.
        full.writeString("Last", "Folder1", QString(20000, u'x'));
        QString message;
        try {
            full.save();
        } catch (const PairviewError& e) {
            message = e.message();
        }
        QFile q(ini);
        QVERIFY(q.open(QIODevice::ReadOnly));
        const QByteArray after = q.readAll();
        // The file is read before the unmount and compared after it, since a failing QCOMPARE
        // returns at once and would leave the mount behind. MNT_DETACH is needed because q is
        // still open on it.
        umount2(mountPoint.constData(), MNT_DETACH);
        QCOMPARE(message, "Unable to write to " + ini);
        QCOMPARE(after, before);
    }

    void settingsInAReadOnlyFolder() {
        Fixture f;
        const QString ini = f.path("pairview.ini");
        {
            IniFile first(ini);
            first.writeString("Last", "Folder1", "/old");
            first.save();
        }
        // Root ignores these mode bits, which is why the save below runs as an ordinary user.
        QCOMPARE(chmod(f.bytes().constData(), 0555), 0);
        QString message;
        const bool dropped = asUnprivileged([&] {
            IniFile later(ini);
            later.writeString("Last", "Folder1", "/new");
            try {
                later.save();
            } catch (const PairviewError& e) {
                message = e.message();
            }
        });
        // The folder is made writable again before any check or skip can leave the test.
        chmod(f.bytes().constData(), 0755);
        if (!dropped) QSKIP("cannot run as an ordinary user here");
        QCOMPARE(message, "Unable to write to " + ini);
        QCOMPARE(IniFile(ini).readString("Last", "Folder1", QString()), QStringLiteral("/old"));
    }

    void settingsFilesThatAreGarbage() {
        // A fixed seed gives the same 40 files on each run, so a failing round can be repeated.
        QRandomGenerator rng(2026);
        const QByteArray pieces[] = {"[Window]",    "[Options]",
                                     "[Folder1]",   "[Last]",
                                     "[Selection]", "[",
                                     "]",           "Left=",
                                     "Top=",        "Report=",
                                     "Mode=",       "Item0=",
                                     "Folder1=",    "Extensions=",
                                     "SkipHidden=", "=",
                                     "\"",          "\\",
                                     "\n",          "\r\n",
                                     "\0",          "-99999999999",
                                     "0x7fffffff",  "$",
                                     "abc",         "\xff\xfe"};
        const QString ini =
            config_.path() + "/" + iniFileNameFor(QCoreApplication::applicationFilePath());
        for (int round = 0; round < 40; ++round) {
            QByteArray content;
            const int n = rng.bounded(1, 60);
            for (int i = 0; i < n; ++i) {
                const auto& p = pieces[rng.bounded(int(std::size(pieces)))];
                // The piece "\0" becomes an empty QByteArray, because the conversion from a C
                // string stops at the NUL; the empty piece is therefore turned back into one NUL
                // byte here.
                content += p.isEmpty() ? QByteArray(1, '\0') : p;
            }
            // Rounds 0, 10, 20 and 30 get a value of 1 MiB; rounds 5, 15, 25 and 35 are cut in
            // half, which can end the file in the middle of a key.
            if (round % 10 == 0) content += "Extensions=" + QByteArray(1 << 20, 'e') + "\n";
            if (round % 10 == 5) content.truncate(content.size() / 2);
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
            f.close();
            Windows w;
            // Whatever the file says, the mode the dialog ends up with must lie between -1 and 2.
            const int mode = toInt(w.dialog->selection().mode);
            QVERIFY(mode >= -1 && mode <= 2);
            w.form->close();
        }
        QFile::remove(ini);
    }
};

QTEST_MAIN(TestHostileWindow)
#include "test_hostile_window.moc"
