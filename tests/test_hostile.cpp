// Whatever the folders hold, a run finishes, reports clearly or refuses with a message.
#include "TestSupport.h"
#include "WindowSupport.h"
#include "base/Error.h"
#include "base/FileNames.h"
#include "base/NameRules.h"
#include "engine/FolderScanner.h"
#include "engine/OpenFileLimit.h"
#include "engine/TreeComparer.h"
#include "settings/AppData.h"
#include "settings/IniFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <atomic>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Makes one entry of a special kind at path; false when this machine does not allow it.
bool makeSpecial(const QByteArray& path, const QString& kind) {
    if (kind == "fifo") return mkfifo(path.constData(), 0644) == 0;
    if (kind == "socket") {
        const int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.size() >= qsizetype(sizeof addr.sun_path)) return false;
        memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
        const bool ok = bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(s);
        return ok;
    }
    if (kind == "null device")
        return mknod(path.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0 ||
               symlink("/dev/null", path.constData()) == 0;
    if (kind == "zero device")
        return mknod(path.constData(), S_IFCHR | 0666, makedev(1, 5)) == 0 ||
               symlink("/dev/zero", path.constData()) == 0;
    if (kind == "link to /dev/zero") return symlink("/dev/zero", path.constData()) == 0;
    if (kind == "dangling link") return symlink("nowhere", path.constData()) == 0;
    if (kind == "other dangling link") return symlink("elsewhere", path.constData()) == 0;
    if (kind == "looping link")
        return symlink(path.mid(path.lastIndexOf('/') + 1).constData(), path.constData()) == 0;
    if (kind == "file") {
        QFile f(QFile::decodeName(path));
        return f.open(QIODevice::WriteOnly) && f.write("0123") == 4;
    }
    return false;
}

// The engine's two passes over two folders, with the findings of both.
struct Passes {
    FolderTree tree1, tree2;
    QStringList findings1, findings2, log;
    RunHooks hooks;
    Passes() {
        hooks.running = [] { return true; };
        hooks.pump = [] {};
        hooks.log = [this](const QString& s) { log << s; };
    }
    bool run(const QString& a, const QString& b) {
        ScanFilter filter;
        FolderScanner scanner(hooks, filter);
        scanner.scanFolder(a, tree1, tree1.addRoot(a));
        scanner.scanFolder(b, tree2, tree2.addRoot(b));
        TreeComparer comparer(hooks);
        const bool r1 = comparer.compareNodes(tree1, 0, tree2, 0, findings1, int(a.size() + 1));
        const bool r2 = comparer.compareNodes(tree2, 0, tree1, 0, findings2, int(b.size() + 1));
        return r1 && r2;
    }
};

// Runs the body as an ordinary user when the test runs as root, so that permissions bite.
bool asUnprivileged(const std::function<void()>& body) {
    if (geteuid() != 0) {
        body();
        return true;
    }
    if (setegid(65534) != 0 || seteuid(65534) != 0) return false;
    body();
    return seteuid(0) == 0 && setegid(0) == 0;
}

} // namespace

class TestHostile : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private Q_SLOTS:
    void initTestCase() {
        useTemporaryConfigFolder(config_);
        raiseOpenFileLimit();
    }

    void specialFiles_data() {
        QTest::addColumn<QString>("kind1");
        QTest::addColumn<QString>("kind2");
        QTest::addColumn<bool>("same");
        QTest::newRow("fifo") << "fifo"
                              << "fifo" << true;
        QTest::newRow("socket") << "socket"
                                << "socket" << true;
        QTest::newRow("device") << "null device"
                                << "null device" << true;
        QTest::newRow("other device") << "null device"
                                      << "zero device" << false;
        QTest::newRow("device against a link to another") << "null device"
                                                          << "link to /dev/zero" << false;
        QTest::newRow("fifo against a file") << "fifo"
                                             << "file" << false;
        QTest::newRow("dangling links") << "dangling link"
                                        << "dangling link" << true;
        QTest::newRow("dangling elsewhere") << "dangling link"
                                            << "other dangling link" << false;
        QTest::newRow("looping links") << "looping link"
                                       << "looping link" << true;
    }
    void specialFiles() {
        QFETCH(QString, kind1);
        QFETCH(QString, kind2);
        QFETCH(bool, same);
        Fixture a, b;
        if (!makeSpecial(a.bytes("entry"), kind1) || !makeSpecial(b.bytes("entry"), kind2))
            QSKIP("this machine cannot make such an entry");
        Passes p;
        QCOMPARE(p.run(a.path(), b.path()),
                 same); // and it returns: nothing blocks or reads without end
        QCOMPARE(p.findings1.size(), same ? 0 : 1);
        if (!same) QVERIFY(p.findings1[0].contains(" is different with "));
    }

    void linksToFoldersAndLoops() {
        Fixture a, b;
        for (Fixture* f : {&a, &b}) {
            f->create("real/x", "x");
            QCOMPARE(symlink("real", f->bytes("toReal").constData()), 0);
            QCOMPARE(symlink("..", f->bytes("real/up").constData()), 0);
            QCOMPARE(symlink("..", f->bytes("real/up2").constData()), 0);
            QCOMPARE(symlink(f->bytes().constData(), f->bytes("self").constData()), 0);
        }
        Passes p;
        QVERIFY(p.run(a.path(), b.path()));
        // Each loop ends in an empty folder node: the tree stays small.
        QCOMPARE(dumpTree(p.tree1), (QStringList{a.path(), " real", "  up", "  up2", "  x", " self",
                                                 " toReal", "  up", "  up2", "  x"}));
    }

    void permissions() {
        Fixture a, b;
        for (Fixture* f : {&a, &b}) {
            f->create("locked/inside", "1");
            f->create("secret", "s");
            QCOMPARE(chmod(f->bytes().constData(), 0755), 0);
        }
        QCOMPARE(chmod(a.bytes("locked").constData(), 0), 0);
        QString error;
        Passes p;
        const bool dropped = asUnprivileged([&] {
            try {
                QCOMPARE(chmod(b.bytes("secret").constData(), 0), -1); // not ours now
                p.run(a.path(), b.path());
            } catch (const PairviewError& e) {
                error = e.message();
            }
        });
        chmod(a.bytes("locked").constData(), 0755);
        if (!dropped) QSKIP("cannot run as an ordinary user here");
        // The unreadable folder is shown empty; its twin's content has no match.
        QCOMPARE(dumpTree(p.tree1).mid(0, 2), (QStringList{a.path(), " locked"}));
        QCOMPARE(p.tree1.childCount(p.tree1.child(0, 0)), 0u);
        QVERIFY(p.findings1.isEmpty());
        QCOMPARE(error, QString());
        QCOMPARE(p.findings2, QStringList{"File 'locked/inside' (1 B) has no match"});

        // An unreadable file ends the run with the system's reason.
        QCOMPARE(chmod(b.bytes("secret").constData(), 0), 0);
        Passes q;
        QVERIFY(asUnprivileged([&] {
            try {
                q.run(a.path(), b.path());
            } catch (const PairviewError& e) {
                error = e.message();
            }
        }));
        QCOMPARE(error, "Cannot open file \"" + b.path("secret") + "\". Permission denied");
    }

    // A file that grows while it is compared is read up to the size it had when opened:
    // the comparison ends, whatever the writer does.
    void fileThatGrowsDuringItsComparison() {
        Fixture a, b;
        const QByteArray content(32 << 20, 'g');
        a.create("grows", content);
        b.create("grows", content);
        std::atomic<bool> done{false};
        std::thread writer([&] {
            QFile f(a.path("grows"));
            if (!f.open(QIODevice::Append)) return;
            while (!done.load())
                f.write(QByteArray(4096, 'h')), f.flush();
        });
        FileComparer comparer;
        int error = 0;
        const auto result = comparer.compare(AT_FDCWD, a.bytes("grows").constData(), AT_FDCWD,
                                             b.bytes("grows").constData(), error);
        done = true;
        writer.join();
        QVERIFY(result == FileComparer::Result::Same || result == FileComparer::Result::Different);
        QCOMPARE(error, 0);
    }

    void awkwardNamesInTheReport() {
        Recorder rec;
        Fixture a, b;
        const QString longName(255, u'n');
        for (const QString& n : {QStringLiteral("line\nbreak"), longName, QStringLiteral("it's"),
                                 QStringLiteral("&<>\"")})
            a.create(n, "1");
        a.createRaw("bad\xff", "1");
        Windows w;
        w.setFolders(a.path(), b.path());
        w.process();
        QVERIFY(rec.errors.isEmpty());
        QFile report(w.form->reportFileName_);
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray page = report.readAll();
        QVERIFY(page.contains("<li>File '&amp;&lt;&gt;&quot;' (1 B) has no match</li>"));
        QVERIFY(page.contains("<li>File 'it''s' (1 B) has no match</li>"));
        QVERIFY(page.contains("<li>File 'bad&#65533;' (1 B) has no match</li>"));
        QVERIFY(page.contains(("<li>File '" + longName + "' (1 B) has no match</li>").toLatin1()));
        QVERIFY(!page.contains('\n') || page.contains("'line\nbreak'"));
        QCOMPARE(w.form->tree1().childCount(0), 5u);
    }

    void deepChainThroughTheWindow() {
        Recorder rec;
        Fixture a, b;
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
        Fixture a, b, out;
        QCOMPARE(symlink("/dev/full", out.bytes("report.html").constData()), 0);
        Windows w;
        w.form->reportFileName_ = out.path("report.html"); // writes fail: no space left
        w.setFolders(a.path(), b.path());
        w.process();
        QCOMPARE(rec.errors, QStringList{QStringLiteral("I/O error %1.").arg(ENOSPC)});
        QVERIFY(rec.opened.isEmpty());
        QCOMPARE(w.ui.ProgressBar1->value(), 4);
        QVERIFY(!w.form->runInProgress());
    }

    void settingsOnAFullOrReadOnlyDisk() {
        Fixture f;
        const QByteArray mountPoint = f.bytes("small");
        QCOMPARE(::mkdir(mountPoint.constData(), 0755), 0);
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
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        IniFile full(ini);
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
        chmod(f.bytes().constData(), 0755);
        if (!dropped) QSKIP("cannot run as an ordinary user here");
        QCOMPARE(message, "Unable to write to " + ini);
        QCOMPARE(IniFile(ini).readString("Last", "Folder1", QString()), QStringLiteral("/old"));
    }

    void settingsFilesThatAreGarbage() {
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
                content += p.isEmpty() ? QByteArray(1, '\0') : p;
            }
            if (round % 10 == 0) content += "Extensions=" + QByteArray(1 << 20, 'e') + "\n";
            if (round % 10 == 5) content.truncate(content.size() / 2);
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
            f.close();
            Windows w;
            const int mode = toInt(w.dialog->selection().mode);
            QVERIFY(mode >= -1 && mode <= 2);
            w.form->close();
        }
        QFile::remove(ini);
    }
};

QTEST_MAIN(TestHostile)
#include "test_hostile.moc"
