#include "TestSupport.h"
#include "WindowSupport.h"
#include "base/FileNames.h"
#include "settings/AppData.h"
#include "settings/IniFile.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
    QTemporaryDir config_;
    QString ini_;

private Q_SLOTS:
    void initTestCase() {
        useTemporaryConfigFolder(config_);
        ini_ = config_.path() + "/" + iniFileNameFor(QCoreApplication::applicationFilePath());
    }
    void cleanup() { QFile::remove(ini_); }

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
    }
    void readingValues() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(int, integer);
        writeFile(ini_, "; a comment\n[Other]\nplain=wrong\n[ sec ]\nPlain=C:\\Data\\x\n  blanks = "
                        " a b  \neq=x=y\n"
                        "dec=42\nneg=-5\ndollar=$1F\nhex=0x10\nbad=abc\nhuge=99999999999\nquoted="
                        "\"a\\\"b\\nc\"\n");
        const IniFile ini(ini_);
        QCOMPARE(ini.readString("SEC", key, QString()), text);
        QCOMPARE(ini.readInteger("Sec", key, -7), integer);
    }

    void valuesRoundTrip_data() {
        QTest::addColumn<QString>("value");
        int row = 0;
        for (const char* v : {"", " lead", "trail ", "\"quoted\"", "a=b;c#d", "back\\slash\\",
                              "line\nbreak", "tab\there", "ctl\x01", "\\\"", "\""})
            QTest::addRow("awkward %d", row++) << QString(v);
        QTest::newRow("non-ascii") << QString::fromUtf16(u"gr\u00fc\u00df \u20ac");
        QTest::newRow("not utf-8 bytes") << FileNames::decode("/data/\xff\xfe");
        QTest::newRow("nul") << QString(QChar(0)) + "x";
    }
    void valuesRoundTrip() {
        QFETCH(QString, value);
        {
            IniFile ini(ini_);
            ini.writeString("S", "k", value);
            ini.save();
        }
        QCOMPARE(IniFile(ini_).readString("s", "K", "default"), value);
        QVERIFY(!readFile(ini_).contains('\r'));
    }

    void editingKeepsOrderCommentsAndUnknownEntries() {
        writeFile(ini_, "# kept\n[Folder1]\nB=2\nitem7=one\nA=1\n\n[Unknown]\nx=1\n");
        IniFile ini(ini_);
        QCOMPARE(ini.readSectionValues("folder1"), (QStringList{"B=2", "item7=one", "A=1"}));
        ini.writeString("folder1", "a", "new");
        ini.writeInteger("Extra", "N", 3);
        ini.writeBool("Extra", "B", true);
        ini.save();
        QCOMPARE(
            readFile(ini_),
            QByteArray(
                "# kept\n[Folder1]\nB=2\nitem7=one\na=new\n\n[Unknown]\nx=1\n[Extra]\nN=3\nB=1\n"));
        ini.eraseSection("FOLDER1");
        ini.save();
        QCOMPARE(readFile(ini_), QByteArray("# kept\n[Unknown]\nx=1\n[Extra]\nN=3\nB=1\n"));
    }

    void failedSaveLeavesTheOldFileWhole() {
        Fixture f;
        const QString file = f.path("pairview.ini");
        writeFile(file, "[Window]\nLeft=1\n");
        IniFile ini(file);
        ini.writeInteger("Window", "Left", 2);
        // A read-only folder stops only a user without the right to override it (not root).
        QCOMPARE(::chmod(QFile::encodeName(f.path()).constData(), 0555), 0);
        const bool permissionsBite = ::access(QFile::encodeName(f.path()).constData(), W_OK) != 0;
        if (permissionsBite) {
            QVERIFY_THROWS_EXCEPTION(PairviewError, ini.save());
            QCOMPARE(readFile(file), QByteArray("[Window]\nLeft=1\n"));
        }
        ::chmod(QFile::encodeName(f.path()).constData(), 0755);
        IniFile elsewhere(f.path("missing/pairview.ini"));
        elsewhere.writeInteger("Window", "Left", 2);
        try {
            elsewhere.save();
            QFAIL("saved into a missing folder");
        } catch (const PairviewError& e) {
            QCOMPARE(e.message(), "Unable to write to " + f.path("missing/pairview.ini"));
        }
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
        QTest::newRow("home") << QByteArray() << QByteArray("/h/") << "/h/.config/";
    }
    void appDataFolderCases() {
        QFETCH(QByteArray, xdg);
        QFETCH(QByteArray, home);
        QFETCH(QString, folder);
        const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME"), oldHome = qgetenv("HOME");
        qputenv("XDG_CONFIG_HOME", xdg);
        qputenv("HOME", home);
        const QString got = appDataFolder();
        qputenv("XDG_CONFIG_HOME", oldXdg);
        qputenv("HOME", oldHome);
        QCOMPARE(got, folder);
        QCOMPARE(iniFileNameFor("/usr/bin/pairview"), QStringLiteral("pairview.ini"));
        QCOMPARE(iniFileNameFor("/opt/p.v/Pair.view.bin"), QStringLiteral("Pair.view.ini"));
    }

    void history_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("used");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("case folded merge")
            << QStringList{"/Data", "/X", "/data"} << "/dATA" << QStringList{"/dATA", "/X"};
        QStringList sixteen;
        for (int i = 0; i < 16; ++i)
            sixteen << QStringLiteral("/f%1").arg(i);
        QTest::newRow("seventeenth pushes the oldest out")
            << sixteen << "/new" << (QStringList{"/new"} + sixteen.mid(0, 15));
        QTest::newRow("other letters are not folded")
            << QStringList{QString::fromUtf16(u"/\u00e4")} << QString::fromUtf16(u"/\u00c4")
            << QStringList{QString::fromUtf16(u"/\u00c4"), QString::fromUtf16(u"/\u00e4")};
    }
    void history() {
        QFETCH(QStringList, before);
        QFETCH(QString, used);
        QFETCH(QStringList, after);
        addToHistoryList(before, used);
        QCOMPARE(before, after);
    }

    void firstStartThenRestart() {
        Recorder rec;
        Fixture a, b;
        {
            Windows w;
            QCOMPARE(w.form->pos(), QPoint(0, 0));
            QVERIFY(w.ui.cbCreateReport->isChecked());
            QCOMPARE(w.ui.edFolder1->currentText(), QString());
            QCOMPARE(w.ui.edFolder1->count(), 0);
            QCOMPARE(w.dialog->mode(), 0);
            QCOMPARE(w.log(),
                     (QStringList{
                         "Welcome to Pairview!",
                         "Choose two folders and press Process to see whether they are identical.",
                         "Differences are listed here and shown in bold in the folder trees."}));
            w.form->close();
            QVERIFY(!w.form->isVisible());
        }
        const QByteArray first = readFile(ini_);
        QVERIFY(first.contains("[Last]\nFolder1=\nFolder2=\n"));
        QVERIFY(!first.contains("[Folder1]"));
        {
            Windows w;
            w.ui.cbCreateReport->setChecked(false);
            w.dialog->setMode(2);
            w.dialog->setExtensions(".bak, .old");
            w.dlg.cbSkipHidden->setChecked(true);
            w.setFolders(a.path(), b.path());
            w.process();
            w.form->move(30, 40);
            w.form->close();
        }
        Windows w;
        QCOMPARE(w.form->pos(), QPoint(30, 40));
        QVERIFY(!w.ui.cbCreateReport->isChecked());
        QCOMPARE(w.ui.edFolder1->currentText(), a.path());
        QCOMPARE(w.ui.edFolder2->itemText(0), b.path());
        QCOMPARE(w.dialog->mode(), 2);
        QCOMPARE(w.dialog->extensions(), QStringLiteral(".bak,.old"));
        QVERIFY(w.dlg.cbSkipHidden->isChecked());
        QVERIFY(rec.errors.isEmpty());
    }

    void storedValuesThatAreOdd_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("report");
        QTest::addColumn<bool>("skipHidden");
        QTest::newRow("Mode=7") << QByteArray("[Selection]\nMode=7\n") << 2 << true << false;
        QTest::newRow("Mode=-5") << QByteArray("[Selection]\nMode=-5\n") << -1 << true << false;
        QTest::newRow("Mode=abc") << QByteArray("[Selection]\nMode=abc\n") << 0 << true << false;
        QTest::newRow("Report=abc") << QByteArray("[Options]\nReport=abc\n") << 0 << true << false;
        QTest::newRow("Report=0") << QByteArray("[Options]\nReport=0\n") << 0 << false << false;
        QTest::newRow("SkipHidden=2")
            << QByteArray("[Selection]\nSkipHidden=2\n") << 0 << true << true;
        QTest::newRow("garbage") << QByteArray("\0\xff[[[\n=\n[Selection\nMode\n", 24) << 0 << true
                                 << false;
    }
    void storedValuesThatAreOdd() {
        QFETCH(QByteArray, file);
        QFETCH(int, mode);
        QFETCH(bool, report);
        QFETCH(bool, skipHidden);
        writeFile(ini_, file);
        Windows w;
        QCOMPARE(w.dialog->mode(), mode);
        QCOMPARE(w.ui.cbCreateReport->isChecked(), report);
        QCOMPARE(w.dlg.cbSkipHidden->isChecked(), skipHidden);
    }

    void historyLoadsEverythingAndARunTrimsIt() {
        Recorder rec;
        Fixture a, b;
        QByteArray file = "[Folder1]\n";
        for (int i = 0; i < 20; ++i)
            file += QStringLiteral("Entry%1=/old/%1\n").arg(i).toUtf8();
        file += "[Last]\nFolder1=" + QFile::encodeName(a.path()) +
                "\nFolder2=" + QFile::encodeName(b.path()) + "\n";
        writeFile(ini_, file);
        Windows w;
        QCOMPARE(w.ui.edFolder1->count(), 20);
        QCOMPARE(w.ui.edFolder1->itemText(19), QStringLiteral("/old/19"));
        w.ui.cbCreateReport->setChecked(false);
        w.process();
        QCOMPARE(w.ui.edFolder1->count(), 16);
        QCOMPARE(w.ui.edFolder1->itemText(0), a.path());
        w.form->close();
        const QByteArray saved = readFile(ini_);
        QVERIFY(saved.contains("Item15=/old/14\n"));
        QVERIFY(!saved.contains("Entry"));
    }

    void failedSaveKeepsTheWindowOpen() {
        Recorder rec;
        // A file stands where the settings folder goes: no settings file can be made in it.
        const QString folder = config_.path() + "/blocked";
        writeFile(folder, "");
        qputenv("XDG_CONFIG_HOME", folder.toUtf8());
        Windows w; // its settings file is fixed now
        useTemporaryConfigFolder(config_);
        const QString ini = folder + "/" + iniFileNameFor(QCoreApplication::applicationFilePath());
        w.form->close();
        QCOMPARE(rec.errors, QStringList{"Unable to write to " + ini + "."});
        QVERIFY(w.form->isVisible());
        w.form->close();
        QCOMPARE(rec.errors.size(), 2);
        QVERIFY(QFile::remove(folder));
        w.form->close();
        QVERIFY(!w.form->isVisible());
        QVERIFY(QFile::exists(ini));
    }
};

QTEST_MAIN(TestSettings)
#include "test_settings.moc"
