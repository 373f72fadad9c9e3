/*
 * Checks how settings are read from and written to an ini file on disk, from single values up to a
 * whole Settings record, and along the way which folder and file name are chosen for it and how a
 * folder history is kept. Most tests share one path in a temporary folder, and the file there is
 * deleted after each test row, so a row sees just what it writes itself. Data functions list
 * inputs with the results wanted, and the test of the same name runs once for each row. Exact
 * bytes are compared where the file's form matters. Whole records are compared through their text
 * form, so a mismatch names the value.
 */
#include "FileBytes.h"
#include "base/Error.h"
#include "base/FileNames.h"
#include "settings/AppData.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A record as lines, so that a failed comparison shows which value differs.
QStringList dump(const Settings& s) {
    // The history stands in brackets before the text, so {"/data", "/old"} with the text "/data"
    // gives "[/data|/old] /data". An empty history still shows as "[] ", which keeps a lost
    // history apart from a lost text.
    const auto folder = [](const FolderField& f) {
        return u'[' + f.history.join(u'|') + QStringLiteral("] ") + f.text;
    };
    return {QStringLiteral("pos %1,%2").arg(s.windowPos.x()).arg(s.windowPos.y()),
            QStringLiteral("report %1").arg(s.createReport),
            QStringLiteral("folder1 ") + folder(s.folder1),
            QStringLiteral("folder2 ") + folder(s.folder2),
            QStringLiteral("mode %1").arg(toInt(s.selection.mode)),
            QStringLiteral("extensions ") + s.selection.extensions,
            QStringLiteral("skipHidden %1").arg(s.selection.skipHidden),
            QStringLiteral("everyFolder %1").arg(s.selection.everyFolder),
            QStringLiteral("fields %1 within %2 ns")
                .arg(s.selection.fields.fields)
                .arg(s.selection.fields.mtimeToleranceNs),
            QStringLiteral("ssh ") + s.sshCommand,
            QStringLiteral("remote pairview ") + s.remotePairview,
            QStringLiteral("remote digest ") + s.remoteDigest};
}

// Both folders have a history here, so a save of this record writes both history sections. The
// flags not set here keep the defaults of Settings.
Settings sample() {
    Settings s;
    s.windowPos = {120, 80};
    s.folder1 = {{"/data", "/old"}, "/data"};
    s.folder2 = {{"/backup"}, "/backup"};
    s.selection = {SelectionMode::Exclusion, ".bak,.old", false};
    return s;
}

} // namespace

// Lets a Settings be a column of a test table and be fetched from it. It has to stand outside the
// unnamed namespace and ahead of the first addColumn<Settings>.
Q_DECLARE_METATYPE(Settings)

class TestSettings : public QObject {
    Q_OBJECT
    QTemporaryDir config_;
    // Set once before the first test. The path stays the same for the whole run while the file
    // behind it comes and goes.
    QString ini_;

private Q_SLOTS:
    void initTestCase() { ini_ = config_.filePath("pairview.ini"); }
    // Runs after each data row as well as after each plain test. Rows that count on there being no
    // file, such as "no file" or those of savedBytes, would otherwise find what the row before
    // them left.
    void cleanup() { QFile::remove(ini_); }

    // The integer -7 is the default the test passes in, so it marks texts that are no number or do
    // not fit: 99999999999 is beyond a 32-bit int. "$1F" and "0x10" are both hexadecimal,
    // 1*16+15=31 and 16.
    void readingValues_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("integer");
        const struct {
            const char* key;
            const char* text;
            int integer;
        } rows[] = {{"plain", "C:\\Data\\x", -7},
                    {"PLAIN", "C:\\Data\\x", -7},
                    {"blanks", "a b", -7},
                    {"eq", "x=y", -7},
                    {"dec", "42", 42},
                    {"neg", "-5", -5},
                    {"dollar", "$1F", 31},
                    {"hex", "0x10", 16},
                    {"bad", "abc", -7},
                    {"huge", "99999999999", -7},
                    {"missing", "", -7},
                    {"quoted", "a\"b\nc", -7}};
        for (const auto& r : rows)
            QTest::newRow(r.key) << QString(r.key) << QString(r.text) << r.integer;
        // A NUL inside a number makes it no number; the text keeps it.
        QTest::newRow("nul inside")
            << QStringLiteral("nul") << QStringLiteral("3").append(QChar(0)).append(u'0') << -7;
    }
    void readingValues() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(int, integer);
        // The entry in [Other] has the same name as one in the section asked for, and would show a
        // lookup that strays out of its section. The last entry is given with its length because
        // it holds a NUL: the 7 bytes are "nul=3", the NUL and "0". Its literal is split since
        // "\00" in one piece would be read as a single octal escape.
        QVERIFY(writeFile(
            ini_, "; a comment\n[Other]\nplain=wrong\n[ sec ]\nPlain=C:\\Data\\x\n  blanks = "
                  " a b  \neq=x=y\n"
                  "dec=42\nneg=-5\ndollar=$1F\nhex=0x10\nbad=abc\nhuge=99999999999\nquoted="
                  "\"a\\\"b\\nc\"\n" +
                      QByteArray("nul=3\0"
                                 "0\n",
                                 7)));
        const IniFile ini(ini_);
        // Section and key are asked for in other letter cases than the file uses. For the key
        // "missing" the null default comes back, which compares equal to the empty text in the
        // table.
        QCOMPARE(ini.readString("SEC", key, QString()), text);
        QCOMPARE(ini.readInteger("Sec", key, -7), integer);
    }

    void valuesRoundTrip_data() {
        QTest::addColumn<QString>("value");
        int row = 0;
        // Each value would be changed or cut if written bare or escaped wrongly: blanks at the
        // ends, quotes, backslashes, a line break, a control character. The rows are numbered
        // because such texts make poor row names.
        for (const char* v : {"", " lead", "trail ", "\"quoted\"", "a=b;c#d", "back\\slash\\",
                              "line\nbreak", "tab\there", "ctl\x01", "\\\"", "\""})
            QTest::addRow("awkward %d", row++) << QString(v);
        QTest::newRow("non-ascii") << QString::fromUtf16(u"gr\u00fc\u00df \u20ac");
        // Bytes that are not valid UTF-8 can occur in Linux file names, so their decoded form has
        // to survive the file too.
        QTest::newRow("not utf-8 bytes") << FileNames::decode("/data/\xff\xfe");
        QTest::newRow("nul") << QString(QChar(0)) + "x";
    }
    void valuesRoundTrip() {
        QFETCH(QString, value);
        {
            // The writer lives in its own block and a new IniFile does the reading, so the value
            // compared has come from the disk and not from memory.
            IniFile ini(ini_);
            ini.writeString("S", "k", value);
            ini.save();
        }
        // The default differs from all the values, so an empty value that was stored is told apart
        // from one that is missing.
        QCOMPARE(IniFile(ini_).readString("s", "K", "default"), value);
        QVERIFY(!readFile(ini_).contains('\r'));
    }

    void editingKeepsOrderCommentsAndUnknownEntries() {
        QVERIFY(writeFile(ini_, "# kept\n[Folder1]\nB=2\nitem7=one\nA=1\n\n[Unknown]\nx=1\n"));
        IniFile ini(ini_);
        QCOMPARE(ini.readSectionValues("folder1"), (QStringList{"B=2", "item7=one", "A=1"}));
        // Changes "A=1" where it stands instead of adding an entry. The key takes the spelling of
        // this write, so the line becomes "a=new" and keeps its place before the blank line.
        ini.writeString("folder1", "a", "new");
        ini.writeInteger("Extra", "N", 3);
        ini.writeBool("Extra", "B", true);
        ini.save();
        QCOMPARE(
            readFile(ini_),
            QByteArray(
                "# kept\n[Folder1]\nB=2\nitem7=one\na=new\n\n[Unknown]\nx=1\n[Extra]\nN=3\nB=1\n"));
        // The blank line after the last entry goes with the section, while the comment above its
        // header stays.
        ini.eraseSection("FOLDER1");
        ini.save();
        QCOMPARE(readFile(ini_), QByteArray("# kept\n[Unknown]\nx=1\n[Extra]\nN=3\nB=1\n"));
    }

    void failedSaveLeavesTheOldFileWhole() {
        QTemporaryDir f;
        const QString file = f.filePath("pairview.ini");
        QVERIFY(writeFile(file, "[Window]\nLeft=1\n"));
        IniFile ini(file);
        // The change is in memory only until save is called, so the file must go on holding
        // Left=1.
        ini.writeInteger("Window", "Left", 2);
        // A read-only folder stops only a user without the right to override it (not root).
        QCOMPARE(::chmod(QFile::encodeName(f.path()).constData(), 0555), 0);
        // Asks the system instead of assuming: root may write in spite of the mode, and then the
        // save would succeed and the checks below would not apply.
        const bool permissionsBite = ::access(QFile::encodeName(f.path()).constData(), W_OK) != 0;
        if (permissionsBite) {
            QVERIFY_THROWS_EXCEPTION(PairviewError, ini.save());
            QCOMPARE(readFile(file), QByteArray("[Window]\nLeft=1\n"));
        }
        ::chmod(QFile::encodeName(f.path()).constData(), 0755);
        // Making an IniFile for a path that does not exist is no error; only the save fails. It
        // does not create the folder, which Settings::save does.
        IniFile elsewhere(f.filePath("missing/pairview.ini"));
        elsewhere.writeInteger("Window", "Left", 2);
        try {
            elsewhere.save();
            QFAIL("saved into a missing folder");
        } catch (const PairviewError& e) {
            QCOMPARE(e.message(), "Unable to write to " + f.filePath("missing/pairview.ini"));
        }
        // Looks at the first file again after both attempts, now that its folder can be written
        // to.
        QCOMPARE(readFile(file), QByteArray("[Window]\nLeft=1\n"));
    }

    void appDataFolderCases_data() {
        QTest::addColumn<QByteArray>("xdg");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QString>("folder");
        QTest::newRow("xdg") << QByteArray("/x/conf") << QByteArray("/h") << "/x/conf/";
        QTest::newRow("xdg with slash") << QByteArray("/x/conf/") << QByteArray("/h") << "/x/conf/";
        QTest::newRow("relative xdg ignored")
            << QByteArray("rel") << QByteArray("/h") << "/h/.config/";
        // An empty XDG_CONFIG_HOME counts as none given, so HOME decides. The result ends in one
        // slash whether or not the variable did.
        QTest::newRow("home") << QByteArray() << QByteArray("/h/") << "/h/.config/";
    }
    void appDataFolderCases() {
        QFETCH(QByteArray, xdg);
        QFETCH(QByteArray, home);
        QFETCH(QString, folder);
        // The old values are put back before anything is compared, because a failed QCOMPARE
        // returns at once and would leave the changed environment to the tests that follow.
        const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME"), oldHome = qgetenv("HOME");
        qputenv("XDG_CONFIG_HOME", xdg);
        qputenv("HOME", home);
        const QString got = appDataFolder();
        qputenv("XDG_CONFIG_HOME", oldXdg);
        qputenv("HOME", oldHome);
        QCOMPARE(got, folder);
        QCOMPARE(iniFileNameFor("/usr/bin/pairview"), QStringLiteral("pairview.ini"));
        // Only the last suffix is replaced, so "Pair.view.bin" keeps "Pair.view", and the dot in
        // the folder name plays no part.
        QCOMPARE(iniFileNameFor("/opt/p.v/Pair.view.bin"), QStringLiteral("Pair.view.ini"));
    }

    void history_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("used");
        QTest::addColumn<QStringList>("after");
        // Both spellings already in the list give way to the one just used, which goes to the
        // front: three entries become two.
        QTest::newRow("case folded merge")
            << QStringList{"/Data", "/X", "/data"} << "/dATA" << QStringList{"/dATA", "/X"};
        QStringList sixteen;
        for (int i = 0; i < 16; ++i)
            sixteen << QStringLiteral("/f%1").arg(i);
        // The list holds 16 at most: "/new" and /f0 to /f14 remain, and /f15 drops out.
        QTest::newRow("seventeenth pushes the oldest out")
            << sixteen << "/new" << (QStringList{"/new"} + sixteen.mid(0, 15));
        QTest::newRow("a used folder moves up")
            << sixteen << "/f9" << (QStringList{"/f9"} + sixteen.mid(0, 9) + sixteen.mid(10));
        // Twenty entries, the used one last. Taking "/j" out leaves 19, putting it in front makes
        // 20 again, and the cut to 16 ends the list at /f14.
        QStringList twenty = sixteen + QStringList{"/g", "/h", "/i", "/j"};
        QTest::newRow("a loaded longer list is cut")
            << twenty << "/j" << (QStringList{"/j"} + sixteen.mid(0, 15));
        // Just the ASCII letters are folded when names are compared, so these two spellings stay
        // two entries.
        QTest::newRow("other letters are not folded")
            << QStringList{QString::fromUtf16(u"/\u00e4")} << QString::fromUtf16(u"/\u00c4")
            << QStringList{QString::fromUtf16(u"/\u00c4"), QString::fromUtf16(u"/\u00e4")};
    }
    void history() {
        QFETCH(QStringList, before);
        QFETCH(QString, used);
        QFETCH(QStringList, after);
        addToHistory(before, used);
        QCOMPARE(before, after);
    }

    // The file as a save writes it anew: sections and entries in the order of the writes.
    void savedBytes_data() {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QByteArray>("file");
        // An empty history writes no section, and with no remote value set there is no [Remote]
        // either. The entries of [Last] are written even when empty.
        QTest::newRow("first start, no run")
            << Settings{}
            << QByteArray("[Window]\nLeft=0\nTop=0\n[Options]\nReport=1\n"
                          "[Last]\nFolder1=\nFolder2=\n"
                          "[Selection]\nMode=0\nExtensions=\nSkipHidden=0\nFromDisk=0\n"
                          "EveryFolder=0\n");
        // [Last] stands between the histories because the first folder's text creates it before
        // the second history is written.
        QTest::newRow("both histories")
            << sample()
            << QByteArray(
                   "[Window]\nLeft=120\nTop=80\n[Options]\nReport=1\n"
                   "[Folder1]\nItem0=/data\nItem1=/old\n[Last]\nFolder1=/data\nFolder2=/backup\n"
                   "[Folder2]\nItem0=/backup\n"
                   "[Selection]\nMode=2\nExtensions=.bak,.old\nSkipHidden=0\nFromDisk=0\n"
                   "EveryFolder=0\n");
        Settings other;
        other.windowPos = {-8, 3000};
        other.createReport = false;
        // Outer blanks would be lost on reading, so this text is written in quotes. The ssh
        // command below has blanks only inside and stays bare.
        other.folder2 = {{"/x"}, " typed "};
        other.selection = {SelectionMode::NoChoice, "\". b\"", true, true, true};
        other.sshCommand = "ssh -p 2222";
        // With the ssh command and the digest set, the whole [Remote] section is written, and the
        // unset Pairview appears as an empty entry.
        other.remoteDigest = "sha256";
        QTest::newRow("no mode chosen, odd values")
            << other
            << QByteArray("[Window]\nLeft=-8\nTop=3000\n[Options]\nReport=0\n"
                          "[Last]\nFolder1=\nFolder2=\" typed \"\n[Folder2]\nItem0=/x\n"
                          "[Selection]\nMode=-1\nExtensions=\"\\\". b\\\"\"\nSkipHidden=1\n"
                          "FromDisk=1\nEveryFolder=1\n"
                          "[Remote]\nSsh=ssh -p 2222\nPairview=\nDigest=sha256\n");
    }
    // Fields compared as well are kept once asked for: a list of names and a duration; a
    // name this program does not know is left out.
    void fieldsKept() {
        Settings s;
        // The tolerance is held in nanoseconds and written with a unit: 2'000'000'000 becomes
        // "2s".
        s.selection.fields = {ModeField | HardLinksField, 2'000'000'000};
        s.save(ini_);
        QVERIFY(
            readFile(ini_).endsWith("EveryFolder=0\nCompare=mode,hardlinks\nMtimeTolerance=2s\n"));
        Settings loaded;
        loaded.load(ini_);
        QCOMPARE(loaded.selection.fields, s.selection.fields);
        // Cleared, they stay named, as nothing.
        loaded.selection.fields = {};
        // Saves over a file that still names the earlier fields. Were the empty set not written,
        // the old entries would stay and the next load would bring them back.
        loaded.save(ini_);
        QVERIFY(readFile(ini_).endsWith("EveryFolder=0\nCompare=\nMtimeTolerance=0ns\n"));
        QFile file(ini_);
        // Opening for writing alone empties the file, so nothing of the earlier saves is left
        // beside the line written here.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Selection]\nCompare=acl,colour,holes\n");
        file.close();
        loaded.load(ini_);
        QCOMPARE(loaded.selection.fields.fields, unsigned(AclField | HolesField));
    }

    void savedBytes() {
        QFETCH(Settings, settings);
        QFETCH(QByteArray, file);
        settings.save(ini_);
        QCOMPARE(readFile(ini_), file);
        // And it reads back as it was.
        Settings loaded;
        // A load appends to the histories the record already has, so reading back needs a fresh
        // record to give equal lists.
        loaded.load(ini_);
        QCOMPARE(dump(loaded), dump(settings));
    }

    // A save rewrites the histories whole and keeps what it does not know.
    void saveOverAnOlderFile() {
        QByteArray old = "; mine\n[Folder1]\n";
        // The keys are not the ItemN a save writes, since a load takes the section's values
        // whatever their keys. A single arg fills both places marked %1.
        for (int i = 0; i < 20; ++i)
            old += QStringLiteral("Entry%1=/old/%1\n").arg(i).toUtf8();
        old += "[Other]\nkept=1\n[Folder2]\nItem0=/a\nItem1=/b\n";
        QVERIFY(writeFile(ini_, old));
        Settings s;
        s.load(ini_);
        // A load does not shorten the list. The limit of 16 is applied by addToHistory, when a
        // folder is used.
        QCOMPARE(s.folder1.history.size(), 20);
        QCOMPARE(s.folder1.history.last(), QStringLiteral("/old/19"));
        QCOMPARE(s.folder2.history, (QStringList{"/a", "/b"}));
        s.folder2.history = {"/c"};
        s.save(ini_);
        const QByteArray saved = readFile(ini_);
        // The history sections are removed and written again at the end, so [Other] moves up to
        // the comment that stood above [Folder1].
        QVERIFY(saved.startsWith("; mine\n[Other]\nkept=1\n[Window]\n"));
        QVERIFY(saved.contains("[Folder1]\nItem0=/old/0\n"));
        QVERIFY(saved.contains("Item19=/old/19\n"));
        QVERIFY(!saved.contains("Entry"));
        // [Selection] following at once proves that the old Item1 is gone and not just that Item0
        // was overwritten.
        QVERIFY(saved.contains("[Folder2]\nItem0=/c\n[Selection]"));
        QVERIFY(!saved.contains("/b"));
    }

    // What a file holds is read over the record: whatever it lacks, or holds in a form
    // that is not a number, keeps the value the record had.
    void loadingOverValues_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Settings>("expected");
        // Has to match the record that loadingOverValues builds before its load; a value changed
        // in one place must be changed in the other.
        Settings base;
        base.windowPos = {5, 6};
        base.createReport = false;
        base.folder1 = {{"/kept"}, "/typed"};
        base.selection = {SelectionMode::Inclusion, ".x", false};
        // Gives a changed copy of base, so that a row states only what its file should alter.
        const auto with = [&base](auto change) {
            Settings s = base;
            change(s);
            return s;
        };
        QTest::newRow("no file") << QByteArray() << base;
        // Numbers out of range go to the nearest mode: 7 to Exclusion, written as 2, and -5 to
        // NoChoice, written as -1.
        QTest::newRow("Mode=7") << QByteArray("[Selection]\nMode=7\n") << with([](Settings& s) {
            s.selection.mode = SelectionMode::Exclusion;
        });
        QTest::newRow("Mode=-5") << QByteArray("[Selection]\nMode=-5\n") << with([](Settings& s) {
            s.selection.mode = SelectionMode::NoChoice;
        });
        QTest::newRow("Mode=abc") << QByteArray("[Selection]\nMode=abc\n") << base;
        QTest::newRow("Report=abc") << QByteArray("[Options]\nReport=abc\n") << base;
        // Numbers other than 0 count as true, not just 1.
        QTest::newRow("Report=2") << QByteArray("[Options]\nReport=2\n")
                                  << with([](Settings& s) { s.createReport = true; });
        QTest::newRow("SkipHidden=2") << QByteArray("[Selection]\nSkipHidden=2\n")
                                      << with([](Settings& s) { s.selection.skipHidden = true; });
        QTest::newRow("FromDisk=1") << QByteArray("[Selection]\nFromDisk=1\n")
                                    << with([](Settings& s) { s.selection.fromDisk = true; });
        QTest::newRow("EveryFolder=1") << QByteArray("[Selection]\nEveryFolder=1\n")
                                       << with([](Settings& s) { s.selection.everyFolder = true; });
        // The unreadable "x" leaves the 5 in place while 0x10 replaces the 6 with 16, so one bad
        // entry does not stop its neighbour from being read.
        QTest::newRow("positions") << QByteArray("[window]\nleft=x\nTOP=0x10\n")
                                   << with([](Settings& s) { s.windowPos.setY(16); });
        // An entry that is there but empty clears the value, unlike one that is missing, which
        // leaves it alone.
        QTest::newRow("empty last folder and extensions")
            << QByteArray("[Last]\nFolder1=\n[Selection]\nExtensions=\n") << with([](Settings& s) {
                   s.folder1.text.clear();
                   s.selection.extensions.clear();
               });
        // "/kept" ends up in the list twice and "/n" twice, after the entry the record had. Two
        // entries with the same key Item0 both count.
        QTest::newRow("history appended, duplicates kept")
            << QByteArray("[Folder1]\nA=/kept\nItem0=/n\nItem0=/n\n") << with([](Settings& s) {
                   s.folder1.history << "/kept"
                                     << "/n"
                                     << "/n";
               });
        // The length is given because the text starts with a NUL. It holds an unclosed section
        // header, a line with no key and a key with no equals sign, none of which may change the
        // record.
        QTest::newRow("garbage") << QByteArray("\0\xff[[[\n=\n[Selection\nMode\n", 24) << base;
        QTest::newRow("far side")
            << QByteArray("[remote]\nSsh=ssh -p 2222 -i \"/k/my key\"\nPairview=/opt/pv/pairview\n")
            << with([](Settings& s) {
                   // Quotes inside a value that does not begin with one are plain characters and
                   // stay.
                   s.sshCommand = "ssh -p 2222 -i \"/k/my key\"";
                   s.remotePairview = "/opt/pv/pairview";
               });
    }
    void loadingOverValues() {
        QFETCH(QByteArray, file);
        QFETCH(Settings, expected);
        // An empty column means that no file is made, so this row loads from a path where nothing
        // exists.
        if (!file.isEmpty()) QVERIFY(writeFile(ini_, file));
        Settings s;
        s.windowPos = {5, 6};
        s.createReport = false;
        s.folder1 = {{"/kept"}, "/typed"};
        s.selection = {SelectionMode::Inclusion, ".x", false};
        s.load(ini_);
        QCOMPARE(dump(s), dump(expected));
    }

    void saveMakesAMissingFolderAndFailsWhereItCannot() {
        QTemporaryDir dir;
        Settings s = sample();
        // Neither "new" nor "config" exists yet, so the save has to make two levels of folders.
        const QString fresh = dir.filePath("new/config/pairview.ini");
        s.save(fresh);
        Settings loaded;
        loaded.load(fresh);
        QCOMPARE(dump(loaded), dump(s));

        // A file where the folder should be: nothing can be written below it.
        QVERIFY(writeFile(dir.filePath("blocked"), "x"));
        const QString blocked = dir.filePath("blocked/pairview.ini");
        try {
            s.save(blocked);
            QFAIL("saved below a file");
        } catch (const PairviewError& e) {
            QCOMPARE(e.message(), "Unable to write to " + blocked);
        }
        QCOMPARE(readFile(dir.filePath("blocked")), QByteArray("x"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The generated file included
// below it is required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
