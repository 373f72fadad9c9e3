// Whatever the folders hold, a run finishes, reports clearly or refuses with a message.
#include "TestSupport.h"
#include "base/Error.h"
#include "engine/reading/FileRoutines.h"
#include "engine/reading/OpenFileLimit.h"
#include "engine/run/CompareRun.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <optional>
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
    if (kind == "link through a file") return symlink("/dev/null/x", path.constData()) == 0;
    if (kind == "link with too long a name")
        return symlink(QByteArray(300, 'n').constData(), path.constData()) == 0;
    if (kind == "looping link")
        return symlink(path.mid(path.lastIndexOf('/') + 1).constData(), path.constData()) == 0;
    if (kind == "file") {
        QFile f(QFile::decodeName(path));
        return f.open(QIODevice::WriteOnly) && f.write("0123") == 4;
    }
    return false;
}

// A whole run of the engine over two folders, every hook but the log left empty.
struct Passes {
    std::optional<CompareRun> run;
    QStringList log;
    bool fromDisk = false;
    bool execute(const QString& a, const QString& b) {
        RunHooks hooks;
        hooks.log = [this](const QString& line) { log << line; };
        CompareRequest request{a, b, {}};
        request.fromDisk = fromDisk;
        run.emplace(request, hooks);
        return run->execute().identical;
    }
    QStringList findings1() const { return run->result().texts1(); }
    QStringList findings2() const { return run->result().texts2(); }
    FolderTree& tree1() { return run->tree1(); }
    FolderTree& tree2() { return run->tree2(); }
};

} // namespace

class TestHostile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { raiseOpenFileLimit(); }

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
        // Links that lead nowhere because their target runs through a file, or because a
        // name in it is too long: compared by their targets, like dangling ones.
        QTest::newRow("links through a file") << "link through a file"
                                              << "link through a file" << true;
        QTest::newRow("through a file against dangling") << "link through a file"
                                                         << "dangling link" << false;
        QTest::newRow("links with too long a name") << "link with too long a name"
                                                    << "link with too long a name" << true;
        QTest::newRow("too long a name against a file") << "link with too long a name"
                                                        << "file" << false;
    }
    void specialFiles() {
        QFETCH(QString, kind1);
        QFETCH(QString, kind2);
        QFETCH(bool, same);
        Fixture a, b;
        if (!makeSpecial(a.bytes("entry"), kind1) || !makeSpecial(b.bytes("entry"), kind2))
            QSKIP("this machine cannot make such an entry");
        Passes p;
        QCOMPARE(p.execute(a.path(), b.path()),
                 same); // and it returns: nothing blocks or reads without end
        QCOMPARE(p.findings1().size(), same ? 0 : 1);
        if (!same) QVERIFY(p.findings1()[0].contains(" is different with "));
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
        QVERIFY(p.execute(a.path(), b.path()));
        // Each loop ends in an empty folder node: the tree stays small.
        QCOMPARE(dumpTree(p.tree1()), (QStringList{a.path(), " real", "  up", "  up2", "  x",
                                                   " self", " toReal", "  up", "  up2", "  x"}));
    }

    // A folder that cannot be listed, or a file that cannot be opened, is a finding of the
    // pass over its own tree, and the run goes on; the counterpart's content is not
    // reported as unmatched. A file is read the quick way (many at once, or one by one) or
    // the full way.
    void unreadableEntries_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("lock1");
        QTest::addColumn<bool>("lock2");
        QTest::addColumn<QString>("reads");
        QTest::addColumn<bool>("differs"); // open/x differs as well
        QTest::newRow("folder in tree 1") << "locked" << true << false << "ring" << false;
        QTest::newRow("folder in tree 2") << "locked" << false << true << "ring" << false;
        QTest::newRow("folder in both") << "locked" << true << true << "ring" << false;
        QTest::newRow("folder and a difference") << "locked" << true << false << "ring" << true;
        QTest::newRow("file in tree 1, many at once")
            << "secret" << true << false << "ring" << false;
        QTest::newRow("file in tree 2, one by one")
            << "secret" << false << true << "plain" << false;
        QTest::newRow("file in both, the full way") << "secret" << true << true << "full" << false;
        QTest::newRow("file and a difference") << "secret" << false << true << "ring" << true;
    }
    void unreadableEntries() {
        QFETCH(QString, entry);
        QFETCH(bool, lock1);
        QFETCH(bool, lock2);
        QFETCH(QString, reads);
        QFETCH(bool, differs);
        if (const QString why = reads == "ring" ? ringMissing() : QString(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const RingRow ring(reads == "ring");
        const bool folder = entry == "locked";
        const QString finding = QStringLiteral("%1 '%2' cannot be read. Permission denied")
                                    .arg(folder ? "Folder" : "File", entry);
        QStringList findings1, findings2;
        if (lock1) findings1 << finding;
        if (lock2) findings2 << finding;
        Fixture a, b;
        for (Fixture* f : {&a, &b}) {
            f->create(folder ? "locked/in.txt" : "secret", "1");
            f->create("open/x", "x");
            QCOMPARE(chmod(f->bytes().constData(), 0755), 0);
        }
        if (differs) {
            b.create("open/x", "y");
            const QString differ = "File '%1' (1 B) is different with '%2' (1 B)";
            findings1 << differ.arg(a.path("open/x"), b.path("open/x"));
            findings2 << differ.arg(b.path("open/x"), a.path("open/x"));
        }
        const mode_t mode = folder ? 0755 : 0644;
        if (lock1) QCOMPARE(chmod(a.bytes(entry.toUtf8()).constData(), 0), 0);
        if (lock2) QCOMPARE(chmod(b.bytes(entry.toUtf8()).constData(), 0), 0);
        QString error;
        Passes p;
        p.fromDisk = reads == "full";
        bool identical = true;
        const bool dropped = asUnprivileged([&] {
            try {
                identical = p.execute(a.path(), b.path());
            } catch (const PairviewError& e) {
                error = e.message();
            }
        });
        chmod(a.bytes(entry.toUtf8()).constData(), mode);
        chmod(b.bytes(entry.toUtf8()).constData(), mode);
        if (!dropped) QSKIP("cannot run as an ordinary user here");
        QCOMPARE(error, QString());
        QVERIFY(!identical);
        // Nothing shown to differ is no verdict either way.
        QCOMPARE(p.run->result().outcome(), differs ? CompareResult::Outcome::NotIdentical
                                                    : CompareResult::Outcome::Incomplete);
        QCOMPARE(p.findings1(), findings1);
        QCOMPARE(p.findings2(), findings2);
        QCOMPARE(p.log.filter("cannot be read"), (findings1 + findings2).filter("cannot be read"));
        const auto line = [&](bool locked) {
            return QStringList{" " + entry + (locked ? (folder ? " * !13" : " *") : "")};
        };
        const QRegularExpression row("^ " + entry);
        QCOMPARE(dumpTree(p.tree1()).filter(row), line(lock1));
        QCOMPARE(dumpTree(p.tree2()).filter(row), line(lock2));
        QCOMPARE(ring.ringRead(), reads == "ring");
    }

    // A compared folder that cannot be listed stops the run before the scan, as a missing
    // one does: folder 1 first.
    void unreadableComparedFolder_data() {
        QTest::addColumn<bool>("lock1");
        QTest::addColumn<bool>("lock2");
        QTest::addColumn<QString>("named"); // the folder the message names
        QTest::newRow("folder 1") << true << false << "a";
        QTest::newRow("folder 2") << false << true << "b";
        QTest::newRow("both") << true << true << "a";
    }
    void unreadableComparedFolder() {
        QFETCH(bool, lock1);
        QFETCH(bool, lock2);
        QFETCH(QString, named);
        Fixture f;
        f.create("a/in.txt", "1");
        f.create("b/in.txt", "2");
        QCOMPARE(chmod(f.bytes().constData(), 0755), 0);
        if (lock1) QCOMPARE(chmod(f.bytes("a").constData(), 0), 0);
        if (lock2) QCOMPARE(chmod(f.bytes("b").constData(), 0), 0);
        QString error;
        Passes p;
        const bool dropped = asUnprivileged([&] {
            try {
                p.execute(f.path("a"), f.path("b"));
            } catch (const PairviewError& e) {
                error = e.message();
            }
        });
        chmod(f.bytes("a").constData(), 0755);
        chmod(f.bytes("b").constData(), 0755);
        if (!dropped) QSKIP("cannot run as an ordinary user here");
        QCOMPARE(error, "Folder '" + f.path(named) + "' cannot be read. Permission denied");
        QCOMPARE(p.log, QStringList{"Creating folder trees"});
        QVERIFY(p.tree1().empty() && p.tree2().empty());
    }

    // An entry written, shortened, deleted or replaced while the run compares it is a
    // finding of the pass that met it, never a verdict on content that did not hold still,
    // nor an error box. The pass after it compares the pair again. %a and %b stand for
    // the two folders.
    void changesDuringTheRun_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("findings1");
        QTest::addColumn<QStringList>("findings2");
        QTest::addColumn<CompareResult::Outcome>("outcome");
        QTest::addColumn<QString>("reads");
        // Each case three times: files read the quick way (their status time says whether
        // they were written), many at once or one by one, and the full way (their state
        // before the first read and after).
        const auto row = [](const char* name, const QString& change, const QStringList& f1,
                            const QStringList& f2, CompareResult::Outcome outcome) {
            for (const QString reads : {"ring", "plain", "full"})
                QTest::addRow("%s, %s", name, qPrintable(reads))
                    << change << f1 << f2 << outcome << reads;
        };
        const QString differs = "File '%1/x' (%2 B) is different with '%3/x' (%4 B)";
        row("grows before its first read", "grow a",
            QStringList{"File '%a/x' changed during the comparison"},
            QStringList{differs.arg("%b", "8", "%a", "12")}, CompareResult::Outcome::NotIdentical);
        row("rewritten in place, same size", "rewrite b",
            QStringList{"File '%b/x' changed during the comparison"},
            QStringList{differs.arg("%b", "8", "%a", "8")}, CompareResult::Outcome::NotIdentical);
        row("shrinks before its read", "shrink b",
            QStringList{"File '%b/x' changed during the comparison"},
            QStringList{differs.arg("%b", "4", "%a", "8")}, CompareResult::Outcome::NotIdentical);
        row("grows during a large pair's blocks", "grow big a",
            QStringList{"File '%a/big' changed during the comparison"},
            QStringList{"File '%b/big' (20 MB) is different with '%a/big' (20 MB)"},
            CompareResult::Outcome::NotIdentical);
        row("deleted after the scan", "delete a",
            QStringList{"File '%a/x' disappeared during the comparison"},
            QStringList{"File '%a/x' disappeared during the comparison"},
            CompareResult::Outcome::Incomplete);
        row("a folder replaced by a file", "replace b/sub",
            QStringList{"Folder '%b/sub' disappeared during the comparison"},
            QStringList{"Folder '%b/sub' disappeared during the comparison"},
            CompareResult::Outcome::Incomplete);
        row("a folder deleted after the scan", "delete a/sub",
            QStringList{"Folder '%a/sub' disappeared during the comparison"},
            QStringList{"Folder '%a/sub' disappeared during the comparison"},
            CompareResult::Outcome::Incomplete);
    }
    void changesDuringTheRun() {
        QFETCH(QString, change);
        QFETCH(QStringList, findings1);
        QFETCH(QStringList, findings2);
        QFETCH(CompareResult::Outcome, outcome);
        QFETCH(QString, reads);
        if (const QString why = reads == "ring" ? ringMissing() : QString(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const RingRow ring(reads == "ring");
        const auto margin = FileComparer::quietMargin;
        auto restore = qScopeGuard([margin] { FileComparer::quietMargin = margin; });
        FileComparer::quietMargin = std::chrono::nanoseconds(0);
        Fixture a, b;
        const bool large = change.contains("big");
        for (Fixture* f : {&a, &b}) {
            if (large)
                f->create("big", QByteArray(20 << 20, 'z'));
            else
                f->create("x", "12345678");
            f->create("sub/s1", "1");
            f->create("sub/s2", "2");
        }
        Fixture& side = change.endsWith(" a") || change.contains(" a/") ? a : b;
        const QByteArray file = side.bytes(large ? "big" : "x");
        const auto append = [&] {
            QFile f(QString::fromUtf8(file));
            QVERIFY(f.open(QIODevice::Append) && f.write("more") == 4);
        };
        std::atomic<bool> fired{false};
        const auto once = [&](const std::function<void()>& act) {
            if (fired.exchange(true)) return;
            // File times come from a clock that may lag a tick behind the one the run
            // started by: a change must come later than that to be told by its time.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            act();
        };
        auto unhook = qScopeGuard([] { FileComparer::beforeFirstRead = nullptr; });
        if (change == "grow a") {
            FileComparer::beforeFirstRead = [&](const char* name) {
                if (QByteArray(name) == "x") once(append);
            };
        } else if (change == "rewrite b") {
            FileComparer::beforeFirstRead = [&](const char* name) {
                if (QByteArray(name) != "x") return;
                once([&] {
                    // Another time than the one the file had: timestamps may be coarse.
                    const int fd = ::open(file.constData(), O_WRONLY);
                    const timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
                    QVERIFY(fd >= 0 && pwrite(fd, "abcdefgh", 8, 0) == 8 &&
                            futimens(fd, times) == 0);
                    ::close(fd);
                });
            };
        } else if (change == "shrink b") {
            FileComparer::beforeFirstRead = [&](const char* name) {
                if (QByteArray(name) == "x")
                    once([&] { QCOMPARE(truncate(file.constData(), 4), 0); });
            };
        }
        RunHooks hooks;
        QStringList log;
        hooks.log = [&](const QString& line) { log << line; };
        const CompareRun* running = nullptr;
        hooks.pump = [&] {
            // Once the large pair's first block is read: the pumps between its blocks.
            if (running && running->bytesRead() > 0 && change == "grow big a") once(append);
        };
        CompareRequest request{a.path(), b.path(), {}};
        request.fromDisk = reads == "full"; // read the full way, with no quick read first
        CompareRun run(request, hooks);
        QVERIFY(run.scan());
        running = &run;
        if (change == "delete a") {
            QCOMPARE(unlink(file.constData()), 0);
            QCOMPARE(fileSizeOf(AT_FDCWD, file.constData()), -1); // shown as -1 B
        }
        if (change.startsWith("delete a/sub") || change == "replace b/sub") {
            QVERIFY(QDir(side.path("sub")).removeRecursively());
            if (change == "replace b/sub") side.create("sub", "now a file");
        }
        const CompareResult& result = run.compare(); // and no error
        const auto expand = [&](QStringList texts) {
            return texts.replaceInStrings("%a", a.path()).replaceInStrings("%b", b.path());
        };
        QCOMPARE(result.texts1(), expand(findings1));
        QCOMPARE(result.texts2(), expand(findings2));
        QCOMPARE(result.outcome(), outcome);
        QCOMPARE(log.filter(" during the comparison"),
                 (result.texts1() + result.texts2()).filter(" during the comparison"));
        QCOMPARE(ring.ringRead(), reads == "ring");
    }

    // A file that grows while it is compared is read up to the size it had when opened:
    // the comparison ends, whatever the writer does, and does not call the pair the same
    // once the writer got in.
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
        QVERIFY(result == FileComparer::Result::ChangedFirst ||
                result == FileComparer::Result::Different || result == FileComparer::Result::Same);
        QCOMPARE(error, 0);
    }
};

QTEST_GUILESS_MAIN(TestHostile)
#include "test_hostile.moc"
