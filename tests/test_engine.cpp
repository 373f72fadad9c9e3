/*
 * Checks the comparison engine without a window: the tests make small folder pairs on disk, run
 * the engine over them and hold its log, steps, findings, counts and marked trees against
 * written-out expectations. The Engine harness supplies the hooks and keeps what they report, and
 * its execute() makes a run in two ways and demands the same outcome from both. Tests that need a
 * hand on the order of things call start(), then scan() and compare() themselves, then collect(),
 * or build the comparer, the verdict queue or the ring reader directly. Static settings of the
 * engine are changed in some tests and put back by scope guards, because the tests share one
 * process.
 */
#include "TestSupport.h"
#include "base/Error.h"
#include "base/FileNames.h"
#include "base/NameRules.h"
#include "engine/manifest/ManifestWriter.h"
#include "engine/reading/FileRoutines.h"
#include "engine/reading/PairVerdicts.h"
#include "engine/reading/RingReads.h"
#include "engine/run/CompareRun.h"
#include "engine/run/ProgressEstimate.h"
#include "engine/run/RunSummary.h"
#include "engine/run/RunWait.h"
#include "engine/trees/TreeComparer.h"
#include "engine/trees/TreeWalk.h"

#include <QDir>
#include <QLocale>
#include <QScopeGuard>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Drives the engine's run with plain lambdas for the hooks.
struct Engine {
    // The log grows through the hook during a run, while the two lists of findings are filled by
    // collect() alone and stay empty until it is called.
    QStringList log, findings1, findings2;
    QList<RunStep> steps;
    // The engine asks for this through the running hook; a test sets it to false to abort. The
    // harness does not set it back, so a later run on the same Engine would begin aborted.
    bool running = true;
    // Counts from the start of the Engine, except that execute() sets it to zero between its two
    // runs.
    int pumps = 0;
    // Called on the pumps of both runs that execute() makes, so a test that gathers values here
    // sees the two runs one after the other.
    std::function<void(int)> onPump;
    // Copied into the request by start(), so a change takes effect with the next start() and not
    // in a run already made.
    ScanFilter filter;
    // Each start() destroys the earlier run together with its trees, so references got from
    // tree1(), tree2() or scan() end there.
    std::optional<CompareRun> run;

    // The lambdas hold this Engine by its address, so it must stay where it is and outlive the run
    // that uses them.
    RunHooks hooks() {
        RunHooks h;
        h.running = [this] { return running; };
        h.pump = [this] {
            // Raised before the call, so onPump gets 1 at the first pump.
            ++pumps;
            if (onPump) onPump(pumps);
        };
        h.log = [this](const QString& s) { log << s; };
        h.step = [this](RunStep s) { steps << s; };
        return h;
    }
    // Only builds the run; the caller decides whether execute(), or scan() and then compare(),
    // follows. This leaves room to change something between the two phases.
    CompareRun& start(const QString& folder1, const QString& folder2, bool early = false) {
        CompareRequest request{folder1, folder2, filter};
        request.compareWhileListing = early;
        run.emplace(std::move(request), hooks());
        return *run;
    }
    // Both trees, then both passes; returns whether the folders are identical. A run whose
    // pass 1 begins while the trees are listed (as the window's does) shows the same, down
    // to the nodes drawn bold: unless a test aborts on its own, one runs first to see.
    bool execute(const QString& folder1, const QString& folder2) {
        // Read once, before the hooks can change it: both tests of this value below must agree on
        // whether a first run was made.
        const bool compareBoth = running;
        Shown early;
        if (compareBoth) {
            // What the run showed is copied out at once, because the next start() destroys the run
            // and its trees.
            early = shown(start(folder1, folder2, true).execute());
            // The hooks append, so without clearing, the plain run's log would begin with that of
            // the first and the comparison below would fail.
            log.clear();
            steps.clear();
            pumps = 0;
        }
        // The plain run comes second so that the log, steps, trees and result a test looks at
        // afterwards are those of this order.
        const Shown plain = shown(start(folder1, folder2).execute());
        // This records a failure but does not leave the function, so the calling test still goes
        // on with the plain run's findings.
        if (compareBoth && !(early == plain))
            QTest::qFail("a run begun while listing showed another run", __FILE__, __LINE__);
        return collect();
    }
    // Only the scan; folder 2 is an empty folder of the engine's own.
    const FolderTree& scan(const QString& folder) {
        // Stops after the listing, so no pass marks the tree with findings. The returned tree
        // belongs to the run and lasts until the next start().
        start(folder, empty_.path()).scan();
        return run->tree1();
    }
    bool collect() {
        // Texts are copied from the result, so a test that drives compare() itself has to call
        // this afterwards to see its findings here.
        findings1 = run->result().texts1();
        findings2 = run->result().texts2();
        return run->result().identical;
    }
    const FolderTree& tree1() { return run->tree1(); }
    const FolderTree& tree2() { return run->tree2(); }

private:
    // Made once for each Engine and deleted with it, so that several scans on one Engine share the
    // same empty partner.
    QTemporaryDir empty_;
    // What a run showed: its log and steps, its findings and notes with their nodes, the
    // nodes drawn bold, its counts and verdict.
    struct Shown {
        QStringList log, texts;
        QList<RunStep> steps;
        QList<NodeId> nodes, bold1, bold2;
        QList<quint64> counts;
        int outcome = 0;
        // Compares member by member, so a field added to this struct is part of the comparison
        // between the two runs without more code.
        bool operator==(const Shown&) const = default;
    };
    Shown shown(const CompareResult& r) {
        // The values stand in the order in which the members are declared; the four empty braces
        // are nodes, bold1, bold2 and counts, which the loops below fill.
        Shown s{log, r.texts1() + r.texts2() + r.noteTexts(), steps, {}, {}, {}, {}, 0};
        // Node ids are compared and not just texts, so a run begun while listing has to number its
        // nodes exactly as the plain run does.
        for (const auto* findings : {&r.findings1, &r.findings2})
            for (const Finding& f : *findings)
                s.nodes << f.node << f.otherNode;
        for (const Note& n : r.notes)
            s.nodes << n.node << n.otherNode;
        // The pairs hold pointers, so the copies the loop makes still write into s. Ids run from 0
        // to size() - 1, which lets the inner loop visit every node without walking the tree.
        for (auto [tree, bold] : {std::pair{&run->tree1(), &s.bold1}, {&run->tree2(), &s.bold2}})
            for (NodeId n = 0; n < tree->size(); ++n)
                if (tree->bold(n) || tree->holdsFinding(n)) *bold << n;
        // Five numbers for each side, ten in all, with folder 1 first; the order matters only in
        // that both runs write it alike.
        for (const RunCounts* c : {&r.counts1, &r.counts2})
            s.counts << c->folders << c->files << c->bytes << c->leftOut.folders
                     << c->leftOut.files;
        s.outcome = static_cast<int>(r.outcome());
        return s;
    }
};

// "name=content" makes a file, parents as needed.
void createEntries(Fixture& fixture, const QStringList& entries) {
    for (const QString& e : entries) {
        // Splits at the first equals sign: "d1/f=3" makes d1/f holding "3". Without a sign the
        // position is -1, for which left() gives the whole text and mid(0) does too, so the file
        // would hold its own name.
        const qsizetype eq = e.indexOf(u'=');
        fixture.create(e.left(eq), e.mid(eq + 1).toUtf8());
    }
}

// Open descriptors of this process: what a run leaves open after it ended.
int openDescriptors() {
    // Listing the folder opens a descriptor of its own, in each call alike, so what counts is the
    // difference between two calls and not the number itself.
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                   .size());
}

// A slot ending in _data fills the table for the slot of the same name, which then runs once for
// each row. QFETCH finds columns by name and type, and a row streams its values in the order in
// which the columns were added.
class TestEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Size texts carry the separators of the default locale, so expectations such as "1.5 KB" or
    // "1,024 GB" would otherwise depend on the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The unit changes at 1000 of the smaller one while the division is by 1024: 999 stays "999
    // B", and 1000 / 1024 = 0.977 gives "0.98 KB". Two decimals are kept and trailing zeros
    // dropped, so 1152 / 1024 = 1.125 reads "1.13 KB".
    void sizeText_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("german");
        // Rounding comes after the unit is chosen: 1023999 is still below 1000 * 1024, so it stays
        // in KB and rounds up to "1,000 KB", while one byte more gives "0.98 MB". GB is the last
        // unit, so 1024 of them stay "1,024 GB".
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
        // The expected text serves as the row's name too, which is why the German rows below need
        // names of their own.
        for (const auto& r : rows)
            QTest::newRow(r.text) << r.size << QString(r.text) << false;
        // German swaps the two signs: a comma before the decimals and a dot between the thousands.
        QTest::newRow("de 1536") << qint64(1536) << QStringLiteral("1,5 KB") << true;
        QTest::newRow("de 1023999") << qint64(1023999) << QStringLiteral("1.000 KB") << true;
    }
    void sizeText() {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        QFETCH(bool, german);
        // The locale belongs to the whole process, so it is changed for this one call.
        if (german) QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString got = formatFileSize(size);
        // Put back before the comparison, because QCOMPARE leaves the function when it fails and
        // the tests after it would then run in German.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(got, text);
    }

    // The column order holds only a sign: -1 when a comes first, 0 when the two are equal, 1 when
    // b comes first.
    void nameComparison_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("ascii case folds") << "Readme.TXT"
                                          << "README.txt" << 0;
        // The two letters are compared by their codes, and U+00E4 lies above U+00C4, hence 1 and
        // not 0.
        QTest::newRow("other letters do not fold")
            << QString::fromUtf16(u"\u00e4") << QString::fromUtf16(u"\u00c4") << 1;
        QTest::newRow("prefix first") << "abc"
                                      << "ABCD" << -1;
        // The underscore is 0x5F, between "Z" at 0x5A and "a" at 0x61, so it comes after the
        // letters only if these are folded to capitals. The bracket, 0x5B, tests the same edge
        // right after "Z".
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
        // Brings the result down to its sign, since a comparison may return any positive or
        // negative number.
        QCOMPARE((c > 0) - (c < 0), order);
    }

    // Names fill their pool block by block; one that ends exactly at a block's end must not
    // be overwritten by the next.
    void namesAcrossPoolBlocks() {
        FolderTree tree;
        const NodeId root = tree.addRoot("/r");
        tree.beginChildren(root);
        std::vector<std::u16string> names;
        // 600000 names of four units make 2.4 million units, enough to fill many blocks of the
        // pool.
        for (int i = 0; i < 600000; ++i) {
            const std::string n =
                std::to_string(1000 + i % 9000); // four units: blocks fill exactly
            // The digits are ASCII, so widening each char gives the right UTF-16 unit. The vector
            // keeps a copy of its own to compare with after the tree is filled.
            names.emplace_back(n.begin(), n.end());
            tree.addChild(root, names.back(), FileGlyph);
        }
        // Children keep the order in which they were added, so child i must still carry names[i].
        for (std::uint32_t i = 0; i < names.size(); ++i)
            if (tree.name(tree.child(root, i)) != names[i])
                QFAIL(qPrintable(QStringLiteral("name %1 changed").arg(i)));
        // The root's name went in first, ahead of all the blocks that followed.
        QCOMPARE(tree.text(root), QStringLiteral("/r"));
    }

    // A tree leaves the run for a model by moving, with every mark it carries (the folders
    // that could not be listed too); what it leaves behind is empty and usable.
    void treesMoveWhole() {
        Fixture f;
        f.create("d/x", "1");
        f.create("e/z");
        f.create("y");
        Engine e;
        e.scan(f.path());
        FolderTree& scanned = e.run->tree1();
        // The root's children are d, e and y in that order, so child 1 is "e"; EACCES is 13 on
        // Linux, which the dump shows as "!13".
        scanned.setListError(scanned.child(scanned.root(), 1), EACCES);
        const QStringList dump = dumpTree(scanned);
        QVERIFY(dump.contains(" e !13"));
        // After this line the run's own tree has no nodes and no root, which the two checks below
        // rely on.
        FolderTree moved(std::move(scanned));
        QCOMPARE(dumpTree(moved), dump);
        QVERIFY(scanned.empty());
        QCOMPARE(scanned.root(), NoNode);
        FolderTree assigned;
        // The target of the assignment is given content first, so the test also shows that its old
        // nodes and old error do not outlive the move.
        assigned.beginChildren(assigned.addRoot("/old"));
        // Node 1 is "d" in the moved tree: an error kept from before would show on it.
        assigned.setListError(assigned.addChild(0, u"gone", ClosedFolderGlyph), EIO);
        assigned = std::move(moved);
        QCOMPARE(dumpTree(assigned), dump);
        QVERIFY(moved.empty());
        // A tree that was moved from takes a new root, and the dump shows nothing of what it held
        // before.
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
        // Each level is indented by one space. Folders come before files, and within each group
        // "_" sorts after the letters: zdir before _dir, and b.txt before _under.txt.
        QCOMPARE(dumpTree(tree),
                 (QStringList{f.path(), " Bdir", "  x", " empty", " zdir", "  inner.txt", " _dir",
                              " A.txt", " b.txt", " _under.txt"}));
        // Children 0 to 3 are the four folders, so child 4 is the first file, A.txt.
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
        // The file inside .hidden is gone too, although its own name has no dot.
        QCOMPARE(dumpTree(e.scan(f.path())), (QStringList{f.path(), " seen"}));
        // The same Engine can be used again, since scan() starts a new run that takes the filter
        // as it stands now.
        e.filter.skipHidden = false;
        // Root, .hidden, the x inside it, .profile and seen make five.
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
        // 1536 / 1024 is 1.5 and 1600 / 1024 is 1.5625, shown as 1.56. The unmatched folder is one
        // finding; y.dat inside it gets none of its own.
        QCOMPARE(e.findings1,
                 (QStringList{"Folder 'sub' has no match",
                              "File " + ax + " (1.5 KB) is different with " + bx + " (1.56 KB)"}));
        QCOMPARE(e.findings2,
                 (QStringList{"File " + bx + " (1.56 KB) is different with " + ax + " (1.5 KB)"}));
        // The finding texts also go to the log, each pass's after its own heading.
        const QStringList log = QStringList{"Creating folder trees", "Examining folder 1..."} +
                                e.findings1 + QStringList{"Examining folder 2..."} + e.findings2;
        QCOMPARE(e.log, log);
        // A star in the dump marks a bold node. The folder sub carries one and y.dat does not,
        // since the finding belongs to the folder.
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
        // Although folders sort before files in the tree, top.txt is reported first: a level is
        // finished before the pass goes down into d1 and then d2. Unmatched entries are named by
        // their path below the root.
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
        // Contents of exactly one block plus one byte put the difference at the first place after
        // a full block, where a reader that stopped one block early would call the files the same.
        const QByteArray block(4096, 'x'), big(FileComparer::BlockSize, 'y');
        QTest::newRow("ascii case matches") << "Readme.TXT" << QByteArray("a") << "README.txt"
                                            << QByteArray("a") << QStringList() << QStringList();
        // Ä and ä stay two names, so each pass reports the file of its own side.
        QTest::newRow("diaeresis case does not")
            << QString::fromUtf16(u"\u00e4") << QByteArray("a") << QString::fromUtf16(u"\u00c4")
            << QByteArray("a")
            << QStringList{QString::fromUtf16(u"File '\u00e4' (1 B) has no match")}
            << QStringList{QString::fromUtf16(u"File '\u00c4' (1 B) has no match")};
        QTest::newRow("two empty files")
            << "e" << QByteArray() << "e" << QByteArray() << QStringList() << QStringList();
        // The apostrophe is doubled because names are shown between single quotes.
        QTest::newRow("quote doubled")
            << "it's.txt" << QByteArray(10, 'q') << "other" << QByteArray()
            << QStringList{"File 'it''s.txt' (10 B) has no match"}
            << QStringList{"File 'other' (0 B) has no match"};
        // Gives a placeholder with just this side's size; the full text needs both paths, which
        // exist only once the test has made its folders.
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
        // Each side's text begins with its own size, so folder 1 says 1 B and folder 2 says 2 B.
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
            // The four values go in with one arg() call, so a percent sign inside a path is not
            // taken for a place to fill.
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
        // The verdict must agree with the lists: identical exactly when neither pass found
        // something.
        QCOMPARE(identical, findings1.isEmpty() && findings2.isEmpty());
    }

    // Names equal but for the case of ASCII letters may stand side by side in one folder: a
    // name takes its exact twin first, and no entry of the other side is matched twice.
    void namesThatDifferOnlyInCase_data() {
        QTest::addColumn<QStringList>(
            "entries1"); // "name=content"; a name ending in "/" is a folder
        QTest::addColumn<QStringList>("entries2");
        QTest::addColumn<QStringList>("findings1");
        QTest::addColumn<QStringList>("findings2");
        // The two contents differ in length, 5 against 6 bytes, so a crossed pairing of the twins
        // would show up as findings.
        QTest::newRow("twins copied")
            << QStringList{"xt_MARK.h=upper", "xt_mark.h=lower!"}
            << QStringList{"xt_MARK.h=upper", "xt_mark.h=lower!"} << QStringList() << QStringList();
        // Each twin folder holds another file, so pairing N with n would report a and b as
        // unmatched.
        QTest::newRow("twin folders copied")
            << QStringList{"N/a=1", "n/b=2"} << QStringList{"N/a=1", "n/b=2"} << QStringList()
            << QStringList();
        // x.txt takes its exact twin, which leaves X.TXT without a partner even though its name
        // folds to the same text and its content is the same.
        QTest::newRow("a twin on one side only")
            << QStringList{"x.txt=same"} << QStringList{"x.txt=same", "X.TXT=same"} << QStringList()
            << QStringList{"File 'X.TXT' (4 B) has no match"};
        QTest::newRow("case differs across the trees")
            << QStringList{"Photo.JPG=p"} << QStringList{"photo.jpg=p"} << QStringList()
            << QStringList();
        // One entry can serve one partner only: PHOTO.jpg gets photo.jpg, and Photo.JPG is left
        // over.
        QTest::newRow("two variants against one")
            << QStringList{"Photo.JPG=p", "PHOTO.jpg=p"} << QStringList{"photo.jpg=p"}
            << QStringList{"File 'Photo.JPG' (1 B) has no match"} << QStringList();
        // README goes with README first, both holding 22; what remains is Readme with readme, both
        // holding 1. Had Readme taken README by folding, two differences would appear.
        QTest::newRow("exact twins first, the rest by folding")
            << QStringList{"Readme=1", "README=22"} << QStringList{"README=22", "readme=1"}
            << QStringList() << QStringList();
    }
    void namesThatDifferOnlyInCase() {
        QFETCH(QStringList, entries1);
        QFETCH(QStringList, entries2);
        QFETCH(QStringList, findings1);
        QFETCH(QStringList, findings2);
        // The twins of a row sit in one folder, so this test needs a file system that tells names
        // apart by case.
        Fixture a, b;
        createEntries(a, entries1);
        createEntries(b, entries2);
        Engine e;
        const bool identical = e.execute(a.path(), b.path());
        QCOMPARE(e.findings1, findings1);
        QCOMPARE(e.findings2, findings2);
        QCOMPARE(identical, findings1.isEmpty() && findings2.isEmpty());
    }

    // Pairs matched only by folding the case of letters, and unmatched names equal in
    // another Unicode form, are noted once per run, apart from the findings: the verdict
    // stays what the findings make it.
    void notesOnNames_data() {
        QTest::addColumn<QStringList>("entries1"); // "name=content"; "name/" a folder
        QTest::addColumn<QStringList>("entries2");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<int>("findings"); // in both passes together
        // Both show the same word: one has é as the single unit U+00E9, the other has e followed
        // by the accent U+0301.
        const QString nfc = QStringLiteral("caf\u00e9.txt"), nfd = QStringLiteral("cafe\u0301.txt");
        // The pair is matched and its content is the same, so there is a note but no finding, and
        // the outcome stays identical.
        QTest::newRow("case only")
            << QStringList{"Notes.md=n"} << QStringList{"NOTES.md=n"}
            << QStringList{"Names differ in case: 'Notes.md' and 'NOTES.md'"} << 0;
        // The files below pair by their exact names, so only the folder is noted, not each path
        // that runs through it.
        QTest::newRow("case of a folder, once for all it holds")
            << QStringList{"Sub/x=1", "Sub/y=2"} << QStringList{"sub/x=1", "sub/y=2"}
            << QStringList{"Names differ in case: 'Sub' and 'sub'"} << 0;
        // The note does not replace the comparison: the pair's content still yields one finding in
        // each pass.
        QTest::newRow("case, and the content differs")
            << QStringList{"a.TXT=1"} << QStringList{"a.txt=2"}
            << QStringList{"Names differ in case: 'a.TXT' and 'a.txt'"} << 2;
        QTest::newRow("exact twins need no note")
            << QStringList{"x=1", "X=2"} << QStringList{"x=1", "X=2"} << QStringList() << 0;
        // The raw names differ, so the files stay unmatched and count once on each side; the note
        // explains why two seemingly equal names did not meet.
        QTest::newRow("composed against decomposed")
            << QStringList{nfc + "=1"} << QStringList{nfd + "=1"}
            << QStringList{"Names differ in Unicode form: '" + nfc + "' (NFC) and '" + nfd +
                           "' (NFD)"}
            << 2;
        // Only a to z fold: an accented capital is another name in any form.
        QTest::newRow("another letter's case")
            << QStringList{"d/" + nfd.toUpper() + "=1"} << QStringList{"d/" + nfc + "=1"}
            << QStringList() << 2;
        // The first name has one decomposed and one composed é, so it is in neither form and gets
        // no label, while the second is plain NFC.
        QTest::newRow("decomposed folder against composed")
            << QStringList{"e\u0301t\u00e9/x=1"} << QStringList{"\u00e9t\u00e9/x=1"}
            << QStringList{"Names differ in Unicode form: 'e\u0301t\u00e9' and '\u00e9t\u00e9' "
                           "(NFC)"}
            << 2;
        // The decomposed name has its exact partner, so the composed one is left over alone: one
        // finding, and no unmatched name on the other side to set it against.
        QTest::newRow("the twin is matched exactly")
            << QStringList{nfd + "=1"} << QStringList{nfd + "=1", nfc + "=1"} << QStringList() << 1;
        // A file and a folder are not offered as the same entry in another form, so both are
        // reported without a note.
        QTest::newRow("a file against a folder")
            << QStringList{nfc + "=1"} << QStringList{nfd + "/x=1"} << QStringList() << 2;
    }
    void notesOnNames() {
        QFETCH(QStringList, entries1);
        QFETCH(QStringList, entries2);
        QFETCH(QStringList, notes);
        QFETCH(int, findings);
        Fixture a, b;
        createEntries(a, entries1);
        createEntries(b, entries2);
        Engine e;
        e.execute(a.path(), b.path());
        const CompareResult& r = e.run->result();
        QCOMPARE(r.noteTexts(), notes);
        // Notes are kept in a list of their own, so they change neither this sum nor the outcome
        // below it.
        QCOMPARE(qsizetype(r.findings1.size() + r.findings2.size()), qsizetype(findings));
        QCOMPARE(r.outcome(), findings ? CompareResult::Outcome::NotIdentical
                                       : CompareResult::Outcome::Identical);
        for (const QString& note : notes)
            QCOMPARE(e.log.count(note), 1); // logged once, in the pass that met it
        if (!notes.isEmpty()) {
            // The expected path is cut from the first entry: "Sub/x=1" becomes "Sub" at the slash,
            // and "Notes.md=n" becomes "Notes.md" at the equals sign. Notes carry full paths,
            // though their texts show the bare names.
            QCOMPARE(r.notes[0].path, a.path(entries1[0].section(u'/', 0, 0).section(u'=', 0, 0)));
            QCOMPARE(r.notes[0].otherPath,
                     b.path(entries2[0].section(u'/', 0, 0).section(u'=', 0, 0)));
        }
    }

    // Every name reads as itself on one line: control characters and bytes that are not
    // UTF-8 get one visible escape, and a backslash is doubled so that no two names look alike.
    void namesAreShownWithVisibleEscapes_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line break") << QByteArray("a\nb") << QStringLiteral("a\\nb");
        // Here the name really holds a backslash and an n. Doubling the backslash keeps it apart
        // from the line break in the row above.
        QTest::newRow("backslash and n") << QByteArray("a\\nb") << QStringLiteral("a\\\\nb");
        QTest::newRow("tab and return") << QByteArray("\t\r") << QStringLiteral("\\t\\r");
        // Controls without a short form get two hexadecimal digits in capitals.
        QTest::newRow("other controls")
            << QByteArray("\x01\x1f\x7f") << QStringLiteral("\\x01\\x1F\\x7F");
        QTest::newRow("not utf-8")
            << QByteArray("\xff\xfe.txt") << QStringLiteral("\\xFF\\xFE.txt");
        // The same two stray bytes in the other order have to read differently, so the byte values
        // and their order both survive the decoding.
        QTest::newRow("not utf-8 swapped")
            << QByteArray("\xfe\xff.txt") << QStringLiteral("\\xFE\\xFF.txt");
        // These two bytes are valid UTF-8 for U+0085, so the escape names the character and not
        // the single bytes; the same goes for U+2028 below.
        QTest::newRow("C1 control") << QByteArray("\xc2\x85") << QStringLiteral("\\u0085");
        QTest::newRow("line separator")
            << QByteArray("a\xe2\x80\xa8") << QStringLiteral("a\\u2028");
        QTest::newRow("utf-8 as it is")
            << QByteArray("gr\xc3\xbc\xc3\x9f") << QString::fromUtf16(u"gr\u00fc\u00df");
    }
    void namesAreShownWithVisibleEscapes() {
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        // The second folder stays empty, so the name comes out in a "no match" finding, where its
        // shown form can be read.
        Fixture a, b;
        a.createRaw(name, "1");
        Engine e;
        QVERIFY(!e.execute(a.path(), b.path()));
        QCOMPARE(e.findings1, QStringList{"File '" + shown + "' (1 B) has no match"});
    }

    void fileAgainstFolderOfTheSameName() {
        Fixture a, b;
        a.create("x", "abc");
        b.create("x/inside");
        Engine e;
        QVERIFY(!e.execute(a.path(), b.path()));
        // A file and a folder do not pair by name alone. Each pass reports the entry of its own
        // side, and the file inside the folder x gets no finding.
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
        // The path put together from the tree has a single slash after the root, so the delimiter
        // given at the end is not kept twice.
        QCOMPARE(nodePath(e.tree1(), e.tree1().child(0, 0)), a.path() + QStringLiteral("/only"));
    }

    // A scan slow enough that pass 1 compares pairs while both trees are still being listed
    // (as the window runs it): every kind of finding comes out as in the plain order (see
    // Engine::execute), also where a pair has more to tell than same or different.
    void pairsComparedWhileListing() {
        Fixture a, b;
        QStringList entries1, entries2;
        for (int d = 0; d < 120; ++d)
            for (int f = 0; f < 6; ++f) {
                // Three arg() calls fill the folder numbers and the file number and leave %4 open.
                // Filling that later gives the content, so both sides get the same path with
                // contents of their own.
                const QString name = QStringLiteral("d%1/s%2/f%3=%4").arg(d).arg(d % 7).arg(f);
                entries1 << name.arg(f);
                // The divisor 17 hits d0, d17, d34, d51, d68, d85, d102 and d119: eight pairs of
                // one byte each that differ. Their sizes are equal, so only reading them can tell.
                entries2 << name.arg(d % 17 == 0 && f == 2 ? 9 : f);
            }
        // 9 % 7 and 30 % 7 are both 2, so d9/s2 and d30/s2 are folders the loop has already
        // filled, and these entries join an ordinary level.
        entries1 << "d5/only1/x=1"
                 << "d9/s2/Case=1"
                 << "d30/s2/unread=1";
        entries2 << "d7/only2=2"
                 << "d9/s2/CASE=1"
                 << "d30/s2/unread=1";
        createEntries(a, entries1);
        createEntries(b, entries2);
        for (Fixture* f : {&a, &b})
            QCOMPARE(chmod(f->bytes().constData(), 0755), 0);
        // Mode 0 keeps an ordinary user out but not root, which is why the run below goes through
        // asUnprivileged.
        QCOMPARE(chmod(b.bytes("d30/s2/unread").constData(), 0), 0);
        Engine e;
        // Atomic because the pump writes the flag on the run's thread while reads may take place
        // on worker threads.
        std::atomic<bool> listing{false};
        std::atomic<int> readsWhileListing{0};
        // The flag stays up until the step Tree2Built is reported, and the short sleep at each
        // pump stretches the listing so that reads can fall within it.
        e.onPump = [&](int) {
            listing = !e.steps.contains(RunStep::Tree2Built);
            if (listing) std::this_thread::sleep_for(std::chrono::microseconds(300));
        };
        FileComparer::beforeFirstRead = [&](const char*) {
            if (listing) ++readsWhileListing;
        };
        // The hook is static and refers to locals of this test, so it has to go even when a check
        // below leaves early.
        auto unhook = qScopeGuard([] { FileComparer::beforeFirstRead = nullptr; });
        bool identical = true;
        const bool dropped = asUnprivileged([&] { identical = e.execute(a.path(), b.path()); });
        if (!dropped) QSKIP("cannot run as an ordinary user here");
        QVERIFY(readsWhileListing > 0); // the run begun while listing, which runs first
        QVERIFY(!identical);
        // One for each of the eight pairs with changed content; the unreadable file has a finding
        // of another kind.
        QCOMPARE(e.findings1.filter("is different").size(), 8);
        QVERIFY(e.findings1.contains("Folder 'd5/only1' has no match"));
        QVERIFY(e.findings2.contains("File 'd30/s2/unread' cannot be read. Permission denied"));
        // The single note comes from Case against CASE, a pair matched by folding.
        QCOMPARE(e.run->result().notes.size(), std::size_t(1));
    }

    // An abort at the first pump of the scan, as tree 1 is complete, or at the first pump
    // after pass 1's first finding: nothing more is found, the steps and the log end there,
    // and no worker keeps a handle open.
    void abortStopsTheScanAndThePass_data() {
        QTest::addColumn<int>("when");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QList<RunStep>>("steps");
        // An aborted scan still reports the tree it was working on as built, so the list ends with
        // Tree1Built or Tree2Built and not with Scan.
        const QList<RunStep> scan1{RunStep::Scan, RunStep::Tree1Built};
        const QList<RunStep> scan2{RunStep::Scan, RunStep::Tree1Built, RunStep::Tree2Built};
        const QList<RunStep> all{RunStep::Scan,     RunStep::Tree1Built, RunStep::Tree2Built,
                                 RunStep::Pass1,    RunStep::Pass1Done,  RunStep::Pass2,
                                 RunStep::Pass2Done};
        QTest::newRow("during the scan of folder 1")
            << 0 << QStringList{"Creating folder trees"} << scan1;
        QTest::newRow("during the scan of folder 2")
            << 1 << QStringList{"Creating folder trees"} << scan2;
        // Once pass 1 has begun, the remaining steps and the heading of pass 2 still come after an
        // abort, but no further finding does.
        QTest::newRow("after the first finding of pass 1")
            << 2
            << QStringList{"Creating folder trees", "Examining folder 1...",
                           "File '1' (1 B) has no match", "Examining folder 2..."}
            << all;
    }
    void abortStopsTheScanAndThePass() {
        QFETCH(int, when);
        QFETCH(QStringList, log);
        QFETCH(QList<RunStep>, steps);
        Fixture a, b;
        // Each file holds its own name, one byte, and has no partner, so the pass would report 1,
        // 2 and 3 if it were not stopped after the first.
        for (const char* n : {"1", "2", "3"})
            a.create(n, n);
        for (const char* n : {"4", "5", "6"})
            b.create(n, n);
        // Forty matching pairs in folders of their own leave work waiting on both sides when the
        // abort comes. With the three files above they make the 43 counted below.
        for (int d = 0; d < 40; ++d) {
            a.create(QStringLiteral("d%1/x").arg(d), "x");
            b.create(QStringLiteral("d%1/x").arg(d), "x");
        }
        // Taken before the run exists and compared while the Engine is still alive, so the handles
        // must be closed by the end of the run and not just by its destruction.
        const int descriptors = openDescriptors();
        Engine e;
        // Takes the harness's hooks and replaces two of them, so the running and log hooks still
        // work while onPump and the pump count go unused here.
        RunHooks hooks = e.hooks();
        hooks.pump = [&] {
            // The first two log lines are the scan's and the heading of pass 1; a third means that
            // a finding has been logged.
            if (when == 0 || (when == 2 && e.log.size() > 2)) e.running = false;
        };
        // Replaces the harness's hook, so it must record the step itself before it acts on it.
        hooks.step = [&](RunStep s) {
            e.steps << s;
            if (when == 1 && s == RunStep::Tree1Built) e.running = false;
        };
        // Built directly, since start() would hand over the harness's unchanged hooks.
        e.run.emplace(CompareRequest{a.path(), b.path(), e.filter}, hooks);
        e.run->execute();
        e.collect();
        QCOMPARE(e.log, log);
        QCOMPARE(e.steps, steps);
        QVERIFY(e.run->result().aborted);
        // The passes' findings so far; pass 2 examines nothing after the abort.
        QCOMPARE(e.findings1, log.filter("has no match"));
        QVERIFY(e.findings2.isEmpty());
        // An abort during the scan leaves both trees empty and the counts at zero; an abort inside
        // a pass keeps the trees and the file count of the whole folder.
        const bool scanAborted = !steps.contains(RunStep::Pass1);
        QCOMPARE(e.tree1().empty() && e.tree2().empty(), scanAborted);
        QCOMPARE(e.run->result().counts1.files, scanAborted ? 0u : 43u);
        QCOMPARE(openDescriptors(), descriptors);
    }

    void folderChecks_data() {
        QTest::addColumn<QString>("folder1");
        QTest::addColumn<QString>("folder2");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("checked1"); // the texts as far as the check got
        QTest::addColumn<QString>("checked2");
        // Spaces around the text are cut off as the check reaches it. Folder 1 fails first here,
        // so the text of folder 2 keeps its spaces.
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
        // An empty text is reported as a folder that does not exist and is not taken for the
        // current directory.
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
        // Both a and A exist here as two folders, yet names equal but for ASCII case count as one
        // and the same.
        QTest::newRow("same but for ascii case") << "@a"
                                                 << "@A "
                                                 << "Folders to compare are the same."
                                                 << "@a"
                                                 << "@A";
        // A system call would read the path only up to the NUL and find the folder a, which
        // exists, so the NUL has to be noticed before that.
        QTest::newRow("a NUL inside")
            << QStringLiteral("@a") + QChar(0) + QStringLiteral("/b") << "@b"
            << "Folder '@a\\x00/b' doesn't exist."
            << QStringLiteral("@a") + QChar(0) + QStringLiteral("/b") << "@b";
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
        // Puts the fixture's path for each "@". The text comes in by value, so the fetched columns
        // stay as they are.
        const auto at = [&](QString s) { return s.replace(u'@', f.path() + u'/'); };
        Engine e;
        CompareRun& run = e.start(at(folder1), at(folder2));
        QString error;
        // The check is the first part of scan() and reports by an exception; on the row "fine" the
        // error stays empty, as its expected message is.
        try {
            run.scan();
        } catch (const PairviewError& x) {
            error = x.message();
        }
        QCOMPARE(error, at(message));
        // These return the texts after trimming, as far as the check came before it failed.
        QCOMPARE(run.folder1(), at(checked1));
        QCOMPARE(run.folder2(), at(checked2));
        // The check comes after the scan's first log line, and nothing is built after it fails.
        QCOMPARE(e.log.first(), QStringLiteral("Creating folder trees"));
        // Not even the Scan step is reported when a folder is refused.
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
        // Same size, other content: both files are read, 4 bytes on each side. The pair "longer"
        // is settled by its sizes and adds nothing to the bytes.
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
        // sub and sub/deep on side 1, sub and other on side 2; the roots do not count.
        QCOMPARE(result.counts1.folders, 2u);
        QCOMPARE(result.counts2.folders, 2u);
        QCOMPARE(result.counts1.files, std::uint64_t(pairs + 3));
        QCOMPARE(result.counts2.files, std::uint64_t(pairs + 3));
        // With 12 pairs this is 12 * 100 + 4 = 1204 bytes. Pass 2 reports the differing pairs
        // again without adding a second reading.
        const std::uint64_t read = 100u * std::uint64_t(pairs) + 4u;
        QCOMPARE(result.counts1.bytes, read);
        QCOMPARE(result.counts2.bytes, read);
        // The order on side 2 is other, differs, longer and then sub/only2 from the level below,
        // so index 2 is "longer".
        const Finding& longer = result.findings2[2];
        QCOMPARE(int(longer.kind), int(Finding::Kind::FileDiffers));
        QCOMPARE(longer.path, b.path("longer"));
        QCOMPARE(longer.otherPath, a.path("longer"));
        // In pass 2 the finding is told from folder 2: its own file has 3 bytes and the other one
        // 6.
        QCOMPARE(longer.size, 3);
        QCOMPARE(longer.otherSize, 6);
        QCOMPARE(run.tree2().text(longer.node), QStringLiteral("longer"));
        QCOMPARE(run.tree1().text(longer.otherNode), QStringLiteral("longer"));
        const Finding& deep = result.findings1[2];
        QCOMPARE(int(deep.kind), int(Finding::Kind::FolderHasNoMatch));
        QCOMPARE(deep.text, QStringLiteral("Folder 'sub/deep' has no match"));
        // An entry without a match has no partner node to jump to.
        QCOMPARE(deep.otherNode, NoNode);
        QCOMPARE(int(result.findings2[3].kind), int(Finding::Kind::FileHasNoMatch));
        QCOMPARE(result.findings2[3].size, 1);
    }

    // Findings in display order, walking only the part of the tree that holds them.
    void walkOrderOnMarkedPartOnly_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QString>("found");
        QTest::newRow("from the top") << "" << false << "a/x";
        QTest::newRow("next folder") << "a/x" << false << "c/d/y";
        QTest::newRow("round the end") << "c/d/y" << false << "a/x";
        QTest::newRow("backwards from the top") << "" << true << "c/d/y";
        QTest::newRow("backwards round") << "a/x" << true << "c/d/y";
        // b holds no mark, so the walk goes on to the next marked place in display order.
        // Backwards from b/q it goes back to a/x, the nearest one before.
        QTest::newRow("from an unmarked folder") << "b" << false << "c/d/y";
        QTest::newRow("backwards from inside unmarked") << "b/q" << true << "a/x";
    }
    void walkOrderOnMarkedPartOnly() {
        QFETCH(QString, from);
        QFETCH(bool, backwards);
        QFETCH(QString, found);
        FolderTree tree;
        const NodeId root = tree.addRoot("R");
        // Each beginChildren() here is followed by that node's children before another folder is
        // begun.
        tree.beginChildren(root);
        const NodeId a = tree.addChild(root, u"a", ClosedFolderGlyph);
        const NodeId b = tree.addChild(root, u"b", ClosedFolderGlyph);
        const NodeId c = tree.addChild(root, u"c", ClosedFolderGlyph);
        tree.beginChildren(a);
        tree.setBold(tree.addChild(a, u"x", FileGlyph));
        tree.beginChildren(b);
        tree.addChild(b, u"q", FileGlyph);
        tree.beginChildren(c);
        const NodeId d = tree.addChild(c, u"d", ClosedFolderGlyph);
        tree.beginChildren(d);
        tree.setBold(tree.addChild(d, u"y", FileGlyph));
        // Follows a path by name from the root; an empty path gives the root itself. The paths in
        // the table must exist, since an unknown part yields NoNode.
        const auto byPath = [&](const QString& p) {
            NodeId n = root;
            for (const QString& part : p.split('/', Qt::SkipEmptyParts)) {
                NodeId next = NoNode;
                for (std::uint32_t i = 0; i < tree.childCount(n); ++i)
                    if (tree.text(tree.child(n, i)) == part) next = tree.child(n, i);
                n = next;
            }
            return n;
        };
        // No starting place is NoNode and not the root: forwards the walk then begins at the first
        // finding, backwards at the last.
        const NodeId start = from.isEmpty() ? NoNode : byPath(from);
        QCOMPARE(TreeWalk::nextFinding(tree, start, backwards), byPath(found));
        // Only x and y were set bold, yet c and the root report a finding below them, so marking a
        // node is carried up to its ancestors.
        QVERIFY(!tree.holdsFinding(b) && tree.holdsFinding(c) && tree.holdsFinding(root));
    }

    // The verdict line and the counts by kind, and what a selection left out, per side.
    void summaryAtAGlance_data() {
        QTest::addColumn<QStringList>("files1"); // "path=content"; a path ending in / is a folder
        QTest::addColumn<QStringList>("files2");
        // 1: only .txt, hidden entries skipped; 2: the same in every folder; 0: no filter
        QTest::addColumn<int>("onlyTxt");
        QTest::addColumn<bool>("abort"); // once the trees are built
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("leftOutLine");
        // On the row "filter left out", side 1 leaves out the folder sub and the files .h.txt and
        // n.dat, side 2 the folders sub and e. That is {1, 2, 2, 0}, told in the text as 3 folders
        // and 2 files.
        QTest::addColumn<QList<quint64>>("leftOut"); // folders 1, files 1, folders 2, files 2
        const QStringList same{"x.txt=1", "sub/y.txt=2"};
        QTest::newRow("identical") << same << same << 0 << false << "IDENTICAL"
                                   << "" << QList<quint64>{0, 0, 0, 0};
        // d differs; a and the folder only exist in folder 1, b in folder 2. The folder counts
        // once, whatever it holds.
        QTest::newRow("each kind")
            << QStringList{"d=1", "a=1", "only/deep=1"} << QStringList{"d=2", "b=1"} << 0 << false
            << "NOT IDENTICAL: 1 differ in content, 2 only in folder 1, 1 only in folder 2"
            << "" << QList<quint64>{0, 0, 0, 0};
        // Folders are judged by their own extension: the subfolders are left out, and with
        // them what differs inside; the same line says so.
        QTest::newRow("filter left out")
            << QStringList{"x.txt=1", "sub/y.txt=1", ".h.txt=1", "n.dat=1"}
            << QStringList{"x.txt=1", "sub/y.txt=2", "e/"} << 1 << false
            << "IDENTICAL: the selection left out 3 folders and 2 files"
            << "The selection left out 3 folders and 2 files" << QList<quint64>{1, 2, 2, 0};
        // Every folder scanned, the list selects files only: the difference is found.
        QTest::newRow("filter in every folder")
            << QStringList{"x.txt=1", "sub/y.txt=1", ".h.txt=1", "n.dat=1"}
            << QStringList{"x.txt=1", "sub/y.txt=2", "e/"} << 2 << false
            << "NOT IDENTICAL: 1 differ in content, 1 only in folder 2; the selection left "
               "out 2 files"
            << "The selection left out 2 files" << QList<quint64>{0, 2, 0, 0};
        // Everything is left out: a.md and sub.md on side 1, b.md on side 2. The verdict stays
        // identical but says that no file was compared.
        QTest::newRow("no file left to compare")
            << QStringList{"a.md=1", "sub.md/x.txt=1"} << QStringList{"b.md=2"} << 1 << false
            << "IDENTICAL: no file compared; the selection left out 1 folder and 2 files"
            << "The selection left out 1 folder and 2 files" << QList<quint64>{1, 1, 0, 1};
        QTest::newRow("aborted") << same << same << 0 << true << "INCOMPLETE: the run was aborted"
                                 << "" << QList<quint64>{0, 0, 0, 0};
    }
    void summaryAtAGlance() {
        QFETCH(QStringList, files1);
        QFETCH(QStringList, files2);
        QFETCH(int, onlyTxt);
        QFETCH(bool, abort);
        QFETCH(QString, text);
        QFETCH(QString, leftOutLine);
        QFETCH(QList<quint64>, leftOut);
        Fixture a, b;
        for (auto [fixture, files] : {std::pair{&a, &files1}, std::pair{&b, &files2}})
            for (const QString& file : *files) {
                if (file.endsWith(u'/')) {
                    fixture->mkdir(file);
                    continue;
                }
                const qsizetype eq = file.indexOf(u'=');
                fixture->create(file.left(eq), file.mid(eq + 1).toUtf8());
            }
        Engine e;
        // With 0 the Engine's filter stays as it was made, which selects everything.
        if (onlyTxt > 0)
            e.filter = scanFilterFor(
                Selection{SelectionMode::Inclusion, ".txt", true, false, onlyTxt == 2});
        CompareRun& run = e.start(a.path(), b.path());
        QVERIFY(run.scan());
        // Set between the two phases, so that the scan is complete and the abort meets the
        // comparison at its start.
        e.running = !abort;
        const RunSummary summary = summarize(run.compare());
        QCOMPARE(summary.text(), text);
        QCOMPARE((QList<quint64>{summary.leftOut1.folders, summary.leftOut1.files,
                                 summary.leftOut2.folders, summary.leftOut2.files}),
                 leftOut);
        // An empty expectation means that the line must not appear; the log has no empty line that
        // could match it.
        QCOMPARE(e.log.contains(leftOutLine), !leftOutLine.isEmpty());
        if (!leftOutLine.isEmpty()) QCOMPARE(e.log.last(), leftOutLine); // next to the verdict
    }

    // A large tree with a difference, a missing file and a file that cannot be opened deep
    // inside, compared by many workers at once: the trees, the findings and their order are
    // those of the pass's own order; the unreadable file is a finding at its pair, and the
    // pass goes on past it.
    void largeTreeUnderConcurrency() {
        Fixture a, b;
        QStringList expectedTree{a.path()};
        for (int d = 0; d < 30; ++d) {
            const QString dir = QStringLiteral("d%1").arg(d, 2, 10, QLatin1Char('0'));
            expectedTree << " " + dir;
            for (int s = 0; s < 8; ++s) {
                const QString sub = dir + QStringLiteral("/S%1").arg(s);
                // Cuts off the parent: "d05/S6" from position 4 is "S6", and "d05/S6/f11" from
                // position 7 is "f11". The two-digit numbers keep these positions fixed and the
                // names in sorted order.
                expectedTree << "  " + sub.mid(4);
                for (int f = 0; f < 25; ++f) {
                    const QString file =
                        sub + QStringLiteral("/f%1").arg(f, 2, 10, QLatin1Char('0'));
                    expectedTree << "   " + file.mid(7);
                    // The path has 10 characters and is repeated 1 to 5 times: f11 gives 2 * 10 =
                    // 20 bytes, f07 gives 3 * 10 = 30, the sizes expected in the findings.
                    const QByteArray content = file.toUtf8().repeated(1 + f % 5);
                    a.create(file, content);
                    // d12/S3/f07 is not made on side 2, and d05/S6/f11 gets one byte more there,
                    // 21 against 20.
                    if (file != "d12/S3/f07")
                        b.create(file, file == "d05/S6/f11" ? content + "x" : content);
                }
            }
            a.create(dir + "/top.txt", "t");
            b.create(dir + "/top.txt", dir == "d25" ? "u" : "t"); // after the unreadable file
            expectedTree << "  top.txt";
        }
        Engine e;
        QVERIFY(e.start(a.path(), b.path()).scan());
        QCOMPARE(e.steps,
                 (QList<RunStep>{RunStep::Scan, RunStep::Tree1Built, RunStep::Tree2Built}));
        QCOMPARE(dumpTree(e.tree1()), expectedTree);
        // Side 2 lacks one file and no folder, so its tree is smaller by one node.
        QCOMPARE(e.tree2().size(), e.tree1().size() - 1);
        // The comparison below runs as an ordinary user, who has to be able to enter both roots.
        for (Fixture* f : {&a, &b})
            QCOMPARE(chmod(f->bytes().constData(), 0755), 0);
        QCOMPARE(chmod(a.bytes("d20/S1/f13").constData(), 0), 0);
        QString error;
        // The error is kept and checked after the call, because a QCOMPARE inside the lambda would
        // leave only the lambda.
        const bool dropped = asUnprivileged([&] {
            try {
                e.run->compare();
            } catch (const PairviewError& failure) {
                error = failure.message();
            }
        });
        if (!dropped) QSKIP("cannot run as an ordinary user here");
        QCOMPARE(error, QString());
        e.collect();
        const QString changed = "d05/S6/f11", top = "d25/top.txt";
        // The order follows the folders d05, d12, d20 and d25, whichever worker finished first.
        // The unreadable file lies in folder 1, so only this list names it.
        QCOMPARE(e.findings1,
                 (QStringList{"File " + quoted(a.path(changed)) + " (20 B) is different with " +
                                  quoted(b.path(changed)) + " (21 B)",
                              "File 'd12/S3/f07' (30 B) has no match",
                              "File 'd20/S1/f13' cannot be read. Permission denied",
                              "File " + quoted(a.path(top)) + " (1 B) is different with " +
                                  quoted(b.path(top)) + " (1 B)"}));
        QCOMPARE(e.findings2,
                 (QStringList{"File " + quoted(b.path(changed)) + " (21 B) is different with " +
                                  quoted(a.path(changed)) + " (20 B)",
                              "File " + quoted(b.path(top)) + " (1 B) is different with " +
                                  quoted(a.path(top)) + " (1 B)"}));
        QCOMPARE(e.run->result().outcome(), CompareResult::Outcome::NotIdentical);
        QCOMPARE(e.log, (QStringList{"Creating folder trees", "Examining folder 1..."} +
                         e.findings1 + QStringList{"Examining folder 2..."} + e.findings2));
    }

    // A pair from the large size on goes block by block, and the run's thread pumps between
    // every two blocks; an abort at such a pump ends the pair there.
    void largePairPumpsBetweenBlocks_data() {
        QTest::addColumn<bool>("abort");
        QTest::newRow("to the end") << false;
        QTest::newRow("aborted inside") << true;
    }
    void largePairPumpsBetweenBlocks() {
        QFETCH(bool, abort);
        const qint64 blocks = 20;
        QByteArray content(blocks * FileComparer::BlockSize, 'z');
        // Twenty blocks must reach the size from which a pair is read block by block, or the test
        // would look at the quick way.
        QVERIFY(content.size() >= qint64(PairVerdicts::LargeFrom));
        Fixture a, b;
        a.create("big", content);
        // Only the last byte differs, so the pair has to be read to its end before a verdict is
        // possible.
        content.back() = 'y';
        b.create("big", content);
        Engine e;
        QVERIFY(e.start(a.path(), b.path()).scan());
        const RunHooks hooks = e.hooks();
        RunWait wait(hooks);
        TreeComparer comparer(wait);
        std::set<std::uint64_t> seen;
        std::vector<std::uint64_t> progress; // moves inside the pair, by its bytes
        // Set after the scan, so just the pumps of the comparison are recorded.
        e.onPump = [&](int) {
            const std::uint64_t bytes = comparer.bytesRead().walked;
            seen.insert(bytes);
            progress.push_back(comparer.progressDone());
            // Stops at the first pump that sees three blocks read.
            if (abort && bytes >= 3 * FileComparer::BlockSize) e.running = false;
        };
        std::vector<Finding> findings;
        const bool same = comparer.compareNodes(e.run->tree1(), e.run->tree2(), findings);
        QCOMPARE(comparer.bytesRead().other, comparer.bytesRead().walked);
        if (abort) {
            // A pair cut short gives no finding, and exactly three blocks were read: none was
            // begun after the abort.
            QVERIFY(findings.empty());
            QCOMPARE(comparer.bytesRead().walked, 3 * FileComparer::BlockSize);
        } else {
            QVERIFY(!same);
            QCOMPARE(findings.size(), 1u);
            // Each multiple from 1 to 19 blocks must have been seen at a pump, which shows that
            // there was one between every two blocks.
            for (qint64 k = 1; k < blocks; ++k)
                QVERIFY2(seen.count(k * FileComparer::BlockSize), qPrintable(QString::number(k)));
            QVERIFY(std::is_sorted(progress.begin(), progress.end()));
            // Values below the total were seen before the pair was finished; at least 10 different
            // ones show that progress moves within a single pair.
            std::set<std::uint64_t> inside; // while the pair is under way
            for (const std::uint64_t p : progress)
                if (p < comparer.progressTotal()) inside.insert(p);
            QVERIFY(inside.size() >= blocks / 2);
            QCOMPARE(comparer.progressDone(), comparer.progressTotal());
        }
    }

    // How far a pass is: no total while the trees are built; in each pass it only grows, a
    // folder without a match counts with all it holds, and the pass ends at its total.
    void passProgressReachesItsTotal() {
        // Folder 1 has 8 entries below its root: same, x, y, only1, deep, p, q and z. Folder 2 has
        // 6. Each entry weighs 1024 in the totals expected below, whatever its size.
        Fixture a, b;
        createEntries(a, {"same/x=1", "same/y=2", "only1/deep/p=1", "only1/deep/q=1", "z=1"});
        createEntries(b, {"same/x=1", "same/y=3", "z=1", "only2/r=1"});
        Engine e;
        CompareRun& run = e.start(a.path(), b.path());
        QList<CompareRun::Progress> seen[2];
        bool totalInScan = false;
        e.onPump = [&](int) {
            const CompareRun::Progress p = run.progress();
            // Until Tree2Built is reported a total would rest on an unfinished tree, so none may
            // be given.
            if (e.steps.isEmpty() || e.steps.last() == RunStep::Scan ||
                e.steps.last() == RunStep::Tree1Built) {
                totalInScan = totalInScan || p.total.has_value();
            } else if (e.steps.last() == RunStep::Pass1 || e.steps.last() == RunStep::Pass2) {
                QVERIFY(p.total.has_value());
                // The comparison gives 0 for pass 1 and 1 for pass 2, which picks the list.
                seen[e.steps.last() == RunStep::Pass2].append(p);
            }
        };
        // Calls the run itself and not Engine::execute(), which would make two runs and mix their
        // progress in the same lists.
        QVERIFY(!run.execute().identical);
        QVERIFY(!totalInScan);
        // Entries below each root: 8 in folder 1, 6 in folder 2.
        const std::uint64_t totals[2] = {8 * 1024, 6 * 1024};
        for (int pass = 0; pass < 2; ++pass) {
            QVERIFY(!seen[pass].isEmpty());
            std::uint64_t last = 0;
            for (const CompareRun::Progress& p : seen[pass]) {
                QCOMPARE(*p.total, totals[pass]);
                // The value may stand still between two pumps but must not fall back.
                QVERIFY(p.done >= last && p.done <= *p.total);
                last = p.done;
            }
            QCOMPARE(last, totals[pass]); // the last pump comes after the last entry
        }
        QVERIFY(!run.progress().total); // no pass under way
    }

    // The percentage and the time left of a phase, from one look at how far it is.
    void progressEstimate_data() {
        QTest::addColumn<quint64>("done");
        QTest::addColumn<qint64>("total"); // -1: not known yet
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("total not known") << quint64(500) << qint64(-1) << qint64(5000) << "";
        QTest::newRow("nothing to do") << quint64(0) << qint64(0) << qint64(10) << "100%";
        QTest::newRow("just begun") << quint64(0) << qint64(1000) << qint64(100) << "0%";
        QTest::newRow("half, too soon to tell")
            << quint64(50) << qint64(100) << qint64(400) << "50%";
        QTest::newRow("half after two seconds")
            << quint64(50) << qint64(100) << qint64(2000) << "50%, 2 s left";
        // 99 parts at 1.5 s each are 148.5 s, shown as 2 min.
        QTest::newRow("a percent after a second")
            << quint64(1) << qint64(100) << qint64(1500) << "1%, 2 min left";
        // A tenth of a percent after 5 s is too thin a base for a time, so just the percentage is
        // given.
        QTest::newRow("too little after a second")
            << quint64(1) << qint64(1000) << qint64(5000) << "0%";
        // 999 parts at 20 s each are 19980 s, which is 5 h 33 min. After this long a time is given
        // even for so small a share.
        QTest::newRow("too little, but ten seconds in")
            << quint64(1) << qint64(1000) << qint64(20000) << "0%, 5 h 33 min left";
        // The percentage is cut off and not rounded, so 100% is kept for the end; the 0.06 s left
        // are shown as a full second.
        QTest::newRow("almost done is not done")
            << quint64(999) << qint64(1000) << qint64(60000) << "99%, 1 s left";
        QTest::newRow("done") << quint64(1000) << qint64(1000) << qint64(60000) << "100%";
        // 75 parts at 1.2 s are 90 s, rounded to 2 min.
        QTest::newRow("a minute and more")
            << quint64(25) << qint64(100) << qint64(30000) << "25%, 2 min left";
        QTest::newRow("under a minute, by the second")
            << quint64(80) << qint64(100) << qint64(61000) << "80%, 15 s left";
    }
    void progressEstimate() {
        QFETCH(quint64, done);
        QFETCH(qint64, total);
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, text);
        ProgressEstimate estimate;
        // A negative total in the table stands for one that is not known yet.
        estimate.update(done, total < 0 ? std::nullopt : std::optional<std::uint64_t>(total),
                        elapsedMs);
        QCOMPARE(estimate.text(), text);
    }

    // A stall or a burst moves the time left gradually; it runs down while nothing comes.
    void timeLeftDoesNotJump() {
        ProgressEstimate estimate;
        // Reads the time back from the text: "1 min left" gives 60 and "15 s left" gives 15. The
        // times in this test stay far below an hour.
        const auto secondsLeft = [&] {
            const QString t = estimate.timeLeftText();
            return t.endsWith(" min left") ? t.section(' ', 0, 0).toInt() * 60
                                           : t.section(' ', 0, 0).toInt();
        };
        // A steady 1% a second: 100 s in all.
        for (qint64 ms = 1000; ms <= 20000; ms += 100)
            estimate.update(std::uint64_t(ms), 100000, ms);
        QCOMPARE(estimate.timeLeftText(), "1 min left"); // 80 s
        // A burst: half of the rest in a moment; the estimate follows over a few seconds.
        estimate.update(60000, 100000, 20100);
        // At this pace so far the rest would take about 13 s, but the estimate may not drop to
        // that at once.
        QVERIFY(secondsLeft() >= 60);
        // Goes on at the old pace of one unit a millisecond. At 30 s this makes 69900 done and
        // 30100 left, about 30 s even without the burst, so the estimate must have come down to
        // that.
        for (qint64 ms = 20200; ms <= 30000; ms += 100)
            estimate.update(60000 + std::uint64_t(ms - 20100), 100000, ms);
        QVERIFY2(secondsLeft() <= 30, qPrintable(estimate.timeLeftText()));
    }

    // A verdict goes only with the pair it was made for: asked for another pair, or for one
    // never added, the run ends with an error rather than report on the wrong files.
    void verdictsKeepTheirPairs() {
        Fixture a, b;
        for (Fixture* f : {&a, &b}) {
            f->create("x", "1");
            f->create("y", "2");
        }
        Engine e;
        QVERIFY(e.start(a.path(), b.path()).scan());
        const RunHooks hooks = e.hooks();
        RunWait wait(hooks);
        std::atomic<std::uint64_t> bytes1{0}, bytes2{0};
        PairVerdicts verdicts(e.tree1(), e.tree2(), wait, bytes1, bytes2);
        // The root is node 0, and x and y follow it in sorted order in both trees.
        const NodeId x = 1, y = 2;
        verdicts.add(x, x);
        verdicts.add(y, y);
        // Hands over what was added, so that the verdicts can be asked for.
        verdicts.flush();
        PairVerdicts::Verdict v;
        // Verdicts come out in the order the pairs went in, so y is refused while x is next. A
        // refused question takes nothing away, as the loop below still gets both.
        QVERIFY_THROWS_EXCEPTION(PairviewError, verdicts.take(y, y, v));
        QVERIFY_THROWS_EXCEPTION(PairviewError, verdicts.take(x, y, v));
        for (NodeId n : {x, y}) {
            QVERIFY(verdicts.take(n, n, v));
            QCOMPARE(v.result, FileComparer::Result::Same);
        }
        // Both verdicts are gone, so asking for x again is an error and not an old answer.
        QVERIFY_THROWS_EXCEPTION(PairviewError, verdicts.take(x, x, v));
    }

    // Two files that the scan listed as regular are read without asking for their sizes:
    // a read shorter than the workers' block is the end. At and past that block, empty,
    // or grown after the scan, they still compare by what they hold when read.
    void pairsReadWithoutSizes_data() {
        QTest::addColumn<QByteArray>("content1");
        QTest::addColumn<QByteArray>("content2");
        QTest::addColumn<QByteArray>("grown1"); // appended after the scan
        QTest::addColumn<QByteArray>("grown2");
        QTest::addColumn<bool>("same");
        const QByteArray block(qsizetype(PairVerdicts::WorkerBlock), 'b');
        // Three full blocks and a rest of 17 bytes, so the end is found by a short read after
        // several full ones.
        const QByteArray longer(3 * block.size() + 17, 'l');
        QByteArray lastDiffers = longer, firstDiffers = longer;
        lastDiffers.back() = 'x';
        firstDiffers[0] = 'x';
        // Added last because each row streams this value last.
        QTest::addColumn<bool>("ring");
        const QByteArray none, abc("abc");
        // Each case read both ways: many files opened and read at once, and one by one.
        const auto row = [](const char* name, const QByteArray& c1, const QByteArray& c2,
                            const QByteArray& g1, const QByteArray& g2, bool same) {
            for (const bool ring : {true, false})
                QTest::addRow("%s, %s", name, ring ? "ring" : "plain")
                    << c1 << c2 << g1 << g2 << same << ring;
        };
        row("both empty", none, none, none, none, true);
        row("empty and one byte", none, "1", none, none, false);
        row("a block each", block, block, none, none, true);
        row("a block and a byte", block, block + "1", none, none, false);
        row("longer than a block", longer, longer, none, none, true);
        row("longer, the last byte differs", longer, lastDiffers, none, none, false);
        row("longer, the first byte differs", firstDiffers, longer, none, none, false);
        // When scanned, both files had 3 bytes and the same content; only reading on to the real
        // end shows that one has grown.
        row("one grew after the scan", abc, abc, longer, none, false);
        row("both grew alike", abc, abc, longer, longer, true);
        row("both grew, the ends differ", abc, abc, longer, lastDiffers, false);
    }
    void pairsReadWithoutSizes() {
        QFETCH(QByteArray, content1);
        QFETCH(QByteArray, content2);
        QFETCH(QByteArray, grown1);
        QFETCH(QByteArray, grown2);
        QFETCH(bool, same);
        QFETCH(bool, ring);
        // Skips just the ring rows where the ring is not available; the plain rows run everywhere.
        if (const QString why = ring ? ringMissing() : QString(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const RingRow reads(ring);
        // Files just made count as left alone, so that they are read the quick way.
        const auto margin = FileComparer::quietMargin;
        // The margin is static, so it has to go back even when a check leaves the test early.
        auto restore = qScopeGuard([margin] { FileComparer::quietMargin = margin; });
        FileComparer::quietMargin = std::chrono::nanoseconds(0);
        Fixture a, b;
        a.create("f", content1);
        b.create("f", content2);
        Engine e;
        QVERIFY(e.start(a.path(), b.path()).scan());
        QVERIFY(e.tree1().listedRegular(1) && e.tree2().listedRegular(1));
        // The files change between scan() and compare(), so the sizes the scan could have seen are
        // out of date.
        for (const auto& [fixture, grown] : {std::pair{&a, grown1}, std::pair{&b, grown2}}) {
            QFile f(fixture->path("f"));
            QVERIFY(f.open(QIODevice::Append));
            QCOMPARE(f.write(grown), grown.size());
        }
        e.run->compare();
        QCOMPARE(e.collect(), same);
        QCOMPARE(e.findings1.size(), same ? 0 : 1);
        QCOMPARE(e.findings2.size(), same ? 0 : 1);
        // Confirms that the pair was read in the way the row asks for, since the verdict would be
        // the same either way.
        QCOMPARE(reads.ringRead(), ring);
    }

    // Many files opened and read at once: each gets its own bytes or its own error, and a
    // batch after a failed one starts clean.
    void ringReadsEachFile() {
        if (const QString why = ringMissing(); !why.isEmpty()) QSKIP(qPrintable(why));
        const auto ring = RingReads::make(8, 4096);
        QVERIFY(ring);
        Fixture a;
        a.create("small", "abc");
        a.create("empty", "");
        a.create("block", QByteArray(4096 + 10, 'k'));
        a.create("folder/inside", "x");
        // The names below are opened relative to this folder, so the descriptor must stay open
        // through both rounds.
        const UniqueFd dir(::open(a.bytes().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        QVERIFY(dir.valid());
        // A result is the number of bytes read, or a negative error code. "folder" can be opened
        // but not read, hence EISDIR, and "block" has 4106 bytes of which 4096 fit.
        const struct {
            const char* name;
            int result;
            QByteArray data;
        } cases[] = {
            {"small", 3, "abc"},
            {"missing", -ENOENT, {}},
            {"empty", 0, {}},
            {"folder", -EISDIR, {}},
            {"block", 4096, QByteArray(4096, 'k')},
            {"small", 3, "abc"}, // a second open of one file, in a slot of its own
        };
        // The second round uses the same ring after two failed entries, so errors left over from
        // the first would show.
        for (int round = 0; round < 2; ++round) {
            for (const auto& c : cases)
                ring->add(dir.get(), c.name);
            QVERIFY(ring->run());
            for (unsigned i = 0; i < ring->size(); ++i) {
                // Results are asked for in the order of adding, whichever read finished first.
                QCOMPARE(ring->result(i), cases[i].result);
                if (cases[i].result > 0)
                    QCOMPARE(QByteArray(ring->data(i), cases[i].result), cases[i].data);
            }
            ring->clear();
        }
    }

    // A worker may signal while it holds a lock that the waiter's look at it takes too:
    // the look must not run under the wait's own lock (here the look signals itself).
    void waitLooksOutsideItsLock() {
        RunHooks hooks;
        RunWait wait(hooks);
        int looks = 0;
        // The look signals twice and succeeds at the third call. Under the wait's own lock
        // notify() would block for good, and as nobody else signals here, a signal given during
        // the look must not be lost.
        QVERIFY(wait.until([&] {
            if (++looks == 3) return true;
            wait.notify();
            return false;
        }));
        QCOMPARE(looks, 3);
    }

    void linkCyclesEndInAnEmptyFolder() {
        Fixture a;
        // The links lead back to the root (up, self) or to their own folder (again), so following
        // them would go on without end.
        a.create("d/file");
        QCOMPARE(symlink("..", a.bytes("d/up").constData()), 0);
        QCOMPARE(symlink("../d", a.bytes("d/again").constData()), 0);
        QCOMPARE(symlink(a.bytes().constData(), a.bytes("self").constData()), 0);
        Engine e;
        // Each link is listed as a folder, and so sorts before the file, but has no children of
        // its own.
        QCOMPARE(dumpTree(e.scan(a.path())),
                 (QStringList{a.path(), " d", "  again", "  up", "  file", " self"}));
    }

    void namesThatAreNotUtf8() {
        Fixture a, b;
        // The contents are the same on purpose of the check: if both stray bytes decoded to one
        // replacement character, the names would match and the pair would pass as identical.
        a.createRaw("bad\xff", "same");
        b.createRaw("bad\xfe", "same");
        a.createRaw("both\xe9", "one");
        b.createRaw("both\xe9", "two");
        // The decoded form has to give back the original byte, or the file could not be opened
        // under that name.
        const QString both = FileNames::decode("both\xe9");
        QCOMPARE(FileNames::encode(both), QByteArray("both\xe9"));
        Engine e;
        QVERIFY(!e.execute(a.path(), b.path()));
        QCOMPARE(e.findings1.size(), 2);
        QCOMPARE(e.findings1[0], QStringLiteral("File 'bad\\xFF' (4 B) has no match"));
        QVERIFY(e.findings1[1].startsWith("File " + quoted(a.path(both)) + " (3 B) is different"));
    }

    void fileNameBytesRoundTrip_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QByteArray("plain.txt");
        QTest::newRow("utf-8") << QByteArray("gr\xc3\xbc\xc3\x9f \xf0\x9f\x98\x80");
        QTest::newRow("stray bytes") << QByteArray("\xff\xfe\x80");
        // These bytes would spell the lone surrogate U+DC80, which is not valid UTF-8, so they
        // have to be kept as three stray bytes.
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xb2\x80");
        // C0 AF is a two-byte spelling of the slash; read as one it would come back as a single
        // byte.
        QTest::newRow("overlong") << QByteArray("\xc0\xaf");
        QTest::newRow("truncated") << QByteArray("a\xe2\x82");
    }
    void fileNameBytesRoundTrip() {
        QFETCH(QByteArray, bytes);
        QCOMPARE(
            FileNames::encode(FileNames::decode(std::string_view(bytes.constData(), bytes.size()))),
            bytes);
    }

    // A level with many pairs is compared on two cores; the findings keep their order, and
    // a file that cannot be read takes its place among them in the pass over its tree.
    void manyPairsKeepTheirOrder() {
        Fixture a, b;
        for (int i = 0; i < 60; ++i) {
            const QString name = QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
            a.create(name, QByteArray(100 + i, 'a'));
            // i % 7 == 3 holds for 3, 10, 17 and so on up to 59, nine pairs in all. Sizes are
            // equal within a pair, so each has to be read.
            b.create(name, QByteArray(100 + i, i % 7 == 3 ? 'b' : 'a'));
        }
        for (Fixture* f : {&a, &b})
            QCOMPARE(chmod(f->bytes().constData(), 0755), 0);
        // 45 % 7 is 3, so this pair's content differs too, but without a reading there is no
        // verdict on it, just the error.
        QCOMPARE(chmod(b.bytes("f45").constData(), 0), 0);
        Engine e;
        QVERIFY(e.start(a.path(), b.path()).scan());
        const bool dropped = asUnprivileged([&] { e.run->compare(); });
        if (!dropped) QSKIP("cannot run as an ordinary user here");
        e.collect();
        QStringList expected1, expected2;
        for (int i = 3; i < 60; i += 7) {
            const QString name = QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
            if (name == "f45") {
                // The unreadable file lies in folder 2, so it takes its place in the second list
                // and the first does not mention it.
                expected2 << "File 'f45' cannot be read. Permission denied";
                continue;
            }
            // For f03 this gives "103 B)", which ends both halves of the sentence because the two
            // files are of one size.
            const QString size = QString::number(100 + i) + " B)";
            expected1 << "File " + quoted(a.path(name)) + " (" + size + " is different with " +
                             quoted(b.path(name)) + " (" + size;
            expected2 << "File " + quoted(b.path(name)) + " (" + size + " is different with " +
                             quoted(a.path(name)) + " (" + size;
        }
        QCOMPARE(e.findings1, expected1);
        QCOMPARE(e.findings2, expected2);
    }

    // A run over trees larger than the machine's memory stops with a word that names the
    // way that needs no trees, before the system would kill it.
    void treesTooLargeForMemory() {
        Fixture a, b;
        for (int i = 0; i < 200; ++i)
            a.create(QStringLiteral("d%1/x").arg(i));
        b.create(QStringLiteral("x"));
        // A room of 1 makes even these small trees too large. The setting is static, so the guard
        // below puts it back to 0 for the tests that follow.
        CompareRun::treeRoom = 1;
        auto restore = qScopeGuard([] { CompareRun::treeRoom = 0; });
        Engine e;
        try {
            // The exception leaves execute() before a finding is collected, but the run stays in
            // the Engine, so its emptied tree can still be looked at below.
            e.execute(a.path(), b.path());
            QFAIL("the run went on");
        } catch (const PairviewError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("pairview --check")),
                     qPrintable(error.message()));
        }
        QVERIFY(e.tree1().empty());
    }

    void deepChainsNeedNoLongPaths() {
        Fixture a, b;
        QString rel;
        // Each level adds 27 characters, 300 levels 8100, about twice the 4096 a path may have on
        // Linux, so files have to be reached folder by folder.
        for (int i = 0; i < 300; ++i)
            rel += QStringLiteral("level-with-a-long-name-%1/").arg(i, 3, 10, QLatin1Char('0'));
        a.create(rel + "leaf", "a");
        b.create(rel + "leaf", "b");
        QVERIFY(a.path(rel).size() > 4096); // too long to be opened by name
        Engine e;
        QVERIFY(!e.execute(a.path(), b.path()));
        QCOMPARE(e.findings1.size(), 1);
        QCOMPARE(e.findings2.size(), 1);
        // The root, 300 folders and the leaf.
        QCOMPARE(e.tree1().size(), 302u);
    }
};

// The engine needs no screen, so the tests run with a plain core application. The generated code
// is included below because the class is declared in a source file.
QTEST_GUILESS_MAIN(TestEngine)
#include "test_engine.moc"
