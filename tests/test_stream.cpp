// The streamed run: two sides compared as they are read give, line for line, what a run
// over both whole trees gives.
#include "TestSupport.h"
#include "base/Error.h"
#include "base/FileNames.h"
#include "engine/manifest/ManifestWriter.h"
#include "engine/run/CompareRun.h"
#include "engine/run/RunRequest.h"
#include "engine/run/RunSummary.h"
#include "engine/stream/Checkpoint.h"
#include "engine/stream/FindingStore.h"
#include "engine/stream/ManifestLevels.h"
#include "engine/stream/ManifestSort.h"

#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// As createFiles makes them, and "name->target" makes a link.
void makeTree(Fixture& f, const QStringList& entries) {
    QStringList files;
    for (const QString& e : entries) {
        if (const qsizetype arrow = e.indexOf(QStringLiteral("->")); arrow > 0) {
            f.mkdir(e.left(arrow).section(u'/', 0, -2));
            QVERIFY(QFile::link(e.mid(arrow + 2), f.path(e.left(arrow))));
        } else {
            files << e;
        }
    }
    createFiles(f, files);
}

std::string manifestOf(const QString& folder, Selection selection = {},
                       DigestKind digest = DigestKind::Sha256) {
    ManifestWriter writer({folder, selection, digest, false}, {});
    std::string text;
    writer.write([&](std::string_view piece) { text.append(piece); });
    return text;
}

// What a run shows: its log, its findings, notes, counts and verdict line.
struct Shown {
    QStringList log;
    QStringList findings1, findings2, notes;
    QString verdict;
    std::uint64_t folders1 = 0, files1 = 0, folders2 = 0, files2 = 0;
    std::uint64_t bytes1 = 0, bytes2 = 0; // content read, as --json's summary counts it
    bool operator==(const Shown&) const = default;
};

QDebug operator<<(QDebug d, const Shown& s) {
    return d << s.log << s.verdict << s.folders1 << s.files1 << s.folders2 << s.files2 << s.bytes1
             << s.bytes2;
}

// trees, when given, tells whether the run kept the trees (a run over whole trees does).
// With a checkpoint, the run stops when it is asked whether to go on for the stopAt-th time
// (0: never).
Shown runOf(const QString& one, const QString& two, bool streamed, Selection selection = {},
            bool* trees = nullptr, const QString& checkpoint = {}, int stopAt = 0) {
    Shown shown;
    RunHooks hooks;
    hooks.log = [&](const QString& line) { shown.log << line; };
    int asked = 0;
    hooks.running = [&] { return stopAt == 0 || ++asked < stopAt; };
    CompareRequest request = compareRequest(one, two, selection);
    request.streamed = streamed;
    request.checkpointFile = checkpoint;
    CompareRun run(request, hooks);
    const CompareResult& r = run.execute();
    shown.findings1 = r.texts1();
    shown.findings2 = r.texts2();
    shown.notes = r.noteTexts();
    shown.verdict = QStringLiteral("Result: ") + summarize(r).text();
    if (trees) *trees = !run.tree1().empty();
    shown.folders1 = r.counts1.folders;
    shown.files1 = r.counts1.files;
    shown.folders2 = r.counts2.folders;
    shown.files2 = r.counts2.files;
    shown.bytes1 = r.counts1.bytes;
    shown.bytes2 = r.counts2.bytes;
    return shown;
}

// The entry "./name" marked as one its writer could not read: a folder's line followed by
// a comment that says why, or a file's without its size and digest.
std::string withUnreadable(std::string text, const std::string& name, int error) {
    const std::string start = "./" + name + " type=";
    const std::size_t at = text.find(start);
    if (at == std::string::npos) return text;
    const std::size_t end = text.find('\n', at);
    const std::string why = "# unreadable ./" + name + ' ' + std::to_string(error) + '\n';
    if (text.compare(at + start.size(), 3, "dir") == 0) return text.insert(end + 1, why);
    return text.replace(at, end + 1 - at, start + "file\n" + why);
}

// The manifest in another order than the run's, as a reader still takes it: its folders by
// their bytes (each after its own folder), then its other entries last first; or, with
// keepOrder, in its own order. An entry keeps the lines that say it could not be read right
// after it. The root's line goes on over two lines, which no listing reads as it comes.
std::string reordered(const std::string& text, bool keepOrder = false) {
    std::vector<std::string> head, folders, others, tail;
    std::vector<std::string>* last = nullptr; // where the last entry went
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = text.find('\n', from);
        const std::string line = text.substr(from, end - from + 1);
        from = end + 1;
        if (line == ". type=dir\n") {
            head.push_back(". \\\n  type=dir\n");
        } else if (line.starts_with("./")) {
            last = keepOrder || line.find(" type=dir") != std::string::npos ? &folders : &others;
            last->push_back(line);
        } else if (last && line.starts_with("# unreadable")) {
            last->back() += line;
        } else {
            (last ? tail : head).push_back(line);
        }
    }
    if (!keepOrder) std::sort(folders.begin(), folders.end());
    std::reverse(others.begin(), others.end());
    std::string out;
    for (const auto* part : {&head, &folders, &others, &tail})
        for (const std::string& line : *part)
            out += line;
    return out;
}

// Findings that go to a file at once, and pass 2's sorted a few at a time: the ways of many
// findings, with few.
struct FewInMemory {
    FewInMemory() {
        FindingStore::memoryRoom = 1;
        FindingStore::sortRoom = 300;
    }
    ~FewInMemory() {
        FindingStore::memoryRoom = std::size_t(8) << 20;
        FindingStore::sortRoom = std::size_t(48) << 20;
    }
};

} // namespace

class TestStream : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Two trees as folders or manifests, compared streamed and whole: the same run, line
    // for line.
    void sidesAsTheyAreRead_data() {
        QTest::addColumn<QStringList>("entries1");
        QTest::addColumn<QStringList>("entries2");
        QTest::addColumn<QString>("unreadable"); // an entry of tree 1 marked unreadable
        QTest::addColumn<QString>("include");    // an extension list for the run's selection
        const QString nfc = QStringLiteral("caf\u00e9.txt"), nfd = QStringLiteral("cafe\u0301.txt");
        QTest::newRow("identical")
            << QStringList{"a/b/c=1", "a/d=2", "e=3", "f/"}
            << QStringList{"a/b/c=1", "a/d=2", "e=3", "f/"} << QString() << QString();
        QTest::newRow("every kind of difference")
            << QStringList{"top=1", "d1/x=1", "d1/only1/deep/y=2", "d2/z=same", "d3/f=x", "g=1"}
            << QStringList{"top=2", "d1/x=1", "d2/z=same", "d2/only2/w=9", "d3/", "h=1", "d4/k=1"}
            << QString() << QString();
        QTest::newRow("a file against a folder")
            << QStringList{"same=1", "n/x=1"} << QStringList{"same/y=1", "n=1"} << QString()
            << QString();
        QTest::newRow("case twins, exact first")
            << QStringList{"Readme=1", "README=22", "AB/x=1", "Ab/y=2"}
            << QStringList{"README=22", "readme=1", "Ab/y=2", "aB/x=1"} << QString() << QString();
        QTest::newRow("case twin folders paired out of order")
            << QStringList{"AB/x=1", "AB/in/p=1", "Ab/y=2", "Ab/in/q=1"}
            << QStringList{"Ab/y=2", "Ab/in/q=2", "aB/x=1", "aB/in/p=1", "aB/in/r=1"} << QString()
            << QString();
        QTest::newRow("notes") << QStringList{"Notes.md=n", nfc + "=1", "Sub/x=1"}
                               << QStringList{"NOTES.md=n", nfd + "=1", "sub/x=2"} << QString()
                               << QString();
        QTest::newRow("names that need escapes")
            << QStringList{"sp ace/t\tab=1", "back\\slash=2", "hash#=3"}
            << QStringList{"sp ace/t\tab=1", "back\\slash=3", "other=3"} << QString() << QString();
        QTest::newRow("links") << QStringList{"t=1", "l1->t", "l2->nowhere", "dl->sub", "sub/a=1"}
                               << QStringList{"t=1", "l1->t", "l2->elsewhere", "sub/a=1"}
                               << QString() << QString();
        QTest::newRow("an unreadable folder")
            << QStringList{"locked/", "open/a=1"} << QStringList{"locked/x=1", "open/a=2"}
            << QStringLiteral("locked") << QString();
        QTest::newRow("an unreadable file") << QStringList{"in/secret.bin=1", "in/open=1"}
                                            << QStringList{"in/secret.bin=1", "in/open=2"}
                                            << QStringLiteral("in/secret.bin") << QString();
        QTest::newRow("a selection")
            << QStringList{"a.txt=1", "b.jpg=1", "sub.txt/c.jpg=1", "sub.txt/d.txt=1"}
            << QStringList{"a.txt=2", "b.jpg=2", "sub.txt/d.txt=2"} << QString()
            << QStringLiteral(".txt");
    }
    void sidesAsTheyAreRead() {
        QFETCH(QStringList, entries1);
        QFETCH(QStringList, entries2);
        QFETCH(QString, unreadable);
        QFETCH(QString, include);
        Fixture a, b, out;
        makeTree(a, entries1);
        makeTree(b, entries2);
        std::string one = manifestOf(a.path());
        if (!unreadable.isEmpty()) one = withUnreadable(one, unreadable.toStdString(), 13);
        out.create("1.mtree", QByteArray::fromStdString(one));
        out.create("2.mtree", QByteArray::fromStdString(manifestOf(b.path())));
        QVERIFY(ManifestLevels::check(out.path("1.mtree")).streamable);
        Selection selection;
        if (!include.isEmpty()) selection = {SelectionMode::Inclusion, include, false, false};
        // Manifests both ways, folders (where they hold what the manifests say), and a
        // folder against a manifest.
        QList<std::pair<QString, QString>> sides{{out.path("1.mtree"), out.path("2.mtree")},
                                                 {out.path("2.mtree"), out.path("1.mtree")}};
        if (unreadable.isEmpty())
            sides += {{a.path(), b.path()},
                      {b.path(), a.path()},
                      {a.path(), out.path("2.mtree")},
                      {out.path("2.mtree"), a.path()}};
        for (const auto& [one, two] : sides) {
            bool trees = true;
            const Shown streamed = runOf(one, two, true, selection, &trees);
            QVERIFY(!trees);
            const Shown whole = runOf(one, two, false, selection);
            QCOMPARE(streamed, whole);
            const FewInMemory few;
            QCOMPARE(runOf(one, two, true, selection), whole);
        }
        // The first manifest in another order, and in the run's order with a line that goes
        // on: sorted (or passed through), in one run or in a run an entry, it is the run of
        // the manifest in the run's order.
        const std::size_t runBytes = ManifestSort::runBytes;
        auto restore = qScopeGuard([runBytes] { ManifestSort::runBytes = runBytes; });
        for (const bool keepOrder : {false, true}) {
            out.create("r.mtree", QByteArray::fromStdString(reordered(one, keepOrder)));
            QVERIFY(!ManifestLevels::check(out.path("r.mtree")).streamable);
            for (const std::size_t bound : {runBytes, std::size_t(1)}) {
                ManifestSort::runBytes = bound;
                for (const bool first : {true, false}) {
                    const QString r = out.path("r.mtree"), in = out.path("1.mtree"),
                                  two = out.path("2.mtree");
                    bool trees = true;
                    Shown sorted = first ? runOf(r, two, true, selection, &trees)
                                         : runOf(two, r, true, selection, &trees);
                    QVERIFY(!trees);
                    QCOMPARE(sorted, first ? runOf(r, two, false, selection)
                                           : runOf(two, r, false, selection));
                    for (QStringList* texts : {&sorted.log, &sorted.findings1, &sorted.findings2})
                        texts->replaceInStrings(r, in);
                    QCOMPARE(sorted, first ? runOf(in, two, true, selection)
                                           : runOf(two, in, true, selection));
                }
            }
        }
    }

    // What cannot be read level by level goes the whole way, and trouble is worded as the
    // whole reading words it.
    void manifestsThatCannotBeStreamed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("streamable");
        const QString head = QStringLiteral("#mtree\n. type=dir\n");
        QTest::newRow("written order") << head +
                                              "./a type=dir\n./a/x type=file size=1 "
                                              "sha256digest=" +
                                              QString(64, u'0') +
                                              "\n./b type=file size=0 "
                                              "sha256digest=" +
                                              QString(64, u'1') + "\n"
                                       << true;
        QTest::newRow("an entry after its folder closed")
            << head + "./a type=dir\n./b type=dir\n./a/x type=file size=1 sha256digest=" +
                   QString(64, u'0') + "\n"
            << false;
        QTest::newRow("relative entries")
            << head + "a type=dir\nx type=file size=1 sha256digest=" + QString(64, u'0') + "\n..\n"
            << false;
        QTest::newRow("defaults by /set") << head + "/set type=file\n" << false;
        // Read strictly where its folder is listed, with the whole reading's words.
        QTest::newRow("an unknown keyword") << head + "./a type=dir frob=1\n" << true;
        QTest::newRow("cut off") << QStringLiteral("#mtree\n# pairview-manifest 1\n. type=dir\n")
                                 << false;
        // Sorted first, then read strictly where its folder is listed: the manifest's lines.
        const QString file = QStringLiteral(" type=file size=1 sha256digest=") + QString(64, u'0');
        QTest::newRow("a name twice, in another order")
            << head + "./b type=dir\n./a type=dir\n./b/x" + file + "\n./a/x" + file + "\n./b/x" +
                   file + "\n"
            << false;
        QTest::newRow("an unreadable folder that holds entries, relative")
            << head + "a type=dir\n..\n# unreadable ./a 13\n./a/x" + file + "\n"
            << false;
        QTest::newRow("a bad line after relative entries")
            << head + "a type=dir\nx" + file + "\n..\nb type=dir frob=1\n"
            << false;
        QTest::newRow("another order, nothing wrong")
            << head + "./b type=dir\n./a type=dir\n./b/x" + file + "\n./a/x" + file + "\n./c" +
                   file + "\n"
            << false;
    }
    void manifestsThatCannotBeStreamed() {
        QFETCH(QString, text);
        QFETCH(bool, streamable);
        Fixture out;
        out.create("m.mtree", QByteArray::fromStdString(text.toStdString()));
        QCOMPARE(ManifestLevels::check(out.path("m.mtree")).streamable, streamable);
        // Either way the run says what a whole reading says.
        out.create("other.mtree", QByteArray::fromStdString("#mtree\n. type=dir\n"));
        const auto outcome = [&](bool streamed) {
            try {
                return runOf(out.path("m.mtree"), out.path("other.mtree"), streamed);
            } catch (const PairviewError& e) {
                Shown trouble;
                trouble.log = QStringList{e.message()};
                return trouble;
            }
        };
        const Shown whole = outcome(false);
        const std::size_t runBytes = ManifestSort::runBytes;
        auto restore = qScopeGuard([runBytes] { ManifestSort::runBytes = runBytes; });
        for (const std::size_t bound : {runBytes, std::size_t(1)}) {
            ManifestSort::runBytes = bound;
            QCOMPARE(outcome(true), whole);
        }
    }

    // A sort with nowhere to put its temporary files ends the run with the reason.
    void sortWithoutTemporaryFolder() {
        Fixture out, empty;
        out.create("m.mtree", "#mtree\n. \\\n type=dir\n");
        const QByteArray was = qgetenv("TMPDIR");
        auto restore = qScopeGuard([was] { qputenv("TMPDIR", was); });
        qputenv("TMPDIR", FileNames::encode(out.path("m.mtree")));
        try {
            runOf(out.path("m.mtree"), empty.path(), true);
            QFAIL("the run went on without its temporary files");
        } catch (const PairviewError& e) {
            QCOMPARE(
                e.message(),
                QStringLiteral("Cannot make a temporary file in '%1'. ").arg(out.path("m.mtree")) +
                    systemErrorText(ENOTDIR));
        }
    }

    // A run stopped anywhere and started again with its checkpoint ends as an unbroken run
    // ends: its log, findings, notes, counts and verdict.
    void resumedRunsEndAsUnbrokenOnes_data() {
        QTest::addColumn<bool>("manifests");
        QTest::addColumn<bool>("few");    // findings in memory: none, the file holds them
        QTest::addColumn<bool>("sorted"); // manifests in another order, sorted by each run
        QTest::newRow("folders") << false << false << false;
        QTest::newRow("manifests") << true << false << false;
        QTest::newRow("folders, findings in the file at once") << false << true << false;
        QTest::newRow("manifests, findings in the file at once") << true << true << false;
        QTest::newRow("manifests in another order") << true << false << true;
    }
    void resumedRunsEndAsUnbrokenOnes() {
        QFETCH(bool, manifests);
        QFETCH(bool, few);
        QFETCH(bool, sorted);
        std::optional<FewInMemory> rooms;
        if (few) rooms.emplace();
        Fixture a, b, out;
        makeTree(a, {"top=1", "d1/x=1", "d1/only1/deep/y=2", "d2/z=same", "d3/f=x", "g=1",
                     "Notes.md=n", "AB/x=1", "AB/in/p=1", "Ab/y=2", "m/n/o/p=1", "m/n/q=1"});
        makeTree(b, {"top=2", "d1/x=1", "d2/z=same", "d2/only2/w=9", "d3/", "h=1", "d4/k=1",
                     "NOTES.md=n", "Ab/y=2", "aB/x=1", "aB/in/p=2", "m/n/o/p=2", "m/n/q=1"});
        QString one = a.path(), two = b.path();
        if (manifests) {
            const auto form = [sorted](const std::string& text) {
                return QByteArray::fromStdString(sorted ? reordered(text) : text);
            };
            out.create("1.mtree", form(manifestOf(a.path())));
            out.create("2.mtree", form(manifestOf(b.path())));
            one = out.path("1.mtree");
            two = out.path("2.mtree");
        }
        const Shown unbroken = runOf(one, two, true);
        const QString checkpoint = out.path("run.checkpoint");
        CompareRun::checkpointEveryMs = 0;
        auto restore = qScopeGuard([] { CompareRun::checkpointEveryMs = 2000; });
        // Stopped at its first question, its second, ... until one run gets through; each
        // stopped run is started again, once.
        for (int stopAt = 1; stopAt < 200; ++stopAt) {
            QFile::remove(checkpoint);
            const Shown first = runOf(one, two, true, {}, nullptr, checkpoint, stopAt);
            if (!QFile::exists(checkpoint) && first == unbroken) return; // every place tried
            QCOMPARE(runOf(one, two, true, {}, nullptr, checkpoint), unbroken);
            QVERIFY2(!QFile::exists(checkpoint), "a run with a verdict leaves no checkpoint");
        }
        QFAIL("the run never got through");
    }

    // A run that goes on from its checkpoint does not list what comes before its place: a
    // line there that a listing refuses (a name twice), written in the same bytes and with
    // the same times, goes unseen, and the run ends as an unbroken one.
    void resumedRunsPassOverWhatCameBefore() {
        // Folders of many lines, so that the damage lies past what a manifest's header
        // reading takes.
        const auto manifest = [](char last) {
            std::string text = "#mtree\n. type=dir\n";
            for (char d = '1'; d <= '6'; ++d) {
                text += std::string("./d") + d + " type=dir\n";
                for (int k = 0; k < 1500; ++k)
                    text += std::string("./d") + d + "/f" + std::to_string(10000 + k) +
                            " type=file size=1 sha256digest=" +
                            std::string(64, d == '6' && k == 0 ? last : '0') + "\n";
            }
            return QByteArray::fromStdString(text);
        };
        Fixture out;
        out.create("1.mtree", manifest('1'));
        out.create("2.mtree", manifest('2'));
        const QString one = out.path("1.mtree"), two = out.path("2.mtree");
        const Shown unbroken = runOf(one, two, true);
        const QString checkpoint = out.path("run.checkpoint");
        CompareRun::checkpointEveryMs = 0;
        auto restore = qScopeGuard([] { CompareRun::checkpointEveryMs = 2000; });
        // Stopped as late as it takes for the place to lie past d3.
        QStringList place;
        for (int stopAt = 1; stopAt < 400 && place.value(0) <= QStringLiteral("d3"); ++stopAt) {
            QFile::remove(checkpoint);
            runOf(one, two, true, {}, nullptr, checkpoint, stopAt);
            CheckpointFile record(checkpoint);
            if (const std::optional<Checkpoint> at = record.read()) place = at->position1;
        }
        QVERIFY2(place.value(0) > QStringLiteral("d3"), qPrintable(place.join(u'/')));
        struct stat before {};
        const QByteArray name = QFile::encodeName(one);
        QCOMPARE(stat(name.constData(), &before), 0);
        QFile file(one);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray text = file.readAll();
        const qsizetype at = text.indexOf("./d3/f11499 type=file");
        QVERIFY(at > 256 << 10);
        text.replace(at, 21, "./d1/f11499 type=file"); // named twice, after d1 closed
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(text), text.size());
        file.close();
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(utimensat(AT_FDCWD, name.constData(), times, 0), 0);
        QCOMPARE(runOf(one, two, true, {}, nullptr, checkpoint), unbroken);
        // Read from the beginning, the same file is refused.
        QVERIFY_THROWS_EXCEPTION(PairviewError, runOf(one, two, true));
    }

    // A crash can cut the file anywhere after its last place: cut anywhere, the run goes on
    // from the last whole place before the cut (or from the beginning) and ends as an
    // unbroken run ends; cut into its first line, it is refused.
    void checkpointsCutShortGoOnFromTheirLastPlace() {
        Fixture a, b, out;
        makeTree(a, {"top=1", "d1/x=1", "d1/only1/y=2", "d2/z=same", "g=1", "m/n/q=1", "r/s=1"});
        makeTree(b, {"top=2", "d1/x=1", "d2/z=same", "d2/only2/w=9", "h=1", "m/n/q=2", "r/s=2"});
        const Shown unbroken = runOf(a.path(), b.path(), true);
        const QString checkpoint = out.path("run.checkpoint");
        CompareRun::checkpointEveryMs = 0;
        auto restore = qScopeGuard([] { CompareRun::checkpointEveryMs = 2000; });
        // Stopped late, the record holds many places and findings.
        runOf(a.path(), b.path(), true, {}, nullptr, checkpoint, 9);
        QFile file(checkpoint);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        file.close();
        QVERIFY(whole.size() > 200);
        for (qsizetype cut = 0; cut <= whole.size(); cut += 7) {
            out.create("run.checkpoint", whole.left(cut));
            if (cut > 0 && cut < qsizetype(sizeof "PAIRVIEW-CHECKPOINT 2\n") - 1) {
                QVERIFY_THROWS_EXCEPTION(PairviewError,
                                         runOf(a.path(), b.path(), true, {}, nullptr, checkpoint));
                continue;
            }
            QCOMPARE(runOf(a.path(), b.path(), true, {}, nullptr, checkpoint), unbroken);
            QVERIFY(!QFile::exists(checkpoint));
        }
    }

    // A checkpoint of another run, or one that is not whole, is refused with the reason.
    void checkpointsOfOtherRunsAreRefused() {
        Fixture a, b, c, out;
        makeTree(a, {"x/y=1", "z=2"});
        makeTree(b, {"x/y=1", "z=3"});
        makeTree(c, {"x/y=1"});
        const QString checkpoint = out.path("run.checkpoint");
        CompareRun::checkpointEveryMs = 0;
        auto restore = qScopeGuard([] { CompareRun::checkpointEveryMs = 2000; });
        for (int stopAt = 1; !QFile::exists(checkpoint) && stopAt < 20; ++stopAt)
            runOf(a.path(), b.path(), true, {}, nullptr, checkpoint, stopAt);
        QVERIFY(QFile::exists(checkpoint));
        const auto trouble = [&](const QString& two) {
            try {
                runOf(a.path(), two, true, {}, nullptr, checkpoint);
            } catch (const PairviewError& e) {
                return e.message();
            }
            return QString();
        };
        QVERIFY2(trouble(c.path()).contains(QStringLiteral("folder 2: ") + b.path()),
                 qPrintable(trouble(c.path())));
        QFile file(checkpoint);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
        file.seek(0);
        file.write(bytes);
        file.close();
        QVERIFY2(trouble(b.path()).contains(QStringLiteral("is damaged")),
                 qPrintable(trouble(b.path())));
        QFile::resize(checkpoint, 10);
        QVERIFY(trouble(b.path()).contains(QStringLiteral("is damaged")));
    }

    // A folder that holds twins named twice is refused, also when found level by level.
    void twiceNamedIsRefused() {
        Fixture out;
        const std::string digest(64, '0');
        out.create("m.mtree",
                   QByteArray::fromStdString(
                       "#mtree\n. type=dir\n./a type=dir\n./a/x type=file size=1 "
                       "sha256digest=" +
                       digest + "\n./a/x type=file size=1 sha256digest=" + digest + "\n"));
        out.create("o.mtree", QByteArray::fromStdString("#mtree\n. type=dir\n"));
        QVERIFY_THROWS_EXCEPTION(PairviewError,
                                 runOf(out.path("m.mtree"), out.path("o.mtree"), true));
    }
};

QTEST_GUILESS_MAIN(TestStream)
#include "test_stream.moc"
