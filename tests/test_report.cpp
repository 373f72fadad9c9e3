#include "FileBytes.h"
#include "base/Error.h"
#include "platform/LocaleFormats.h"
#include "report/HtmlReport.h"
#include "report/RunReport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

// The pages in tests/data/ are what a report looks like; open them in a browser to
// review a change. After a deliberate change of the page, run this test once with
// PAIRVIEW_UPDATE_GOLDEN=1 to write them anew, and review the difference.

namespace {

struct Page {
    bool identical = false;
    QStringList findings1, findings2;
    QString folder1, folder2;
    std::uint32_t startTick = 0, endTick = 0;
};

// The summary above the findings.
struct Summary {
    QString kinds, selection, leftOut1, leftOut2;
};

ReportInput inputFor(const Page& page, const Summary& summary = {}) {
    ReportInput in;
    in.identical = page.identical;
    in.findings1 = page.findings1;
    in.findings2 = page.findings2;
    in.folder1 = page.folder1;
    in.folder2 = page.folder2;
    in.startTick = page.startTick;
    in.verdict = page.identical ? QStringLiteral("IDENTICAL") : QStringLiteral("NOT IDENTICAL");
    in.kinds = summary.kinds;
    in.selection = summary.selection;
    in.leftOut1 = summary.leftOut1;
    in.leftOut2 = summary.leftOut2;
    in.started = QStringLiteral("Monday, December 14, 2026 9:04:58 AM");
    in.tickNow = [end = page.endTick] { return end; };
    in.dateTimeText = [] { return QStringLiteral("Monday, December 14, 2026 9:05:00 AM"); };
    return in;
}

} // namespace

Q_DECLARE_METATYPE(Page)
Q_DECLARE_METATYPE(Summary)

class TestReport : public QObject {
    Q_OBJECT
    QTemporaryDir out_;

private Q_SLOTS:
    void initTestCase() { LocaleFormats::use(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The report file as written, byte for byte: one line in ISO-8859-1.
    void goldenPages_data() {
        QTest::addColumn<Page>("page");
        QTest::addColumn<Summary>("summary");
        QTest::addColumn<QString>("golden");
        // Findings on both sides, names that need escaping, a character outside
        // ISO-8859-1, and a tick counter that wraps during the run.
        QTest::newRow("not identical")
            << Page{false,
                    {"File '/data/R&D/a.txt' (1 B) has no match"},
                    {"Folder '/backup/<old>' has no match",
                     "File '/backup/\"q\".txt' (2 B) is different with '/data/R&D/\"q\".txt' (3 B)",
                     QString::fromUtf16(
                         u"File '/backup/caf\u00e9 \u20ac.txt' (1.5 KB) has no match")},
                    "/data/R&D",
                    "/backup",
                    0xFFFFFF00u,
                    1234567u - 0x100u}
            << Summary{"1 differ in content, 1 only in folder 1, 2 only in folder 2",
                       "All but .bak; hidden entries skipped", "2 folders and 1 file", ""}
            << "report-not-identical.html";
        // One side without findings keeps an empty cell and reads "0 issue".
        QTest::newRow("one side")
            << Page{false,
                    {},
                    {"File '/b/x' (0 B) has no match", "File '/b/y' (0 B) has no match"},
                    "/a",
                    "/b",
                    500,
                    500}
            << Summary{"2 only in folder 2", "All files", "", ""} << "report-one-side.html";
        // No findings: the table holds only its heading row; the summary says what the
        // selection left out.
        QTest::newRow("identical")
            << Page{true, {}, {}, "/a", "/b", 7, 7}
            << Summary{"", "Only .txt", "3 folders", "1 folder"} << "report-identical.html";
    }
    void goldenPages() {
        QFETCH(Page, page);
        QFETCH(Summary, summary);
        QFETCH(QString, golden);
        const QString file = out_.filePath(golden);
        int afterWrite = 0;
        writeReportFile(file, reportPieces(inputFor(page, summary)), [&] { ++afterWrite; });
        QCOMPARE(afterWrite, 1);
        const QByteArray written = readFile(file);
        const QString goldenPath = QStringLiteral(PAIRVIEW_TEST_DATA "/") + golden;
        if (qEnvironmentVariableIsSet("PAIRVIEW_UPDATE_GOLDEN")) {
            QFile f(goldenPath);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(written);
        }
        QVERIFY(!written.contains('\n') && !written.contains('\r'));
        QCOMPARE(written, readFile(goldenPath));
    }

    void escapingAndLinks_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("link");
        QTest::newRow("absolute") << "/home/u/x"
                                  << "<a href=\"file:///home/u/x\" target=\"_blank\">/home/u/x</a>";
        QTest::newRow("ampersand")
            << "/data/R&D"
            << "<a href=\"file:///data/R&D\" target=\"_blank\">/data/R&amp;D</a>";
        QTest::newRow("double quote")
            << "/a\"><b>x"
            << "<a href=\"file:///a%22><b>x\" target=\"_blank\">/a&quot;&gt;&lt;b&gt;x</a>";
        // The page stays one line and the name reads as in the log; the target keeps its bytes.
        QTest::newRow("line break and a byte that is not UTF-8")
            << QStringLiteral("/a\nb\\") + QChar(0xDCFF)
            << "<a href=\"file:///a%0Ab\\%FF\" target=\"_blank\">/a\\nb\\\\\\xFF</a>";
    }
    void escapingAndLinks() {
        QFETCH(QString, path);
        QFETCH(QString, link);
        QCOMPARE(htmlFileLink(path), link);
        QCOMPARE(htmlEscape("'it''s' & <b> \"q\""),
                 QStringLiteral("'it''s' &amp; &lt;b&gt; &quot;q&quot;"));
    }

    void latin1WithCharacterReferences() {
        const QString text = QString::fromUtf16(u"\u00e4\u20ac\U0001F600") + QChar(0xDCFF);
        QCOMPARE(EncodeLatin1(text), QByteArray("\xe4&#8364;&#128512;&#65533;"));
        QCOMPARE(ioErrorMessage(EACCES), QStringLiteral("File access denied"));
        QCOMPARE(ioErrorMessage(EPERM), QStringLiteral("File access denied"));
        QCOMPARE(ioErrorMessage(ENOSPC), QStringLiteral("I/O error 28"));
    }

    // A file that cannot be created or written raises the I/O error; nothing after the
    // failed step happens.
    void writeFailures_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("error");
        QTest::newRow("a folder") << out_.path() << EISDIR;
        QTest::newRow("missing folder") << out_.filePath("missing/r.html") << ENOENT;
        QTest::newRow("full disk") << "/dev/full" << ENOSPC;
    }
    void writeFailures() {
        QFETCH(QString, file);
        QFETCH(int, error);
        if (file == "/dev/full" && !QFile::exists(file)) QSKIP("no /dev/full here");
        const QString message =
            QStringLiteral("Cannot write file \"%1\". %2").arg(file, systemErrorText(error));
        const Page page{true, {}, {}, "/a", "/b", 0, 0};
        int afterWrite = 0;
        try {
            writeReportFile(file, reportPieces(inputFor(page)), [&] { ++afterWrite; });
            QFAIL("the report was written");
        } catch (const PairviewError& e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(afterWrite, 0);
    }

    // Folders typed relative to the working folder link to where they are.
    void relativeFoldersGiveAbsoluteLinks() {
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkpath("t5k/A") && QDir(work.path()).mkpath("t5k/B"));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        const QString here = QDir::currentPath();
        CompareRun run({QStringLiteral("t5k/A"), QStringLiteral(" t5k/B"), {}}, {});
        run.execute();
        const ReportInput in = reportInputFor(run, Selection{}, steadyTickMs());
        QCOMPARE(in.folder1, here + "/t5k/A");
        QCOMPARE(in.folder2, here + "/t5k/B");
        QVERIFY(reportPieces(in).join(QString()).contains("href=\"file://" + here + "/t5k/A\""));
    }

    void secondReportReplacesTheFirst() {
        const QString file = out_.filePath("again.html");
        const Page big{false, {QString(5000, u'x')}, {}, "/a", "/b", 0, 0};
        const Page small{true, {}, {}, "/a", "/b", 0, 0};
        writeReportFile(file, reportPieces(inputFor(big)), [] {});
        writeReportFile(file, reportPieces(inputFor(small)), [] {});
        QCOMPARE(readFile(file), EncodeLatin1(reportPieces(inputFor(small)).join(QString())));
    }
};

QTEST_GUILESS_MAIN(TestReport)
#include "test_report.moc"
