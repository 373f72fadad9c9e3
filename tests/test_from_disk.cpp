// Reading from the storage rather than the cache: each file system tells how far it lets
// the run go, and a planted difference is found however the bytes came.
#include "TestSupport.h"
#include "engine/manifest/ManifestWriter.h"
#include "engine/reading/FileRoutines.h"
#include "engine/run/CompareRun.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <sys/statfs.h>

namespace {

// What this process has made the storage layer fetch so far.
qint64 storageReadBytes() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("read_bytes:")) return line.mid(11).trimmed().toLongLong();
    return -1;
}

long fileSystemType(const QString& path) {
    struct statfs fs;
    return statfs(QFile::encodeName(path).constData(), &fs) == 0 ? long(fs.f_type) : 0;
}

constexpr long Ext4 = 0xEF53, Tmpfs = 0x01021994;

} // namespace

class TestFromDisk : public QObject {
    Q_OBJECT
    QTemporaryDir fuseSource_, fusePoint_;
    bool fuseMounted_ = false;

private Q_SLOTS:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // A FUSE file system over a folder of our own, as sshfs would be over a server's.
        fuseMounted_ = QFile::exists(QStringLiteral("/dev/fuse")) &&
                       QProcess::execute(QStringLiteral("bindfs"),
                                         {fuseSource_.path(), fusePoint_.path()}) == 0;
    }
    void cleanupTestCase() {
        if (fuseMounted_ &&
            QProcess::execute(QStringLiteral("fusermount"), {"-u", fusePoint_.path()}) != 0)
            QProcess::execute(QStringLiteral("umount"), {fusePoint_.path()});
    }

    void methodPerFileSystem_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("method");
        QTest::newRow("the work folder") << "work"
                                         << "read from the disk";
        QTest::newRow("tmpfs") << "/dev/shm"
                               << "may have been read from memory";
        QTest::newRow("FUSE") << "fuse"
                              << "may have been read from memory";
    }
    void methodPerFileSystem() {
        QFETCH(QString, where);
        QFETCH(QString, method);
        QString base = where;
        if (where == "work") base = QDir::currentPath();
        if (where == "fuse") {
            if (!fuseMounted_) QSKIP("no FUSE here (bindfs and /dev/fuse)");
            base = fusePoint_.path();
        }
        if (where == "/dev/shm" && fileSystemType(base) != Tmpfs) QSKIP("no tmpfs at /dev/shm");
        const bool local = where == "work";
        QTemporaryDir dir(base + "/pairview-from-disk-XXXXXX");
        QVERIFY(dir.isValid());
        // Files of a few sizes, none a whole number of pages; a large one (block by block)
        // in the work folder only, where room is no question.
        QList<std::pair<QString, qint64>> files{{"small", 1000}, {"sub/middle", 300001}};
        if (local) files.append({"large", (17 << 20) + 100});
        qint64 total = 0;
        for (const char* side : {"a", "b"})
            for (const auto& [name, size] : files) {
                QByteArray content(size, 'c');
                content[size / 2] = char(size % 251);
                QDir().mkpath(dir.path() + "/" + side + "/" + name.section(u'/', 0, -2));
                QFile f(dir.path() + "/" + side + "/" + name);
                QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == size);
                total += size;
            }
        // The planted difference: the last byte.
        for (const char* side : {"a", "b"}) {
            QFile f(dir.path() + "/" + side + "/planted");
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(5000, 'p')) == 5000);
            QVERIFY(f.write(side) == 1);
        }
        total += 2 * 5001;

        const QString a = dir.path() + "/a", b = dir.path() + "/b";
        QStringList log;
        RunHooks hooks;
        hooks.log = [&](const QString& line) { log << line; };
        const qint64 before = storageReadBytes();
        CompareRun run(CompareRequest{a, b, {}, true}, hooks);
        const CompareResult& result = run.execute();
        const qint64 fetched = storageReadBytes() - before;

        const QString differs =
            "File '%1/planted' (4.88 KB) is different with '%2/planted' (4.88 KB)";
        QCOMPARE(result.texts1(), QStringList{differs.arg(a, b)});
        QCOMPARE(result.texts2(), QStringList{differs.arg(b, a)});
        if (local && fileSystemType(base) != Ext4) {
            // Elsewhere (an overlay, say) a local file system may refuse direct reads.
            QVERIFY(result.read1 == readMethodText(ReadMethod::Disk) ||
                    result.read1 == readMethodText(ReadMethod::CacheDropped));
        } else {
            QCOMPARE(result.read1, method);
            QCOMPARE(result.read2, method);
        }
        QCOMPARE(log.filter("Folder "),
                 (QStringList{"Folder 1: " + result.read1, "Folder 2: " + result.read2}));
        if (!local) return;
        // Right after writing, every byte compared was fetched from the storage; the same
        // run from the cache fetches next to nothing.
        QVERIFY2(fetched >= total, qPrintable(QStringLiteral("%1 of %2").arg(fetched).arg(total)));
        const qint64 cachedBefore = storageReadBytes();
        CompareRun cached(CompareRequest{a, b, {}, false}, {});
        QCOMPARE(cached.execute().texts1(), result.texts1());
        QCOMPARE(cached.result().read1, QString());
        QVERIFY(storageReadBytes() - cachedBefore < total / 10);
    }

    // Against a manifest each side says what was done: the folder's files hashed from the
    // storage, the manifest's digests taken as they stand; a folder an abort kept from
    // being read claims nothing. The manifest, written from the disk, says how it was.
    void manifestSideSaysWhatWasDone_data() {
        QTest::addColumn<bool>("manifestFirst");
        QTest::addColumn<bool>("aborted");
        QTest::newRow("manifest as folder 2") << false << false;
        QTest::newRow("manifest as folder 1") << true << false;
        QTest::newRow("aborted before a file was read") << false << true;
    }
    void manifestSideSaysWhatWasDone() {
        QFETCH(bool, manifestFirst);
        QFETCH(bool, aborted);
        QTemporaryDir dir(QDir::currentPath() + "/pairview-from-disk-XXXXXX");
        QVERIFY(dir.isValid());
        const QString folder = dir.path() + "/a", manifest = dir.path() + "/a.mtree";
        QDir().mkpath(folder + "/sub");
        const qint64 size = 300001;
        for (const char* name : {"/x", "/sub/y"}) {
            QFile f(folder + name);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(size, 'm')) == size);
        }
        ManifestRequest request{folder, {}, DigestKind::Sha256, false, true};
        std::string text;
        QVERIFY(
            ManifestWriter(request, {}).write([&](std::string_view piece) { text.append(piece); }));
        const QString folderRead = text.find("\n# read disk\n") != std::string::npos
                                       ? "read from the disk"
                                       : "cache dropped before reading";
        QVERIFY2(text.find("\n# read disk\n") != std::string::npos ||
                     (fileSystemType(folder) != Ext4 &&
                      text.find("\n# read cache-dropped\n") != std::string::npos),
                 text.c_str());
        QFile m(manifest);
        QVERIFY(m.open(QIODevice::WriteOnly) &&
                m.write(text.data(), qint64(text.size())) == qint64(text.size()));
        m.close();

        QStringList log;
        RunHooks hooks;
        hooks.log = [&](const QString& line) { log << line; };
        hooks.running = [&] { return !aborted || log.last() != "Examining folder 1..."; };
        const qint64 before = storageReadBytes();
        CompareRun run(
            CompareRequest{
                manifestFirst ? manifest : folder, manifestFirst ? folder : manifest, {}, true},
            hooks);
        const CompareResult& result = run.execute();
        QCOMPARE(result.aborted, aborted);
        const QString folderSide = aborted ? QString() : folderRead;
        const QString manifestSide = "digests from the manifest";
        QCOMPARE(result.read1, manifestFirst ? manifestSide : folderSide);
        QCOMPARE(result.read2, manifestFirst ? folderSide : manifestSide);
        QStringList said;
        for (int i : {1, 2})
            if (const QString& r = i == 1 ? result.read1 : result.read2; !r.isEmpty())
                said << QStringLiteral("Folder %1: %2").arg(i).arg(r);
        QCOMPARE(log.filter(QRegularExpression("^Folder [12]: ")), said);
        // The folder's files were hashed from the storage, right after the writer read them.
        if (!aborted) QVERIFY(storageReadBytes() - before >= 2 * size);
    }
};

QTEST_GUILESS_MAIN(TestFromDisk)
#include "test_from_disk.moc"
