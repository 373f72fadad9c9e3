/*
 * Checks how a typed list of file extensions becomes a decision about a file name. The tables
 * follow that path: text is split into items and joined again, a name gives up its extension, a
 * filter built from mode and list accepts or rejects the name, and a selection is validated with
 * its error texts. The last table covers the integer form of the mode. No state is shared between
 * the tests, so they can run alone or in any order.
 */
#include "base/Error.h"
#include "base/FileNames.h"
#include "filter/CommaList.h"
#include "filter/ExtensionFilter.h"
#include "filter/Selection.h"

#include <QtTest>

using Mode = SelectionMode;

// Qt Test finds the tests as private slots and pairs them by name: a slot ending in _data fills
// the table, and the slot without that suffix runs once per row. Renaming one of a pair without
// the other leaves the test without its rows.
class TestFilter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Commas and blanks both separate, but only commas make empty items: '.bak,,.old' gives three
    // items, '.bak .old' two.
    void readCommaListCases_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("the hint") << ".bak, .old, .~pas, ."
                                  << QStringList{".bak", ".old", ".~pas", "."};
        QTest::newRow("blank separates") << ".bak .old" << QStringList{".bak", ".old"};
        QTest::newRow("empty item") << ".bak,,.old" << QStringList{".bak", "", ".old"};
        QTest::newRow("trailing comma") << ".bak," << QStringList{".bak", ""};
        // A blank after the last comma drops the empty item that the bare trailing comma gives:
        // '.bak,' reads as two items, '.bak, ' as one.
        QTest::newRow("trailing comma and blank") << ".bak, " << QStringList{".bak"};
        QTest::newRow("leading comma") << ",.bak" << QStringList{"", ".bak"};
        QTest::newRow("line break") << ".bak\r\n.old" << QStringList{".bak", ".old"};
        QTest::newRow("only blanks") << " \t\n " << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
        // Inside quotes a doubled quote stands for one quote, and blanks and commas lose their
        // separating role, so the text reads as the items a "b" and .c.
        QTest::newRow("quoted with inner quote")
            << "\"a \"\"b\"\"\",.c" << QStringList{"a \"b\"", ".c"};
        QTest::newRow("unclosed quote runs to the end") << "\".a, .b" << QStringList{".a, .b"};
        QTest::newRow("control characters are blanks")
            << QString(".a") + QChar(1) + ".b" << QStringList{".a", ".b"};
    }
    void readCommaListCases() {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(readCommaList(text), items);
    }

    void writeCommaListCases_data() {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringList{".bak", ".old"} << ".bak,.old";
        // Written bare, a single empty item would be the empty text, which is already the form of
        // a list with no items; the pair of quotes keeps the two apart.
        QTest::newRow("one empty item") << QStringList{""} << "\"\"";
        QTest::newRow("empty items stay bare") << QStringList{".a", "", ".b"} << ".a,,.b";
        // Each item needs quotes for another reason: a blank, a comma, and a quote, which is
        // doubled as well, so q" is written as "q""".
        QTest::newRow("quoted") << QStringList{". x", "a,b", "q\""} << "\". x\",\"a,b\",\"q\"\"\"";
        QTest::newRow("none") << QStringList{} << "";
    }
    void writeCommaListCases() {
        QFETCH(QStringList, items);
        QFETCH(QString, text);
        QCOMPARE(writeCommaList(items), text);
        // What was written must read back as the same items; only the list of one empty item is
        // left out. The size is tested first because items[0] must not be touched for the row with
        // no items.
        if (!(items.size() == 1 && items[0].isEmpty())) QCOMPARE(readCommaList(text), items);
    }

    void extensionOfAName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("simple") << "report.txt"
                                << ".txt";
        QTest::newRow("last dot") << "archive.tar.gz"
                                  << ".gz";
        QTest::newRow("dot name") << ".profile"
                                  << ".profile";
        // A final dot counts as the extension '.', which is not the same as having none: a list
        // can name '.' and so select 'name.' but not 'readme'.
        QTest::newRow("ends with a dot") << "name."
                                         << ".";
        QTest::newRow("no dot") << "readme"
                                << "";
        // A backslash or colon after the last dot means that the dot belongs to an earlier part of
        // the name, so the result is empty rather than '.b\c' or '.b:c'.
        QTest::newRow("backslash stops") << "a.b\\c"
                                         << "";
        QTest::newRow("colon stops") << "a.b:c"
                                     << "";
    }
    void extensionOfAName() {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QCOMPARE(extensionOf(name), extension);
    }

    void isSelectedCases_data() {
        QTest::addColumn<SelectionMode>("mode");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("selected");
        // Matching takes the whole last extension and ignores ASCII case: '.bak' selects 'A.BAK'
        // but neither 'a.bak.old' nor 'bak'. An empty inclusion list selects nothing. With
        // AllFiles or NoChoice the name passes whatever the list holds, even one with an unclosed
        // quote.
        const struct {
            Mode mode;
            const char* list;
            const char* name;
            bool selected;
        } rows[] = {{Mode::Inclusion, ".bak", "a.bak", true},
                    {Mode::Inclusion, ".bak", "A.BAK", true},
                    {Mode::Inclusion, ".bak", ".bak", true},
                    {Mode::Inclusion, ".bak", "a.bak.old", false},
                    {Mode::Inclusion, ".bak", "bak", false},
                    {Mode::Inclusion, ".bak", "src", false},
                    {Mode::Inclusion, ".bak", "old.bak", true},
                    {Mode::Inclusion, ".BAK,.old", "x.Old", true},
                    {Mode::Inclusion, "", "x.bak", false},
                    {Mode::Exclusion, ".bak", "a.bak", false},
                    {Mode::Exclusion, ".bak", "readme", true},
                    {Mode::Exclusion, ".bak .old", "a.OLD", false},
                    {Mode::Inclusion, ".", "name.", true},
                    {Mode::Inclusion, ".", "name.txt", false},
                    {Mode::Inclusion, ".gz", "archive.tar.gz", true},
                    {Mode::Inclusion, ".gz", "archive.tar", false},
                    {Mode::AllFiles, "garbage\"", "x", true},
                    {Mode::AllFiles, ".bak", "readme", true},
                    {Mode::NoChoice, ".bak", "readme", true}};
        // The row's tag is built from its values, as in '1 .bak A.BAK', so a failure report shows
        // which mode, list and name went wrong.
        for (const auto& r : rows)
            QTest::addRow("%d %s %s", toInt(r.mode), r.list, r.name)
                << r.mode << r.list << r.name << r.selected;
        // The two letters are the small and capital forms of the same umlaut. Case folding stops
        // at ASCII, so they count as different extensions.
        QTest::newRow("other letters do not fold")
            << Mode::Inclusion << QString::fromUtf16(u".\u00e4") << QString::fromUtf16(u"x.\u00c4")
            << false;
        // The byte 0xFF cannot occur in UTF-8. Such a name must still get through decode and view
        // with its extension intact.
        QTest::newRow("name that is not UTF-8")
            << Mode::Inclusion << ".bak" << FileNames::decode("\xff.bak") << true;
    }
    void isSelectedCases() {
        QFETCH(SelectionMode, mode);
        QFETCH(QString, list);
        QFETCH(QString, name);
        QFETCH(bool, selected);
        // Skip-hidden belongs to the scan; it does not change what the name filter says.
        for (bool skipHidden : {false, true}) {
            // The filter is built straight from the selection, without validateSelection, so it
            // has to cope with lists that validation would refuse.
            const ExtensionFilter filter(Selection{mode, list, skipHidden});
            QCOMPARE(filter.isSelected(FileNames::view(name)), selected);
        }
    }

    void validation_data() {
        QTest::addColumn<SelectionMode>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("checkError"); // what the list check says; empty when valid
        // One expected text serves both calls in the test: the list after checkExtensions and the
        // list after validateSelection.
        QTest::addColumn<QString>("textAfter");
        QTest::newRow("blanks around items") << Mode::Exclusion << " .bak ,  .old "
                                             << ""
                                             << ".bak,.old";
        QTest::newRow("blank separated") << Mode::Inclusion << ".bak .old"
                                         << ""
                                         << ".bak,.old";
        QTest::newRow("duplicates kept") << Mode::Inclusion << ".bak, .bak"
                                         << ""
                                         << ".bak,.bak";
        QTest::newRow("quoted inner blank") << Mode::Inclusion << "\". b\""
                                            << ""
                                            << "\". b\"";
        // With no items found the text stays exactly as typed; it is not reduced to an empty
        // string.
        QTest::newRow("empty") << Mode::Inclusion << " \n "
                               << "Extension list is empty."
                               << " \n ";
        QTest::newRow("trailing comma") << Mode::Inclusion << ".bak,"
                                        << "Invalid extension: "
                                        << ".bak,";
        QTest::newRow("empty item") << Mode::Inclusion << ".bak,,.old"
                                    << "Invalid extension: "
                                    << ".bak,,.old";
        // The text is rewritten although the check fails: '.bak, bak' loses its blank and becomes
        // '.bak,bak'.
        QTest::newRow("no dot") << Mode::Exclusion << ".bak, bak"
                                << "Invalid extension: bak"
                                << ".bak,bak";
        QTest::newRow("inner dot") << Mode::Inclusion << ".b.ak"
                                   << "Invalid extension: .b.ak"
                                   << ".b.ak";
        QTest::newRow("star") << Mode::Inclusion << ".*"
                              << "Invalid extension: .*"
                              << ".*";
        QTest::newRow("question mark") << Mode::Inclusion << ".ba?"
                                       << "Invalid extension: .ba?"
                                       << ".ba?";
        QTest::newRow("two dots") << Mode::Inclusion << ".."
                                  << "Invalid extension: .."
                                  << "..";
        // Both items are bad, but the message names only x. The rewriting still covers the whole
        // list, including the item after the one at fault.
        QTest::newRow("first bad item ends the check") << Mode::Inclusion << " x , .y?"
                                                       << "Invalid extension: x"
                                                       << "x,.y?";
        // Without an extension mode the list is neither checked nor normalised, so the blanks and
        // the trailing comma survive.
        QTest::newRow("all files skips the check") << Mode::AllFiles << "junk , "
                                                   << "-"
                                                   << "junk , ";
        QTest::newRow("no choice skips the check") << Mode::NoChoice << ""
                                                   << "-"
                                                   << "";
    }
    void validation() {
        QFETCH(SelectionMode, mode);
        QFETCH(QString, text);
        QFETCH(QString, checkError);
        QFETCH(QString, textAfter);
        // A dash marks rows whose mode ignores the list. checkExtensions takes no mode and would
        // judge the text anyway, so it is not called for them.
        if (checkError != "-") {
            // checkExtensions rewrites its argument, so it gets a copy; validateSelection below
            // has to start from the text as typed.
            QString checked = text;
            try {
                checkExtensions(checked);
                // Reached only when nothing was thrown, so a row that expects an error fails here
                // if its list is accepted.
                QVERIFY(checkError.isEmpty());
            } catch (const PairviewError& e) {
                QCOMPARE(e.message(), checkError);
            }
            QCOMPARE(checked, textAfter);
        }
        // The user only ever sees one message; the text is normalised as far as the check got.
        const bool valid = checkError.isEmpty() || checkError == "-";
        // skipHidden starts as true so that the last line can tell whether validation left it
        // alone.
        Selection selection{mode, text, true};
        try {
            validateSelection(selection);
            QVERIFY(valid);
        } catch (const PairviewError& e) {
            QVERIFY(!valid);
            // Only the first line is compared here; the reason on the second line has its own
            // table in invalidListSaysWhy_data.
            QCOMPARE(e.message().section(u'\n', 0, 0), QStringLiteral("Selection is invalid."));
        }
        QCOMPARE(selection.extensions, textAfter);
        QVERIFY(selection.mode == mode && selection.skipHidden);
    }

    // A refused list keeps its one message and says, on a second line, which item breaks
    // which rule: the first item at fault, as the check meets it.
    void invalidListSaysWhy_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << " \n "
                               << "The extension list is empty.";
        // Items are counted from 1: '.bak' is item 1 and the nothing after the comma is item 2.
        QTest::newRow("trailing comma")
            << ".bak,"
            << "Item 2 is empty: two commas in a row, or one at the end.";
        QTest::newRow("two commas") << ".bak,,.old"
                                    << "Item 2 is empty: two commas in a row, or one at the end.";
        QTest::newRow("no dot") << ".bak, bak"
                                << "'bak' does not begin with a dot.";
        QTest::newRow("inner dot")
            << ".b.ak"
            << "'.b.ak' has a second dot: an extension is the part from the last dot on.";
        QTest::newRow("star") << ".txt .*"
                              << "'.*' holds '*': list extensions themselves, without wildcards.";
        // The double quotes belong to the list syntax and are gone from the message. The message
        // puts the item in single quotes and doubles the apostrophe inside it, giving '.it''s?'.
        QTest::newRow("question mark, quoted")
            << "\".it's?\""
            << "'.it''s?' holds '?': list extensions themselves, without wildcards.";
        QTest::newRow("first fault wins") << " x , .y?"
                                          << "'x' does not begin with a dot.";
    }
    void invalidListSaysWhy() {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        for (SelectionMode mode : {SelectionMode::Inclusion, SelectionMode::Exclusion}) {
            // A fresh selection for each mode, since validateSelection may have rewritten the list
            // of the one before.
            Selection selection{mode, text, false};
            try {
                validateSelection(selection);
                QFAIL("accepted");
            } catch (const PairviewError& e) {
                QCOMPARE(e.message(), QStringLiteral("Selection is invalid.\n") + reason);
            }
        }
    }

    // The settings file keeps the mode as an integer; -1 is the state with no mode chosen.
    void modeAsStoredInteger_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<SelectionMode>("mode");
        QTest::addColumn<int>("written");
        // Integers outside -1 to 2 go to the nearest end: -5 becomes NoChoice and is written back
        // as -1, while 7 becomes Exclusion and is written back as 2.
        QTest::newRow("below the range") << -5 << Mode::NoChoice << -1;
        QTest::newRow("no choice") << -1 << Mode::NoChoice << -1;
        QTest::newRow("all files") << 0 << Mode::AllFiles << 0;
        QTest::newRow("inclusion") << 1 << Mode::Inclusion << 1;
        QTest::newRow("exclusion") << 2 << Mode::Exclusion << 2;
        QTest::newRow("above the range") << 7 << Mode::Exclusion << 2;
    }
    void modeAsStoredInteger() {
        QFETCH(int, stored);
        QFETCH(SelectionMode, mode);
        QFETCH(int, written);
        QCOMPARE(selectionModeFromInt(stored), mode);
        QCOMPARE(toInt(mode), written);
    }
};

// Provides a main function with a QCoreApplication and no GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestFilter)
#include "test_filter.moc"
