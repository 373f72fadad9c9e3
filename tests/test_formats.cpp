// The texts every library shares: an error's full stop, the user's regional formats.
#include "base/ErrorText.h"
#include "platform/LocaleFormats.h"

#include <QtTest>

// Checks two shared text helpers against tables of rows: Qt Test runs a slot once for each row its
// _data twin adds, and QFETCH picks the values by column name, so names and types must agree in
// both.
class TestFormats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void longTimeFollowsTheLocale_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("morning");
        QTest::addColumn<QString>("evening");
        QTest::newRow("24-hour") << QLocale(QLocale::German, QLocale::Germany) << "09:05:00"
                                 << "21:30:07";
        // The hour 9 is padded to 09 in the German row but not here, and 21 turns into 9 with PM.
        QTest::newRow("12-hour") << QLocale(QLocale::English, QLocale::UnitedStates) << "9:05:00 AM"
                                 << "9:30:07 PM";
    }
    void longTimeFollowsTheLocale() {
        QFETCH(QLocale, locale);
        QFETCH(QString, morning);
        QFETCH(QString, evening);
        // longTime is given no locale, so this choice must come before both calls.
        LocaleFormats::use(locale);
        QCOMPARE(LocaleFormats::longTime(QTime(9, 5, 0)), morning);
        QCOMPARE(LocaleFormats::longTime(QTime(21, 30, 7)), evening);
        // Back to the default locale, so that a row's choice is not left for later tests.
        LocaleFormats::use(QLocale());
    }

    // An error's message reaches the user with a full stop after a letter or a digit.
    void fullStopAdded_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ends with a letter") << "No such file"
                                            << "No such file.";
        QTest::newRow("ends with a full stop") << "Selection is invalid."
                                               << "Selection is invalid.";
        // Other punctuation at the end is left alone, with no full stop after it.
        QTest::newRow("ends with a comma") << "a,"
                                           << "a,";
        // With no last character to judge by, nothing is added.
        QTest::newRow("empty") << ""
                               << "";
    }
    void fullStopAdded() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(withFullStop(message), shown);
    }
};

QTEST_GUILESS_MAIN(TestFormats)
#include "test_formats.moc"
