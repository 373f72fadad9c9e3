#include "TestSupport.h"
#include "WindowSupport.h"
#include "base/Error.h"
#include "filter/CommaList.h"
#include "filter/ExtensionFilter.h"

#include <QPlainTextEdit>

class TestFilter : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private Q_SLOTS:
    void initTestCase() { useTemporaryConfigFolder(config_); }

    void readCommaListCases_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("the hint") << ".bak, .old, .~pas, ."
                                  << QStringList{".bak", ".old", ".~pas", "."};
        QTest::newRow("blank separates") << ".bak .old" << QStringList{".bak", ".old"};
        QTest::newRow("empty item") << ".bak,,.old" << QStringList{".bak", "", ".old"};
        QTest::newRow("trailing comma") << ".bak," << QStringList{".bak", ""};
        QTest::newRow("trailing comma and blank") << ".bak, " << QStringList{".bak"};
        QTest::newRow("leading comma") << ",.bak" << QStringList{"", ".bak"};
        QTest::newRow("line break") << ".bak\r\n.old" << QStringList{".bak", ".old"};
        QTest::newRow("only blanks") << " \t\n " << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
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
        QTest::newRow("one empty item") << QStringList{""} << "\"\"";
        QTest::newRow("empty items stay bare") << QStringList{".a", "", ".b"} << ".a,,.b";
        QTest::newRow("quoted") << QStringList{". x", "a,b", "q\""} << "\". x\",\"a,b\",\"q\"\"\"";
        QTest::newRow("none") << QStringList{} << "";
    }
    void writeCommaListCases() {
        QFETCH(QStringList, items);
        QFETCH(QString, text);
        QCOMPARE(writeCommaList(items), text);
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
        QTest::newRow("ends with a dot") << "name."
                                         << ".";
        QTest::newRow("no dot") << "readme"
                                << "";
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
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("selected");
        const struct {
            int mode;
            const char* list;
            const char* name;
            bool selected;
        } rows[] = {{Inclusion, ".bak", "a.bak", true},
                    {Inclusion, ".bak", "A.BAK", true},
                    {Inclusion, ".bak", ".bak", true},
                    {Inclusion, ".bak", "a.bak.old", false},
                    {Inclusion, ".bak", "bak", false},
                    {Inclusion, ".bak", "src", false},
                    {Inclusion, ".bak", "old.bak", true},
                    {Exclusion, ".bak", "a.bak", false},
                    {Exclusion, ".bak", "readme", true},
                    {Inclusion, ".", "name.", true},
                    {Inclusion, ".", "name.txt", false},
                    {Inclusion, ".gz", "archive.tar.gz", true},
                    {Inclusion, ".gz", "archive.tar", false},
                    {AllFiles, "garbage\"", "x", true},
                    {NoMode, "", "x", true}};
        for (const auto& r : rows)
            QTest::addRow("%d %s %s", r.mode, r.list, r.name)
                << r.mode << r.list << r.name << r.selected;
        QTest::newRow("other letters do not fold")
            << int(Inclusion) << QString::fromUtf16(u".\u00e4") << QString::fromUtf16(u"x.\u00c4")
            << false;
    }
    void isSelectedCases() {
        QFETCH(int, mode);
        QFETCH(QString, list);
        QFETCH(QString, name);
        QFETCH(bool, selected);
        SelectionDialog dialog;
        dialog.setMode(mode);
        dialog.setExtensions(list);
        QCOMPARE(dialog.isSelected(name), selected);
    }

    void validation_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("checkError"); // what the list check says; empty when valid
        QTest::addColumn<QString>("textAfter");
        QTest::newRow("blanks around items") << int(Exclusion) << " .bak ,  .old "
                                             << ""
                                             << ".bak,.old";
        QTest::newRow("blank separated") << int(Inclusion) << ".bak .old"
                                         << ""
                                         << ".bak,.old";
        QTest::newRow("duplicates kept") << int(Inclusion) << ".bak, .bak"
                                         << ""
                                         << ".bak,.bak";
        QTest::newRow("quoted inner blank") << int(Inclusion) << "\". b\""
                                            << ""
                                            << "\". b\"";
        QTest::newRow("empty") << int(Inclusion) << " \n "
                               << "Extension list is empty."
                               << " \n ";
        QTest::newRow("trailing comma") << int(Inclusion) << ".bak,"
                                        << "Invalid extension: "
                                        << ".bak,";
        QTest::newRow("empty item") << int(Inclusion) << ".bak,,.old"
                                    << "Invalid extension: "
                                    << ".bak,,.old";
        QTest::newRow("no dot") << int(Exclusion) << ".bak, bak"
                                << "Invalid extension: bak"
                                << ".bak,bak";
        QTest::newRow("inner dot") << int(Inclusion) << ".b.ak"
                                   << "Invalid extension: .b.ak"
                                   << ".b.ak";
        QTest::newRow("star") << int(Inclusion) << ".*"
                              << "Invalid extension: .*"
                              << ".*";
        QTest::newRow("question mark") << int(Inclusion) << ".ba?"
                                       << "Invalid extension: .ba?"
                                       << ".ba?";
        QTest::newRow("two dots") << int(Inclusion) << ".."
                                  << "Invalid extension: .."
                                  << "..";
        QTest::newRow("all files skips the check") << int(AllFiles) << "junk , "
                                                   << "-"
                                                   << "junk , ";
        QTest::newRow("no mode skips the check") << int(NoMode) << ""
                                                 << "-"
                                                 << "";
    }
    void validation() {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QString, checkError);
        QFETCH(QString, textAfter);
        SelectionDialog dialog;
        dialog.setMode(mode);
        dialog.setExtensions(text);
        if (checkError != "-") {
            SelectionDialog probe;
            probe.setExtensions(text);
            try {
                probe.checkExtensions();
                QVERIFY(checkError.isEmpty());
            } catch (const PairviewError& e) {
                QCOMPARE(e.message(), checkError);
            }
        }
        const bool valid = checkError.isEmpty() || checkError == "-";
        try {
            dialog.validateSelection();
            QVERIFY(valid);
        } catch (const PairviewError& e) {
            QVERIFY(!valid);
            QCOMPARE(e.message(), QStringLiteral("Selection is invalid."));
        }
        QCOMPARE(dialog.extensions(), textAfter);
    }

    void modeIsClamped() {
        SelectionDialog dialog;
        QCOMPARE(dialog.mode(), 0);
        QCOMPARE(dialog.extensions(), QString()); // the placeholder is gone
        dialog.setMode(7);
        QCOMPARE(dialog.mode(), 2);
        QVERIFY(SelectionControls(&dialog).mmExtensions->isEnabled());
        dialog.setMode(-5);
        QCOMPARE(dialog.mode(), -1);
        QVERIFY(!SelectionControls(&dialog).mmExtensions->isEnabled());
    }

    // Runs over fixture trees: the trees and the findings show what took part.
    void runsHonourTheSelection_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("skipHidden");
        QTest::addColumn<QStringList>("tree");
        QTest::newRow("inclusion") << int(Inclusion) << ".bak" << false
                                   << QStringList{"@", " old.bak", "  in.bak", " a.bak"};
        QTest::newRow("exclusion of a folder's extension")
            << int(Exclusion) << ".bak" << false
            << QStringList{"@", " .hid", "  h.txt", " src", "  s.txt", " .h", " b.txt"};
        QTest::newRow("skip hidden") << int(AllFiles) << "" << true
                                     << QStringList{"@",    " old.bak", "  in.bak", "  out.txt",
                                                    " src", "  s.txt",  " a.bak",   " b.txt"};
    }
    void runsHonourTheSelection() {
        QFETCH(int, mode);
        QFETCH(QString, list);
        QFETCH(bool, skipHidden);
        QFETCH(QStringList, tree);
        Recorder rec;
        Fixture a, b;
        for (const char* n : {"a.bak", "b.txt", ".h", "old.bak/in.bak", "old.bak/out.txt",
                              "src/s.txt", ".hid/h.txt"})
            a.create(n, "1");
        Windows w;
        w.ui.cbCreateReport->setChecked(false);
        w.dialog->setMode(mode);
        w.dialog->setExtensions(list);
        w.dlg.cbSkipHidden->setChecked(skipHidden);
        w.setFolders(a.path(), b.path());
        w.process();
        QVERIFY(rec.errors.isEmpty());
        tree[0] = a.path();
        QCOMPARE(dumpTree(w.form->tree1()).replaceInStrings(" *", ""), tree);
    }

    void invalidSelectionRefusesTheRun() {
        Recorder rec;
        Windows w;
        w.dialog->setMode(Inclusion);
        w.dialog->setExtensions(".bak, bak");
        w.setFolders("/tmp", "/");
        const QStringList before = w.log();
        w.process();
        QCOMPARE(rec.errors, QStringList{"Selection is invalid."});
        QCOMPARE(w.log(), before);
        QCOMPARE(w.dialog->extensions(), QStringLiteral(".bak,bak"));
        QVERIFY(!w.form->isRunning() && !w.form->runInProgress());
    }

    void dialogOkValidatesAndCancelRestores() {
        Recorder rec;
        Windows w(false);
        SelectionDialog& d = *w.dialog;
        d.setMode(Inclusion);
        d.setExtensions(".old");
        // Cancel puts mode and text back, but not the skip-hidden tick.
        // A failed check inside the dialog still has to end it, or exec() would never return.
        const auto endsTheDialog = [&] {
            return qScopeGuard([&] {
                if (d.isVisible()) d.QDialog::done(QDialog::Rejected);
            });
        };
        QTimer::singleShot(0, &d, [&] {
            auto end = endsTheDialog();
            QCOMPARE(d.focusWidget(), SelectionControls(&d).BtnOK);
            QVERIFY(SelectionControls(&d).mmExtensions->isEnabled());
            SelectionControls(&d).rbAllFiles->click();
            QVERIFY(!SelectionControls(&d).mmExtensions->isEnabled());
            d.setExtensions("changed");
            SelectionControls(&d).cbSkipHidden->setChecked(true);
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        QCOMPARE(d.exec(), int(QDialog::Rejected));
        QCOMPARE(d.mode(), int(Inclusion));
        QVERIFY(SelectionControls(&d).mmExtensions->isEnabled());
        QCOMPARE(d.extensions(), QStringLiteral(".old"));
        QVERIFY(SelectionControls(&d).cbSkipHidden->isChecked());

        // OK with an invalid list keeps the dialog open with the normalised text; Enter
        // in the memo presses OK and adds no line break.
        QTimer::singleShot(0, &d, [&] {
            auto end = endsTheDialog();
            d.setExtensions(".bak, bak");
            QTest::keyClick(SelectionControls(&d).mmExtensions, Qt::Key_Return);
            QCOMPARE(rec.errors, QStringList{"Selection is invalid."});
            QVERIFY(d.isVisible());
            QCOMPARE(d.extensions(), QStringLiteral(".bak,bak"));
            d.setExtensions(" .bak ,.old");
            QTest::keyClick(SelectionControls(&d).mmExtensions, Qt::Key_Enter);
        });
        QCOMPARE(d.exec(), int(QDialog::Accepted));
        QCOMPARE(d.extensions(), QStringLiteral(".bak,.old"));
        QVERIFY(!d.isVisible());

        // The close box cancels too.
        QTimer::singleShot(0, &d, [&] {
            auto end = endsTheDialog();
            d.setExtensions("x");
            d.close();
        });
        d.exec();
        QCOMPARE(d.extensions(), QStringLiteral(".bak,.old"));
    }

    void dialogLayout() {
        SelectionDialog d;
        QCOMPARE(d.size(), QSize(425, 185));
        QCOMPARE(d.windowTitle(), QStringLiteral("Selection"));
        QCOMPARE(SelectionControls(&d).gbExtensions->geometry(), QRect(8, 63, 325, 86));
        QCOMPARE(SelectionControls(&d).mmExtensions->geometry(), QRect(8, 20, 305, 37));
        QCOMPARE(SelectionControls(&d).cbSkipHidden->text(),
                 QStringLiteral("Skip &hidden folders and files"));
        QCOMPARE(SelectionControls(&d).BtnOK->nextInFocusChain(), SelectionControls(&d).BtnCancel);
    }
};

QTEST_MAIN(TestFilter)
#include "test_filter.moc"
