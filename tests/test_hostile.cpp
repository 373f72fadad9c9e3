// Whatever the folders hold, a run finishes, reports clearly or refuses with a message.
#include "TestSupport.h"
#include "base/Error.h"
#include "engine/CompareRun.h"
#include "engine/FileRoutines.h"
#include "engine/OpenFileLimit.h"

#include <QFile>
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
    bool execute(const QString& a, const QString& b) {
        RunHooks hooks;
        hooks.log = [this](const QString& line) { log << line; };
        run.emplace(CompareRequest{a, b, {}}, hooks);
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

    // A folder that cannot be listed is a finding of the pass over its own tree; its
    // counterpart's content is not reported as unmatched.
    void unreadableFolders_data() {
        QTest::addColumn<bool>("lock1");
        QTest::addColumn<bool>("lock2");
        QTest::addColumn<QStringList>("findings1");
        QTest::addColumn<QStringList>("findings2");
        const QString finding = QStringLiteral("Folder 'locked' cannot be read. Permission denied");
        QTest::newRow("in tree 1") << true << false << QStringList{finding} << QStringList();
        QTest::newRow("in tree 2") << false << true << QStringList() << QStringList{finding};
        QTest::newRow("in both") << true << true << QStringList{finding} << QStringList{finding};
    }
    void unreadableFolders() {
        QFETCH(bool, lock1);
        QFETCH(bool, lock2);
        QFETCH(QStringList, findings1);
        QFETCH(QStringList, findings2);
        Fixture a, b;
        for (Fixture* f : {&a, &b}) {
            f->create("locked/in.txt", "1");
            f->create("open/x", "x");
            QCOMPARE(chmod(f->bytes().constData(), 0755), 0);
        }
        if (lock1) QCOMPARE(chmod(a.bytes("locked").constData(), 0), 0);
        if (lock2) QCOMPARE(chmod(b.bytes("locked").constData(), 0), 0);
        QString error;
        Passes p;
        bool identical = true;
        const bool dropped = asUnprivileged([&] {
            try {
                identical = p.execute(a.path(), b.path());
            } catch (const PairviewError& e) {
                error = e.message();
            }
        });
        chmod(a.bytes("locked").constData(), 0755);
        chmod(b.bytes("locked").constData(), 0755);
        if (!dropped) QSKIP("cannot run as an ordinary user here");
        QCOMPARE(error, QString());
        QVERIFY(!identical);
        QCOMPARE(p.findings1(), findings1);
        QCOMPARE(p.findings2(), findings2);
        QCOMPARE(p.log.filter("cannot be read"), findings1 + findings2);
        QCOMPARE(dumpTree(p.tree1()).mid(1, 1), QStringList{lock1 ? " locked * !13" : " locked"});
        QCOMPARE(dumpTree(p.tree2()).mid(1, 1), QStringList{lock2 ? " locked * !13" : " locked"});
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

    // An unreadable file ends the run with the system's reason, in either tree.
    void unreadableFile() {
        Fixture a, b;
        for (Fixture* f : {&a, &b}) {
            f->create("secret", "s");
            QCOMPARE(chmod(f->bytes().constData(), 0755), 0);
        }
        QCOMPARE(chmod(b.bytes("secret").constData(), 0), 0);
        QString error;
        Passes q;
        QVERIFY(asUnprivileged([&] {
            try {
                q.execute(a.path(), b.path());
            } catch (const PairviewError& e) {
                error = e.message();
            }
        }));
        chmod(b.bytes("secret").constData(), 0644);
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
};

QTEST_GUILESS_MAIN(TestHostile)
#include "test_hostile.moc"
