#include "FileBytes.h"
#include "base/Error.h"
#include "platform/LocaleFormats.h"
#include "report/HtmlReport.h"

#include <QFile>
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

ReportInput inputFor(const Page& page) {
    ReportInput in;
    in.identical = page.identical;
    in.findings1 = &page.findings1;
    in.findings2 = &page.findings2;
    in.folder1 = page.folder1;
    in.folder2 = page.folder2;
    in.startTick = page.startTick;
    in.tickNow = [end = page.endTick] { return end; };
    in.dateTimeText = [] { return QStringLiteral("Monday, December 14, 2026 9:05:00 AM"); };
    return in;
}

} // namespace

Q_DECLARE_METATYPE(Page)

class TestReport : public QObject {
    Q_OBJECT
    QTemporaryDir out_;

private Q_SLOTS:
    void initTestCase() { LocaleFormats::use(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The report file as written, byte for byte: one line in ISO-8859-1.
    void goldenPages_data() {
        QTest::addColumn<Page>("page");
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
            << "report-one-side.html";
        // No findings: the table holds only its heading row.
        QTest::newRow("identical")
            << Page{true, {}, {}, "/a", "/b", 7, 7} << "report-identical.html";
    }
    void goldenPages() {
        QFETCH(Page, page);
        QFETCH(QString, golden);
        const QString file = out_.filePath(golden);
        int afterWrite = 0;
        writeReportFile(file, reportPieces(inputFor(page)), [&] { ++afterWrite; });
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
        QTest::newRow("relative") << "rel/x"
                                  << "<a href=\"file:///rel/x\" target=\"_blank\">rel/x</a>";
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
        QTest::addColumn<QString>("message");
        QTest::newRow("a folder") << out_.path() << QStringLiteral("I/O error %1").arg(EISDIR);
        QTest::newRow("missing folder")
            << out_.filePath("missing/r.html") << QStringLiteral("I/O error %1").arg(ENOENT);
        QTest::newRow("full disk") << "/dev/full" << QStringLiteral("I/O error %1").arg(ENOSPC);
    }
    void writeFailures() {
        QFETCH(QString, file);
        QFETCH(QString, message);
        if (file == "/dev/full" && !QFile::exists(file)) QSKIP("no /dev/full here");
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
