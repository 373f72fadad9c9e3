#include "TestSupport.h"
#include "base/Error.h"
#include "base/FileNames.h"
#include "base/NameRules.h"
#include "engine/CompareRun.h"
#include "engine/FileRoutines.h"
#include "engine/TreeComparer.h"

#include <QLocale>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

// Drives the engine's run with plain lambdas for the hooks.
struct Engine {
    QStringList log, findings1, findings2;
    QList<RunStep> steps;
    bool running = true;
    int pumps = 0;
    std::function<void(int)> onPump;
    ScanFilter filter;
    std::optional<CompareRun> run;

    RunHooks hooks() {
        RunHooks h;
        h.running = [this] { return running; };
        h.pump = [this] {
            ++pumps;
            if (onPump) onPump(pumps);
        };
        h.log = [this](const QString& s) { log << s; };
        h.step = [this](RunStep s) { steps << s; };
        return h;
    }
    CompareRun& start(const QString& folder1, const QString& folder2) {
        run.emplace(CompareRequest{folder1, folder2, filter}, hooks());
        return *run;
    }
    // Both trees, then both passes; returns whether the folders are identical.
    bool execute(const QString& folder1, const QString& folder2) {
        start(folder1, folder2).execute();
        return collect();
    }
    // Only the scan; folder 2 is an empty folder of the engine's own.
    const FolderTree& scan(const QString& folder) {
        start(folder, empty_.path()).scan();
        return run->tree1();
    }
    bool collect() {
        findings1 = run->result().texts1();
        findings2 = run->result().texts2();
        return run->result().identical;
    }
    const FolderTree& tree1() { return run->tree1(); }
    const FolderTree& tree2() { return run->tree2(); }

private:
    QTemporaryDir empty_;
};

class TestEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void sizeText_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("german");
        const struct {
            qint64 size;
            const char* text;
        } rows[] = {{-1, "-1 B"},
                    {0, "0 B"},
                    {999, "999 B"},
                    {1000, "0.98 KB"},
                    {1023, "1 KB"},
                    {1152, "1.13 KB"},
                    {1536, "1.5 KB"},
                    {1023999, "1,000 KB"},
                    {1024000, "0.98 MB"},
                    {1048576, "1 MB"},
                    {1023999999, "976.56 MB"},
                    {1024000000, "0.95 GB"},
                    {1073741824, "1 GB"},
                    {4294967296, "4 GB"},
                    {1099511627776, "1,024 GB"}};
        for (const auto& r : rows)
            QTest::newRow(r.text) << r.size << QString(r.text) << false;
        QTest::newRow("de 1536") << qint64(1536) << QStringLiteral("1,5 KB") << true;
        QTest::newRow("de 1023999") << qint64(1023999) << QStringLiteral("1.000 KB") << true;
    }
    void sizeText() {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        QFETCH(bool, german);
        if (german) QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString got = formatFileSize(size);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(got, text);
    }

    void nameComparison_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("ascii case folds") << "Readme.TXT"
                                          << "README.txt" << 0;
        QTest::newRow("other letters do not fold")
            << QString::fromUtf16(u"\u00e4") << QString::fromUtf16(u"\u00c4") << 1;
        QTest::newRow("prefix first") << "abc"
                                      << "ABCD" << -1;
        QTest::newRow("underscore after letters") << "_x"
                                                  << "zed" << 1;
        QTest::newRow("bracket after letters") << "[x"
                                               << "Zed" << 1;
    }
    void nameComparison() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const int c = compareText(a, b);
        QCOMPARE((c > 0) - (c < 0), order);
    }

    // Names fill their pool block by block; one that ends exactly at a block's end must not
    // be overwritten by the next.
    void namesAcrossPoolBlocks() {
        FolderTree tree;
        const NodeId root = tree.addRoot("/r");
        tree.beginChildren(root);
        std::vector<std::u16string> names;
        for (int i = 0; i < 600000; ++i) {
            const std::string n =
                std::to_string(1000 + i % 9000); // four units: blocks fill exactly
            names.emplace_back(n.begin(), n.end());
            tree.addChild(root, names.back(), FileGlyph);
        }
        for (std::uint32_t i = 0; i < names.size(); ++i)
            if (tree.name(tree.child(root, i)) != names[i])
                QFAIL(qPrintable(QStringLiteral("name %1 changed").arg(i)));
        QCOMPARE(tree.text(root), QStringLiteral("/r"));
    }

    // A tree leaves the run for a model by moving; what it leaves behind is empty and usable.
    void treesMoveWhole() {
        Fixture f;
        f.create("d/x", "1");
        f.create("y");
        Engine e;
        e.scan(f.path());
        FolderTree& scanned = e.run->tree1();
        const QStringList dump = dumpTree(scanned);
        FolderTree moved(std::move(scanned));
        QCOMPARE(dumpTree(moved), dump);
        QVERIFY(scanned.empty());
        QCOMPARE(scanned.root(), NoNode);
        FolderTree assigned;
        assigned.addRoot("/old");
        assigned = std::move(moved);
        QCOMPARE(dumpTree(assigned), dump);
        QVERIFY(moved.empty());
        scanned.addRoot("/again");
        QCOMPARE(dumpTree(scanned), QStringList{"/again"});
    }

    void scanSortsFoldersFirstByFoldedName() {
        Fixture f;
        f.create("b.txt", "1");
        f.create("_under.txt");
        f.create("A.txt");
        f.create("zdir/inner.txt");
        f.create("Bdir/x");
        f.mkdir("_dir");
        f.mkdir("empty");
        Engine e;
        const FolderTree& tree = e.scan(f.path());
        QCOMPARE(dumpTree(tree),
                 (QStringList{f.path(), " Bdir", "  x", " empty", " zdir", "  inner.txt", " _dir",
                              " A.txt", " b.txt", " _under.txt"}));
        QCOMPARE(tree.glyph(tree.child(0, 0)), ClosedFolderGlyph);
        QCOMPARE(tree.glyph(tree.child(0, 4)), FileGlyph);
    }

    void skipHiddenDropsDotNamesAndTheirContent() {
        Fixture f;
        f.create(".hidden/x");
        f.create(".profile");
        f.create("seen");
        Engine e;
        e.filter.skipHidden = true;
        QCOMPARE(dumpTree(e.scan(f.path())), (QStringList{f.path(), " seen"}));
        e.filter.skipHidden = false;
        QCOMPARE(dumpTree(e.scan(f.path())).size(), 5);
    }

    // The example of a differing pair: a folder on one side only, and a file that differs.
    void findingsAndMarksInOrder() {
        Fixture a, b;
        a.create("x.txt", QByteArray(1536, 'a'));
        a.create("sub/y.dat", "y");
        b.create("x.txt", QByteArray(1600, 'a'));
        Engine e;
        QVERIFY(!e.execute(a.path(), b.path()));
        const QString ax = quoted(a.path("x.txt")), bx = quoted(b.path("x.txt"));
        QCOMPARE(e.findings1,
                 (QStringList{"Folder 'sub' has no match",
                              "File " + ax + " (1.5 KB) is different with " + bx + " (1.56 KB)"}));
        QCOMPARE(e.findings2,
                 (QStringList{"File " + bx + " (1.56 KB) is different with " + ax + " (1.5 KB)"}));
        const QStringList log = QStringList{"Creating folder trees", "Examining folder 1..."} +
                                e.findings1 + QStringList{"Examining folder 2..."} + e.findings2;
        QCOMPARE(e.log, log);
        QCOMPARE(dumpTree(e.tree1()), (QStringList{a.path(), " sub *", "  y.dat", " x.txt *"}));
        QCOMPARE(dumpTree(e.tree2()), (QStringList{b.path(), " x.txt *"}));
    }

    void findingsOfALevelComeBeforeItsSubfolders() {
        Fixture a, b;
        a.create("d1/only1.txt", "12345");
        a.create("d2/only2.txt");
        a.create("top.txt");
        b.mkdir("d1");
        b.mkdir("d2");
        Engine e;
        QVERIFY(!e.execute(a.path(), b.path()));
        QCOMPARE(e.findings1, (QStringList{"File 'top.txt' (0 B) has no match",
                                           "File 'd1/only1.txt' (5 B) has no match",
                                           "File 'd2/only2.txt' (0 B) has no match"}));
        QVERIFY(e.findings2.isEmpty());
    }

    void pairs_data() {
        QTest::addColumn<QString>("name1");
        QTest::addColumn<QByteArray>("content1");
        QTest::addColumn<QString>("name2");
        QTest::addColumn<QByteArray>("content2");
        QTest::addColumn<QStringList>("findings1");
        QTest::addColumn<QStringList>("findings2");
        const QByteArray block(4096, 'x'), big(FileComparer::BlockSize, 'y');
        QTest::newRow("ascii case matches") << "Readme.TXT" << QByteArray("a") << "README.txt"
                                            << QByteArray("a") << QStringList() << QStringList();
        QTest::newRow("diaeresis case does not")
            << QString::fromUtf16(u"\u00e4") << QByteArray("a") << QString::fromUtf16(u"\u00c4")
            << QByteArray("a")
            << QStringList{QString::fromUtf16(u"File '\u00e4' (1 B) has no match")}
            << QStringList{QString::fromUtf16(u"File '\u00c4' (1 B) has no match")};
        QTest::newRow("two empty files")
            << "e" << QByteArray() << "e" << QByteArray() << QStringList() << QStringList();
        QTest::newRow("quote doubled")
            << "it's.txt" << QByteArray(10, 'q') << "other" << QByteArray()
            << QStringList{"File 'it''s.txt' (10 B) has no match"}
            << QStringList{"File 'other' (0 B) has no match"};
        const auto differ = [](const char* n, qint64 size) {
            Q_UNUSED(n);
            return QStringList{QStringLiteral("@%1").arg(formatFileSize(size))};
        };
        QTest::newRow("last byte") << "f" << QByteArray("abcd") << "f" << QByteArray("abce")
                                   << differ("f", 4) << differ("f", 4);
        QTest::newRow("first byte after 4096")
            << "f" << block + "a"
            << "f" << block + "b" << differ("f", 4097) << differ("f", 4097);
        QTest::newRow("first byte after a read block")
            << "f" << big + "a"
            << "f" << big + "b" << differ("f", big.size() + 1) << differ("f", big.size() + 1);
        QTest::newRow("sizes differ") << "f" << QByteArray("a") << "f" << QByteArray("ab")
                                      << differ("f", 1) << differ("f", 2);
    }
    void pairs() {
        QFETCH(QString, name1);
        QFETCH(QByteArray, content1);
        QFETCH(QString, name2);
        QFETCH(QByteArray, content2);
        QFETCH(QStringList, findings1);
        QFETCH(QStringList, findings2);
        Fixture a, b;
        a.create(name1, content1);
        b.create(name2, content2);
        // "@size" stands for the different-content finding of the pair, seen from that side.
        const auto expand = [&](QStringList list, const Fixture& self, const QString& selfName,
                                const Fixture& other, const QString& otherName,
                                const QByteArray& otherContent) {
            for (QString& s : list)
                if (s.startsWith(u'@'))
                    s = QStringLiteral("File %1 (%2) is different with %3 (%4)")
                            .arg(quoted(self.path(selfName)), s.mid(1),
                                 quoted(other.path(otherName)),
                                 formatFileSize(otherContent.size()));
            return list;
        };
        Engine e;
        const bool identical = e.execute(a.path(), b.path());
        QCOMPARE(e.findings1, expand(findings1, a, name1, b, name2, content2));
        QCOMPARE(e.findings2, expand(findings2, b, name2, a, name1, content1));
        QCOMPARE(identical, findings1.isEmpty() && findings2.isEmpty());
    }

    void fileAgainstFolderOfTheSameName() {
        Fixture a, b;
        a.create("x", "abc");
        b.create("x/inside");
        Engine e;
        QVERIFY(!e.execute(a.path(), b.path()));
        QCOMPARE(e.findings1, QStringList{"File 'x' (3 B) has no match"});
        QCOMPARE(e.findings2, QStringList{"Folder 'x' has no match"});
    }

    void rootWithTrailingDelimiter() {
        Fixture a, b;
        a.create("only");
        b.mkdir("sub");
        Engine e;
        QVERIFY(!e.execute(a.path() + u'/', b.path()));
        QCOMPARE(e.findings1, QStringList{"File 'only' (0 B) has no match"});
        QCOMPARE(nodePath(e.tree1(), e.tree1().child(0, 0)), a.path() + QStringLiteral("/only"));
    }

    void abortStopsTheScanAndThePass_data() {
        QTest::addColumn<int>("abortAtPump");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QList<RunStep>>("steps");
        // Scan pumps per folder: ".", "..", 3 files, then the folder's own = 6; then pass 1
        // pumps per child.
        const QList<RunStep> scan1{RunStep::Scan, RunStep::Tree1Built};
        const QList<RunStep> scan2{RunStep::Scan, RunStep::Tree1Built, RunStep::Tree2Built};
        const QList<RunStep> all{RunStep::Scan,     RunStep::Tree1Built, RunStep::Tree2Built,
                                 RunStep::Pass1,    RunStep::Pass1Done,  RunStep::Pass2,
                                 RunStep::Pass2Done};
        QTest::newRow("during the scan of folder 1")
            << 2 << QStringList{"Creating folder trees"} << scan1;
        QTest::newRow("during the scan of folder 2")
            << 8 << QStringList{"Creating folder trees"} << scan2;
        QTest::newRow("after the first finding of pass 1")
            << 13
            << QStringList{"Creating folder trees", "Examining folder 1...",
                           "File '1' (1 B) has no match", "Examining folder 2..."}
            << all;
    }
    void abortStopsTheScanAndThePass() {
        QFETCH(int, abortAtPump);
        QFETCH(QStringList, log);
        QFETCH(QList<RunStep>, steps);
        Fixture a, b;
        for (const char* n : {"1", "2", "3"})
            a.create(n, n);
        for (const char* n : {"4", "5", "6"})
            b.create(n, n);
        Engine e;
        e.onPump = [&](int n) {
            if (n == abortAtPump) e.running = false;
        };
        e.execute(a.path(), b.path());
        QCOMPARE(e.log, log);
        QCOMPARE(e.steps, steps);
        QVERIFY(e.run->result().aborted);
        // The passes' findings so far; pass 2 examines nothing after the abort.
        QCOMPARE(e.findings1, log.filter("has no match"));
        QVERIFY(e.findings2.isEmpty());
        const bool scanAborted = !steps.contains(RunStep::Pass1);
        QCOMPARE(e.tree1().empty() && e.tree2().empty(), scanAborted);
        QCOMPARE(e.run->result().counts1.files, scanAborted ? 0u : 3u);
    }

    void folderChecks_data() {
        QTest::addColumn<QString>("folder1");
        QTest::addColumn<QString>("folder2");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("checked1"); // the texts as far as the check got
        QTest::addColumn<QString>("checked2");
        QTest::newRow("folder 1 missing") << " /no/such/one "
                                          << " /no/such/two "
                                          << "Folder '/no/such/one' doesn't exist."
                                          << "/no/such/one"
                                          << " /no/such/two ";
        QTest::newRow("folder 2 missing") << "\t@a\n"
                                          << "@it's "
                                          << "Folder '@it''s' doesn't exist."
                                          << "@a"
                                          << "@it's";
        QTest::newRow("empty") << ""
                               << "@a"
                               << "Folder '' doesn't exist."
                               << ""
                               << "@a";
        QTest::newRow("a file") << "@a"
                                << "@file"
                                << "Folder '@file' doesn't exist."
                                << "@a"
                                << "@file";
        QTest::newRow("same but for ascii case") << "@a"
                                                 << "@A "
                                                 << "Folders to compare are the same."
                                                 << "@a"
                                                 << "@A";
        QTest::newRow("fine") << "@a"
                              << "@b"
                              << ""
                              << "@a"
                              << "@b";
    }
    void folderChecks() {
        QFETCH(QString, folder1);
        QFETCH(QString, folder2);
        QFETCH(QString, message);
        QFETCH(QString, checked1);
        QFETCH(QString, checked2);
        Fixture f;
        f.mkdir("a");
        f.mkdir("A");
        f.mkdir("b");
        f.create("file");
        const auto at = [&](QString s) { return s.replace(u'@', f.path() + u'/'); };
        Engine e;
        CompareRun& run = e.start(at(folder1), at(folder2));
        QString error;
        try {
            run.scan();
        } catch (const PairviewError& x) {
            error = x.message();
        }
        QCOMPARE(error, at(message));
        QCOMPARE(run.folder1(), at(checked1));
        QCOMPARE(run.folder2(), at(checked2));
        // The check comes after the scan's first log line, and nothing is built after it fails.
        QCOMPARE(e.log.first(), QStringLiteral("Creating folder trees"));
        QCOMPARE(e.steps.isEmpty(), !message.isEmpty());
        if (!message.isEmpty()) QVERIFY(run.tree1().empty() && run.tree2().empty());
    }

    // What a run examined, per side: pairs of the same size are read once, by pass 1, and
    // pairs of different sizes not at all, also when the level's pairs go to two cores.
    void countsPerSide_data() {
        QTest::addColumn<int>("pairs");
        QTest::newRow("one core") << 1;
        QTest::newRow("two cores") << 12;
    }
    void countsPerSide() {
        QFETCH(int, pairs);
        Fixture a, b;
        for (int i = 0; i < pairs; ++i) {
            a.create(QStringLiteral("same%1").arg(i), QByteArray(100, 's'));
            b.create(QStringLiteral("same%1").arg(i), QByteArray(100, 's'));
        }
        a.create("differs", "abcd");
        b.create("differs", "abce");
        a.create("longer", "abcdef");
        b.create("longer", "abc");
        a.create("sub/deep/only1", "1");
        b.create("sub/only2", "2");
        b.mkdir("other");
        CompareRun run(CompareRequest{a.path(), b.path(), {}}, RunHooks{}); // every hook empty
        const CompareResult& result = run.execute();
        QVERIFY(!result.identical && !result.aborted);
        QCOMPARE(result.findings1.size(), 3u); // differs, longer, deep
        QCOMPARE(result.findings2.size(), 4u); // other, differs, longer, only2
        QCOMPARE(result.counts1.folders, 2u);
        QCOMPARE(result.counts2.folders, 2u);
        QCOMPARE(result.counts1.files, std::uint64_t(pairs + 3));
        QCOMPARE(result.counts2.files, std::uint64_t(pairs + 3));
        const std::uint64_t read = 100u * std::uint64_t(pairs) + 4u;
        QCOMPARE(result.counts1.bytes, read);
        QCOMPARE(result.counts2.bytes, read);
        const Finding& longer = result.findings2[2];
        QCOMPARE(int(longer.kind), int(Finding::Kind::FileDiffers));
        QCOMPARE(longer.path, b.path("longer"));
        QCOMPARE(longer.otherPath, a.path("longer"));
        QCOMPARE(longer.size, 3);
        QCOMPARE(longer.otherSize, 6);
        QCOMPARE(run.tree2().text(longer.node), QStringLiteral("longer"));
        QCOMPARE(run.tree1().text(longer.otherNode), QStringLiteral("longer"));
        const Finding& deep = result.findings1[2];
        QCOMPARE(int(deep.kind), int(Finding::Kind::FolderHasNoMatch));
        QCOMPARE(deep.text, QStringLiteral("Folder 'sub/deep' has no match"));
        QCOMPARE(deep.otherNode, NoNode);
        QCOMPARE(int(result.findings2[3].kind), int(Finding::Kind::FileHasNoMatch));
        QCOMPARE(result.findings2[3].size, 1);
    }

    void linkCyclesEndInAnEmptyFolder() {
        Fixture a;
        a.create("d/file");
        QCOMPARE(symlink("..", a.bytes("d/up").constData()), 0);
        QCOMPARE(symlink("../d", a.bytes("d/again").constData()), 0);
        QCOMPARE(symlink(a.bytes().constData(), a.bytes("self").constData()), 0);
        Engine e;
        QCOMPARE(dumpTree(e.scan(a.path())),
                 (QStringList{a.path(), " d", "  again", "  up", "  file", " self"}));
    }

    void namesThatAreNotUtf8() {
        Fixture a, b;
        a.createRaw("bad\xff", "same");
        b.createRaw("bad\xfe", "same");
        a.createRaw("both\xe9", "one");
        b.createRaw("both\xe9", "two");
        const QString both = FileNames::decode("both\xe9");
        QCOMPARE(FileNames::encode(both), QByteArray("both\xe9"));
        Engine e;
        QVERIFY(!e.execute(a.path(), b.path()));
        QCOMPARE(e.findings1.size(), 2);
        QCOMPARE(e.findings1[0], FileNames::decode("File 'bad\xff' (4 B) has no match"));
        QVERIFY(e.findings1[1].startsWith("File " + quoted(a.path(both)) + " (3 B) is different"));
    }

    void fileNameBytesRoundTrip_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QByteArray("plain.txt");
        QTest::newRow("utf-8") << QByteArray("gr\xc3\xbc\xc3\x9f \xf0\x9f\x98\x80");
        QTest::newRow("stray bytes") << QByteArray("\xff\xfe\x80");
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xb2\x80");
        QTest::newRow("overlong") << QByteArray("\xc0\xaf");
        QTest::newRow("truncated") << QByteArray("a\xe2\x82");
    }
    void fileNameBytesRoundTrip() {
        QFETCH(QByteArray, bytes);
        QCOMPARE(
            FileNames::encode(FileNames::decode(std::string_view(bytes.constData(), bytes.size()))),
            bytes);
    }

    void fileThatVanishedBeforeItsComparison() {
        Fixture a, b;
        a.create("gone", "1");
        b.create("gone", "1");
        Engine e;
        QVERIFY(e.start(a.path(), b.path()).scan());
        QCOMPARE(unlink(a.bytes("gone").constData()), 0);
        try {
            e.run->compare();
            QFAIL("no error");
        } catch (const PairviewError& error) {
            QCOMPARE(error.message(),
                     "Cannot open file \"" + a.path("gone") + "\". No such file or directory");
        }
        QCOMPARE(fileSizeOf(AT_FDCWD, a.bytes("gone").constData()), -1);
    }

    // A level with many pairs is compared on two cores; the findings keep their order and
    // an error stops the pass at the same pair as it would without help.
    void manyPairsKeepTheirOrder() {
        Fixture a, b;
        for (int i = 0; i < 60; ++i) {
            const QString name = QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
            a.create(name, QByteArray(100 + i, 'a'));
            b.create(name, QByteArray(100 + i, i % 7 == 3 ? 'b' : 'a'));
        }
        Engine e;
        QVERIFY(e.start(a.path(), b.path()).scan());
        QCOMPARE(unlink(b.bytes("f45").constData()), 0);
        QVERIFY_THROWS_EXCEPTION(PairviewError, e.run->compare());
        e.collect(); // the findings made before the error
        QStringList expected;
        for (int i = 3; i < 45; i += 7)
            expected << QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
        QCOMPARE(e.findings1.size(), expected.size());
        for (qsizetype k = 0; k < expected.size(); ++k)
            QVERIFY(e.findings1[k].startsWith("File " + quoted(a.path(expected[k])) + " ("));
    }

    void deepChainsNeedNoLongPaths() {
        Fixture a, b;
        QString rel;
        for (int i = 0; i < 300; ++i)
            rel += QStringLiteral("level-with-a-long-name-%1/").arg(i, 3, 10, QLatin1Char('0'));
        a.create(rel + "leaf", "a");
        b.create(rel + "leaf", "b");
        QVERIFY(a.path(rel).size() > 4096); // too long to be opened by name
        Engine e;
        QVERIFY(!e.execute(a.path(), b.path()));
        QCOMPARE(e.findings1.size(), 1);
        QCOMPARE(e.findings2.size(), 1);
        QCOMPARE(e.tree1().size(), 302u);
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "test_engine.moc"
