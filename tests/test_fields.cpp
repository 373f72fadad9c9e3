// The fields beyond contents (--compare): each difference its own finding, in both ways of
// walking alike, and nothing of it when the run is not asked.
#include "TestSupport.h"
#include "base/Error.h"
#include "engine/fields/EntryFields.h"
#include "engine/manifest/ManifestWriter.h"
#include "engine/run/CompareRun.h"
#include "engine/run/RunRequest.h"
#include "engine/run/RunSummary.h"
#include "engine/stream/Checkpoint.h"
#include "filter/FieldRequest.h"

#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// This is 2023-11-14 22:13:20 UTC, the moment that the expected modification-time texts spell out.
// Rows give their own times as this number plus a little, so changing it means changing those
// steps and texts too.
constexpr std::int64_t Epoch = 1700000000; // every entry's time, unless a row sets its own

// The system calls below take bytes, not a QString. Callers that use constData() on the returned
// temporary do so within the same expression, since the bytes are gone once it ends.
QByteArray bytesOf(const QString& path) {
    return QFile::encodeName(path);
}

// Every entry below root, and root, at the same time, links themselves included.
void setAllTimes(const QString& root) {
    // QDir::System also lists links whose target is missing, and Hidden lists dot files; without
    // them such entries would keep the time they were made at. FollowSymlinks is not given, so a
    // link to a folder is listed but not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // The first is the access time, the second the modification time.
    const timespec times[2] = {{Epoch, 0}, {Epoch, 0}};
    QStringList paths;
    while (it.hasNext())
        paths << it.next();
    // The iterator gives what lies below root, not root itself, and the folder named is compared
    // by its time as well.
    paths << root;
    // AT_SYMLINK_NOFOLLOW sets the time of a link itself; followed, a link without a target would
    // fail here and another would set its target's time twice. Setting an entry's time does not
    // touch the time of the folder holding it, so the order is free. A failing QVERIFY leaves just
    // this helper: the test is marked failed, but its caller goes on.
    for (const QString& p : paths)
        QVERIFY(utimensat(AT_FDCWD, bytesOf(p).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

// An ACL as the system keeps it in its attribute: the owner's, a named user's, the owning
// group's, the mask and the others' entries.
QByteArray aclBytes(std::uint32_t user, std::uint16_t perm) {
    // The result is 44 bytes: a version of 4 bytes and five entries of 8 bytes each. The entries
    // stand in ascending order of tag, the order the kernel demands, so a new one has to be put in
    // its place and not at the end.
    QByteArray b;
    // Low byte first on a machine of either byte order. The id 1001, 0x03E9, comes out through u32
    // as E9 03 00 00.
    const auto u16 = [&b](std::uint16_t v) {
        b.append(char(v & 0xFF));
        b.append(char(v >> 8));
    };
    const auto u32 = [&](std::uint32_t v) {
        u16(std::uint16_t(v & 0xFFFF));
        u16(std::uint16_t(v >> 16));
    };
    // The version of the attribute's format. It fills the first four bytes, and aclsParsed changes
    // the first of them to get an ACL that must be refused.
    u32(2);
    // Rights are bits: 4 read, 2 write, 1 execute, so perm 6 reads as rw-. The named user's entry
    // alone carries a real id; the other four carry 0xFFFFFFFF, which means no id. The rest of the
    // ACL is fixed, so two ACLs made here can differ just in the named user and his rights.
    const struct {
        std::uint16_t tag, perm;
        std::uint32_t id;
    } entries[] = {{0x01, 7, 0xFFFFFFFF},
                   {0x02, perm, user},
                   {0x04, 5, 0xFFFFFFFF},
                   {0x10, 5, 0xFFFFFFFF},
                   {0x20, 5, 0xFFFFFFFF}};
    for (const auto& e : entries) {
        u16(e.tag);
        u16(e.perm);
        u32(e.id);
    }
    return b;
}

// One step of making a tree, in words:
//   "file NAME=TEXT", "dir NAME", "mode NAME 4755", "time NAME SEC.NSEC", "owner NAME UID",
//   "symlink NAME TARGET", "hard NAME EXISTING", "xattr NAME KEY VALUE",
//   "acl NAME UID PERM" (access), "defacl NAME UID PERM", "sparse NAME BYTES" (a hole and a
//   last byte), "filled NAME BYTES" (the same bytes, all written).
// Returns why the step cannot be taken here, or nothing.
QString apply(Fixture& f, const QString& step) {
    // Words are parted by single spaces, so no name, text or value in a step can hold a space.
    // "xattr a user.k one" gives four words, the value being w[3].
    const QStringList w = step.split(u' ');
    // Worked out once for every kind of step. For "file a=x" the part before the first "=" is the
    // name; the names in the other steps hold no "=" and pass through whole.
    const QByteArray path = bytesOf(f.path(w.value(1).section(u'=', 0, 0)));
    const QString& op = w[0];
    if (op == QStringLiteral("file")) {
        // The text is everything after the first "=", later ones included: "file a=x=y" would
        // write "x=y" to a.
        f.create(w[1].section(u'=', 0, 0), w[1].section(u'=', 1).toUtf8());
    } else if (op == QStringLiteral("dir")) {
        f.mkdir(w[1]);
    } else if (op == QStringLiteral("mode")) {
        // The mode is read as octal, as the shell takes it, so "4755" is setuid and 0755. chmod
        // sets the bits exactly, whatever the umask, which is why rows that compare modes set both
        // sides.
        if (chmod(path.constData(), mode_t(w[2].toUInt(nullptr, 8))) != 0) return "chmod";
    } else if (op == QStringLiteral("time")) {
        // The fraction is filled up with zeros on the right to nine digits to make nanoseconds:
        // ".9" becomes 900000000, ".000000001" stays 1, and a time without a point gives 0.
        const timespec t{w[2].section(u'.', 0, 0).toLongLong(),
                         w[2].section(u'.', 1).leftJustified(9, u'0').toLong()};
        const timespec times[2] = {t, t};
        if (utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) != 0) return "utime";
    } else if (op == QStringLiteral("owner")) {
        // Given back as a reason and not as a failure, so that rows which change owners are
        // skipped for an ordinary user while the others still run.
        if (geteuid() != 0) return QStringLiteral("changing owners needs root");
        // A group of -1 leaves the group as it is. lchown changes a link itself, not what it leads
        // to.
        if (lchown(path.constData(), w[2].toUInt(), gid_t(-1)) != 0) return "chown";
    } else if (op == QStringLiteral("symlink")) {
        // The target is stored as written, relative to the folder of the link, and need not exist.
        // "symlink nowhere gone" makes a dangling link on purpose.
        if (symlink(w[2].toUtf8().constData(), path.constData()) != 0) return "symlink";
    } else if (op == QStringLiteral("hard")) {
        // Here, unlike for a symbolic link, the third word is a path in the fixture, and it must
        // have been made by an earlier step.
        if (link(bytesOf(f.path(w[2])).constData(), path.constData()) != 0) return "link";
    } else if (op == QStringLiteral("xattr")) {
        const QByteArray value = w[3].toUtf8();
        // Flags of 0 create the attribute or replace it. The length is passed apart, so the value
        // is stored without a closing zero byte.
        if (lsetxattr(path.constData(), w[2].toUtf8().constData(), value.constData(),
                      std::size_t(value.size()), 0) != 0)
            return QStringLiteral("extended attributes: ") + qt_error_string(errno);
    } else if (op == QStringLiteral("acl") || op == QStringLiteral("defacl")) {
        const QByteArray value = aclBytes(w[2].toUInt(), std::uint16_t(w[3].toUInt()));
        // An access ACL can sit on a file or a folder, a default ACL on a folder alone, since it
        // is what new entries in that folder start from.
        const char* name =
            op == QStringLiteral("acl") ? "system.posix_acl_access" : "system.posix_acl_default";
        // Setting an access ACL also rewrites the permission bits from its owner, mask and other
        // entries. aclBytes gives these 7, 5 and 5, that is 0755, so a row with both "mode . 755"
        // and "acl . 1001 5" ends with the mode it names.
        if (setxattr(path.constData(), name, value.constData(), std::size_t(value.size()), 0) != 0)
            return QStringLiteral("ACLs: ") + qt_error_string(errno);
    } else if (op == QStringLiteral("sparse") || op == QStringLiteral("filled")) {
        const off_t size = w[2].toLongLong();
        const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return "open";
        bool ok = true;
        if (op == QStringLiteral("filled")) {
            // For 1048576 bytes this writes 1048575 zeros, and the pwrite below adds the last
            // byte. A sparse file gets that last byte alone and reads as zeros before it, so both
            // kinds have equal contents and differ only in what is allocated. A short write counts
            // as a failure.
            const QByteArray zeros(int(size - 1), '\0');
            ok = write(fd, zeros.constData(), std::size_t(zeros.size())) == zeros.size();
        }
        // Writing one byte at the offset size - 1 gives the file its full size, so size must be at
        // least 1. In a sparse file the part skipped over becomes the hole.
        ok = ok && pwrite(fd, "x", 1, size - 1) == 1;
        close(fd);
        if (!ok) return "write";
        if (op == QStringLiteral("sparse")) {
            struct stat st {};
            // st_blocks counts units of 512 bytes. A 1 MB file with one 4 KB block allocated has 8
            // of them, 4096 bytes, far below its size; if the allocation reaches the size, there
            // is no hole to test and the row is skipped.
            if (stat(path.constData(), &st) != 0 || st.st_blocks * 512 >= size)
                return QStringLiteral("the file system keeps no holes");
        }
    }
    return {};
}

// A tree made by its steps, every time set alike before the steps that set one; why it
// cannot be made here, or nothing.
QString makeTree(Fixture& f, const QStringList& steps) {
    QStringList times;
    for (const QString& step : steps) {
        // Time steps are put off to the end. Taken in their place, they would be undone by
        // setAllTimes, and a folder's time would also move with each entry later made in it.
        if (step.startsWith(QStringLiteral("time "))) {
            times << step;
            continue;
        }
        // The first step that fails ends the making, and its words are put before the reason, so
        // that the message of a skipped test tells which step it was. The tree is then left half
        // made, and callers do not compare it.
        if (const QString why = apply(f, step); !why.isEmpty())
            return QStringLiteral("%1: %2").arg(step, why);
    }
    // After all that creates entries, because making an entry sets the time of its folder to now.
    // Two trees made this way agree in every time that no step sets.
    setAllTimes(f.path());
    for (const QString& step : times)
        if (const QString why = apply(f, step); !why.isEmpty()) return why;
    return {};
}

// An empty selection gives a manifest that records no fields beyond the contents; one with fields
// set gives their lines too. The digests are SHA-256, which is why verdicts of runs that read a
// manifest name that digest.
void writeManifest(const QString& folder, const Selection& selection, const QString& path) {
    ManifestWriter writer({folder, selection, DigestKind::Sha256, false}, {});
    std::string text;
    // The writer hands out its text in pieces, gathered here and written in one go. The QFile is
    // closed when the function returns, so a run started afterwards reads the whole manifest.
    writer.write([&](std::string_view piece) { text.append(piece); });
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text.data(), qint64(text.size())), qint64(text.size()));
}

// What one run tells its user. The defaulted comparison takes in the log as well, so where a whole
// and a streamed run are compared as Shown, they must also log the same lines in the same order.
struct Shown {
    QStringList log, findings1, findings2;
    QString verdict;
    bool operator==(const Shown&) const = default;
};

// With a checkpoint, the run stops when it is asked whether to go on for the stopAt-th time
// (0: never).
Shown runOf(const QString& one, const QString& two, bool streamed, const FieldRequest& fields,
            const QString& checkpoint = {}, int stopAt = 0) {
    Shown shown;
    RunHooks hooks;
    // The hooks write to locals of this function by reference, which holds because the run ends
    // before the function returns.
    hooks.log = [&](const QString& line) { shown.log << line; };
    int asked = 0;
    // With stopAt 0 the answer is always yes and nothing is counted. With 3, the first two
    // questions give 1 < 3 and 2 < 3, yes, and the third gives 3 < 3, no; every later answer stays
    // no.
    hooks.running = [&] { return stopAt == 0 || ++asked < stopAt; };
    CompareRequest request = compareRequest(one, two, {});
    request.streamed = streamed;
    request.fields = fields;
    request.checkpointFile = checkpoint;
    CompareRun run(request, hooks);
    // A reference to a result, not a copy. Its texts are taken over into shown while the run still
    // exists.
    const CompareResult& r = run.execute();
    shown.findings1 = r.texts1();
    shown.findings2 = r.texts2();
    shown.verdict = summarize(r).text();
    return shown;
}

// A file system without extended attributes or ACLs (ramfs) mounted on a folder, for as
// long as it lives; why it cannot be, or nothing.
class RamfsMount {
public:
    // The folder must exist already, and mounting takes root's rights. Without them the object
    // still stands, with why() telling the reason, and the test skips itself. The source "none" is
    // a mere label, as ramfs has no device behind it.
    explicit RamfsMount(const QString& folder) : path_(bytesOf(folder)) {
        if (mount("none", path_.constData(), "ramfs", 0, nullptr) == 0)
            mounted_ = true;
        else
            why_ = QStringLiteral("cannot mount ramfs here: ") + qt_error_string(errno);
    }
    ~RamfsMount() {
        // Unmounted only if this object mounted it, so that a failed mount does not take off
        // something else. MNT_DETACH takes the folder out of the tree at once even if a file in it
        // is still open.
        if (mounted_) umount2(path_.constData(), MNT_DETACH);
    }
    // A copy would unmount the folder a second time when it ends.
    RamfsMount(const RamfsMount&) = delete;
    RamfsMount& operator=(const RamfsMount&) = delete;
    const QString& why() const { return why_; }

private:
    // Kept as bytes for the whole life of the object, since the destructor needs the path again.
    QByteArray path_;
    bool mounted_ = false;
    QString why_;
};

// text with the line "# not-given ./NAME FIELDS ERRNO" before the line of the entry ./NAME.
QByteArray withNotGiven(QByteArray text, const QByteArray& name, const QByteArray& what) {
    // The newline in front makes the match start a line, so comment lines that mention the entry,
    // such as "# acl ./NAME", do not count. The space behind keeps "d1/x" from matching "d1/xy".
    const qsizetype at = text.indexOf("\n./" + name + ' ');
    // Without such an entry the text comes back unchanged, and the test that counted on the line
    // fails in its findings.
    if (at < 0) return text;
    // Inserted past the newline that was found, so the new line stands directly above its entry
    // line and after the field lines already there.
    return text.insert(at + 1, "# not-given ./" + name + ' ' + what + '\n');
}

// A file that cannot be opened gives the same empty bytes as an empty one. Tests that go on to
// damage the text first check that it holds what they look for.
QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test builds small trees with makeTree, or files with createFiles, runs the comparison over
// them and checks exact findings and verdicts. Most go through runOf, once over whole trees and
// once streamed, and expect the same from both. Manifest tests write one with writeManifest, often
// edit its text, and hand its path to the run in place of a folder. What the machine does not
// allow (owners, ACLs, mounts) skips a row instead of failing it.
class TestFields : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected texts hold formatted numbers and sizes such as "4 KB", so the locale is fixed
    // before the first test and not taken from the environment.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Two trees that differ in what a row makes, compared with the fields it asks for:
    // exactly its findings, whole trees and streamed alike.
    void eachFieldItsFinding_data() {
        // The values of each row follow in the order of these columns. The steps of the two trees
        // come first; a difference is expected in one of the two finding lists, not in both.
        QTest::addColumn<QStringList>("one");
        QTest::addColumn<QStringList>("two");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("tolerance");
        QTest::addColumn<QStringList>("findings1");
        QTest::addColumn<QStringList>("findings2");
        QTest::addColumn<QString>("verdict");

        // Both trees of a row start from these steps, and the row's own come after them, because
        // they change or link to entries that must exist by then.
        const QStringList base{"dir bin", "file bin/run.sh=echo", "dir shared", "file a=x"};
        const auto with = [&](QStringList extra) { return base + extra; };
        QTest::newRow("mode") << with({"mode bin/run.sh 755"}) << with({"mode bin/run.sh 644"})
                              << "mode"
                              << "" << QStringList{"File 'bin/run.sh': mode 0755 against 0644"}
                              << QStringList{} << "NOT IDENTICAL: 1 differ in mode";
        // The lower nine bits agree on both sides, so what is found is the setuid bit (4000) and
        // the sticky bit (1000) alone. The folder's finding is expected before the file's.
        QTest::newRow("setuid and sticky")
            << with({"mode bin/run.sh 4755", "mode shared 1777"})
            << with({"mode bin/run.sh 755", "mode shared 777"}) << "mode"
            << ""
            << QStringList{"Folder 'shared': mode 1777 against 0777",
                           "File 'bin/run.sh': mode 4755 against 0755"}
            << QStringList{} << "NOT IDENTICAL: 2 differ in mode";
        // The modes do differ, but the fields asked for are owner and time, which agree: one
        // process made both trees, and makeTree set their times alike.
        QTest::newRow("modes not asked")
            << with({"mode bin/run.sh 755"}) << with({"mode bin/run.sh 644"}) << "owner,mtime"
            << "" << QStringList{} << QStringList{} << "IDENTICAL";
        // Needs root, and a machine whose users 0 and 65534 are called root and nobody, since the
        // finding shows names.
        QTest::newRow("owner") << with({"owner shared 0"}) << with({"owner shared 65534"})
                               << "owner"
                               << "" << QStringList{"Folder 'shared': owner root against nobody"}
                               << QStringList{} << "NOT IDENTICAL: 1 differ in owner";
        // The smallest difference a timespec can hold, 1 ns. It is found because no tolerance is
        // given, and it shows because all nine digits are written.
        QTest::newRow("nanoseconds")
            << with({"time a 1700000000.000000001"}) << with({}) << "mtime"
            << ""
            << QStringList{"File 'a': modified 2023-11-14 22:13:20.000000001 against "
                           "2023-11-14 22:13:20.000000000 (UTC)"}
            << QStringList{} << "NOT IDENTICAL: 1 differ in modification time";
        // The times are 1.9 s apart with 2 s allowed; the next row has 2.5 s and is reported.
        // Neither row puts the difference at exactly the tolerance.
        QTest::newRow("within the tolerance")
            << with({"time a 1700000001.9"}) << with({}) << "mtime"
            << "2s" << QStringList{} << QStringList{} << "IDENTICAL";
        QTest::newRow("beyond the tolerance")
            << with({"time a 1700000002.5"}) << with({}) << "mtime"
            << "2s"
            << QStringList{"File 'a': modified 2023-11-14 22:13:22.500000000 against "
                           "2023-11-14 22:13:20.000000000 (UTC)"}
            << QStringList{} << "NOT IDENTICAL: 1 differ in modification time";
        // Links are compared by the text of their target. 'l' leads to files of different
        // contents, yet one finding is expected, that of the target; 'nowhere' has the same
        // missing target on both sides and gives none.
        QTest::newRow("link targets")
            << with({"symlink l a", "symlink nowhere gone", "symlink same a"})
            << with({"symlink l bin/run.sh", "symlink nowhere gone", "symlink same a"}) << "links"
            << "" << QStringList{"Link 'l': target 'a' against 'bin/run.sh'"} << QStringList{}
            << "NOT IDENTICAL: 1 differ in link target";
        // The file a behind the link holds "x", just as the file l on the other side does. Only
        // being a link tells them apart, and the row "links followed when not asked" takes the
        // same trees and expects no difference.
        QTest::newRow("a link against a file")
            << with({"symlink l a"}) << with({"file l=x"}) << "links"
            << "" << QStringList{"Link 'l': a symbolic link against a file"} << QStringList{}
            << "NOT IDENTICAL: 1 differ in being a link";
        QTest::newRow("a link against a folder")
            << with({"symlink l shared"}) << with({"dir l"}) << "links"
            << "" << QStringList{"Link 'l': a symbolic link against a folder"} << QStringList{}
            << "NOT IDENTICAL: 1 differ in being a link";
        QTest::newRow("a folder against a link")
            << with({"dir l", "file l/inner=x"}) << with({"symlink l shared"}) << "links"
            << "" << QStringList{"Folder 'l': a folder against a symbolic link"} << QStringList{}
            << "NOT IDENTICAL: 1 differ in being a link";
        QTest::newRow("links followed when not asked")
            << with({"symlink l a"}) << with({"file l=x"}) << "mode"
            << "" << QStringList{} << QStringList{} << "IDENTICAL";
        // c and d hold the same text on both sides, so nothing differs but whether they are one
        // file. The finding goes to the list of the side that joins them; the next row turns the
        // sides round and expects it in the second list.
        QTest::newRow("hard links split")
            << with({"file c=x", "hard d c"}) << with({"file c=x", "file d=x"}) << "hardlinks"
            << ""
            << QStringList{"File 'c' and 'd' are one file (hard links) in folder 1, two in folder "
                           "2"}
            << QStringList{} << "NOT IDENTICAL: 1 differ in hard links";
        QTest::newRow("hard links joined")
            << with({"file c=x", "file d=x"}) << with({"file c=x", "hard d c"}) << "hardlinks"
            << "" << QStringList{}
            << QStringList{"File 'c' and 'd' are one file (hard links) in folder 2, two in folder "
                           "1"}
            << "NOT IDENTICAL: 1 differ in hard links";
        // One group of three names across two folders, the same on both sides.
        QTest::newRow("hard links kept")
            << with({"file c=x", "hard d c", "hard bin/e c"})
            << with({"file c=x", "hard d c", "hard bin/e c"}) << "hardlinks"
            << "" << QStringList{} << QStringList{} << "IDENTICAL";
        // Folder 1 joins c with d and e with f; folder 2 joins c with e and d with f. No pair is
        // joined on both sides, so each of the four pairs is a finding of its own, two per side.
        QTest::newRow("hard links regrouped")
            << with({"file c=x", "hard d c", "file e=x", "hard f e"})
            << with({"file c=x", "hard e c", "file d=x", "hard f d"}) << "hardlinks"
            << ""
            << QStringList{"File 'c' and 'd' are one file (hard links) in folder 1, two in folder "
                           "2",
                           "File 'e' and 'f' are one file (hard links) in folder 1, two in folder "
                           "2"}
            << QStringList{"File 'c' and 'e' are one file (hard links) in folder 2, two in folder "
                           "1",
                           "File 'd' and 'f' are one file (hard links) in folder 2, two in folder "
                           "1"}
            << "NOT IDENTICAL: 4 differ in hard links";
        // All that differs in one entry's attributes makes one finding, so the verdict counts 1
        // although three attributes of 'a' differ. user.s on the folder is equal on both sides and
        // is not mentioned.
        QTest::newRow("extended attributes")
            << with({"xattr a user.k one", "xattr a user.only here", "xattr shared user.s x"})
            << with({"xattr a user.k two", "xattr a user.there x", "xattr shared user.s x"})
            << "xattrs"
            << ""
            << QStringList{"File 'a': extended attributes differ: 'user.k' has another value, "
                           "'user.only' only in folder 1, 'user.there' only in folder 2"}
            << QStringList{} << "NOT IDENTICAL: 1 differ in extended attributes";
        // The access ACL of a file and the default ACL of a folder are told apart in the text, and
        // a missing one reads as "none". User 1001 is expected as a number, so the row counts on a
        // machine that has no name for it.
        QTest::newRow("ACLs")
            << with({"acl a 1001 4", "defacl shared 1001 5"}) << with({"acl a 1001 6"}) << "acl"
            << ""
            << QStringList{"Folder 'shared': default ACL user::rwx,user:1001:r-x,group::r-x,"
                           "mask::r-x,other::r-x against none",
                           "File 'a': ACL user::rwx,user:1001:r--,group::r-x,mask::r-x,other::r-x "
                           "against user::rwx,user:1001:rw-,group::r-x,mask::r-x,other::r-x"}
            << QStringList{} << "NOT IDENTICAL: 2 differ in ACL";
        QTest::newRow("ACLs by the names of their users")
            << with({"acl a 0 4"}) << with({"acl a 65534 4"}) << "acl"
            << ""
            << QStringList{"File 'a': ACL user::rwx,user:root:r--,group::r-x,mask::r-x,other::r-x "
                           "against user::rwx,user:nobody:r--,group::r-x,mask::r-x,other::r-x"}
            << QStringList{} << "NOT IDENTICAL: 1 differ in ACL";
        // s and its counterpart read the same byte for byte, so nothing but the allocation
        // differs: the last block against the whole file. The expected "4 KB" needs a file system
        // that allocates in blocks of that size. t is sparse on both sides and gives no finding.
        QTest::newRow("holes")
            << with({"sparse s 1048576", "sparse t 1048576"})
            << with({"filled s 1048576", "sparse t 1048576"}) << "holes"
            << ""
            << QStringList{"File 's': data and holes differ: 4 KB of data in 1 extent against 1 MB "
                           "of data in 1 extent"}
            << QStringList{} << "NOT IDENTICAL: 1 differ in holes";
        // The folders named are compared too, first, and named by their texts.
        QTest::newRow("the folders named")
            << with({"mode . 755", "xattr . user.k one", "acl . 1001 5", "time . 1700000001"})
            << with({"mode . 700", "xattr . user.k two"}) << "mode,mtime,xattrs,acl"
            << ""
            << QStringList{"Folders '{1}' and '{2}': mode 0755 against 0700",
                           "Folders '{1}' and '{2}': modified 2023-11-14 22:13:21.000000000 "
                           "against 2023-11-14 22:13:20.000000000 (UTC)",
                           "Folders '{1}' and '{2}': extended attributes differ: 'user.k' has "
                           "another value",
                           "Folders '{1}' and '{2}': ACL user::rwx,user:1001:r-x,group::r-x,"
                           "mask::r-x,other::r-x against none"}
            << QStringList{}
            << "NOT IDENTICAL: 1 differ in mode, 1 differ in modification time, 1 differ in "
               "extended attributes, 1 differ in ACL";
        QTest::newRow("the folders named, links asked: followed")
            << with({"mode . 750"}) << with({"mode . 750"}) << "links,hardlinks,holes,mode"
            << "" << QStringList{} << QStringList{} << "IDENTICAL";
        // The trees differ in a mode, a hard link, an attribute and a time, but their contents
        // agree. With no field asked for, none of this may show.
        QTest::newRow("nothing asked")
            << with({"mode bin/run.sh 755", "file c=x", "hard d c", "xattr a user.k v",
                     "time a 1700000009"})
            << with({"mode bin/run.sh 644", "file c=x", "file d=x"}) << ""
            << "" << QStringList{} << QStringList{} << "IDENTICAL";
    }
    void eachFieldItsFinding() {
        QFETCH(QStringList, one);
        QFETCH(QStringList, two);
        QFETCH(QString, fields);
        QFETCH(QString, tolerance);
        QFETCH(QStringList, findings1);
        QFETCH(QStringList, findings2);
        QFETCH(QString, verdict);
        Fixture a, b;
        // Both trees are made and their reasons joined, so the text is empty only if both were
        // made in full.
        if (const QString why = makeTree(a, one) + makeTree(b, two); !why.isEmpty())
            QSKIP(qPrintable(why));
        FieldRequest request;
        request.fields = *FieldNames::parse(fields);
        // The tolerance is kept in nanoseconds: "2s" becomes 2000000000. Rows without one keep the
        // request's default.
        if (!tolerance.isEmpty()) request.mtimeToleranceNs = *FieldNames::parseDuration(tolerance);
        // "{1}" and "{2}" stand for the folders named.
        for (QString& f : findings1)
            f.replace(QStringLiteral("{1}"), a.path()).replace(QStringLiteral("{2}"), b.path());
        // The whole-tree run is held against the row's expectations, and the streamed run below
        // against this one, log included. A failure in the last comparison therefore means that
        // the two ways of walking disagree.
        const Shown whole = runOf(a.path(), b.path(), false, request);
        QCOMPARE(whole.findings1, findings1);
        QCOMPARE(whole.findings2, findings2);
        QCOMPARE(whole.verdict, verdict);
        const Shown streamed = runOf(a.path(), b.path(), true, request);
        QCOMPARE(streamed, whole);
    }

    // A link against a folder of its name is one pair: both are drawn bold, and what the
    // folder holds is not reported on its own.
    void aKindMismatchIsMarkedOnBothSides() {
        Fixture a, b;
        if (const QString why = makeTree(a, {"dir shared", "symlink l shared"}) +
                                makeTree(b, {"dir shared", "dir l", "file l/inner=x"});
            !why.isEmpty())
            QSKIP(qPrintable(why));
        RunHooks hooks;
        CompareRequest request = compareRequest(a.path(), b.path(), {});
        request.fields.fields = *FieldNames::parse(QStringLiteral("links"));
        // The run is kept here instead of going through runOf, because the marks are read from its
        // two trees after it has executed.
        CompareRun run(request, hooks);
        const CompareResult& r = run.execute();
        QCOMPARE(r.texts1(), QStringList{"Link 'l': a symbolic link against a folder"});
        QCOMPARE(r.texts2(), QStringList{});
        const QStringList tree1 = dumpTree(run.tree1()), tree2 = dumpTree(run.tree2());
        // contains() on a list looks for a line that matches in full. " l *" is the entry l one
        // level down with its mark; on the other side "  inner", two levels down and without a
        // mark, shows that the folder's content is in the tree but not marked.
        QVERIFY2(tree1.contains(" l *"), qPrintable(tree1.join(u'\n')));
        QVERIFY2(tree2.contains(" l *") && tree2.contains("  inner"),
                 qPrintable(tree2.join(u'\n')));
    }

    // What a side cannot give is said once for the side and the field, and the run is not
    // IDENTICAL by silence.
    void whatASideCannotGive() {
        Fixture a, b;
        createFiles(a, {"x=1", "y=2"});
        createFiles(b, {"x=1", "y=2"});
        FieldRequest request;
        // The same two fields are asked of both sides; folder 1 can give them, so each finding
        // names folder 2.
        request.fields = MtimeField | ModeField;
        // A manifest records neither: both are named once, and nothing else is said.
        const QString manifest = b.path("m.mtree");
        writeManifest(a.path(), {}, manifest);
        for (const bool streamed : {false, true}) {
            const Shown shown = runOf(a.path(), manifest, streamed, request);
            // The parentheses around the list keep its commas from being read as further arguments
            // of the macro, since braces alone do not.
            QCOMPARE(
                shown.findings1,
                QStringList({"Folder 2 cannot give its modes: its manifest does not record them",
                             "Folder 2 cannot give its modification times: its manifest does "
                             "not record them"}));
            QCOMPARE(shown.verdict,
                     QStringLiteral("INCOMPLETE (contents compared by SHA-256 digests): 2 fields "
                                    "not given by a side"));
        }
    }

    // A manifest written with the fields records every one: a folder against it finds what
    // it finds against the folder itself, and nothing against the folder it was written of.
    void manifestsRecordWhatWasAsked_data() {
        QTest::addColumn<QStringList>("one");
        QTest::addColumn<QStringList>("two");
        // Every row needs at least one difference between its two trees, as the test checks before
        // it goes on.
        const QStringList base{"dir bin", "file bin/run.sh=echo", "dir shared", "file a=x"};
        QTest::newRow("modes and times")
            << (base + QStringList{"mode bin/run.sh 4755", "mode shared 1777",
                                   "time a 1700000000.000000001"})
            << (base + QStringList{"mode bin/run.sh 755"});
        QTest::newRow("owners") << (base + QStringList{"owner a 65534", "owner shared 1001"})
                                << base;
        // Each pairing of kinds has an entry: l has two targets, m is a link against a file, n the
        // same link on both sides, o a link against a folder and p a folder against a link.
        QTest::newRow("links") << (base + QStringList{"symlink l a", "symlink m a", "symlink n a",
                                                      "symlink o shared", "dir p", "file p/q=x"})
                               << (base + QStringList{"symlink l bin", "file m=x", "symlink n a",
                                                      "dir o", "file o/q=x", "symlink p shared"});
        // c with d and g with h are joined in the first tree alone, c with h in the second alone,
        // and e with bin/f in both. The manifest has to keep the groups apart to give the same
        // findings.
        QTest::newRow("hard links") << (base + QStringList{"file c=x", "hard d c", "file e=x",
                                                           "hard bin/f e", "file g=x", "hard h g"})
                                    << (base + QStringList{"file c=x", "file d=x", "file e=x",
                                                           "hard bin/f e", "file g=x", "hard h c"});
        // The value a\b=c holds a backslash and an equals sign, characters that a line of a
        // manifest could confuse with its own syntax. The two sides differ in its last letter, so
        // it must come back exactly.
        QTest::newRow("extended attributes")
            << (base + QStringList{"xattr a user.k one", "xattr a user.only here",
                                   "xattr shared user.s x", "xattr bin/run.sh user.sp a\\b=c"})
            << (base + QStringList{"xattr a user.k two", "xattr a user.there x",
                                   "xattr shared user.s x", "xattr bin/run.sh user.sp a\\b=d"});
        QTest::newRow("ACLs") << (base + QStringList{"acl a 1001 4", "defacl shared 1001 5",
                                                     "acl bin/run.sh 1002 7"})
                              << (base + QStringList{"acl a 1001 6", "acl bin/run.sh 1002 7"});
        // s and u differ in opposite directions, while t is sparse on both sides and must stay
        // without a finding.
        QTest::newRow("holes")
            << (base + QStringList{"sparse s 1048576", "sparse t 1048576", "filled u 1048576"})
            << (base + QStringList{"filled s 1048576", "sparse t 1048576", "sparse u 1048576"});
        QTest::newRow("the folders named")
            << (base + QStringList{"mode . 1755", "xattr . user.k one", "acl . 1001 5",
                                   "defacl . 1001 7", "time . 1700000000.5", "owner . 65534"})
            << (base + QStringList{"mode . 755", "xattr . user.k two", "acl . 1001 4"});
    }
    void manifestsRecordWhatWasAsked() {
        QFETCH(QStringList, one);
        QFETCH(QStringList, two);
        // The manifests go into a third folder. Written into a compared one, they would be an
        // entry more and would move the time of the top folder.
        Fixture a, b, out;
        if (const QString why = makeTree(a, one) + makeTree(b, two); !why.isEmpty())
            QSKIP(qPrintable(why));
        FieldRequest all{AllFields, 0};
        Selection selection;
        selection.fields = all;
        const QString manifest = out.path("a.mtree");
        writeManifest(a.path(), selection, manifest);
        FieldRequest recordable{ManifestFields, 0};
        // Folder against folder is the measure: what it finds here is what each run over a
        // manifest has to find.
        const Shown folders = runOf(a.path(), b.path(), false, all);
        // Guards against a row whose trees do not differ; two empty lists would agree and prove
        // nothing.
        QVERIFY(!folders.findings1.isEmpty() || !folders.findings2.isEmpty());
        // Other readers take it as a manifest of the folder it was written of.
        if (!QStandardPaths::findExecutable(QStringLiteral("bsdtar")).isEmpty()) {
            // Run where bsdtar is installed and passed over elsewhere. Listing the manifest must
            // give no warning, so the lines for the extra fields must pass as plain comments for
            // it.
            QProcess tool;
            tool.start(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), manifest});
            QVERIFY(tool.waitForFinished(30000));
            QCOMPARE(tool.readAllStandardError(), QByteArray());
            QCOMPARE(tool.exitCode(), 0);
        }
        if (!QStandardPaths::findExecutable(QStringLiteral("mtree")).isEmpty()) {
            // mtree checks the folder against the manifest. No output and an exit code of 0 mean
            // that it found no difference in the keywords it knows.
            QProcess tool;
            tool.start(QStringLiteral("mtree"),
                       {QStringLiteral("-f"), manifest, QStringLiteral("-p"), a.path()});
            QVERIFY(tool.waitForFinished(30000));
            QCOMPARE(tool.readAllStandardOutput() + tool.readAllStandardError(), QByteArray());
            QCOMPARE(tool.exitCode(), 0);
        }
        // And of the other folder: two manifests give what the two folders give.
        const QString manifest2 = out.path("b.mtree");
        writeManifest(b.path(), selection, manifest2);
        for (const bool streamed : {false, true}) {
            // The folders named, by their texts.
            const auto named = [&](QStringList findings) {
                // Findings about the folders named carry the text of each side, which is the
                // manifest's path here. It is turned back into the folder's path so that the lists
                // can be compared. In the run with one manifest the second replacement finds
                // nothing to change.
                for (QString& f : findings)
                    f.replace(QStringLiteral("Folders '%1'").arg(manifest),
                              QStringLiteral("Folders '%1'").arg(a.path()))
                        .replace(QStringLiteral("and '%1'").arg(manifest2),
                                 QStringLiteral("and '%1'").arg(b.path()));
                return findings;
            };
            const Shown shown = runOf(manifest, b.path(), streamed, all);
            // The findings are compared but not the verdicts, because a run that reads a manifest
            // adds to its verdict that contents were compared by digests.
            QCOMPARE(named(shown.findings1), folders.findings1);
            QCOMPARE(shown.findings2, folders.findings2);
            const Shown both = runOf(manifest, manifest2, streamed, all);
            QCOMPARE(named(both.findings1), folders.findings1);
            QCOMPARE(both.findings2, folders.findings2);
            const Shown itself = runOf(a.path(), manifest, streamed, all);
            QCOMPARE(itself.findings1, QStringList());
            QCOMPARE(itself.findings2, QStringList());
            // Only the beginning is checked, as the note on digests follows the word.
            QVERIFY2(itself.verdict.startsWith(QStringLiteral("IDENTICAL")),
                     qPrintable(itself.verdict));
        }
        // Written without them, it gives none, and says so once for each.
        writeManifest(a.path(), {}, manifest);
        // The manifest at the same path has just been written again with an empty selection. The
        // four findings checked come first and in this order; what follows them depends on the row
        // and is left open.
        const Shown without = runOf(manifest, b.path(), true, recordable);
        // Links followed in it are followed here too: what they lead to is compared.
        QCOMPARE(without.findings1.mid(0, 4),
                 (QStringList{"Folder 1 cannot give its modes: its manifest does not record them",
                              "Folder 1 cannot give its owners: its manifest does not record them",
                              "Folder 1 cannot give its modification times: its manifest does not "
                              "record them",
                              "Folder 1 cannot give its symbolic links: its manifest does not "
                              "record them"}));
    }

    // A manifest that records links as links, read by a run that follows links: what they
    // lead to it does not give. Said once for its side, those entries are not compared as
    // files or folders, and the run is INCOMPLETE, never NOT IDENTICAL by what it invents.
    void linksOfAManifestInARunThatFollowsThem_data() {
        QTest::addColumn<bool>("manifest1");
        QTest::addColumn<bool>("manifest2");
        QTest::addColumn<bool>("followed2"); // manifest 2 written without links: followed
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QStringList>("later"); // made in the folder after the manifest
        QTest::addColumn<QStringList>("findings1");
        QTest::addColumn<QString>("verdict");
        const QString one = QStringLiteral("Folder 1 cannot give what its symbolic links lead to: "
                                           "its manifest does not record them");
        const QString two = QStringLiteral("Folder 2 cannot give what its symbolic links lead to: "
                                           "its manifest does not record them");
        const QString incomplete = QStringLiteral("INCOMPLETE (contents compared by SHA-256 "
                                                  "digests): 1 field not given by a side");
        QTest::newRow("folder against manifest") << false << true << false << QString()
                                                 << QStringList() << QStringList{two} << incomplete;
        QTest::newRow("manifest against folder") << true << false << false << QString()
                                                 << QStringList() << QStringList{one} << incomplete;
        // Each side is a manifest that records links as links, so each is named once and the
        // verdict counts two.
        QTest::newRow("manifest against manifest")
            << true << true << false << QString() << QStringList() << QStringList{one, two}
            << QStringLiteral("INCOMPLETE (contents compared by SHA-256 digests): 2 fields not "
                              "given by a side");
        // The second manifest was written with the links followed and records what they lead to,
        // so the first side alone is named.
        QTest::newRow("manifest against one that followed them")
            << true << true << true << QString() << QStringList() << QStringList{one} << incomplete;
        QTest::newRow("with modes asked") << false << true << false << QStringLiteral("mode")
                                          << QStringList() << QStringList{two} << incomplete;
        // The file is made after the manifest was written, so it is a true difference. It turns
        // the verdict to NOT IDENTICAL, and the field that was not given is still counted beside
        // it.
        QTest::newRow("and a file it lacks")
            << false << true << false << QString() << QStringList{"file extra=1"}
            << QStringList{two, "File 'extra' (1 B) has no match"}
            << QStringLiteral("NOT IDENTICAL (contents compared by SHA-256 digests): 1 only in "
                              "folder 1, 1 field not given by a side");
    }
    void linksOfAManifestInARunThatFollowsThem() {
        QFETCH(bool, manifest1);
        QFETCH(bool, manifest2);
        QFETCH(bool, followed2);
        QFETCH(QString, fields);
        QFETCH(QStringList, later);
        QFETCH(QStringList, findings1);
        QFETCH(QString, verdict);
        Fixture a, out;
        // One link leads to a folder and one to a file, since the two are followed differently;
        // the finding for the side must still come once, not once per link.
        if (const QString why =
                makeTree(a, {"dir some-folder", "file some-folder/x=ab", "file some-file=hello",
                             "symlink link-dir some-folder", "symlink link-file some-file"});
            !why.isEmpty())
            QSKIP(qPrintable(why));
        Selection selection;
        // AllFields takes in the links, which makes the writer record them as links and not what
        // they lead to.
        selection.fields = {AllFields, 0};
        const QString manifest = out.path("a.mtree"), copy = out.path("b.mtree");
        writeManifest(a.path(), selection, manifest);
        if (followed2)
            writeManifest(a.path(), {}, copy);
        else
            QVERIFY(QFile::copy(manifest, copy));
        // For most rows there are no further steps, and this just sets the same times again. For
        // the last row the new file appears in the folder but not in the manifest.
        if (const QString why = makeTree(a, later); !why.isEmpty()) QSKIP(qPrintable(why));
        const QString side1 = manifest1 ? manifest : a.path();
        const QString side2 = manifest2 ? copy : a.path();
        const FieldRequest asked{fields.isEmpty() ? 0u : *FieldNames::parse(fields), 0};
        for (const bool streamed : {false, true}) {
            // The runs do not ask for links, so links are followed. The check below repeats them
            // with links asked for, where both sides can answer; it leaves out the row with an
            // added file and the one whose second manifest has no links.
            const Shown shown = runOf(side1, side2, streamed, asked);
            QCOMPARE(shown.findings1, findings1);
            QCOMPARE(shown.findings2, QStringList());
            QCOMPARE(shown.verdict, verdict);
            // Compared as links, as before: nothing of it.
            if (later.isEmpty() && !followed2)
                QCOMPARE(runOf(side1, side2, streamed, {LinksField, 0}).verdict,
                         QStringLiteral("IDENTICAL (contents compared by SHA-256 digests)"));
        }
    }

    // A writer that cannot read a field of an entry, or whose file system keeps none, says
    // so in the manifest, and a run reading it says what a run over the folder says: once
    // per side and field, INCOMPLETE, never "no attributes". Here ramfs, which keeps no
    // extended attributes or ACLs, as the folder named and as a folder mounted below one.
    void whatAWriterCannotRead_data() {
        QTest::addColumn<bool>("below");
        QTest::addColumn<QStringList>("findings");
        QTest::newRow("the folder named")
            << false
            << QStringList{"Folder 1 cannot give its extended attributes: Operation not supported",
                           "Folder 1 cannot give its ACLs: Operation not supported"};
        QTest::newRow("a folder mounted below")
            << true
            << QStringList{"Folder 1 cannot give all its extended attributes (first 'm': "
                           "Operation not supported): they were not compared there",
                           "Folder 1 cannot give all its ACLs (first 'm': Operation not "
                           "supported): they were not compared there"};
    }
    void whatAWriterCannotRead() {
        QFETCH(bool, below);
        QFETCH(QStringList, findings);
        Fixture a, b, out;
        // Either the whole first side is the ramfs, a/r, or it is an ordinary folder with the
        // ramfs at m inside. The findings differ: a field that the side cannot give at all,
        // against one it cannot give from a certain entry on.
        const QString folder = below ? a.path() : a.path("r");
        // The mount point has to exist before the mount.
        a.mkdir(below ? QStringLiteral("m") : QStringLiteral("r"));
        // Declared after the fixtures, so it ends before them and the folder is unmounted by the
        // time they go.
        RamfsMount ramfs(below ? a.path("m") : folder);
        if (!ramfs.why().isEmpty()) QSKIP(qPrintable(ramfs.why()));
        const QStringList files{"x=1", "m/y=2"};
        createFiles(b, files);
        // Made after the mount, so that the files lie in the ramfs. Made before, they would be
        // hidden beneath it.
        if (below) {
            a.create("x", "1");
            a.create("m/y", "2");
        } else {
            a.create("r/x", "1");
            a.create("r/m/y", "2");
        }
        // What a silent "none" would take for a difference, or for the same.
        if (const QString why = makeTree(b, {"xattr m/y user.k v"}); !why.isEmpty())
            QSKIP(qPrintable(why));
        const FieldRequest request{XattrsField | AclField, 0};
        // The folder itself is the measure again: the manifest written below must lead to the same
        // findings. The step above gave m/y an attribute in the second tree; a first side read as
        // having none would show a difference there.
        const Shown folders = runOf(folder, b.path(), false, request);
        QCOMPARE(folders.findings1, findings);
        QCOMPARE(folders.findings2, QStringList());
        QCOMPARE(folders.verdict, QStringLiteral("INCOMPLETE: 2 fields not given by a side"));
        Selection selection;
        selection.fields = request;
        // Out of the folder written of, on a file system that has room for it and is not part of
        // the comparison.
        const QString manifest = out.path("a.mtree");
        writeManifest(folder, selection, manifest);
        for (const bool streamed : {false, true}) {
            const Shown shown = runOf(manifest, b.path(), streamed, request);
            QCOMPARE(shown.findings1, findings);
            QCOMPARE(shown.findings2, QStringList());
            QCOMPARE(shown.verdict, QStringLiteral("INCOMPLETE (contents compared by SHA-256 "
                                                   "digests): 2 fields not given by a side"));
        }
    }

    // A run that goes on from its checkpoint, slice after slice, says what a side cannot
    // give once, as an unbroken run does: the entries its writer could not read lie in
    // folders before and after each place.
    void notGivenOnceAcrossCheckpoints() {
        Fixture a, out;
        createFiles(a, {"d1/x=1", "d2/y=2", "d3/z=3", "d4/w=4", "v=5"});
        Selection selection;
        selection.fields = {ModeField | XattrsField, 0};
        const QString written = out.path("written.mtree"), manifest = out.path("a.mtree");
        writeManifest(a.path(), selection, written);
        QByteArray text = fileText(written);
        // Three of the five files get a line saying that their attributes could not be read, in
        // the first, third and fourth folder. Error 13 is "Permission denied", as the expected
        // text shows.
        for (const QByteArray name : {"d1/x", "d3/z", "d4/w"})
            text = withNotGiven(text, name, "xattrs 13");
        out.create("a.mtree", text);
        const QString checkpoint = out.path("run.checkpoint");
        // The run without a checkpoint or a stop gives what every resumed run must come to.
        const Shown unbroken = runOf(manifest, a.path(), true, selection.fields);
        const QString said = QStringLiteral("Folder 1 cannot give all its extended attributes "
                                            "(first 'd1/x': Permission denied): they were not "
                                            "compared there");
        QCOMPARE(unbroken.findings1, QStringList{said});
        // Three entries lack the field, yet one line in the log names the first of them.
        QCOMPARE(unbroken.log.count(said), 1);
        // With no time to wait between checkpoints, a stopped run can leave one at any of its
        // places, not just after the usual two seconds.
        CompareRun::checkpointEveryMs = 0;
        // The setting is shared by all runs in the process. The guard puts it back on every way
        // out, the return inside a failing QCOMPARE included.
        auto restore = qScopeGuard([] { CompareRun::checkpointEveryMs = 2000; });
        // Stopped at its first question, its second, ...; started again and stopped at as
        // many once more, then run to its end.
        for (int stopAt = 1; stopAt < 200; ++stopAt) {
            // Each round starts from nothing; a file left by the round before would make its first
            // run a resumed one.
            QFile::remove(checkpoint);
            const Shown first =
                runOf(manifest, a.path(), true, selection.fields, checkpoint, stopAt);
            // Both conditions are needed. A run stopped before its first checkpoint leaves no file
            // either, but it does not equal the unbroken one. When both hold, the run had fewer
            // than stopAt questions, and every earlier place has been tried.
            if (!QFile::exists(checkpoint) && first == unbroken) return; // every place tried
            // Goes on from the checkpoint, if one was left, and is stopped again after as many
            // questions. What was said in the first slice thus has to last through two restarts.
            runOf(manifest, a.path(), true, selection.fields, checkpoint, stopAt);
            const Shown last = runOf(manifest, a.path(), true, selection.fields, checkpoint);
            QCOMPARE(last.findings1, unbroken.findings1);
            // The last slice also says it once, although the entry named as the first may lie in a
            // part that an earlier slice went through.
            QCOMPARE(last.log.count(said), 1);
            QCOMPARE(last.verdict, unbroken.verdict);
        }
        // Reached if 199 rounds were not enough, so a run that never ends by itself fails the test
        // and does not loop for ever.
        QFAIL("the run never got through");
    }

    // The users an ACL names, as a manifest's writer named them: compared as owners are, by
    // number and by name where both sides give one; a manifest without names (an older one)
    // by number alone.
    void aclNamesInManifests_data() {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QStringList>("findings");
        const QString against = QStringLiteral("File 'a': ACL user::rwx,user:root:r--,group::r-x,"
                                               "mask::r-x,other::r-x against ");
        QTest::newRow("as written") << QByteArray() << QByteArray() << QStringList{};
        // The number is 0 on both sides and both give a name, so the differing name alone makes a
        // finding.
        QTest::newRow("another name") << QByteArray("user:0=root") << QByteArray("user:0=admin")
                                      << QStringList{against + "user::rwx,user:admin:r--,group::"
                                                               "r-x,mask::r-x,other::r-x"};
        // The names agree and the numbers do not. Since the names would look alike in the text,
        // the number is expected in brackets behind each.
        QTest::newRow("the same name, another number")
            << QByteArray("user:0=root") << QByteArray("user:7=root")
            << QStringList{"File 'a': ACL user::rwx,user:root(0):r--,group::r-x,mask::r-x,"
                           "other::r-x against user::rwx,user:root(7):r--,group::r-x,mask::r-x,"
                           "other::r-x"};
        // With its line of names taken out, the manifest has the bare number 0, equal to the
        // folder's. That is enough to be the same.
        QTest::newRow("no names") << QByteArray("# acl-names ./a user:0=root\n") << QByteArray()
                                  << QStringList{};
        // One side has a name and the other a bare number, so the numbers decide. The text shows
        // root(0) against 7.
        QTest::newRow("no names, another number")
            << QByteArray("# acl-names ./a user:0=root\n") << QByteArray()
            << QStringList{"File 'a': ACL user::rwx,user:root(0):r--,group::r-x,mask::r-x,"
                           "other::r-x against user::rwx,user:7:r--,group::r-x,mask::r-x,"
                           "other::r-x"};
    }
    void aclNamesInManifests() {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QStringList, findings);
        Fixture a, out;
        if (const QString why = makeTree(a, {"file a=x", "acl a 0 4"}); !why.isEmpty())
            QSKIP(qPrintable(why));
        Selection selection;
        selection.fields = {AclField, 0};
        const QString manifest = out.path("a.mtree");
        writeManifest(a.path(), selection, manifest);
        QByteArray text = fileText(manifest);
        // Pins the form of the two lines that the rows change. Without it, a change in the writer
        // would let the replacements find nothing and the rows test an unedited manifest.
        QVERIFY2(
            text.contains("# acl-names ./a user:0=root\n# acl ./a access user::rwx,user:0:r--"),
            text.constData());
        if (!from.isEmpty()) text.replace(from, to);
        // The name of the row decides here. The number stands in the line of names and again in
        // the ACL line, and rows ending in these words need the second changed too. Renaming such
        // a row changes what it tests.
        if (QByteArray(QTest::currentDataTag()).endsWith("another number"))
            text.replace("user:0:r--", "user:7:r--");
        out.create("a.mtree", text);
        for (const bool streamed : {false, true}) {
            const Shown shown = runOf(a.path(), manifest, streamed, selection.fields);
            QCOMPARE(shown.findings1, findings);
        }
    }

    // A manifest written of a file system with coarse times (FAT keeps 2 s) says so, and a
    // run compares its times to that unit, as it would the folder's own.
    void aManifestsTimeUnit() {
        // The two times are 1.3 s apart: a difference by themselves, but less than the 2 s unit
        // that is put into the manifest later.
        Fixture a, b, out;
        if (const QString why = makeTree(a, {"file x=1", "time x 1700000001.5"}) +
                                makeTree(b, {"file x=1", "time x 1700000000.2"});
            !why.isEmpty())
            QSKIP(qPrintable(why));
        Selection selection;
        selection.fields = {MtimeField, 0};
        const QString manifest = out.path("a.mtree");
        writeManifest(a.path(), selection, manifest);
        const QByteArray text = fileText(manifest);
        // The file system of the test keeps fine times, so the writer adds no unit, and the line
        // has to be put in by hand.
        QVERIFY(!text.contains("# time-unit"));
        const QString differ = QStringLiteral("File 'x': modified 2023-11-14 22:13:21.500000000 "
                                              "against 2023-11-14 22:13:20.200000000 (UTC)");
        // First without the unit, to show that the difference is seen. The runs after the edit
        // then owe their silence to the added line.
        QCOMPARE(runOf(manifest, b.path(), true, selection.fields).findings1, QStringList{differ});
        out.create("a.mtree", QByteArray(text).replace("# written ", "# time-unit 2s\n# written "));
        for (const bool streamed : {false, true})
            QCOMPARE(runOf(manifest, b.path(), streamed, selection.fields).findings1,
                     QStringList());
    }

    // A damaged field line is refused, naming its line, whole and streamed alike.
    void damagedFieldLines_data() {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("xattr value")
            << QByteArray(" =one") << QByteArray(" one") << "a bad xattr line";
        QTest::newRow("acl") << QByteArray("user:1001:r--") << QByteArray("user:bob:r--")
                             << "a bad acl line";
        QTest::newRow("hard-link group") << QByteArray("# hardlink ./d 1")
                                         << QByteArray("# hardlink ./d x") << "a bad hardlink line";
        // The lines for a begin before its ACL line, so an ACL line that names ./b breaks the rule
        // that all field lines above an entry line speak of one entry.
        QTest::newRow("path") << QByteArray("# acl ./a ") << QByteArray("# acl ./b ")
                              << "field lines for two entries before one entry line";
        // The added line gives a number without "=NAME" behind it.
        QTest::newRow("acl names")
            << QByteArray("# acl ./a access")
            << QByteArray("# acl-names ./a user:1001\n# acl ./a access") << "a bad acl-names line";
        QTest::newRow("not given")
            << QByteArray("# acl ./a access")
            << QByteArray("# not-given ./a acls 13\n# acl ./a access") << "a bad not-given line";
        // Put before the "# written" line, where a true unit would stand. A word that is not a
        // duration must be refused, not taken as no unit.
        QTest::newRow("time unit")
            << QByteArray("# written ") << QByteArray("# time-unit soon\n# written ")
            << "a bad time-unit line";
        QTest::newRow("cannot give")
            << QByteArray("# written ") << QByteArray("# cannot-give xattrs\n# written ")
            << "a bad cannot-give line";
    }
    void damagedFieldLines() {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, message);
        Fixture a, out;
        // The tree has an attribute, an ACL and a pair of hard links, so that its manifest holds
        // each kind of line that the rows damage.
        if (const QString why = makeTree(
                a, {"file a=x", "xattr a user.k one", "acl a 1001 4", "file c=x", "hard d c"});
            !why.isEmpty())
            QSKIP(qPrintable(why));
        Selection selection;
        selection.fields = {AllFields, 0};
        const QString manifest = out.path("a.mtree");
        writeManifest(a.path(), selection, manifest);
        QByteArray text = fileText(manifest);
        const qsizetype at = text.indexOf(from);
        // If the text a row looks for is no longer written, the test fails here and shows the
        // manifest.
        QVERIFY2(at >= 0, text.constData());
        const int line = int(text.left(at).count('\n')) + 1;
        text.replace(at, from.size(), to);
        out.create("a.mtree", text);
        for (const bool streamed : {false, true}) {
            try {
                runOf(manifest, a.path(), streamed, {AllFields, 0});
                // Reached only if the run took the damaged line without throwing.
                QFAIL("a damaged field line was read");
            } catch (const PairviewError& e) {
                QVERIFY2(e.message().contains(QStringLiteral("line %1: %2").arg(line).arg(message)),
                         qPrintable(e.message()));
            }
        }
    }

    // Another writer's manifest tells by its lines: an entry without a keyword asked for is
    // said once for that field, the others are compared, also once it is sorted.
    void otherWritersLines() {
        Fixture b, out;
        createFiles(b, {"x=1", "y=2"});
        // Set outright so that the umask has no say. The manifest gives x as 0644 against 0600
        // here, while its line for y has no mode at all.
        QVERIFY(chmod(bytesOf(b.path("x")).constData(), 0600) == 0);
        QVERIFY(chmod(bytesOf(b.path("y")).constData(), 0644) == 0);
        // The digests must be those of "1" and "2", the texts written to x and y; otherwise
        // findings about contents would join those about modes.
        const QByteArray x = "6b86b273ff34fce19d6b804eff5a3f5747ada4eaa22f1d49c01e52ddb7875b4b";
        const QByteArray y = "d4735e3a265e16eee03f59718b9b5d03019c07d8b6c51f90da3a666eec13ab35";
        QFile file(out.path("other.mtree"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Out of order: a streamed run sorts it first, and keeps what its lines record
        // (the top folder's mode too, as the folder's, a temporary one).
        QVERIFY(chmod(bytesOf(b.path()).constData(), 0700) == 0);
        // y stands before x although x sorts first, and the top folder's 0700 agrees with the mode
        // just set on it, so no finding about the folders named is expected.
        file.write("#mtree\n. type=dir mode=0700\n./y type=file size=1 sha256digest=" + y +
                   "\n./x type=file size=1 mode=0644 sha256digest=" + x + "\n");
        // Closed first, so that the run reads all of the text.
        file.close();
        const Shown shown = runOf(out.path("other.mtree"), b.path(), false, {ModeField, 0});
        QCOMPARE(
            shown.findings1,
            (QStringList{"File 'x': mode 0644 against 0600",
                         "Folder 1 cannot give all its modes (first 'y': its manifest does not "
                         "record them): they were not compared there"}));
        // Equal in the log too, so sorting must not change which entry is named as the first
        // without a mode.
        QCOMPARE(runOf(out.path("other.mtree"), b.path(), true, {ModeField, 0}), shown);
    }

    // A resumed run would not know the hard-link groups begun before its place: refused.
    void hardLinksWithACheckpoint() {
        Fixture a, b, out;
        createFiles(a, {"x=1"});
        createFiles(b, {"x=1"});
        RunHooks hooks;
        CompareRequest request = compareRequest(a.path(), b.path(), {});
        request.streamed = true;
        request.checkpointFile = out.path("run.checkpoint");
        request.fields = {HardLinksField | ModeField, 0};
        // Built outside the try block: the refusal is expected from execute(), and an exception
        // from the constructor would fail the test.
        CompareRun run(request, hooks);
        try {
            run.execute();
            QFAIL("a checkpoint with hard links was taken");
        } catch (const PairviewError& e) {
            // The whole message is compared, so its wording is part of what is tested.
            QCOMPARE(e.message(), QStringLiteral("A checkpoint does not keep the hard links met "
                                                 "before it: compare hard links without a "
                                                 "checkpoint."));
        }
        // The same request with the same checkpoint file but without hard links goes through,
        // which shows that the hard links alone were refused.
        request.fields = {ModeField, 0};
        CompareRun other(request, hooks);
        QCOMPARE(other.execute().outcome(), CompareResult::Outcome::Identical);
    }

    void namesAndDurations_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fields");
        QTest::addColumn<qint64>("value"); // -1: refused
        QTest::newRow("all") << "all" << true << qint64(AllFields);
        QTest::newRow("two, spaced") << "mode, acl" << true << qint64(ModeField | AclField);
        // One unknown name refuses the whole list, the known "mode" included.
        QTest::newRow("unknown") << "mode,perms" << true << qint64(-1);
        QTest::newRow("seconds") << "2s" << false << qint64(2'000'000'000);
        // A number without a unit counts as seconds, and fractions are allowed.
        QTest::newRow("plain") << "1.5" << false << qint64(1'500'000'000);
        QTest::newRow("milliseconds") << "10ms" << false << qint64(10'000'000);
        QTest::newRow("nanoseconds") << "7ns" << false << qint64(7);
        QTest::newRow("negative") << "-1s" << false << qint64(-1);
        QTest::newRow("a word") << "soon" << false << qint64(-1);
        // 1e12 s would be 1e21 ns, more than the 64 bits of the result can hold (about 9.2e18), so
        // it must be refused and not wrap round.
        QTest::newRow("too long") << "1e12s" << false << qint64(-1);
    }
    void namesAndDurations() {
        QFETCH(QString, text);
        QFETCH(bool, fields);
        QFETCH(qint64, value);
        // Fields are unsigned, so a refusal is stood for by unsigned(-1), 4294967295. The row's -1
        // is turned into the same number before the two are compared.
        if (fields)
            QCOMPARE(qint64(FieldNames::parse(text).value_or(unsigned(-1))),
                     value < 0 ? qint64(unsigned(-1)) : value);
        else
            QCOMPARE(FieldNames::parseDuration(text).value_or(-1), value);
    }

    // The ACL bytes as the system keeps them, and what is not one.
    void aclsParsed() {
        Acl acl;
        // The named user gets 6, which the text below shows as rw-. The mask of r-x would limit
        // that in use, but each entry is written out as it is stored.
        QVERIFY(parseAcl(aclBytes(1001, 6).toStdString(), acl));
        QCOMPARE(QString::fromStdString(aclText(acl)),
                 QStringLiteral("user::rwx,user:1001:rw-,group::r-x,mask::r-x,other::r-x"));
        // 41 of the 44 bytes are left, so the last entry is cut short.
        QVERIFY(!parseAcl(aclBytes(1001, 6).chopped(3).toStdString(), acl));
        QByteArray otherVersion = aclBytes(1001, 6);
        // The first byte is the low one of the version, which becomes 3 while all the rest stays a
        // valid ACL.
        otherVersion[0] = 3;
        QVERIFY(!parseAcl(otherVersion.toStdString(), acl));
    }
};

// Makes a main() with a QCoreApplication, so the tests need no display. The class is declared in a
// .cpp file, which is why the moc output is included below.
QTEST_GUILESS_MAIN(TestFields)
#include "test_fields.moc"
