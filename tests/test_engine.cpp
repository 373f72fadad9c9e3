#include "TestSupport.h"
#include "base/Error.h"
#include "base/FileNames.h"
#include "base/NameRules.h"
#include "engine/FileRoutines.h"
#include "engine/FolderScanner.h"
#include "engine/TreeComparer.h"

#include <QLocale>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

// Drives the engine the way a run does, with plain lambdas for the hooks.
struct Engine {
    FolderTree tree1, tree2;
    QStringList log, findings1, findings2;
    bool running = true;
    int pumps = 0;
    std::function<void(int)> onPump;
    ScanFilter filter;
    RunHooks hooks;

    Engine() {
        hooks.running = [this] { return running; };
        hooks.pump = [this] {
            ++pumps;
            if (onPump) onPump(pumps);
        };
        hooks.log = [this](const QString& s) { log << s; };
    }
    void scan(FolderTree& tree, const QString& folder) {
        FolderScanner scanner(hooks, filter);
        scanner.scanFolder(folder, tree, tree.addRoot(folder));
    }
    // Both trees, then both passes; returns whether the folders are identical.
    bool run(const QString& folder1, const QString& folder2) {
        scan(tree1, folder1);
        scan(tree2, folder2);
        TreeComparer comparer(hooks);
        const bool r1 = comparer.compareNodes(tree1, 0, tree2, 0, findings1,
                                              int(withTrailingDelimiter(folder1).size()));
        const bool r2 = comparer.compareNodes(tree2, 0, tree1, 0, findings2,
                                              int(withTrailingDelimiter(folder2).size()));
        return r1 && r2;
    }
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
        e.scan(e.tree1, f.path());
        QCOMPARE(dumpTree(e.tree1),
                 (QStringList{f.path(), " Bdir", "  x", " empty", " zdir", "  inner.txt", " _dir",
                              " A.txt", " b.txt", " _under.txt"}));
        QCOMPARE(e.tree1.glyph(e.tree1.child(0, 0)), ClosedFolderGlyph);
        QCOMPARE(e.tree1.glyph(e.tree1.child(0, 4)), FileGlyph);
    }

    void skipHiddenDropsDotNamesAndTheirContent() {
        Fixture f;
        f.create(".hidden/x");
        f.create(".profile");
        f.create("seen");
        Engine e;
        e.filter.skipHidden = true;
        e.scan(e.tree1, f.path());
        QCOMPARE(dumpTree(e.tree1), (QStringList{f.path(), " seen"}));
        e.filter.skipHidden = false;
        e.scan(e.tree1, f.path());
        QCOMPARE(dumpTree(e.tree1).size(), 5);
    }

    // The example of a differing pair: a folder on one side only, and a file that differs.
    void findingsAndMarksInOrder() {
        Fixture a, b;
        a.create("x.txt", QByteArray(1536, 'a'));
        a.create("sub/y.dat", "y");
        b.create("x.txt", QByteArray(1600, 'a'));
        Engine e;
        QVERIFY(!e.run(a.path(), b.path()));
        const QString ax = quoted(a.path("x.txt")), bx = quoted(b.path("x.txt"));
        QCOMPARE(e.findings1,
                 (QStringList{"Folder 'sub' has no match",
                              "File " + ax + " (1.5 KB) is different with " + bx + " (1.56 KB)"}));
        QCOMPARE(e.findings2,
                 (QStringList{"File " + bx + " (1.56 KB) is different with " + ax + " (1.5 KB)"}));
        QCOMPARE(e.log, e.findings1 + e.findings2);
        QCOMPARE(dumpTree(e.tree1), (QStringList{a.path(), " sub *", "  y.dat", " x.txt *"}));
        QCOMPARE(dumpTree(e.tree2), (QStringList{b.path(), " x.txt *"}));
    }

    void findingsOfALevelComeBeforeItsSubfolders() {
        Fixture a, b;
        a.create("d1/only1.txt", "12345");
        a.create("d2/only2.txt");
        a.create("top.txt");
        b.mkdir("d1");
        b.mkdir("d2");
        Engine e;
        QVERIFY(!e.run(a.path(), b.path()));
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
        const bool identical = e.run(a.path(), b.path());
        QCOMPARE(e.findings1, expand(findings1, a, name1, b, name2, content2));
        QCOMPARE(e.findings2, expand(findings2, b, name2, a, name1, content1));
        QCOMPARE(identical, findings1.isEmpty() && findings2.isEmpty());
    }

    void fileAgainstFolderOfTheSameName() {
        Fixture a, b;
        a.create("x", "abc");
        b.create("x/inside");
        Engine e;
        QVERIFY(!e.run(a.path(), b.path()));
        QCOMPARE(e.findings1, QStringList{"File 'x' (3 B) has no match"});
        QCOMPARE(e.findings2, QStringList{"Folder 'x' has no match"});
    }

    void rootWithTrailingDelimiter() {
        Fixture a, b;
        a.create("only");
        b.mkdir("sub");
        Engine e;
        QVERIFY(!e.run(a.path() + u'/', b.path()));
        QCOMPARE(e.findings1, QStringList{"File 'only' (0 B) has no match"});
        QCOMPARE(nodePath(e.tree1, e.tree1.child(0, 0)), a.path() + QStringLiteral("/only"));
    }

    void abortStopsTheScanAndThePass_data() {
        QTest::addColumn<int>("abortAtPump");
        QTest::addColumn<int>("expectedFindings");
        // Scan pumps: 2 folders x (".", "..", 3 files) plus the root's own = 11; then pass 1 pumps
        // per child.
        QTest::newRow("during the scan of folder 1") << 2 << 0;
        QTest::newRow("after the first finding of pass 1") << 13 << 1;
    }
    void abortStopsTheScanAndThePass() {
        QFETCH(int, abortAtPump);
        QFETCH(int, expectedFindings);
        Fixture a, b;
        for (const char* n : {"1", "2", "3"})
            a.create(n, n);
        for (const char* n : {"4", "5", "6"})
            b.create(n, n);
        Engine e;
        e.onPump = [&](int n) {
            if (n == abortAtPump) e.running = false;
        };
        e.run(a.path(), b.path());
        QCOMPARE(e.findings1.size() + e.findings2.size(), expectedFindings);
        QCOMPARE(e.findings2.size(), 0);
    }

    void linkCyclesEndInAnEmptyFolder() {
        Fixture a;
        a.create("d/file");
        QCOMPARE(symlink("..", a.bytes("d/up").constData()), 0);
        QCOMPARE(symlink("../d", a.bytes("d/again").constData()), 0);
        QCOMPARE(symlink(a.bytes().constData(), a.bytes("self").constData()), 0);
        Engine e;
        e.scan(e.tree1, a.path());
        QCOMPARE(dumpTree(e.tree1),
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
        QVERIFY(!e.run(a.path(), b.path()));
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
        e.scan(e.tree1, a.path());
        e.scan(e.tree2, b.path());
        QCOMPARE(unlink(a.bytes("gone").constData()), 0);
        TreeComparer comparer(e.hooks);
        try {
            comparer.compareNodes(e.tree1, 0, e.tree2, 0, e.findings1, int(a.path().size() + 1));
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
        e.scan(e.tree1, a.path());
        e.scan(e.tree2, b.path());
        QCOMPARE(unlink(b.bytes("f45").constData()), 0);
        TreeComparer comparer(e.hooks);
        QVERIFY_THROWS_EXCEPTION(
            PairviewError,
            comparer.compareNodes(e.tree1, 0, e.tree2, 0, e.findings1, int(a.path().size() + 1)));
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
        QVERIFY(!e.run(a.path(), b.path()));
        QCOMPARE(e.findings1.size(), 1);
        QCOMPARE(e.findings2.size(), 1);
        QCOMPARE(e.tree1.size(), 302u);
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "test_engine.moc"
