#include "TestSupport.h"
#include "WindowSupport.h"
#include "platform/LocaleFormats.h"
#include "report/HtmlReport.h"

#include <QFile>
#include <QScopeGuard>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ReportInput input(bool identical, const QStringList& f1, const QStringList& f2) {
    ReportInput in;
    in.identical = identical;
    in.findings1 = &f1;
    in.findings2 = &f2;
    in.folder1 = "/data/one";
    in.folder2 = "/data/two";
    in.startTick = 0xFFFFFF00u; // the tick counter wraps during this run
    in.tickNow = [] { return 0x100u; };
    in.dateTimeText = [] { return QStringLiteral("Monday, December 14, 2026 9:05:00 AM"); };
    return in;
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private Q_SLOTS:
    void initTestCase() {
        useTemporaryConfigFolder(config_);
        LocaleFormats::use(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void wholePage() {
        const QStringList f1{"Folder 'a&b' has no match"}, f2;
        const QString expected =
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><html><head>"
            "<meta http-equiv=\"Content-type\" content=\"text/html; charset=iso-8859-1\">"
            "<title>Pairview :: Not Identical</title><style type=\"text/css\"><!--body, th, td {"
            "font-family: Tahoma, Verdana, Arial, Helvetica, sans-serif; font-size: 8pt;}"
            "a { text-decoration: none; }a:hover { text-decoration: underline; "
            "}--></style></head><body>"
            "<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" width=\"100%\"><tr><td>"
            "<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" width=\"100%\"><tr>"
            "<td width=\"34%\" nowrap=\"nowrap\">Compare Result</td>"
            "<td width=\"32%\" nowrap=\"nowrap\">&nbsp;&nbsp;&nbsp;</td>"
            "<td align=\"right\" nowrap=\"nowrap\">Monday, December 14, 2026 9:05:00 "
            "AM</td></tr></table>"
            "<h3 align=\"center\">Not Identical</h3>"
            "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\"><tr>"
            "<th width=\"50%\" align=\"left\" valign=\"top\"><a href=\"file:///data/one\" "
            "target=\"_blank\">/data/one</a></th>"
            "<th width=\"50%\" align=\"left\" valign=\"top\"><a href=\"file:///data/two\" "
            "target=\"_blank\">/data/two</a></th>"
            "</tr><tr><td valign=\"top\"><ol><li>Folder 'a&amp;b' has no match</li></ol></td>"
            "<td valign=\"top\">&nbsp;</td></tr><tr><td align=\"right\">1 issue</td><td "
            "align=\"right\">0 issue</td></tr>"
            "</table><br><table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
            "width=\"100%\"><tr>"
            "<td width=\"34%\" nowrap=\"nowrap\">Compared in 512 ms</td>"
            "<td width=\"32%\" nowrap=\"nowrap\">&nbsp;&nbsp;&nbsp;</td>"
            "<td align=\"right\" nowrap=\"nowrap\">Pairview by the Pairview authors, <a "
            "href=\"mailto:" +
            QString(MakerMailAddress) + "\">" + QString(MakerMailAddress) +
            "</a></td></tr></table></td></tr></table></body></html>";
        QCOMPARE(reportPieces(input(false, f1, f2)).join(QString()), expected);
    }

    void findingsBlock_data() {
        QTest::addColumn<int>("count1");
        QTest::addColumn<int>("count2");
        QTest::addColumn<QStringList>("mustHold");
        QTest::newRow("none: no block")
            << 0 << 0 << QStringList{"</tr></table><br>", "<h3 align=\"center\">Identical"};
        QTest::newRow("empty left side")
            << 0 << 3
            << QStringList{"<td valign=\"top\">&nbsp;</td>", "0 issue</td>", "3 issues</td>"};
        QTest::newRow("one and two")
            << 1 << 2 << QStringList{"1 issue</td>", "2 issues</td>", "<li>f1 0</li></ol>"};
    }
    void findingsBlock() {
        QFETCH(int, count1);
        QFETCH(int, count2);
        QFETCH(QStringList, mustHold);
        QStringList f1, f2;
        for (int i = 0; i < count1; ++i)
            f1 << QStringLiteral("f1 %1").arg(i);
        for (int i = 0; i < count2; ++i)
            f2 << QStringLiteral("f2 %1").arg(i);
        const QString page = reportPieces(input(count1 + count2 == 0, f1, f2)).join(QString());
        for (const QString& piece : mustHold)
            QVERIFY2(page.contains(piece), qPrintable(piece));
        QCOMPARE(page.contains("issue"), count1 + count2 > 0);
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

    void runWritesAndOpensOneLine() {
        Recorder rec;
        Fixture a, b;
        a.create("x", "1");
        Windows w;
        w.ui.cbCreateReport->setChecked(true);
        w.setFolders(a.path(), b.path());
        w.process();
        QCOMPARE(rec.opened, QStringList{w.form->reportFileName()});
        QFile file(w.form->reportFileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray page = file.readAll();
        QVERIFY(page.startsWith("<!DOCTYPE HTML"));
        QVERIFY(!page.contains('\n') && !page.contains('\r'));
        QVERIFY(page.endsWith("</html>"));
        QVERIFY(page.contains("<li>File 'x' (1 B) has no match</li>"));
        QCOMPARE(w.ui.ProgressBar1->value(), 5);
        // A second report replaces the first; the file is gone when the window is.
        const QString name = w.form->reportFileName();
        w.form.reset();
        QVERIFY(!QFile::exists(name));
    }

    void reportThatCannotBeWrittenEndsTheRun() {
        Recorder rec;
        Fixture a, b;
        Windows w;
        // A folder where the report goes: it cannot be opened as a file.
        const QByteArray report = QFile::encodeName(w.form->reportFileName());
        QCOMPARE(::mkdir(report.constData(), 0755), 0);
        auto remove = qScopeGuard([&] { rmdir(report.constData()); });
        w.setFolders(a.path(), b.path());
        w.process();
        QCOMPARE(rec.errors, QStringList{QStringLiteral("I/O error %1.").arg(EISDIR)});
        QVERIFY(rec.opened.isEmpty());
        QCOMPARE(w.ui.ProgressBar1->value(), 4);
        QCOMPARE(w.log().last(), QStringLiteral("Examining folder 2..."));
        QVERIFY(!w.form->runInProgress());
    }
};

QTEST_MAIN(TestReport)
#include "test_report.moc"
