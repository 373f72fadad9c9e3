// Manifests: what the writer records reads back to the same tree, and what no writer
// produces is refused with its line.
#include "TestSupport.h"
#include "base/Error.h"
#include "base/FileNames.h"
#include "engine/manifest/ManifestFacts.h"
#include "engine/manifest/ManifestFormat.h"
#include "engine/manifest/ManifestReader.h"
#include "engine/manifest/ManifestWriter.h"
#include "engine/reading/EntryFacts.h"
#include "engine/reading/FolderHandles.h"
#include "engine/run/CompareRun.h"
#include "engine/trees/TreePaths.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Collects the writer's pieces into one string. A write that reports failure gives an empty
// string, which callers can tell from a manifest because even an empty folder's manifest has a
// header.
std::string writeManifest(const QString& folder, DigestKind digest = DigestKind::Sha256,
                          Selection selection = {}) {
    ManifestWriter writer({folder, selection, digest, false}, {});
    std::string text;
    if (!writer.write([&](std::string_view piece) { text.append(piece); })) return {};
    return text;
}

// Read in pieces of the given size: the reader must not care where a piece ends.
FolderTree readManifest(const std::string& text, std::size_t piece = 1 << 20,
                        ScanFilter filter = {}) {
    // finish() has to follow the last piece, since errors such as a missing end line can be known
    // only then, and the tree is taken after that. Empty text feeds nothing, so finish() alone
    // must refuse it.
    ManifestReader reader(QStringLiteral("Manifest 'm'"), QStringLiteral("m"), std::move(filter));
    for (std::size_t at = 0; at < text.size(); at += piece)
        reader.feed(std::string_view(text).substr(at, piece));
    reader.finish();
    return reader.takeTree();
}

// Returns the refusal's message. Text that is accepted gives "no error", which matches no expected
// message, so a row that should be refused fails.
QString readError(const std::string& text) {
    try {
        readManifest(text);
    } catch (const PairviewError& e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

// Each node as its dump line with what the manifest knows of it.
QStringList factsDump(const FolderTree& tree) {
    // A tree without manifest facts keeps its plain dump lines.
    QStringList lines = dumpTree(tree);
    const ManifestFacts* facts = tree.facts();
    if (!facts) return lines;
    // dumpTree walks depth first; so does this, in the same order.
    std::vector<NodeId> order;
    // Children are pushed last to first so that the first is popped first. With children a and b,
    // b is pushed before a; a and everything below it are then visited before b, which is the
    // order of the dump lines.
    std::vector<NodeId> stack{tree.root()};
    while (!stack.empty()) {
        const NodeId n = stack.back();
        stack.pop_back();
        order.push_back(n);
        for (std::uint32_t i = tree.childCount(n); i-- > 0;)
            stack.push_back(tree.child(n, i));
    }
    // Node i of the walk belongs to line i. Counting starts at 1 because the top folder's line
    // gets no facts. Four digest bytes are shown as eight hex digits, enough to tell the test
    // contents apart.
    for (std::size_t i = 1; i < order.size(); ++i) {
        EntryFacts f;
        facts->get(order[i], f);
        lines[qsizetype(i)] += QStringLiteral(" %1 %2 %3 %4")
                                   .arg(QString::fromLatin1(entryTypeKeyword(f.type)))
                                   .arg(f.size)
                                   .arg(QString::fromStdString(digestHex(f.digest, 4)))
                                   .arg(QString::fromStdString(f.linkTarget));
        if (const int e = tree.listError(order[i]))
            lines[qsizetype(i)] += QStringLiteral(" error %1").arg(e);
    }
    return lines;
}

// The same, from the folder on disk: what a local side would be compared by.
QStringList diskDump(const QString& folder, const FolderTree& manifestTree) {
    // Walks the manifest's tree but reads each readable file's facts afresh from the folder, so
    // equality with factsDump() proves the recorded type, size, digest and link target. Folders
    // and entries with an error keep the manifest's own line, so those are not checked against the
    // disk here.
    QStringList lines = factsDump(manifestTree);
    QStringList disk;
    std::vector<NodeId> stack{manifestTree.root()};
    FolderHandles handles(manifestTree);
    Q_UNUSED(handles);
    // The digest kind is fixed, so the manifest passed in must hold SHA-256 digests too.
    EntryFactsReader reader(DigestKind::Sha256);
    std::vector<NodeId> order;
    while (!stack.empty()) {
        const NodeId n = stack.back();
        stack.pop_back();
        order.push_back(n);
        for (std::uint32_t i = manifestTree.childCount(n); i-- > 0;)
            stack.push_back(manifestTree.child(n, i));
    }
    QStringList plain = dumpTree(manifestTree);
    for (std::size_t i = 1; i < order.size(); ++i) {
        // A file its writer could not read is compared as one that cannot be read.
        if (!manifestTree.isFile(order[i]) || manifestTree.listError(order[i])) {
            disk << lines[qsizetype(i)];
            continue;
        }
        // The first two characters of the node's path are dropped, leaving the part below the top
        // folder, and encode() turns it back into the bytes the disk uses.
        const QString relative = nodePath(manifestTree, order[i]).mid(2);
        const QByteArray path = FileNames::encode(folder + u'/' + relative);
        EntryFacts f;
        int error = 0;
        // On a failed read the result is a single line naming the file, so the caller's comparison
        // fails with the name in its output.
        if (reader.read(AT_FDCWD, path.constData(), f, error) != EntryFactsReader::Result::Ok)
            return {QStringLiteral("cannot read ") + relative};
        disk << plain[qsizetype(i)] + QStringLiteral(" %1 %2 %3 %4")
                                          .arg(QString::fromLatin1(entryTypeKeyword(f.type)))
                                          .arg(f.size)
                                          .arg(QString::fromStdString(digestHex(f.digest, 4)))
                                          .arg(QString::fromStdString(f.linkTarget));
    }
    return QStringList{lines[0]} + disk;
}

std::string hostileManifest(const std::string& entries, bool pairview = true) {
    std::string text = "#mtree\n";
    if (pairview) text += "# pairview-manifest 1\n# digest sha256\n";
    return text + entries;
}

// 64 hex digits, the length of a SHA-256 digest; factsDump() shows it as aaaaaaaa.
const std::string DigestA(64, 'a');

} // namespace

// Covers the manifest from both ends. The first tests check writer and reader against each other
// and the reader against hand-written text; the later ones run whole comparisons with a manifest
// as one side or both, and last against standard tools. A test with a _data partner runs once for
// each row that partner adds.
class TestManifest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTripOfHostileNames();
    void readerRefuses_data();
    void readerRefuses();
    void readerAcceptsOtherWriters_data();
    void readerAcceptsOtherWriters();
    void filterLeavesOutWholeFolders();
    void findingsAsDirect_data();
    void findingsAsDirect();
    void folderAgainstItsOwnManifest();
    void independentTools();
};

// Writes a folder full of difficult entries as a manifest with each digest kind, reads it back and
// compares the result with a differently cut reading and, for SHA-256, with the disk.
void TestManifest::roundTripOfHostileNames() {
    Fixture f;
    // The manifest is written as an ordinary user, who must be able to enter and list the top
    // folder.
    QCOMPARE(chmod(f.bytes().constData(), 0755), 0);
    // Besides characters with a meaning in the format, the names include a pair that differs only
    // in case and a pair that looks alike but spells the accent in one code point or in two. Each
    // must stay an entry of its own.
    const QStringList names = {QStringLiteral("sp ace"),           QStringLiteral("t\tab"),
                               QStringLiteral("new\nline"),        QStringLiteral("back\\slash"),
                               QStringLiteral("#hash=eq[br*st?q"), QStringLiteral("Readme.TXT"),
                               QStringLiteral("README.txt"),       QStringLiteral("caf\u00e9"),
                               QStringLiteral("cafe\u0301")};
    for (const QString& n : names)
        f.create(QStringLiteral("d/") + n, n.toUtf8());
    f.createRaw("d/n\xffm", "\xff");
    // Three full blocks and 7 bytes more, so the digest has to cover several reads and a short
    // last one.
    f.create(QStringLiteral("big"), QByteArray(3 * EntryFactsReader::BlockSize + 7, 'b'));
    f.mkdir(QStringLiteral("empty"));
    f.mkdir(QStringLiteral("locked/inside"));
    f.create(QStringLiteral("target"), "t");
    // Links to a file, to nothing and to a folder; the manifest records the link's target text and
    // does not follow it.
    QCOMPARE(symlink("target", f.bytes("link").constData()), 0);
    QCOMPARE(symlink("nowhere", f.bytes("dangling").constData()), 0);
    QCOMPARE(symlink("d", f.bytes("folderlink").constData()), 0);
    QCOMPARE(mkfifo(f.bytes("fifo").constData(), 0644), 0);
    f.create(QStringLiteral("secret"), "s");
    // The modes are taken away last, since the entries inside must be created first. Reading
    // either one as an ordinary user then fails with error 13, EACCES on Linux.
    QCOMPARE(chmod(f.bytes("locked").constData(), 0), 0);
    QCOMPARE(chmod(f.bytes("secret").constData(), 0), 0);
    for (const DigestKind kind : {DigestKind::Sha256, DigestKind::Xxh128}) {
        std::string text;
        QVERIFY(asUnprivileged([&] { text = writeManifest(f.path(), kind); }));
        QVERIFY(!text.empty());
        // A FIFO is never opened for reading: the writer did not hang on it.
        QVERIFY(text.find("./fifo type=fifo\n") != std::string::npos);
        QVERIFY(text.find("./dangling type=link link=nowhere\n") != std::string::npos);
        QVERIFY(text.find("# unreadable ./locked 13\n") != std::string::npos);
        QVERIFY(text.find("\n./secret type=file\n# unreadable ./secret 13\n") != std::string::npos);
        const FolderTree whole = readManifest(text);
        // An unreadable file keeps its type but has size 0 and a zero digest. The two spaces
        // before "error" surround the empty link target.
        QCOMPARE(factsDump(whole).filter(QRegularExpression("^ secret")),
                 QStringList{QStringLiteral(" secret !13 file 0 00000000  error 13")});
        // Any cut of the input gives the same tree.
        QCOMPARE(factsDump(readManifest(text, 7)), factsDump(whole));
        QCOMPARE(whole.facts()->kind(), kind);
        // diskDump() hashes with SHA-256, so the Xxh128 round cannot be compared with it.
        if (kind == DigestKind::Sha256) QCOMPARE(diskDump(f.path(), whole), factsDump(whole));
    }
    // An ordinary user could not empty a folder of mode 0 when the fixture is cleaned up.
    QCOMPARE(chmod(f.bytes("locked").constData(), 0755), 0);
    QCOMPARE(chmod(f.bytes("secret").constData(), 0644), 0);
}

void TestManifest::readerRefuses_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<QString>("message");
    const std::string file = " type=file size=1 sha256digest=" + DigestA + "\n";
    // The space makes this a different first line from "#mtree", so it is refused before anything
    // else is read.
    QTest::newRow("not a manifest") << std::string("# mtree\n") << "line 1: not a manifest";
    QTest::newRow("empty") << std::string() << "line 0: empty";
    // Escapes are octal, as in \040 for a space, and 9 is not an octal digit.
    QTest::newRow("bad escape") << hostileManifest("./a\\9 type=dir\n") << "line 4: a bad escape";
    QTest::newRow(".. inside") << hostileManifest("./a/../b" + file) << "line 4: the path";
    QTest::newRow(". inside") << hostileManifest("./a/./b" + file) << "line 4: the path";
    QTest::newRow("empty part") << hostileManifest("./a//b" + file) << "line 4: the path";
    QTest::newRow("file twice") << hostileManifest("./a" + file + "./b" + file + "./a" + file +
                                                   "# end 3\n")
                                << "line 6: a path is named twice";
    QTest::newRow("file and folder") << hostileManifest("./a" + file + "./a type=dir\n# end 2\n")
                                     << "line 5: the path of a folder";
    QTest::newRow("folder twice") << hostileManifest("./a type=dir\n./a type=dir\n")
                                  << "line 5: the path './a' is named twice";
    // A folder's line must precede the lines of what it holds. The next row breaks the same rule
    // differently: ./a is there, but as a file, so ./a/b still has no folder.
    QTest::newRow("child first") << hostileManifest("./a/b" + file + "./a type=dir\n")
                                 << "line 4: './a/b' comes before its folder";
    QTest::newRow("inside a file") << hostileManifest("./a" + file + "./a/b" + file)
                                   << "line 5: './a/b' comes before its folder";
    // The leading "./" already pushes the line past the limit.
    QTest::newRow("long line") << hostileManifest("./" + std::string(Manifest::MaxLineLength, 'x'))
                               << "line 4: a line longer than";
    QTest::newRow("short digest") << hostileManifest("./a type=file size=1 sha256digest=abc\n")
                                  << "line 4: a digest of the wrong length";
    // The digest's keyword decides its length: 64 digits are right for sha256digest, but
    // xxh128digest takes 32.
    QTest::newRow("xxh128 length")
        << hostileManifest("./a type=file size=1 xxh128digest=" + DigestA + "\n")
        << "line 4: a digest of the wrong length";
    // The length is right here, but g is no hex digit; the message is the same as for a wrong
    // length.
    QTest::newRow("not hex") << hostileManifest("./a type=file size=1 sha256digest=" +
                                                std::string(64, 'g') + "\n")
                             << "line 4: a digest of the wrong length";
    QTest::newRow("no digest") << hostileManifest("./a type=file size=1\n")
                               << "line 4: a file without its digest";
    QTest::newRow("size not a number")
        << hostileManifest("./a type=file size=-1 sha256digest=" + DigestA + "\n")
        << "line 4: a size that is not a number";
    QTest::newRow("no type") << hostileManifest("./a size=1\n")
                             << "line 4: an entry without a type";
    QTest::newRow("unknown keyword")
        << hostileManifest("./a type=dir optional\n") << "line 4: the keyword 'optional'";
    // The end line is what tells a complete Pairview manifest from one cut off between two
    // entries.
    QTest::newRow("cut off") << hostileManifest("./a type=dir\n")
                             << "line 4: the manifest ends before its end line";
    QTest::newRow("wrong count") << hostileManifest("./a type=dir\n# end 5\n")
                                 << "line 5: the end line counts 5 entries";
    QTest::newRow("after the end") << hostileManifest("./a type=dir\n# end 1\n./b type=dir\n")
                                   << "line 6: text after the end line";
    // The digest is well formed, but the header announced sha256, so for this manifest the file
    // has none.
    QTest::newRow("two digests") << hostileManifest("./a type=file size=1 xxh128digest=" +
                                                    std::string(32, 'a') + "\n")
                                 << "line 4: a file without its digest";
    // Pairview's own field lines, before the entry they belong to.
    const std::string a = "./a" + file;
    QTest::newRow("xattr without value")
        << hostileManifest("# xattr ./a user.k\n" + a) << "line 4: a bad xattr line";
    // For security.selinux a value is refused, while the row above shows that user.k needs one.
    QTest::newRow("security label with value")
        << hostileManifest("# xattr ./a security.selinux =x\n" + a) << "line 4: a bad xattr line";
    QTest::newRow("xattr value not escaped")
        << hostileManifest("# xattr ./a user.k =a\\9\n" + a) << "line 4: a bad xattr line";
    // The attributes of an entry must come sorted by name, so user.a after user.b is refused on
    // the second line.
    QTest::newRow("xattrs out of order")
        << hostileManifest("# xattr ./a user.b =1\n# xattr ./a user.a =1\n" + a)
        << "line 5: extended attributes out of order";
    // An ACL has its own "# acl" line and is not accepted under its raw attribute name.
    QTest::newRow("ACL as an xattr")
        << hostileManifest("# xattr ./a system.posix_acl_access =1\n" + a)
        << "line 4: a bad xattr line";
    QTest::newRow("bad acl permission")
        << hostileManifest("# acl ./a access user::rwz\n" + a) << "line 4: a bad acl line";
    // A mask applies to no particular user or group, so it cannot carry the id 7.
    QTest::newRow("bad acl tag") << hostileManifest("# acl ./a access mask:7:rwx\n" + a)
                                 << "line 4: a bad acl line";
    QTest::newRow("acl of no kind")
        << hostileManifest("# acl ./a both user::rwx\n" + a) << "line 4: a bad acl line";
    QTest::newRow("two access acls")
        << hostileManifest("# acl ./a access user::rwx\n# acl ./a access user::r--\n" + a)
        << "line 5: a second acl line";
    // A range must not end before it starts, and in the next row the second range must not begin
    // at 5 while the first runs to 10.
    QTest::newRow("holes backwards")
        << hostileManifest("# holes ./a 10-5\n" + a) << "line 4: a bad holes line";
    QTest::newRow("holes overlapping")
        << hostileManifest("# holes ./a 0-10,5-20\n" + a) << "line 4: a bad holes line";
    // Group numbers start at 1; the row below uses 1 and 2 as valid numbers.
    QTest::newRow("hard-link group 0")
        << hostileManifest("# hardlink ./a 0\n" + a) << "line 4: a bad hardlink line";
    QTest::newRow("two hard-link groups")
        << hostileManifest("# hardlink ./a 1\n# hardlink ./a 2\n" + a)
        << "line 5: a second hardlink line";
    QTest::newRow("field line for another entry")
        << hostileManifest("# xattr ./b user.k =1\n" + a)
        << "line 4: field lines that no entry line of their path follows";
    QTest::newRow("field lines for two entries")
        << hostileManifest("# xattr ./a user.k =1\n# xattr ./b user.k =1\n" + a)
        << "line 5: field lines for two entries";
    QTest::newRow("field line at the end")
        << hostileManifest(a + "# xattr ./a user.k =1\n# end 1\n")
        << "line 5: field lines that no entry line of their path follows";
    QTest::newRow("unreadable with entries")
        << hostileManifest("./a type=dir\n# unreadable ./a 13\n./a/b type=dir\n# end 2\n")
        << "line 5: a folder that could not be read holds entries";
    QTest::newRow("unreadable names another file")
        << hostileManifest("./a type=file\n# unreadable ./b 13\n# end 2\n")
        << "line 4: a file without a size";
    QTest::newRow("up from the top")
        << hostileManifest("..\n", false) << "line 2: \"..\" above the top folder";
}

void TestManifest::readerRefuses() {
    QFETCH(std::string, text);
    QFETCH(QString, message);
    // Comparing the start leaves the rest of the message free to change; the prefix comes from the
    // name readManifest() gives the reader.
    const QString error = readError(text);
    QVERIFY2(error.startsWith(QStringLiteral("Manifest 'm', ") + message), qPrintable(error));
}

// These texts have neither Pairview's header lines nor an end line, and are still complete
// manifests.
void TestManifest::readerAcceptsOtherWriters_data() {
    QTest::addColumn<std::string>("text");
    const std::string d = " sha256digest=" + DigestA;
    // The tree of all three: a/x (1 byte), a/s/ (empty), y (2 bytes).
    QTest::newRow("full paths") << "#mtree\n. type=dir\n./a type=dir\n./a/x type=file size=1" + d +
                                       "\n./a/s type=dir\n./y type=file size=2" + d + "\n";
    // Bare names belong to the current folder and an entry for a folder enters it. After s, the
    // first ".." returns to a and the second to the top, so y lands beside a. The type from /set
    // serves x, s and y unless the line gives its own; uid and mode are accepted without effect on
    // the tree.
    QTest::newRow("relative, with /set")
        << "#mtree\n/set type=file uid=0 mode=0644\n. type=dir\na type=dir\nx size=1" + d +
               "\ns type=dir\n..\n..\ny size=2" + d + "\n";
    // ./a has no type of its own and takes dir from /set. A backslash at the end of a line joins
    // it with the next, so the size or digest of a file may stand on the following line.
    QTest::newRow("continued lines, /unset")
        << "#mtree\n/set type=dir\n./a\n/unset all\n./a/x type=file \\\n    size=1" + d +
               "\n./a/s type=dir\n./y type=file size=2 \\\n" + d + "\n";
}

void TestManifest::readerAcceptsOtherWriters() {
    QFETCH(std::string, text);
    // A file's line ends in a space because its link target is empty. Folder lines would end in
    // the 16 characters " dir 0 00000000 ", which are cut off below before the comparison.
    const QStringList expected = {QStringLiteral("m aa"), QStringLiteral(" a"),
                                  QStringLiteral("  s"), QStringLiteral("  x file 1 aaaaaaaa "),
                                  QStringLiteral(" y file 2 aaaaaaaa ")};
    // Pieces of three bytes cut keywords, digests and line continuations apart.
    QStringList dump = factsDump(readManifest(text, 3));
    dump[0] += QStringLiteral(" aa");
    // Folders carry no facts worth showing.
    for (QString& line : dump)
        if (line.endsWith(QStringLiteral(" dir 0 00000000 "))) line.chop(16);
    QCOMPARE(dump, expected);
}

// Checks that a selection gives the same tree whether it is applied while writing or while
// reading, first with folders subject to the list and then with every folder scanned.
void TestManifest::filterLeavesOutWholeFolders() {
    Fixture f;
    f.create(QStringLiteral("keep.jpg/x.txt"), "x");
    f.create(QStringLiteral("keep.jpg/y.jpg"), "y");
    f.create(QStringLiteral("drop/z.jpg"), "z");
    f.create(QStringLiteral(".hidden.jpg"), "h");
    f.create(QStringLiteral("top.jpg"), "t");
    f.create(QStringLiteral("locked.txt"), "l"); // left out, however it was recorded
    QCOMPARE(chmod(f.bytes().constData(), 0755), 0);
    QCOMPARE(chmod(f.bytes("locked.txt").constData(), 0), 0);
    // The list applies to folder names as well: keep.jpg is entered because of its name, while
    // drop is left out together with the z.jpg inside it. The flag at the end skips hidden
    // entries, which removes .hidden.jpg despite its extension.
    const Selection only{SelectionMode::Inclusion, QStringLiteral(".jpg"), true};
    // Written with the selection, or read with it: the same tree as a scan with it.
    std::string withSelection, whole;
    QVERIFY(asUnprivileged([&] {
        withSelection = writeManifest(f.path(), DigestKind::Sha256, only);
        whole = writeManifest(f.path());
    }));
    // The unfiltered manifest does record the locked file, so its absence from the tree read below
    // is the filter's doing.
    QVERIFY(whole.find("# unreadable ./locked.txt 13\n") != std::string::npos);
    const FolderTree written = readManifest(withSelection);
    const FolderTree read = readManifest(whole, 5, scanFilterFor(only));
    const QStringList expected = {QStringLiteral("m"), QStringLiteral(" keep.jpg"),
                                  QStringLiteral("  y.jpg"), QStringLiteral(" top.jpg")};
    QCOMPARE(dumpTree(written), expected);
    QCOMPARE(dumpTree(read), expected);

    // Every folder scanned, the list selecting files only: the manifest says so, and a
    // reader takes the choice back from it.
    Selection everyFolder = only;
    // Now drop is entered and its z.jpg appears, but x.txt, locked.txt and the hidden file stay
    // out.
    everyFolder.everyFolder = true;
    const std::string text = writeManifest(f.path(), DigestKind::Sha256, everyFolder);
    QVERIFY(text.find("\n# folders all\n") != std::string::npos);
    const QStringList deeper = {QStringLiteral("m"),       QStringLiteral(" drop"),
                                QStringLiteral("  z.jpg"), QStringLiteral(" keep.jpg"),
                                QStringLiteral("  y.jpg"), QStringLiteral(" top.jpg")};
    QCOMPARE(dumpTree(readManifest(text)), deeper);
    QCOMPARE(dumpTree(readManifest(writeManifest(f.path()), 5, scanFilterFor(everyFolder))),
             deeper);
    // This reader is given no filter, so the selection it reports can have come only from the
    // manifest's own lines.
    ManifestReader reader(QStringLiteral("Manifest 'm'"), QStringLiteral("m"));
    reader.feed(text);
    reader.finish();
    QCOMPARE(reader.info().selection, std::optional<Selection>(everyFolder));
}

namespace {

// The file is closed when f goes out of scope, so it is complete before a caller compares with it.
// Callers keep it outside the folder it describes; inside, it could become an entry of its own
// listing.
void saveManifest(const QString& folder, const QString& file,
                  DigestKind kind = DigestKind::Sha256) {
    const std::string text = writeManifest(folder, kind);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(text.data(), qint64(text.size())), qint64(text.size()));
}

// What a run told its user, in order and with the result line last, next to the result itself.
struct RunLines {
    QStringList lines;
    CompareResult result;
};

// streamed: as --check runs, comparing the sides as they are read.
RunLines runLines(const QString& folder1, const QString& folder2, bool streamed = false) {
    RunLines out;
    RunHooks hooks;
    hooks.log = [&](const QString& line) { out.lines << line; };
    CompareRequest request{folder1, folder2, {}, {}};
    request.streamed = streamed;
    CompareRun run(request, hooks);
    out.result = run.execute();
    // The verdict is added after execute() returns, so lines.back() is the result line, which
    // findingsAsDirect() relies on.
    out.lines << out.result.resultLine();
    return out;
}

// Runs a tool without a shell, so arguments need no quoting, and returns its standard output. If
// it does not finish within 30 seconds, or does not start, the text "timed out" comes back and
// status and err keep their old values.
QString runTool(const QString& program, const QStringList& args, const QString& folder,
                int* status = nullptr, QString* err = nullptr) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    if (!p.waitForFinished(30000)) return QStringLiteral("timed out");
    if (status) *status = p.exitCode();
    if (err) *err = QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Entries are written as path=content for a file and with a trailing slash for a folder. The
// number of findings is the sum of both sides, so a changed file counts 2, one for each folder.
void TestManifest::findingsAsDirect_data() {
    QTest::addColumn<QStringList>("files1");
    QTest::addColumn<QStringList>("files2");
    QTest::addColumn<QString>("lock"); // the entry of folder 2 that cannot be read
    QTest::addColumn<int>("findings");
    const QStringList common{"s/y=y", "e/"};
    QTest::newRow("identical") << common + QStringList{"x=abc"} << common + QStringList{"x=abc"}
                               << QString() << 0;
    QTest::newRow("changed byte, same size")
        << QStringList{"s/x=abc"} << QStringList{"s/x=abd"} << QString() << 2;
    QTest::newRow("size differs") << QStringList{"x=abc"} << QStringList{"x=abcd"} << QString()
                                  << 2;
    // Three findings: only and dir in the first folder and other in the second. The file deep lies
    // in an unmatched folder and adds none.
    QTest::newRow("only on one side") << QStringList{"only=1", "dir/deep=2", "both=b"}
                                      << QStringList{"both=b", "other/"} << QString() << 3;
    QTest::newRow("file against folder")
        << QStringList{"x=1"} << QStringList{"x/"} << QString() << 2;
    // Y matches y despite the case, and x.txt takes its exact match, so X.TXT alone is left over.
    QTest::newRow("case twins") << QStringList{"x.txt=1", "X.TXT=2", "Y=3"}
                                << QStringList{"x.txt=1", "y=3"} << QString() << 1;
    QTest::newRow("unreadable folder")
        << QStringList{"locked/y=1", "z=1"} << QStringList{"locked/y=1", "z=1"} << "locked" << 1;
    // z differs and counts once on each side; the unreadable file adds the third finding.
    QTest::newRow("unreadable file")
        << QStringList{"s/secret=1", "z=1"} << QStringList{"s/secret=1", "z=2"} << "s/secret" << 3;
}

// A folder compared with the manifest of another gives the same findings, texts and
// order as the two folders compared directly, whichever side the manifest is on.
void TestManifest::findingsAsDirect() {
    QFETCH(QStringList, files1);
    QFETCH(QStringList, files2);
    QFETCH(QString, lock);
    QFETCH(int, findings);
    Fixture a, b, m;
    createFiles(a, files1);
    createFiles(b, files2);
    for (Fixture* f : {&a, &b, &m})
        QCOMPARE(chmod(f->bytes().constData(), 0755), 0);
    QCOMPARE(chmod(m.bytes().constData(), 0777), 0); // the manifest is written unprivileged
    // The lock is set after the files exist and applies to the second folder, the one whose
    // manifest is written.
    if (!lock.isEmpty()) QCOMPARE(chmod(b.bytes(lock.toUtf8()).constData(), 0), 0);
    const QString manifest = m.path(QStringLiteral("b.mtree"));
    // The manifest always describes b; flip changes whether it stands as the second or the first
    // side.
    for (const bool flip : {false, true}) {
        const QString one = flip ? b.path() : a.path(), two = flip ? a.path() : b.path();
        RunLines direct;
        // Both the direct run and the writing of the manifest must meet the locked entry as an
        // ordinary user, or root would read it and the errors would vanish. The run with the
        // manifest needs no such step, as it reads just a, where nothing is locked.
        QVERIFY(asUnprivileged([&] {
            direct = runLines(one, two);
            saveManifest(b.path(), manifest);
        }));
        QCOMPARE(direct.result.findings1.size() + direct.result.findings2.size(),
                 std::size_t(findings));
        const RunLines viaManifest =
            runLines(flip ? manifest : a.path(), flip ? a.path() : manifest);
        QStringList expected = direct.lines;
        // Three differences are expected: the manifest's path in place of b's, an extra second
        // line that describes the manifest, and a suffix on the verdict. Each is checked or
        // replaced and taken out, so that the remaining lines must be equal one by one.
        expected.replaceInStrings(b.path(), manifest);
        QStringList got = viaManifest.lines;
        QVERIFY(got.size() > 1 &&
                got[1].startsWith(QStringLiteral("Folder %1 is the manifest '%2', written ")
                                      .arg(flip ? 1 : 2)
                                      .arg(manifest)));
        QVERIFY(got[1].endsWith(QStringLiteral(", SHA-256")));
        got.removeAt(1);
        QVERIFY(got.back().endsWith(QStringLiteral(" (contents compared by SHA-256 digests)")));
        got.back().chop(int(qstrlen(" (contents compared by SHA-256 digests)")));
        QCOMPARE(got, expected);
    }
    if (!lock.isEmpty())
        QCOMPARE(chmod(b.bytes(lock.toUtf8()).constData(), lock == "locked" ? 0755 : 0644), 0);
}

// A folder must be identical to its own manifest for both digest kinds, including a dangling link
// and a FIFO, which have no contents to hash.
void TestManifest::folderAgainstItsOwnManifest() {
    Fixture f, m;
    createFiles(f, {"a/x=1", "a/e/", "b=22", ".h=3", "c.jpg/d.jpg=4"});
    f.create(QStringLiteral("big"), QByteArray(3 * EntryFactsReader::BlockSize + 7, 'b'));
    QCOMPARE(symlink("nowhere", f.bytes("dangling").constData()), 0);
    QCOMPARE(mkfifo(f.bytes("fifo").constData(), 0644), 0);
    for (const DigestKind kind : {DigestKind::Sha256, DigestKind::Xxh128}) {
        const QString manifest = m.path(QStringLiteral("own.mtree"));
        saveManifest(f.path(), manifest, kind);
        const RunLines run = runLines(f.path(), manifest);
        QCOMPARE(run.result.outcome(), CompareResult::Outcome::Identical);
        // The run takes its digest kind from the manifest; the request does not name one.
        QCOMPARE(run.result.comparedBy, std::optional<DigestKind>(kind));
        QVERIFY(run.result.counts1.bytes > 3 * EntryFactsReader::BlockSize); // hashed here
        QCOMPARE(run.result.counts2.bytes, std::uint64_t(0)); // read from the manifest
        // Two manifests of one folder are identical too; neither touches the disk.
        const QString again = m.path(QStringLiteral("again.mtree"));
        saveManifest(f.path(), again, kind);
        QCOMPARE(runLines(manifest, again).result.outcome(), CompareResult::Outcome::Identical);
    }
    // A run with another selection than the manifest's applies both, and says so.
    const QString hidden = m.path(QStringLiteral("hidden.mtree"));
    {
        // This manifest leaves out .h because it is hidden and c.jpg, with d.jpg inside, because
        // of its name.
        ManifestWriter writer({f.path(),
                               {SelectionMode::Exclusion, QStringLiteral(".jpg"), true},
                               DigestKind::Sha256,
                               false},
                              {});
        // The enclosing block closes this file, and so flushes it, before the run below reads it.
        QFile out(hidden);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(writer.write([&](std::string_view t) { out.write(t.data(), qint64(t.size())); }));
    }
    const RunLines run = runLines(f.path(), hidden);
    // The request selects all files, so .h and c.jpg would count as unmatched if the manifest's
    // selection were not applied to the folder on disk too.
    QCOMPARE(run.result.outcome(), CompareResult::Outcome::Identical);
    QVERIFY(run.lines.contains(QStringLiteral("The selection of the manifest '%1' (All but .jpg; "
                                              "hidden entries skipped) differs from "
                                              "this run's (All files): both apply to both folders")
                                   .arg(hidden)));
}

// Standard tools read what the writer writes, and Pairview reads what bsdtar writes.
void TestManifest::independentTools() {
    for (const char* tool : {"bsdtar", "mtree", "sha256sum", "xxhsum"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP("bsdtar, mtree, sha256sum or xxhsum is missing (./test installs them)");
    // Spaces, backslashes, "#", "=", tabs, newlines and a byte that is not UTF-8 each test whether
    // other tools undo the writer's escaping as intended.
    Fixture f, m;
    createFiles(f, {"plain.txt=plain", "sub/deeper/file=deep", "sub/empty/", "with space=s",
                    "back\\slash=b", "hash#=h", "eq=uals=e", "tab\there=t"});
    f.create(QStringLiteral("new\nline"), "n");
    f.createRaw("byte\xff", "\xff");
    const QString manifest = m.path(QStringLiteral("f.mtree"));
    saveManifest(f.path(), manifest);
    QFile read(manifest);
    QVERIFY(read.open(QIODevice::ReadOnly));
    const QByteArray text = read.readAll();

    // bsdtar lists every entry and warns of nothing.
    int status = -1;
    QString err;
    const QStringList listed = runTool(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), manifest},
                                       f.path(), &status, &err)
                                   .split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(err, QString());
    QCOMPARE(status, 0);
    // Each entry line holds "type=" once and no file name here contains it, so its count is the
    // number of entries. It equals the listing's line count only if the newline in a name is not
    // printed as a real line break.
    QCOMPARE(listed.size(), text.count("type="));
    QVERIFY(listed.contains(QStringLiteral("./with space")));

    // The digests are sha256sum's and xxhsum's.
    const QStringList plain{"plain.txt", "sub/deeper/file", "with space"};
    const QString sums = runTool(QStringLiteral("sha256sum"), plain, f.path());
    // The option -H2 selects the 128-bit XXH3 hash, which gives the 32 digits matched below.
    const QString xxhSums = runTool(QStringLiteral("xxhsum"), QStringList{"-H2"} + plain, f.path());
    const std::string xxhText = writeManifest(f.path(), DigestKind::Xxh128);
    for (const QString& name : plain) {
        // A plain space would end the path in an entry line, so "with space" is looked for as
        // with\040space.
        QByteArray escaped = name.toUtf8();
        escaped.replace(' ', "\\040");
        // Picks the digest that stands before two spaces and the name. Without a match the
        // captured text is empty, and the search for the entry line fails.
        const QRegularExpression sha(QStringLiteral("([0-9a-f]{64})  ") +
                                     QRegularExpression::escape(name));
        const QRegularExpression xxh(QStringLiteral("([0-9a-f]{32})  ") +
                                     QRegularExpression::escape(name));
        QVERIFY(text.contains("./" + escaped + " type=file size=" +
                              QByteArray::number(QFileInfo(f.path(name)).size()) +
                              " sha256digest=" + sha.match(sums).captured(1).toLatin1() + "\n"));
        QVERIFY(QByteArray::fromStdString(xxhText).contains(
            "./" + escaped +
            " type=file size=" + QByteArray::number(QFileInfo(f.path(name)).size()) +
            " xxh128digest=" + xxh.match(xxhSums).captured(1).toLatin1() + "\n"));
    }

    // NetBSD's mtree: nothing to say of an identical folder, a line for a changed file.
    QCOMPARE(runTool(QStringLiteral("mtree"),
                     {QStringLiteral("-f"), manifest, QStringLiteral("-p"), f.path()}, f.path()),
             QString());
    // It is stored in m, so bsdtar does not find its own output while it walks f.
    const QString bsdtarManifest = m.path(QStringLiteral("bsdtar.mtree"));
    // The options switch all keywords off and then on again for type, size, link and sha256.
    QCOMPARE(runTool(QStringLiteral("bsdtar"),
                     {QStringLiteral("-cf"), bsdtarManifest, QStringLiteral("--format=mtree"),
                      QStringLiteral("--options"), QStringLiteral("!all,type,size,link,sha256"),
                      QStringLiteral("-C"), f.path(), QStringLiteral(".")},
                     f.path(), &status),
             QString());
    QCOMPARE(status, 0);
    QCOMPARE(runLines(f.path(), bsdtarManifest).result.outcome(),
             CompareResult::Outcome::Identical);
    // The new content has four bytes like the old, so the size stays the same and the digest has
    // to reveal the change.
    f.create(QStringLiteral("sub/deeper/file"), "DEEP");
    QVERIFY(runTool(QStringLiteral("mtree"),
                    {QStringLiteral("-f"), manifest, QStringLiteral("-p"), f.path()}, f.path())
                .contains(QStringLiteral("sub/deeper/file")));
    // bsdtar's manifest and Pairview's own give one verdict and one set of findings.
    RunLines own = runLines(f.path(), manifest), theirs = runLines(f.path(), bsdtarManifest);
    QCOMPARE(own.result.outcome(), CompareResult::Outcome::NotIdentical);
    // The second line describes the manifest itself and differs between the two writers, so it is
    // dropped before the findings are compared.
    own.lines.removeAt(1);
    theirs.lines.removeAt(1);
    theirs.lines.replaceInStrings(bsdtarManifest, manifest);
    QCOMPARE(theirs.lines, own.lines);
    // bsdtar writes relative entries in its own order: sorted for a streamed run, the same.
    QCOMPARE(runLines(f.path(), bsdtarManifest, true).lines,
             runLines(f.path(), bsdtarManifest).lines);
}

// These tests need an event-free core application but no display, so the main function is the one
// without a GUI.
QTEST_GUILESS_MAIN(TestManifest)
#include "test_manifest.moc"
