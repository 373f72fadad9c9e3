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
    if (kind == "looping link")
        return symlink(path.mid(path.lastIndexOf('/') + 1).constData(), path.constData()) == 0;
    if (kind == "file") {
        QFile f(QFile::decodeName(path));
        return f.open(QIODevice::WriteOnly) && f.write("0123") == 4;
    }
    return false;
}

// A whole run of the engine over two folders, every hook left empty.
struct Passes {
    std::optional<CompareRun> run;
    bool execute(const QString& a, const QString& b) {
        run.emplace(CompareRequest{a, b, {}}, RunHooks{});
        return run->execute().identical;
    }
    QStringList findings1() const { return run->result().texts1(); }
    QStringList findings2() const { return run->result().texts2(); }
    FolderTree& tree1() { return run->tree1(); }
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
                p.execute(a.path(), b.path());
            } catch (const PairviewError& e) {
                error = e.message();
            }
        });
        chmod(a.bytes("locked").constData(), 0755);
        if (!dropped) QSKIP("cannot run as an ordinary user here");
        // The unreadable folder is shown empty; its twin's content has no match.
        QCOMPARE(dumpTree(p.tree1()).mid(0, 2), (QStringList{a.path(), " locked"}));
        QCOMPARE(p.tree1().childCount(p.tree1().child(0, 0)), 0u);
        QVERIFY(p.findings1().isEmpty());
        QCOMPARE(error, QString());
        QCOMPARE(p.findings2(), QStringList{"File 'locked/inside' (1 B) has no match"});

        // An unreadable file ends the run with the system's reason.
        QCOMPARE(chmod(b.bytes("secret").constData(), 0), 0);
        Passes q;
        QVERIFY(asUnprivileged([&] {
            try {
                q.execute(a.path(), b.path());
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
};

QTEST_GUILESS_MAIN(TestHostile)
#include "test_hostile.moc"
