/*
 * Tests the dialog that holds a Selection, from its controls through to the comparison run that
 * uses it. Dialog tests set a selection, read back selection() and the widgets, then drive exec()
 * from a zero-delay timer, since exec() blocks its caller. Run tests build temporary folders, set
 * the selection in the dialog or by its command, call process(), and judge the result by the tree,
 * the log and the recorded errors. A selection must be in place before process().
 */
#include "TestSupport.h"
#include "WindowSupport.h"

#include <QScopeGuard>

using Mode = SelectionMode;

// Lets a Selection travel in a QVariant, which the data tables need: addColumn<Selection> stores
// it and QFETCH takes it out again.
Q_DECLARE_METATYPE(Selection)

// How QCOMPARE shows a selection that differs.
char* toString(const Selection& s) {
    // QTest::toString returns a newly allocated string, and Qt Test deletes it after printing, so
    // a literal or a local buffer must not be returned here. The bool prints as 0 or 1.
    return QTest::toString(QStringLiteral("mode %1, extensions '%2', skip hidden %3")
                               .arg(toInt(s.mode))
                               .arg(s.extensions)
                               .arg(s.skipHidden));
}

namespace {

// A check that fails inside a modal dialog must still end it, or exec() never returns.
auto endsTheDialog(QDialog& d) {
    // A failing QVERIFY or QCOMPARE returns from the timer's lambda only, and the guard runs on
    // that path too. After a normal OK or Cancel the dialog is already hidden and nothing happens.
    // Naming QDialog::done skips overrides, so the dialog ends without going through any of its
    // own logic. The caller must keep the guard in a variable: a discarded one would fire at once.
    return qScopeGuard([&d] {
        if (d.isVisible()) d.QDialog::done(QDialog::Rejected);
    });
}

} // namespace

// Qt Test runs each private slot as a test, feeding it the rows of the slot with the same name
// plus _data. Each test makes its own Windows, so no selection carries over from one test to the
// next.
class TestDialogs : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private Q_SLOTS:
    // Qt Test calls this once, before the first test. The folder belongs to the test object and so
    // outlasts all the tests.
    void initTestCase() { useTemporaryConfigFolder(config_); }

    // The dialog's controls hold the selection; the value goes in and comes out whole.
    void selectionInTheControls_data() {
        QTest::addColumn<Selection>("selection");
        QTest::addColumn<QString>("checkedButton"); // empty: no mode button selected
        // The list is only of use to a mode that reads it, so this is true for inclusion and
        // exclusion and false for all files and no choice.
        QTest::addColumn<bool>("memoEnabled");
        QTest::newRow("all files")
            << Selection{Mode::AllFiles, ".bak", false} << "rbAllFiles" << false;
        QTest::newRow("inclusion")
            << Selection{Mode::Inclusion, ".bak, .old", true} << "rbInclusion" << true;
        // The text is '". b"' with its quotes and space. Setting a selection neither checks nor
        // tidies the list, so it must come back exactly like this.
        QTest::newRow("exclusion")
            << Selection{Mode::Exclusion, "\". b\"", false} << "rbExclusion" << true;
        QTest::newRow("no choice") << Selection{Mode::NoChoice, "junk", true} << "" << false;
        QTest::newRow("read from disk")
            << Selection{Mode::AllFiles, "", false, true} << "rbAllFiles" << false;
        QTest::newRow("every folder")
            << Selection{Mode::Inclusion, ".txt", false, false, true} << "rbInclusion" << true;
        // The second number of a FieldRequest is the time tolerance in nanoseconds: 2'000'000'000
        // is 2s.
        QTest::newRow("fields")
            << Selection{Mode::AllFiles,
                         "",
                         false,
                         false,
                         false,
                         FieldRequest{ModeField | MtimeField | HolesField, 2'000'000'000}}
            << "rbAllFiles" << false;
        // The complement of the row above within AllFields. MtimeField is left out, so here the
        // tolerance edit must be disabled.
        QTest::newRow("the other fields")
            << Selection{Mode::AllFiles,
                         "",
                         false,
                         false,
                         false,
                         FieldRequest{AllFields & ~(ModeField | MtimeField | HolesField), 0}}
            << "rbAllFiles" << false;
    }
    void selectionInTheControls() {
        QFETCH(Selection, selection);
        QFETCH(QString, checkedButton);
        QFETCH(bool, memoEnabled);
        // Tests that stay within the dialog pass false; those that go on to process() use the
        // default.
        Windows w(false);
        // At start: all files, an empty list (the designer's placeholder is gone), not skipping.
        QCOMPARE(w.dialog->selection(), Selection{});
        // The widgets are checked as well as selection(), because a setter and getter that were
        // wrong in the same way would still agree with each other.
        QVERIFY(w.dlg.rbAllFiles->isChecked());
        QCOMPARE(w.dlg.mmExtensions->toPlainText(), QString());
        w.dialog->setSelection(selection);
        QCOMPARE(w.dialog->selection(), selection);
        // An empty checkedButton matches no object name, so the no choice row requires all three
        // buttons to be off.
        for (QRadioButton* b : {w.dlg.rbAllFiles, w.dlg.rbInclusion, w.dlg.rbExclusion})
            QCOMPARE(b->isChecked(), b->objectName() == checkedButton);
        QCOMPARE(w.dlg.mmExtensions->toPlainText(), selection.extensions);
        QCOMPARE(w.dlg.mmExtensions->isEnabled(), memoEnabled);
        QCOMPARE(w.dlg.cbSkipHidden->isChecked(), selection.skipHidden);
        QCOMPARE(w.dlg.cbFromDisk->isChecked(), selection.fromDisk);
        QCOMPARE(w.dlg.cbEveryFolder->isChecked(), selection.everyFolder);
        QCOMPARE(w.dlg.cbEveryFolder->isEnabled(), memoEnabled); // it tells how the list acts
        // These boxes are looked up by object name, so a rename in the form must be repeated here:
        // findChild returns null for a name it does not find.
        const auto box = [&](const char* name) { return w.dialog->findChild<QCheckBox*>(name); };
        const std::pair<const char*, Field> boxes[] = {
            {"cbMode", ModeField},   {"cbOwner", OwnerField},         {"cbMtime", MtimeField},
            {"cbLinks", LinksField}, {"cbHardLinks", HardLinksField}, {"cbXattrs", XattrsField},
            {"cbAcl", AclField},     {"cbHoles", HolesField}};
        for (const auto& [name, field] : boxes)
            QVERIFY2(box(name)->isChecked() == selection.fields.has(field), name);
        // The tolerance tells only how times are compared.
        QCOMPARE(w.dialog->findChild<QLineEdit*>("leTolerance")->isEnabled(),
                 selection.fields.has(MtimeField));
    }

    // The fields compared as well: Cancel puts them back; OK refuses a tolerance that is no
    // duration.
    void fieldsInTheDialog() {
        Recorder rec;
        Windows w(false);
        SelectionDialog& d = *w.dialog;
        auto* mode = d.findChild<QCheckBox*>("cbMode");
        auto* times = d.findChild<QCheckBox*>("cbMtime");
        auto* tolerance = d.findChild<QLineEdit*>("leTolerance");
        // 10'000'000 nanoseconds must appear in the edit as 10ms.
        const Selection chosen{Mode::AllFiles, "",    false,
                               false,          false, FieldRequest{MtimeField, 10'000'000}};
        d.setSelection(chosen);
        QCOMPARE(tolerance->text(), QStringLiteral("10ms"));
        // The timer is set before exec() and fires once exec() runs its event loop, so the lambda
        // acts on an open dialog. The same pattern serves every exec() below.
        QTimer::singleShot(0, &d, [&] {
            auto end = endsTheDialog(d);
            // Only MtimeField was chosen, so these clicks turn cbMode on and cbMtime off. Both
            // must be undone by Escape.
            mode->click();
            times->click();
            QVERIFY(!tolerance->isEnabled());
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        QCOMPARE(d.exec(), int(QDialog::Rejected));
        QCOMPARE(d.selection(), chosen);
        QTimer::singleShot(0, &d, [&] {
            auto end = endsTheDialog(d);
            // Cancel has ticked cbMtime again, so the tolerance counts and 'soon' is refused. The
            // dialog stays open, and the same session can then correct the text and be accepted.
            tolerance->setText(QStringLiteral("soon"));
            w.dlg.BtnOK->click();
            QCOMPARE(rec.errors, QStringList{"Selection is invalid.\nTime tolerance 'soon' is not "
                                             "a duration, such as 2s or 10ms."});
            QVERIFY(d.isVisible());
            tolerance->setText(QStringLiteral("2s"));
            w.dlg.BtnOK->click();
        });
        QCOMPARE(d.exec(), int(QDialog::Accepted));
        // ModeField is absent because the click on cbMode in the cancelled session was taken back.
        QCOMPARE(d.selection().fields, (FieldRequest{MtimeField, 2'000'000'000}));
    }

    // Four sessions run on one dialog, and the first three build on each other: the skip-hidden
    // tick made in the first is still expected in the third. Inserting or reordering sessions
    // changes what the later ones must find.
    void okValidatesAndCancelRestores() {
        Recorder rec;
        Windows w(false);
        SelectionDialog& d = *w.dialog;
        const SelectionControls& c = w.dlg;
        d.setSelection({Mode::Inclusion, ".old", false});

        // Cancel puts mode, text and folder choice back, but not the skip-hidden tick.
        QTimer::singleShot(0, &d, [&] {
            auto end = endsTheDialog(d);
            QCOMPARE(d.focusWidget(), c.BtnOK);
            QVERIFY(c.mmExtensions->isEnabled());
            c.cbEveryFolder->click();
            c.rbAllFiles->click();
            QVERIFY(!c.mmExtensions->isEnabled());
            // Changing the text from code works although the memo is disabled by now; the point is
            // that Cancel must bring back '.old'.
            c.mmExtensions->setPlainText("changed");
            c.cbSkipHidden->click();
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        QCOMPARE(d.exec(), int(QDialog::Rejected));
        QCOMPARE(d.selection(), (Selection{Mode::Inclusion, ".old", true}));
        QVERIFY(c.mmExtensions->isEnabled());

        // OK with an invalid list keeps the dialog open with the normalised text; Enter
        // in the memo presses OK and adds no line break.
        QTimer::singleShot(0, &d, [&] {
            auto end = endsTheDialog(d);
            // Tidying drops the spaces, giving '.bak,bak', and the second entry then fails for
            // want of a dot. Return is the main key and Enter, used below, the one on the keypad;
            // both must press OK.
            c.mmExtensions->setPlainText(".bak, bak");
            QTest::keyClick(c.mmExtensions, Qt::Key_Return);
            QCOMPARE(rec.errors,
                     QStringList{"Selection is invalid.\n'bak' does not begin with a dot."});
            QVERIFY(d.isVisible());
            QCOMPARE(c.mmExtensions->toPlainText(), QStringLiteral(".bak,bak"));
            c.mmExtensions->setPlainText(" .bak ,.old");
            QTest::keyClick(c.mmExtensions, Qt::Key_Enter);
        });
        QCOMPARE(d.exec(), int(QDialog::Accepted));
        QCOMPARE(d.selection().extensions, QStringLiteral(".bak,.old"));
        QVERIFY(!d.isVisible());

        // Under all files the list is not checked, whatever it holds.
        QTimer::singleShot(0, &d, [&] {
            auto end = endsTheDialog(d);
            // Outside inclusion and exclusion the text is not tidied either: 'junk ,' keeps its
            // space and trailing comma in the result.
            c.mmExtensions->setPlainText("junk ,");
            c.rbAllFiles->click();
            c.BtnOK->click();
        });
        QCOMPARE(d.exec(), int(QDialog::Accepted));
        QCOMPARE(d.selection(), (Selection{Mode::AllFiles, "junk ,", true}));

        // The close box cancels too, back to no mode chosen when none was.
        d.setSelection({Mode::NoChoice, ".x", true});
        // Qt refuses to uncheck the checked button of an auto-exclusive group by setChecked(false)
        // alone, so going back to no mode is a case of its own for the restore.
        QTimer::singleShot(0, &d, [&] {
            auto end = endsTheDialog(d);
            c.rbInclusion->click();
            c.mmExtensions->setPlainText("x");
            d.close();
        });
        QCOMPARE(d.exec(), int(QDialog::Rejected));
        QCOMPARE(d.selection(), (Selection{Mode::NoChoice, ".x", true}));
        QVERIFY(!c.rbInclusion->isChecked() && !c.mmExtensions->isEnabled());
        // The single error is from the second session. Cancelling with the invalid 'x' in the memo
        // must not check the list.
        QCOMPARE(rec.errors.size(), 1);
    }

    // The window's Selection command opens the dialog, centred with the focus on OK, and
    // the next run takes what was chosen there.
    void selectionCommandSetsTheNextRun() {
        Recorder rec;
        Fixture a, b;
        // keep.bak is a folder whose only file does not match, which shows that a folder is listed
        // for its own extension.
        for (const char* n : {"a.bak", "b.txt", "keep.bak/x.txt"})
            a.create(n, "1");
        Windows w;
        w.ui.cbCreateReport->setChecked(false);
        w.setFolders(a.path(), b.path());
        // Must be set before the button is clicked, since the click returns only when the dialog
        // has closed.
        QTimer::singleShot(0, w.dialog, [&] {
            auto end = endsTheDialog(*w.dialog);
            QVERIFY(w.dialog->isModal() && w.dialog->isVisible());
            QCOMPARE(w.dialog->focusWidget(), w.dlg.BtnOK);
            const QPoint centre = w.dialog->screen()->availableGeometry().center();
            // Two pixels of slack allow for rounding when a size or a screen dimension is odd.
            QVERIFY2((w.dialog->frameGeometry().center() - centre).manhattanLength() <= 2,
                     "not centred");
            // The access keys choose a mode and tick the box, each after a short visible press.
            w.dialog->activateWindow();
            // Alt shortcuts are matched only in the active window, so the keys must wait for
            // activation.
            QVERIFY(QTest::qWaitForWindowActive(w.dialog));
            QTest::keyClick(w.dialog->focusWidget(), Qt::Key_I, Qt::AltModifier);
            QTRY_VERIFY(w.dlg.rbInclusion->isChecked());
            QVERIFY(w.dlg.mmExtensions->isEnabled());
            // Typed in capitals on purpose: the run below must still match a.bak and keep.bak.
            QTest::keyClicks(w.dlg.mmExtensions, ".BAK");
            QTest::keyClick(w.dlg.mmExtensions, Qt::Key_H, Qt::AltModifier);
            QTRY_VERIFY(w.dlg.cbSkipHidden->isChecked());
            QTest::keyClick(w.dlg.mmExtensions, Qt::Key_Return);
        });
        w.ui.BtnSelection->click();
        QVERIFY(!w.dialog->isVisible());
        QCOMPARE(w.dialog->selection(), (Selection{Mode::Inclusion, ".BAK", true}));
        w.process();
        QVERIFY(rec.errors.isEmpty());
        // indexBelow() steps through visible rows only, so a collapsed branch would be missing
        // from the list.
        w.ui.TreeView1->expandAll();
        QStringList shown;
        for (QModelIndex i = w.ui.TreeView1->model()->index(0, 0); i.isValid();
             i = w.ui.TreeView1->indexBelow(i))
            shown << i.data().toString();
        // x.txt and b.txt are left out because their extension is not listed.
        QCOMPARE(shown, (QStringList{a.path(), "keep.bak", "a.bak"}));
    }

    // Runs over a fixture: the first tree shows what took part.
    void runsHonourTheSelection_data() {
        // In the expected trees one leading space is one level of depth, and '@' marks the root,
        // whose path is known only when the test runs.
        QTest::addColumn<Selection>("selection");
        QTest::addColumn<QStringList>("tree");
        // old.bak is taken by its own name but does not bring in its contents: in.bak matches and
        // out.txt does not.
        QTest::newRow("inclusion") << Selection{Mode::Inclusion, ".bak", false}
                                   << QStringList{"@", " old.bak", "  in.bak", " a.bak"};
        // An excluded folder goes with everything in it, so out.txt disappears although .txt is
        // not excluded.
        QTest::newRow("exclusion of a folder's extension")
            << Selection{Mode::Exclusion, ".bak", false}
            << QStringList{"@", " .hid", "  h.txt", " src", "  s.txt", " .h", " b.txt"};
        // A hidden folder takes its contents with it: h.txt is gone along with .hid, and so is .h.
        QTest::newRow("skip hidden") << Selection{Mode::AllFiles, "", true}
                                     << QStringList{"@",    " old.bak", "  in.bak", "  out.txt",
                                                    " src", "  s.txt",  " a.bak",   " b.txt"};
        QTest::newRow("no choice takes everything")
            << Selection{Mode::NoChoice, ".bak", false}
            << QStringList{"@",    " .hid",   "  h.txt", " old.bak", "  in.bak", "  out.txt",
                           " src", "  s.txt", " .h",     " a.bak",   " b.txt"};
    }
    void runsHonourTheSelection() {
        QFETCH(Selection, selection);
        QFETCH(QStringList, tree);
        Recorder rec;
        Fixture a, b;
        for (const char* n : {"a.bak", "b.txt", ".h", "old.bak/in.bak", "old.bak/out.txt",
                              "src/s.txt", ".hid/h.txt"})
            a.create(n, "1");
        Windows w;
        w.ui.cbCreateReport->setChecked(false);
        w.dialog->setSelection(selection);
        w.setFolders(a.path(), b.path());
        w.process();
        QVERIFY(rec.errors.isEmpty());
        tree[0] = a.path();
        // Removing ' *' from the dumped rows leaves just indentation and names to compare.
        QCOMPARE(dumpTree(w.form->tree1()).replaceInStrings(" *", ""), tree);
    }

    // Read from disk reaches the run: before its verdict, the log says how each folder was
    // read (the way depends on the file system the test runs on).
    void readFromDiskReachesTheRun() {
        Recorder rec;
        Fixture a, b;
        a.create("x", "same");
        b.create("x", "same");
        Windows w;
        w.ui.cbCreateReport->setChecked(false);
        w.dialog->setSelection({Mode::AllFiles, "", false, true});
        w.setFolders(a.path(), b.path());
        w.process();
        const QStringList log = w.log();
        // Takes the two lines before the last and cuts each from its first colon and space, so
        // 'Folder 1: ...' becomes 'Folder 1' whatever reading method follows.
        QCOMPARE(log.mid(log.size() - 3, 2).replaceInStrings(QRegularExpression(": .*"), ""),
                 (QStringList{"Folder 1", "Folder 2"}));
        QCOMPARE(log.last(), QStringLiteral("Result: IDENTICAL"));
    }

    void invalidSelectionRefusesTheRun() {
        Recorder rec;
        Fixture a, b;
        Windows w;
        w.dialog->setSelection({Mode::Inclusion, ".bak, bak", false});
        w.setFolders(a.path(), b.path());
        // A refused run must leave no trace: the log is compared with this copy, the command keeps
        // its text and the tree stays hidden. Only the list changes, tidied to '.bak,bak' by the
        // check.
        const QStringList before = w.log();
        w.process();
        QCOMPARE(rec.errors,
                 QStringList{"Selection is invalid.\n'bak' does not begin with a dot."});
        QCOMPARE(w.log(), before);
        QCOMPARE(w.dialog->selection().extensions, QStringLiteral(".bak,bak"));
        QCOMPARE(w.ui.ActCompare->text(), QStringLiteral("&Process"));
        QVERIFY(w.ui.TreeView1->isHidden());
        // Put right, the same command runs.
        w.dialog->setSelection({Mode::Inclusion, ".bak", false});
        // Both folders are empty, so the run has no difference to find.
        w.process();
        QCOMPARE(w.log().last(), QStringLiteral("Result: IDENTICAL"));
    }

    // The dialog as laid out: fixed size, every control inside it and readable, none
    // on top of another, and the tab order of the form.
    void layout() {
        Windows w(false);
        SelectionDialog& d = *w.dialog;
        const SelectionControls& c = w.dlg;
        QCOMPARE(d.windowTitle(), QStringLiteral("Selection"));
        QCOMPARE(d.minimumSize(), d.maximumSize());
        QCOMPARE(d.size(), QSize(425, 380));
        auto* fields = d.findChild<QGroupBox*>("gbFields");
        // geometry() is relative to the parent, so comparing these rectangles with each other and
        // with the dialog's holds only for its direct children. Controls inside a group are
        // checked against that group.
        const QList<QWidget*> top{c.BtnOK,         c.BtnCancel,    c.rgMode,     c.gbExtensions,
                                  c.cbEveryFolder, c.cbSkipHidden, c.cbFromDisk, fields};
        for (QWidget* x : top) {
            QVERIFY2(d.rect().contains(x->geometry()), qPrintable(x->objectName()));
            for (QWidget* y : top)
                if (x != y)
                    QVERIFY2(!x->geometry().intersects(y->geometry()),
                             qPrintable(x->objectName() + " overlaps " + y->objectName()));
        }
        for (QWidget* inner : std::initializer_list<QWidget*>{c.mmExtensions, c.Label1})
            QVERIFY(c.gbExtensions->rect().contains(inner->geometry()));
        QVERIFY(!c.mmExtensions->geometry().intersects(c.Label1->geometry()));
        for (QRadioButton* r : {c.rbAllFiles, c.rbInclusion, c.rbExclusion})
            QVERIFY(c.rgMode->rect().contains(r->geometry()));
        for (QAbstractButton* b :
             std::initializer_list<QAbstractButton*>{c.rbAllFiles, c.rbInclusion, c.rbExclusion,
                                                     c.cbEveryFolder, c.cbSkipHidden, c.cbFromDisk})
            QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(b->text() + " is clipped"));
        // Push buttons are measured by their text, which must leave more than 8 pixels of the
        // width free.
        for (QPushButton* b : {c.BtnOK, c.BtnCancel})
            QVERIFY(b->fontMetrics().horizontalAdvance(b->text()) < b->width() - 8);
        QVERIFY(c.Label1->sizeHint().width() <= c.Label1->width());
        const QList<QWidget*> inFields = fields->findChildren<QWidget*>();
        // The count guards the loop below: a widget added to the group, or one that has moved out
        // of it, has to be noticed here.
        QCOMPARE(inFields.size(), 10);
        for (QWidget* x : inFields) {
            QVERIFY2(fields->rect().contains(x->geometry()), qPrintable(x->objectName()));
            // A line edit is exempt because its size hint is a general default width, not the
            // width its text needs.
            QVERIFY2(x->sizeHint().width() <= x->width() || qobject_cast<QLineEdit*>(x),
                     qPrintable(x->objectName() + " is clipped"));
            for (QWidget* y : inFields)
                if (x != y)
                    QVERIFY2(!x->geometry().intersects(y->geometry()),
                             qPrintable(x->objectName() + " overlaps " + y->objectName()));
        }
        // The ampersand makes Alt+H the access key, which selectionCommandSetsTheNextRun presses.
        QCOMPARE(c.cbSkipHidden->text(), QStringLiteral("Skip &hidden folders and files"));
        QCOMPARE(c.cbFromDisk->text(), QStringLiteral("Read from &disk"));
        QStringList tabOrder;
        QWidget* x = c.BtnOK;
        // The focus chain is a ring, so the walk ends when it is back at BtnOK. Widgets that do
        // not accept Tab are passed over, but disabled ones count: mmExtensions is listed although
        // all files is selected.
        do {
            if (x->focusPolicy() & Qt::TabFocus) tabOrder << x->objectName();
            x = x->nextInFocusChain();
        } while (x != c.BtnOK);
        QCOMPARE(tabOrder,
                 (QStringList{"BtnOK", "BtnCancel", "rbAllFiles", "rbInclusion", "rbExclusion",
                              "mmExtensions", "cbEveryFolder", "cbSkipHidden", "cbFromDisk",
                              "cbMode", "cbOwner", "cbMtime", "cbLinks", "cbHardLinks", "cbXattrs",
                              "cbAcl", "cbHoles", "leTolerance"}));
    }
};

// Makes a main() that runs the slots of the class. As the Q_OBJECT class is defined in a .cpp, its
// moc output has to be included after it.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
