/*
 * Checks the command line by running the real program on small folder trees and comparing its
 * output, error text and exit status exactly. A test lays out a Fixture, starts the program inside
 * it with relative or absolute paths and reads the collected Outcome. Some tests also run the
 * window, CompareRun or the progress text in this process, to hold their wording against the
 * program's. The program's settings folder is shared by the tests and holds a file that would
 * spoil the results if it were read.
 */
#include "TestSupport.h"
#include "WindowSupport.h"
#include "cli/CommandLine.h"
#include "cli/ProgressLine.h"
#include "engine/run/CompareRun.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What a run stopped by --time-limit before it saw an entry says instead of its verdict.
constexpr auto stoppedAfterNone =
    "stopped at the time limit after 0 entries; run again to continue";

// The real program, as a script runs it: no display, no platform plugin, its own settings
// folder, the plain C locale.
QProcessEnvironment headlessEnvironment(const QString& configFolder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // Both variables lead to the given folder, so that a lookup through either one misses the
    // settings of the user who runs the tests.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
    env.insert(QStringLiteral("HOME"), configFolder);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

void start(QProcess& process, const QStringList& args, const QString& workFolder,
           const QString& configFolder) {
    process.setProcessEnvironment(headlessEnvironment(configFolder));
    process.setWorkingDirectory(workFolder);
    // Another build's program may be run by this harness (the ThreadSanitizer build's).
    process.start(qEnvironmentVariable("PAIRVIEW_UNDER_TEST", QStringLiteral(PAIRVIEW_BINARY)),
                  args);
    QVERIFY2(process.waitForStarted(), "pairview did not start");
}

// Text that ends in a newline splits into one empty piece too many: "a\nb\n" gives two lines, and
// empty text gives none. Callers that take the last line need at least one line to be there.
QStringList lines(const QString& text) {
    QStringList l = text.split(u'\n');
    if (!l.isEmpty() && l.back().isEmpty()) l.removeLast();
    return l;
}

// Hidden entries are included so that a leftover temporary file shows. QDir sorts by name, which
// lets callers compare with a fixed list; pipes and devices are not listed without QDir::System.
QStringList folderListing(const QString& path) {
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The page without what changes from one report to the next: the dates and the elapsed time.
QString withoutClock(QString page) {
    // The captured part in front of the date is put back by \1, so the markup around the changing
    // text still takes part in the comparison.
    static const QRegularExpression date(
        QStringLiteral("(&nbsp;&nbsp;&nbsp;</td><td align=\"right\" nowrap=\"nowrap\">)[^<]*"));
    static const QRegularExpression elapsed(QStringLiteral("Compared in [^<]* ms"));
    static const QRegularExpression started(QStringLiteral("(Run started:</th><td>)[^<]*"));
    page.replace(date, QStringLiteral("\\1DATE")).replace(elapsed, QStringLiteral("ELAPSED"));
    page.replace(started, QStringLiteral("\\1STARTED"));
    return page;
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT
    QTemporaryDir config_; // the settings folder of every check: it must stay untouched
    // The window runs inside this process and gets a folder of its own, because check() expects
    // config_ to hold its one file and nothing else.
    QTemporaryDir windowConfig_;
    QByteArray settings_;

    // Runs the program to its end and blocks meanwhile. Tests that must act during the run, or
    // change how the child starts, use start and finish directly.
    Outcome pairview(const QStringList& args, const QString& workFolder) {
        QProcess process;
        start(process, args, workFolder, config_.path());
        return finish(process);
    }

private Q_SLOTS:
    void initTestCase() {
        useTemporaryConfigFolder(windowConfig_);
        // The child runs under LC_ALL=C.UTF-8; texts made in this process need the same number
        // format to be comparable.
        QLocale::setDefault(QLocale::c());
        // Settings that would leave out every file, were they read.
        settings_ = "[Selection]\nMode=1\nExtensions=.zzz\nSkipHidden=1\n[Options]\nReport=1\n";
        QFile ini(config_.path() + QStringLiteral("/pairview.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly) && ini.write(settings_) == settings_.size());
    }

    // A row gives the files to create, the arguments, and then the expected status, standard
    // output and standard error. The program runs inside the fixture, which is why the folders are
    // plain names such as a and b.
    void check_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QStringList same{"a/x.txt=same", "a/sub/y=y", "b/x.txt=same", "b/sub/y=y"};
        // These lines come before the folders are looked at. Rows refused for their arguments
        // expect no output at all, while a missing folder is noticed only after these two lines.
        const QString steps = "Compare prosess is started\nCreating folder trees\n";
        // Follows errors in the way options and operands are used; a missing folder or an invalid
        // selection list comes without it.
        const QString usage =
            usageText() + QStringLiteral("Try 'pairview --help' for more information.\n");

        QTest::newRow("identical")
            << same << QStringList{"--check", "a", "b"} << 0
            << steps + "Examining folder 1...\nExamining folder 2...\nResult: IDENTICAL\n"
            << "";
        // Both x files hold 3 bytes, so their sizes cannot tell them apart. The folder s is the
        // same on both sides and must not be mentioned; only2 holds a file, to show that an
        // unmatched folder is reported without its content.
        const QStringList differing{"a/x=one",      "b/x=two",     "a/only/", "a/only2/deep=d",
                                    "b/n.txt=1234", "b/.hidden=h", "a/s/y=y", "b/s/y=y"};
        const QString differingLog =
            steps +
            "Examining folder 1...\nFolder 'only' has no match\nFolder 'only2' has no match\n"
            "File 'a/x' (3 B) is different with 'b/x' (3 B)\n"
            "Examining folder 2...\nFile '.hidden' (1 B) has no match\n"
            "File 'n.txt' (4 B) has no match\n"
            "File 'b/x' (3 B) is different with 'a/x' (3 B)\n";
        // The pair x appears in both passes of the log but counts once. Folder 1 alone has only
        // and only2, folder 2 alone has .hidden and n.txt, which makes 1, 2 and 2.
        const QString differingResult =
            "Result: NOT IDENTICAL: 1 differ in content, 2 only in folder 1, 2 only in folder 2\n";
        QTest::newRow("each kind of finding") << differing << QStringList{"--check", "a", "b"} << 1
                                              << differingLog + differingResult << "";
        // Leaves the exit status as the sole answer: the same files give 1 with nothing printed.
        QTest::newRow("quiet") << differing << QStringList{"-q", "--check", "a", "b"} << 1 << ""
                               << "";
        // The pattern .TXT takes in x.txt, so letter case does not matter. y.bak and z are left
        // out, one on each side, which makes 2 files; the verdict stays IDENTICAL but says so.
        QTest::newRow("include, value in the next argument")
            << QStringList{"a/x.txt=1", "b/x.txt=1", "a/y.bak=1", "b/z=1"}
            << QStringList{"--check", "--include", ".TXT", "a", "b"} << 0
            << steps + "Examining folder 1...\nExamining folder 2...\nThe selection left out 2 "
                       "files\nResult: IDENTICAL: the selection left out 2 files\n"
            << "";
        // y.bak and .h are the 2 files and old.bak the 1 folder. The file z inside old.bak is not
        // counted, as the folder is left out whole.
        QTest::newRow("exclude and skip hidden")
            << QStringList{"a/x.txt=1", "b/x.txt=1", "a/y.bak=1", "b/.h=1", "b/old.bak/z=1"}
            << QStringList{"--check", "--exclude=.bak", "--skip-hidden", "a", "b"} << 0
            << steps +
                   "Examining folder 1...\nExamining folder 2...\nThe selection left out 1 "
                   "folder and 2 files\nResult: IDENTICAL: the selection left out 1 folder and 2 "
                   "files\n"
            << "";
        // The operand ends in a blank that the message no longer shows: surrounding blanks are
        // taken off before the folder is looked for.
        QTest::newRow("folder missing") << same << QStringList{"--check", "a", "nowhere "} << 2
                                        << steps << "pairview: Folder 'nowhere' doesn't exist.\n";
        // Once its leading blank is gone, the second operand names the same folder as the first.
        QTest::newRow("the same folder twice")
            << same << QStringList{"--check", "a", " a"} << 2 << steps
            << "pairview: Folders to compare are the same.\n";
        // The list ".bak," has two items, the second one empty. It is refused before the run
        // starts, so even the first log lines are missing.
        QTest::newRow("invalid list")
            << same << QStringList{"--check", "--include=.bak,", "a", "b"} << 2 << ""
            << "pairview: Selection is invalid.\nItem 2 is empty: two commas in a row, or one at "
               "the end.\n";
        // The comparison itself is complete and would end with 1; the report that cannot be
        // written turns the status into 2, while the verdict is still printed.
        QTest::newRow("report cannot be written")
            << differing << QStringList{"--check", "--report=nowhere/r.html", "a", "b"} << 2
            << differingLog + differingResult
            << "pairview: Cannot write file \"nowhere/r.html\". No such file or directory.\n";
        QTest::newRow("unknown option")
            << same << QStringList{"--check", "--bogus", "a", "b"} << 2 << ""
            << "pairview: unrecognized option '--bogus'\n" + usage;
        // Without --check the program would open its window; a wrong option has to end it with a
        // message before that.
        QTest::newRow("unknown option, no window") << same << QStringList{"-x"} << 2 << ""
                                                   << "pairview: invalid option -- 'x'\n" + usage;
        QTest::newRow("check option without check")
            << same << QStringList{"--json", "a", "b"} << 2 << ""
            << "pairview: option '--json' works only with '--check'\n" + usage;
        QTest::newRow("manifest of a missing folder")
            << same << QStringList{"--manifest", "nowhere"} << 2 << ""
            << "pairview: Folder 'nowhere' doesn't exist.\n";
        QTest::newRow("manifest option with check")
            << same << QStringList{"--check", "--output=m.mtree", "a", "b"} << 2 << ""
            << "pairview: option '--output' works only with '--manifest'\n" + usage;
        QTest::newRow("unknown digest")
            << same << QStringList{"--manifest", "--digest=md5", "a"} << 2 << ""
            << "pairview: invalid argument 'md5' for '--digest'; valid arguments are 'sha256' "
               "and 'xxh128'\n" +
                   usage;
        // One unknown name refuses the whole list, though mode is valid, and the message names
        // just the part that is wrong. The settings file is treated more mildly: there unknown
        // names are skipped.
        QTest::newRow("unknown field")
            << same << QStringList{"--check", "--compare=mode,perms", "a", "b"} << 2 << ""
            << "pairview: invalid argument 'perms' for '--compare'; valid arguments are a comma "
               "list of mode, owner, mtime, links, hardlinks, xattrs, acl, holes, or all\n" +
                   usage;
        QTest::newRow("no field") << same << QStringList{"--check", "--compare=", "a", "b"} << 2
                                  << ""
                                  << "pairview: invalid argument '' for '--compare'; valid "
                                     "arguments are a comma list of mode, owner, mtime, links, "
                                     "hardlinks, xattrs, acl, holes, or all\n" +
                                         usage;
        QTest::newRow("tolerance not a duration")
            << same << QStringList{"--check", "--mtime-tolerance=soon", "a", "b"} << 2 << ""
            << "pairview: invalid argument 'soon' for '--mtime-tolerance'; give a duration (2s, "
               "10ms)\n" +
                   usage;
        QTest::newRow("fields without check")
            << same << QStringList{"--compare=mode", "a", "b"} << 2 << ""
            << "pairview: option '--compare' works only with '--check'\n" + usage;
        QTest::newRow("one folder") << same << QStringList{"--check", "a"} << 2 << ""
                                    << "pairview: missing operand after 'a'\n" + usage;
        // The folder is really called -q. After "--" it counts as an operand, and the full log
        // shows that it was not taken as the quiet option.
        QTest::newRow("a folder after --")
            << QStringList{"-q/x=1", "b/x=1"} << QStringList{"--check", "--", "-q", "b"} << 0
            << steps + "Examining folder 1...\nExamining folder "
                       "2...\nResult: IDENTICAL\n"
            << "";
        // --version answers as soon as it is met, so the unknown option after it is not reported.
        QTest::newRow("version") << same << QStringList{"--version", "--bogus"} << 0
                                 << "pairview 1.0\n"
                                 << "";
    }

    void check() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        Fixture root;
        createFiles(root, files);
        const Outcome o = pairview(args, root.path());
        // The error text is compared first, because the first mismatch ends the test and this text
        // gives the reason for an unexpected run.
        QCOMPARE(o.err, err);
        QCOMPARE(o.out, out);
        QCOMPARE(o.status, status);
        // The settings file is neither read (it would have left out every file) nor written,
        // and no report is left in its folder.
        QFile ini(config_.path() + QStringLiteral("/pairview.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QCOMPARE(ini.readAll(), settings_);
        QCOMPARE(folderListing(config_.path()), QStringList{"pairview.ini"});
    }

    void help() {
        Fixture root;
        // --help takes effect before the unknown option behind it is reached, hence status 0 and
        // no error text.
        const Outcome o = pairview({"--check", "--help", "--bogus"}, root.path());
        QCOMPARE(o.status, 0);
        QVERIFY(o.out.startsWith(usageText()));
        for (const char* option : {"--check", "--include", "--exclude", "--skip-hidden", "--report",
                                   "--json", "--quiet", "--version"})
            QVERIFY2(o.out.contains(QLatin1String(option)), option);
        QCOMPARE(o.err, QString());
    }

    // The window and the check tell the same run in the same lines and the same page.
    void sameAsWindow() {
        Recorder rec;
        Fixture root;
        // The names are chosen for the page: an apostrophe, an ampersand and angle brackets need
        // escaping in HTML, and Case against CASE is a pair whose names differ in letter case
        // only.
        createFiles(root,
                    {"a/x=one", "b/x=two!", "a/only/deep=d", "b/n.txt=1234", "a/s/y=y", "b/s/y=y",
                     "a/s/it's & <b>=1", "b/s/it's & <b>=2", "a/Case=c", "b/CASE=c"});
        Windows w;
        w.ui.cbCreateReport->setChecked(true);
        w.setFolders(root.path("a"), root.path("b"));
        w.process();
        QFile windowReport(w.form->reportFileName());
        QVERIFY(windowReport.open(QIODevice::ReadOnly));
        const QString page = QString::fromLatin1(windowReport.readAll());
        // Makes sure that the window's page holds the case finding at all, before the two pages
        // are compared with each other.
        QVERIFY(page.contains("<li>Names differ in case: 'Case' and 'CASE'</li>"));

        // Absolute paths are given here because the window was given them too; otherwise the paths
        // in the log and the page could differ.
        const Outcome o =
            pairview({"--check", "--report", root.path("r.html"), root.path("a"), root.path("b")},
                     root.path());
        QCOMPARE(o.status, 1);
        // The check's last line adds the counts to the window's.
        QStringList out = lines(o.out);
        // x and the file with the special names differ, only and n.txt have no match. The pair
        // Case and CASE has equal content and adds to none of the counts.
        QCOMPARE(out.last(),
                 w.log().last() + ": 2 differ in content, 1 only in folder 1, 1 only in folder 2");
        // With the counts checked, the last line is replaced by the window's, so that the rest can
        // be compared as a whole.
        out.last() = w.log().last();
        QCOMPARE(out, w.log());
        QFile report(root.path("r.html"));
        QVERIFY(report.open(QIODevice::ReadOnly));
        QCOMPARE(withoutClock(QString::fromLatin1(report.readAll())), withoutClock(page));
        QCOMPARE(folderListing(root.path()), (QStringList{"a", "b", "r.html"}));
    }

    void jsonParsesBack() {
        Fixture root;
        createFiles(root, {"a/x=one", "b/x=three", "a/only/", "b/s/y=y", "a/s/y=y"});
        root.createRaw("b/s/caf\xe9", "12345"); // Latin-1, not UTF-8
        const Outcome o = pairview({"--check", "--json", "a", "b"}, root.path());
        QCOMPARE(o.status, 1);
        QCOMPARE(o.err, QString());
        QList<QJsonObject> objects;
        for (const QString& line : lines(o.out)) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
            QVERIFY2(doc.isObject(), qPrintable(error.errorString() + ": " + line));
            objects << doc.object();
        }
        // One object for the folder only, two for x, as each pass reports it from its own side,
        // one for the file with the Latin-1 name, and the summary.
        QCOMPARE(objects.size(), 5);
        const auto field = [&](int i, const char* key) {
            return objects[i].value(QLatin1String(key)).toVariant();
        };
        QCOMPARE(field(0, "kind").toString(), "folder-has-no-match");
        QCOMPARE(field(0, "direction").toInt(), 1);
        QCOMPARE(field(0, "path").toString(), "a/only");
        QCOMPARE(field(1, "kind").toString(), "file-differs");
        QCOMPARE(field(1, "size").toInt(), 3);
        QCOMPARE(field(1, "other_path").toString(), "b/x");
        QCOMPARE(field(1, "other_size").toInt(), 5);
        QCOMPARE(field(1, "text").toString(), "File 'a/x' (3 B) is different with 'b/x' (5 B)");
        QCOMPARE(field(2, "direction").toInt(), 2);
        QCOMPARE(field(2, "kind").toString(), "file-differs");
        QCOMPARE(field(3, "kind").toString(), "file-has-no-match");
        QCOMPARE(field(3, "size").toInt(), 5);
        // JSON text cannot carry the byte 0xE9 on its own, so the readable path shows a
        // replacement character and path_base64 holds the exact bytes. A path that is valid UTF-8
        // goes without the second field.
        QCOMPARE(field(3, "path").toString(), QString("b/s/caf") + QChar::ReplacementCharacter);
        QCOMPARE(QByteArray::fromBase64(field(3, "path_base64").toByteArray()),
                 QByteArray("b/s/caf\xe9"));
        QVERIFY(!objects[1].contains(QLatin1String("path_base64")));
        QCOMPARE(field(4, "type").toString(), "summary");
        QCOMPARE(field(4, "result").toString(), "not-identical");
        QCOMPARE(field(4, "folders").toInt(), 3); // only, s; s
        // Two files in folder 1 (x and s/y) and three in folder 2 (x, s/y and the Latin-1 name).
        QCOMPARE(field(4, "files").toInt(), 5);
        QCOMPARE(field(4, "bytes").toInt(), 2); // s/y on both sides; x differs in size, unread
        QCOMPARE(field(4, "differ").toInt(), 1);
        QCOMPARE(field(4, "only_in_1").toInt(), 1);
        QCOMPARE(field(4, "only_in_2").toInt(), 1);
        QCOMPARE(field(4, "left_out_1").toMap().value("folders").toInt(), 0);
        QCOMPARE(field(4, "text").toString(),
                 "NOT IDENTICAL: 1 differ in content, 1 only in folder 1, 1 only in folder 2");
        // The time varies from run to run, so only its type is checked: a number, not text.
        QVERIFY(objects[4].value(QLatin1String("elapsed_ms")).isDouble());
    }

    // A field asked for is a finding of its own kind: counted on the last line and in --json.
    void fieldsCounted() {
        Fixture root;
        createFiles(root, {"a/x=1", "b/x=1", "a/y=2", "b/y=2"});
        // The modes are set explicitly, since those of newly made files depend on the umask of the
        // user running the test.
        QVERIFY(chmod(QFile::encodeName(root.path("a/x")).constData(), 0600) == 0);
        QVERIFY(chmod(QFile::encodeName(root.path("b/x")).constData(), 0644) == 0);
        const Outcome plain = pairview({"--check", "a", "b"}, root.path());
        QCOMPARE(plain.status, 0); // not asked: today's run
        const Outcome o = pairview({"--check", "--compare=mode", "a", "b"}, root.path());
        QCOMPARE(o.status, 1);
        // The finding stands at the end of the first pass and is not repeated in the second,
        // unlike a content difference. That is why --json below prints two lines: one finding and
        // the summary.
        QVERIFY(o.out.contains("\nFile 'x': mode 0600 against 0644\nExamining folder 2...\n"));
        QCOMPARE(lines(o.out).last(), "Result: NOT IDENTICAL: 1 differ in mode");
        const Outcome j = pairview({"--check", "--json", "--compare=mode", "a", "b"}, root.path());
        const QStringList out = lines(j.out);
        QCOMPARE(out.size(), 2);
        const QJsonObject finding = QJsonDocument::fromJson(out[0].toUtf8()).object();
        QCOMPARE(finding["kind"].toString(), "mode-differs");
        QCOMPARE(finding["path"].toString(), "a/x");
        QCOMPARE(finding["other_path"].toString(), "b/x");
        QVERIFY(!finding.contains("size"));
        const QJsonObject summary = QJsonDocument::fromJson(out[1].toUtf8()).object();
        QCOMPARE(summary["fields"].toObject()["mode-differs"].toInt(), 1);
        QCOMPARE(summary["result"].toString(), "not-identical");

        // Kinds side by side, the folders named among them: each counted by its name in
        // --json, and by its words on the last line and in the report.
        createFiles(root, {"a/c=h", "b/c=h", "b/d=h", "a/z=t", "b/z=t"});
        // In folder 1, c and d are now one file under two names; in folder 2 they are separate
        // files with equal content. Only the hard link comparison can tell this apart.
        QVERIFY(link(root.bytes("a/c").constData(), root.bytes("a/d").constData()) == 0);
        QVERIFY(symlink("x", root.bytes("a/l").constData()) == 0);
        QVERIFY(symlink("y", root.bytes("b/l").constData()) == 0);
        // The compared folders themselves get different modes, which together with x makes 2
        // differ in mode.
        QVERIFY(chmod(root.bytes("a").constData(), 0750) == 0);
        QVERIFY(chmod(root.bytes("b").constData(), 0755) == 0);
        // Must come after the last file or link is made, because each new entry changes its
        // folder's time. With -h the links get the time themselves instead of passing it on to
        // their targets.
        QCOMPARE(QProcess::execute("find", {root.path("a"), root.path("b"), "-exec", "touch", "-h",
                                            "-d", "@1700000000", "{}", "+"}),
                 0);
        // One second later than the rest: z becomes the only entry that differs in modification
        // time. Touching an existing file leaves the time of its folder alone.
        QCOMPARE(QProcess::execute("touch", {"-d", "@1700000001", root.path("a/z")}), 0);
        const QString kinds = "2 differ in mode, 1 differ in modification time, 1 differ in "
                              "link target, 1 differ in hard links";
        const QStringList all{"--check", "--compare=mode,mtime,links,hardlinks"};
        const Outcome k = pairview(all + QStringList{"--json", "a", "b"}, root.path());
        const QJsonObject counted = QJsonDocument::fromJson(lines(k.out).last().toUtf8()).object();
        QCOMPARE(counted["text"].toString(), "NOT IDENTICAL: " + kinds);
        QCOMPARE(counted["fields"].toObject().toVariantMap(),
                 (QVariantMap{{"mode-differs", 2},
                              {"mtime-differs", 1},
                              {"link-target-differs", 1},
                              {"hard-links-differ", 1}}));
        QVERIFY(k.out.contains("\"kind\":\"mode-differs\",\"path\":\"a\",\"other_path\":\"b\""));
        // The report goes beside a and b, not into them, so writing it does not disturb the
        // folders being compared.
        const Outcome r =
            pairview(all + QStringList{"--report", root.path("r.html"), "a", "b"}, root.path());
        QCOMPARE(lines(r.out).last(), "Result: NOT IDENTICAL: " + kinds);
        QFile report(root.path("r.html"));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(report.readAll());
        QVERIFY2(page.contains(kinds), qPrintable(page));
        // Either spelling of the apostrophe is valid HTML, and the test does not depend on which
        // one the page uses.
        QVERIFY(page.contains("Folders &#39;a&#39; and &#39;b&#39;: mode 0750 against 0755") ||
                page.contains("Folders 'a' and 'b': mode 0750 against 0755"));
    }

    // What could not be examined is no verdict either way: status 2 with the reason, unless
    // something was shown to differ as well. A file that cannot be read ends nothing: y,
    // after it, is still compared.
    void incompleteVerdict_data() {
        QTest::addColumn<QString>("entry"); // of folder 1, that cannot be read
        QTest::addColumn<bool>("differs");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("err");
        QTest::newRow("an unreadable folder alone")
            << "locked" << false << 2 << "Result: INCOMPLETE: 1 could not be read"
            << "incomplete"
            << "pairview: Comparison incomplete: Folder 'locked' cannot be read. Permission "
               "denied.\n";
        // A proven difference decides the verdict: the status is 1 and standard error stays empty,
        // though the unread entry is still counted on the last line.
        QTest::newRow("and a difference")
            << "locked" << true << 1
            << "Result: NOT IDENTICAL: 1 differ in content, 1 could not be read"
            << "not-identical"
            << "";
        QTest::newRow("an unreadable file alone")
            << "secret" << false << 2 << "Result: INCOMPLETE: 1 could not be read"
            << "incomplete"
            << "pairview: Comparison incomplete: File 'secret' cannot be read. Permission "
               "denied.\n";
        QTest::newRow("a file and a difference")
            << "secret" << true << 1
            << "Result: NOT IDENTICAL: 1 differ in content, 1 could not be read"
            << "not-identical"
            << "";
    }
    void incompleteVerdict() {
        QFETCH(QString, entry);
        QFETCH(bool, differs);
        QFETCH(int, status);
        QFETCH(QString, result);
        QFETCH(QString, json);
        QFETCH(QString, err);
        Fixture root;
        // Both sides hold the same entries, so an unreadable one is the only trouble unless y is
        // made to differ.
        createFiles(root, {"a/locked/x=1", "b/locked/x=1", "a/secret=s", "b/secret=s", "a/y=1",
                           differs ? "b/y=2" : "b/y=1"});
        // QTemporaryDir makes its folder for the owner alone. The ordinary user that the program
        // runs as must be able to enter it, and a and b as well; the empty name stands for the
        // fixture's own folder.
        for (const char* folder : {"", "a", "b"})
            QCOMPARE(chmod(root.bytes(folder).constData(), 0755), 0);
        const QByteArray locked = "a/" + entry.toUtf8();
        // The mode to put back afterwards: a folder needs its search permission again, a file does
        // not.
        const mode_t mode = entry == "locked" ? 0755 : 0644;
        QCOMPARE(chmod(root.bytes(locked).constData(), 0), 0);
        const auto run = [&](const QStringList& args) {
            QProcess process;
            // As an ordinary user, so that the permissions bite also for root.
            if (geteuid() == 0)
                process.setChildProcessModifier([] {
                    // The group is given up first, since after setuid the right to do so is gone.
                    // Status 99 is not one that these tests expect of the program, so it can stand
                    // for a failed change of user.
                    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
                });
            start(process, args, root.path(), config_.path());
            return finish(process);
        };
        // A checkout in a private folder keeps an ordinary user from the program itself.
        if (geteuid() == 0) {
            // A short-lived child takes on the ordinary user and asks whether the program can be
            // run. access goes by the real user, so setuid as root has to change that one too.
            // _exit ends the child without running the test's own cleanup a second time.
            const pid_t pid = fork();
            if (pid == 0)
                _exit(setgid(65534) == 0 && setuid(65534) == 0 && access(PAIRVIEW_BINARY, X_OK) == 0
                          ? 0
                          : 1);
            int waited = 0;
            if (pid < 0 || waitpid(pid, &waited, 0) != pid || !WIFEXITED(waited) ||
                WEXITSTATUS(waited) != 0)
                QSKIP("an ordinary user cannot run the program from this checkout");
        }
        const Outcome o = run({"--check", "a", "b"});
        // The mode is restored before the checks, because a failing one leaves the function at
        // once. It is taken away again for the --json run further down.
        chmod(root.bytes(locked).constData(), mode);
        if (o.status == 99) QSKIP("cannot run as an ordinary user here");
        QCOMPARE(o.err, err);
        QCOMPARE(lines(o.out).back(), result);
        QCOMPARE(o.status, status);
        QCOMPARE(chmod(root.bytes(locked).constData(), 0), 0);
        const Outcome j = run({"--check", "--json", "a", "b"});
        chmod(root.bytes(locked).constData(), mode);
        QCOMPARE(j.status, status);
        QCOMPARE(QJsonDocument::fromJson(lines(j.out).back().toUtf8())["result"].toString(), json);
        // The kind in --json depends on what was locked, while the verdict counts both cases alike
        // as not read.
        const QString kind = entry == "locked" ? "folder-cannot-be-read" : "file-cannot-be-read";
        QVERIFY(j.out.contains("\"kind\":\"" + kind + "\""));
    }

    // A run stopped at its time limit is trouble, with its reason on standard error also
    // where -q or --json print no lines. The far side never answers, so the limit stops it.
    void timeLimitStop_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("out"); // the last line
        QTest::addColumn<QString>("err");
        const QString stopped = stoppedAfterNone;
        // Here the reason already stands on standard output, so standard error is empty; the other
        // two rows print no such line and must give it there.
        QTest::newRow("lines") << QStringList() << "Result: INCOMPLETE: " + stopped << "";
        QTest::newRow("quiet") << QStringList{"-q"} << ""
                               << "pairview: Comparison incomplete: " + stopped + ".\n";
        QTest::newRow("json") << QStringList{"--json"} << "incomplete"
                              << "pairview: Comparison incomplete: " + stopped + ".\n";
    }
    void timeLimitStop() {
        QFETCH(QStringList, options);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const QString stopped = stoppedAfterNone;
        Fixture root;
        createFiles(root, {"a/x=1", "silent-ssh=#!/bin/sh\nexec sleep 30\n"});
        QCOMPARE(chmod(root.bytes("silent-ssh").constData(), 0755), 0);
        const Outcome o = pairview(
            QStringList{"--check", "--time-limit=1s", "--ssh=" + root.path() + "/silent-ssh"} +
                options + QStringList{"a", "host:/b"},
            root.path());
        QCOMPARE(o.err, err);
        // The quiet row prints no lines; value returns an empty string for the index -1 that
        // results, where back would fail on the empty list.
        const QString last = lines(o.out).value(lines(o.out).size() - 1);
        if (options.contains("--json")) {
            const QJsonDocument summary = QJsonDocument::fromJson(last.toUtf8());
            QCOMPARE(summary["result"].toString(), out);
            QCOMPARE(summary["text"].toString(), "INCOMPLETE: " + stopped);
        } else {
            QCOMPARE(last, out);
        }
        QCOMPARE(o.status, 2);
    }

    // Against a manifest the verdict says what the contents were compared by, worded alike
    // in the check's last line, in --json and in the window's log.
    void verdictByDigest_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("identical")
            << "b" << 0 << "IDENTICAL (contents compared by SHA-256 digests)";
        QTest::newRow("a difference")
            << "a" << 1
            << "NOT IDENTICAL (contents compared by SHA-256 digests): 1 differ in content";
    }
    void verdictByDigest() {
        QFETCH(QString, folder);
        QFETCH(int, status);
        QFETCH(QString, text);
        Fixture root;
        // The files s/y are equally long, so only their digests can show that 22 is not 23.
        createFiles(root, {"a/x=1", "a/s/y=22", "b/x=1", "b/s/y=23"});
        // The manifest describes b. Checked against it, b itself is identical and a differs in
        // s/y.
        QCOMPARE(pairview({"--manifest", "-o", "m.mtree", "b"}, root.path()).status, 0);
        const Outcome o = pairview({"--check", folder, "m.mtree"}, root.path());
        QCOMPARE(o.status, status);
        QCOMPARE(lines(o.out).back(), "Result: " + text);
        const Outcome j = pairview({"--check", "--json", folder, "m.mtree"}, root.path());
        QCOMPARE(QJsonDocument::fromJson(lines(j.out).back().toUtf8())["text"].toString(), text);
        // Repeats the comparison in this process, the source of the window's line. That line lacks
        // the counts, so without "Result: " it has to be the beginning of the program's text, not
        // equal to it.
        CompareRun run({root.path(folder), root.path("m.mtree"), {}}, {});
        QVERIFY(text.startsWith(run.execute().resultLine().mid(int(qstrlen("Result: ")))));
    }

    // --from-disk names how each folder was read, in the log and in the summary.
    void fromDiskNamesTheMethods() {
        Fixture root;
        createFiles(root, {"a/x=same", "b/x=same"});
        // Which method is used depends on the machine and its file system, so any of the three
        // passes as long as it is named.
        const QStringList methods{"read from the disk", "cache dropped before reading",
                                  "may have been read from memory"};
        const Outcome o = pairview({"--check", "--from-disk", "a", "b"}, root.path());
        QCOMPARE(o.status, 0);
        const QStringList out = lines(o.out);
        // Two opening lines, two for the passes, one for each folder's method and the result. The
        // methods therefore stand at indexes 4 and 5, which is 3 plus the folder's number.
        QCOMPARE(out.size(), 7);
        for (int folder : {1, 2}) {
            const QString line = out[3 + folder];
            QVERIFY2(line.startsWith(QStringLiteral("Folder %1: ").arg(folder)) &&
                         methods.contains(line.section(u':', 1).trimmed()),
                     qPrintable(line));
        }
        const Outcome j = pairview({"--check", "--from-disk", "--json", "a", "b"}, root.path());
        const QJsonObject summary = QJsonDocument::fromJson(lines(j.out).back().toUtf8()).object();
        // The second run reads the same folders in the same way, so its summary has to name the
        // methods that the first one printed.
        QCOMPARE(summary["read1"].toString(), out[4].section(u':', 1).trimmed());
        QCOMPARE(summary["read2"].toString(), out[5].section(u':', 1).trimmed());
    }

    // A pipe or a device named as the report or the manifest is written where it stands:
    // a new file renamed over it would leave a plain file in its place (as root, over
    // /dev/null).
    void outputIntoAPipe_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("begins");
        QTest::newRow("report") << QStringList{"--check", "-q", "--report=pipe", "a", "b"}
                                << QStringLiteral("<!DOCTYPE");
        QTest::newRow("manifest") << QStringList{"--manifest", "-o", "pipe", "a"}
                                  << QStringLiteral("#mtree");
    }
    void outputIntoAPipe() {
        QFETCH(QStringList, args);
        QFETCH(QString, begins);
        Fixture root;
        createFiles(root, {"a/x=same", "b/x=same"});
        QVERIFY(mkfifo(qPrintable(root.path("pipe")), 0600) == 0);
        QProcess reader;
        reader.setWorkingDirectory(root.path());
        // The reader starts first, because opening a pipe for writing waits until someone opens it
        // for reading.
        reader.start(QStringLiteral("cat"), {QStringLiteral("pipe")});
        QVERIFY(reader.waitForStarted());
        const Outcome o = pairview(args, root.path());
        QCOMPARE(o.status, 0);
        // cat ends once the writer has closed the pipe. Had a new file been renamed over it, no
        // writer would ever come, and the wait of 10 seconds turns that into a failure.
        QVERIFY2(reader.waitForFinished(10000), "nothing opened the pipe to write");
        QVERIFY(QString::fromUtf8(reader.readAllStandardOutput()).startsWith(begins));
        struct stat st;
        // lstat looks at the entry itself: the name must still belong to a pipe after the program
        // has ended.
        QVERIFY(lstat(qPrintable(root.path("pipe")), &st) == 0 && S_ISFIFO(st.st_mode));
        // Pipes are listed only with QDir::System, which folderListing leaves out, so the listing
        // is made here.
        const QStringList beside =
            QDir(root.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(beside, (QStringList{"a", "b", "pipe"}));
    }

    // Ctrl+C stops the run, says so, and leaves the report as it was, with nothing beside it.
    void interruptStopsCleanly() {
        Fixture root;
        for (const char* side : {"a", "b"}) {
            for (int i = 0; i < 64; ++i) {
                const QString name = QStringLiteral("%1/f%2").arg(QLatin1String(side)).arg(i);
                root.create(name);
                // Growing an empty file this way takes hardly any disk space. 64 files of 256 MB
                // make 16 GB a side, enough for the run to be still busy when the signal arrives.
                QVERIFY(truncate(root.bytes(name.toUtf8()).constData(), 256 << 20) == 0);
            }
        }
        root.create("r.html", "old");
        QProcess process;
        start(process, {"--check", "--report=r.html", "a", "b"}, root.path(), config_.path());
        // The first output shows that the run has begun; a signal sent earlier could hit the
        // program while it is still starting.
        QVERIFY(process.waitForReadyRead(30000));
        QCOMPARE(kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
        const Outcome o = finish(process);
        // By the shell's convention, 128 plus the number of the signal, which is 2 for SIGINT.
        QCOMPARE(o.status, 130);
        QCOMPARE(lines(o.out).back(), "Compare prosess was aborted");
        QVERIFY(
            !o.out.contains("Result: IDENTICAL")); // what it did not examine, it does not vouch for
        QCOMPARE(o.err, QString());
        QFile report(root.path("r.html"));
        QVERIFY(report.open(QIODevice::ReadOnly));
        // The earlier report must survive byte for byte, and the listing after it shows that no
        // half-written file stayed beside it.
        QCOMPARE(report.readAll(), QByteArray("old"));
        QCOMPARE(folderListing(root.path()), (QStringList{"a", "b", "r.html"}));
    }

    // The progress line: the phase, how far it is once its total is known, the entries, the
    // content read, the rate after a while and the time left once it can be told.
    void progressLineText_data() {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("reading");
        QTest::addColumn<quint64>("done");
        QTest::addColumn<qint64>("total"); // -1: not known
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("line");
        // After 100 ms there is no rate yet; the same scan at 2000 ms shows 1200 entries / 2 s =
        // 600 entries/s.
        QTest::newRow("scan, early") << "Scanning" << false << quint64(0) << qint64(-1)
                                     << qint64(100) << "Scanning: 1200 entries";
        QTest::newRow("scan, with its rate")
            << "Scanning" << false << quint64(0) << qint64(-1) << qint64(2000)
            << "Scanning: 1200 entries, 600 entries/s";
        // 10 of 1000 is 1%. At 200 ms neither a rate nor the time left is given.
        QTest::newRow("pass, total known")
            << "Examining folder 1" << true << quint64(10) << qint64(1000) << qint64(200)
            << "Examining folder 1: 1%, 1200 entries, 3 MB";
        // 3 MB are 3072 KB, and in 4 s that makes 768 KB/s. Half of the work took 4 s, so the
        // other half is told as 4 s left.
        QTest::newRow("pass, time left")
            << "Examining folder 1" << true << quint64(500) << qint64(1000) << qint64(4000)
            << "Examining folder 1: 50%, 1200 entries, 3 MB, "
               "768 KB/s, 4 s left";
        // A known total of 0 counts as finished, with no division by it. 3 MB in 0.6 s give 5
        // MB/s, and no time left is shown.
        QTest::newRow("nothing to compare")
            << "Examining folder 2" << true << quint64(0) << qint64(0) << qint64(600)
            << "Examining folder 2: 100%, 1200 entries, 3 MB, "
               "5 MB/s";
    }
    void progressLineText() {
        QFETCH(QString, phase);
        QFETCH(bool, reading);
        QFETCH(quint64, done);
        QFETCH(qint64, total);
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, line);
        ProgressEstimate estimate;
        // The table writes an unknown total as -1, which becomes an empty optional here; 0 is a
        // real total and has to stay one.
        estimate.update(done, total < 0 ? std::nullopt : std::optional<std::uint64_t>(total),
                        elapsedMs);
        // The entries (1200) and both byte values (3 MB) are fixed for the whole table, which
        // explains the numbers that return in each expected line.
        QCOMPARE(ProgressLine::text(phase, reading, 1200, 3u << 20, 3u << 20, elapsedMs, estimate),
                 line);
    }

    // On a terminal the progress line is drawn in place and erased at the end.
    void progressOnTerminal() {
        Fixture root;
        createFiles(root, {"a/x=1", "b/x=1"});
        int master = -1, slave = -1;
        char name[128];
        QCOMPARE(openpty(&master, &slave, name, nullptr, nullptr), 0);
        // Raw mode stops the terminal from altering what passes through it, such as adding a
        // carriage return to a newline, so the bytes can be compared as they were sent.
        termios raw;
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        QProcess process;
        // Only standard error goes to the terminal, opened by its name. Standard output is still
        // collected through a pipe and must stay free of the progress line.
        process.setStandardErrorFile(QString::fromLatin1(name));
        start(process, {"--check", "a", "b"}, root.path(), config_.path());
        const Outcome o = finish(process);
        QByteArray err;
        char buffer[4096];
        pollfd p{master, POLLIN, 0};
        // The test holds the slave side open itself, so reading would not come to an end on its
        // own; 200 ms without new bytes count as the end.
        while (poll(&p, 1, 200) > 0) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            err.append(buffer, n);
        }
        close(slave);
        close(master);
        QCOMPARE(o.status, 0);
        QVERIFY2(err.startsWith("\rScanning: "), err.constData());
        QVERIFY2(err.contains("\rExamining folder 2: "), err.constData());
        // A carriage return followed by the sequence that erases to the end of the line: the last
        // thing drawn is an empty line.
        QVERIFY2(err.endsWith("\r\033[K"), err.constData());
        QVERIFY(o.out.endsWith("Result: IDENTICAL\n"));
    }

    // pairview A B: the window opens with both folders and runs at once; one folder only fills
    // its field.
    void windowOpensFolders() {
        Recorder rec;
        Fixture root;
        createFiles(root, {"a/x=1", "b/x=1"});
        Windows w;
        w.form->openFolders({root.path("a")});
        QCOMPARE(w.ui.edFolder1->currentText(), root.path("a"));
        // Lets the event loop turn for a moment, so that a run wrongly started by a single folder
        // would show in the log.
        QTest::qWait(50);
        QCOMPARE(w.log().size(), 3); // the welcome lines: no run
        w.form->openFolders({root.path("a"), root.path("b")});
        QCOMPARE(w.ui.edFolder2->currentText(), root.path("b"));
        // The run goes on after openFolders returns, so the last log line is checked again and
        // again until it fits or the time allowed by Qt Test is over.
        QTRY_COMPARE(w.log().back(), QStringLiteral("Result: IDENTICAL"));
    }
};

// Supplies main with the application object that the window tests need. The moc file is included
// below because the class with Q_OBJECT is declared in this source file, not in a header.
QTEST_MAIN(TestCli)
#include "test_cli.moc"
