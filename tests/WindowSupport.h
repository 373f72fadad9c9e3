/*
 * Gives tests the program's windows with named access to their controls, and catches what would
 * otherwise reach the desktop. Windows makes the form, finds its dialog and fills MainControls and
 * SelectionControls through control. Recorder installs handlers that write into its own lists, so
 * it has to exist before a test shows a box, plays a sound or starts a program.
 * useTemporaryConfigFolder likewise comes before code that looks up the settings folder.
 */
#pragma once

#include "app/MainWindow.h"
#include "app/SelectionDialog.h"
#include "platform/CompareTool.h"
#include "platform/FolderPicker.h"
#include "platform/MessageBoxes.h"
#include "platform/ShellOpen.h"
#include "platform/Sound.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <memory>

// Everything the windows show or play goes to these lists instead of the desktop.
struct Recorder {
    QStringList errors, infos, opened;
    QList<Sound> sounds;
    // The folder picker's reply to each call until a test changes it; unset, as at the start, it
    // stands for no folder.
    std::optional<QString> pickAnswer;
    QStringList pickCalls;
    QList<ToolCommand> started;

    // The handlers capture this, so the object must stay at its address while they are installed;
    // a copy's lists would receive nothing.
    Recorder() {
        setErrorBoxHandler([this](const QString& t) { errors << t; });
        setInformationBoxHandler(
            [this](const QString& c, const QString& t) { infos << c + u'|' + t; });
        setShellOpener([this](const QString& p) { opened << p; });
        setSoundPlayer([this](Sound s) { sounds << s; });
        // Nothing is started: the command is noted and 0 goes back to the caller.
        setProgramStarter([this](const ToolCommand& c) {
            started << c;
            return 0;
        });
        setFolderPicker([this](const QString& caption, const QString& start) {
            pickCalls << caption + u'|' + start;
            return pickAnswer;
        });
    }
    // Clears the handlers, which would otherwise write through a dangling pointer once the lists
    // are gone.
    ~Recorder() {
        setErrorBoxHandler({});
        setInformationBoxHandler({});
        setShellOpener({});
        setSoundPlayer({});
        setProgramStarter({});
        setFolderPicker({});
    }
};

// A window's controls, found by their object names as a user's tools find them.
template <class T> T* control(const QObject* window, const char* name) {
    // findChild searches the whole object tree and matches both type and name, so a control of
    // another type counts as missing too.
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    // qFatal ends the test program, so callers can use the result without a null check.
    if (!found) qFatal("no control %s", name);
    return found;
}

// Looks up each control once, at construction, so a renamed one stops the test right there. The
// window owns the controls; the pointers are good for as long as it lives.
struct MainControls {
    explicit MainControls(const QWidget* w)
        : edFolder1(control<QComboBox>(w, "edFolder1")),
          edFolder2(control<QComboBox>(w, "edFolder2")),
          BtnFolder1(control<QPushButton>(w, "BtnFolder1")),
          BtnFolder2(control<QPushButton>(w, "BtnFolder2")), Label1(control<QLabel>(w, "Label1")),
          Label2(control<QLabel>(w, "Label2")), TreeView1(control<QTreeView>(w, "TreeView1")),
          TreeView2(control<QTreeView>(w, "TreeView2")), Memo1(control<QPlainTextEdit>(w, "Memo1")),
          ProgressBar1(control<QProgressBar>(w, "ProgressBar1")),
          Animate1(control<QLabel>(w, "Animate1")),
          cbCreateReport(control<QCheckBox>(w, "cbCreateReport")),
          BtnCompare(control<QPushButton>(w, "BtnCompare")),
          BtnSelection(control<QPushButton>(w, "BtnSelection")),
          BtnAbout(control<QPushButton>(w, "BtnAbout")),
          BtnExit(control<QPushButton>(w, "BtnExit")),
          ActCompare(control<QAction>(w, "ActCompare")),
          ActSelection(control<QAction>(w, "ActSelection")),
          ActAbout(control<QAction>(w, "ActAbout")), ActExit(control<QAction>(w, "ActExit")) {}
    QComboBox *edFolder1, *edFolder2;
    QPushButton *BtnFolder1, *BtnFolder2;
    QLabel *Label1, *Label2;
    QTreeView *TreeView1, *TreeView2;
    QPlainTextEdit* Memo1;
    QProgressBar* ProgressBar1;
    QLabel* Animate1;
    QCheckBox* cbCreateReport;
    QPushButton *BtnCompare, *BtnSelection, *BtnAbout, *BtnExit;
    QAction *ActCompare, *ActSelection, *ActAbout, *ActExit;
};

// The same for the selection dialog; d must not be null, since control calls findChild on it.
struct SelectionControls {
    explicit SelectionControls(const QWidget* d)
        : rbAllFiles(control<QRadioButton>(d, "rbAllFiles")),
          rbInclusion(control<QRadioButton>(d, "rbInclusion")),
          rbExclusion(control<QRadioButton>(d, "rbExclusion")),
          mmExtensions(control<QPlainTextEdit>(d, "mmExtensions")),
          cbSkipHidden(control<QCheckBox>(d, "cbSkipHidden")),
          cbFromDisk(control<QCheckBox>(d, "cbFromDisk")),
          cbEveryFolder(control<QCheckBox>(d, "cbEveryFolder")),
          gbExtensions(control<QGroupBox>(d, "gbExtensions")),
          rgMode(control<QGroupBox>(d, "rgMode")), Label1(control<QLabel>(d, "Label1")),
          BtnOK(control<QPushButton>(d, "BtnOK")), BtnCancel(control<QPushButton>(d, "BtnCancel")) {
    }
    QRadioButton *rbAllFiles, *rbInclusion, *rbExclusion;
    QPlainTextEdit* mmExtensions;
    QCheckBox *cbSkipHidden, *cbFromDisk, *cbEveryFolder;
    QGroupBox *gbExtensions, *rgMode;
    QLabel* Label1;
    QPushButton *BtnOK, *BtnCancel;
};

// The program's two windows as start-up makes them, shown headless.
struct Windows {
    // Members are initialised in the order of declaration, and the later ones need the earlier:
    // dialog is searched in form, ui takes form and dlg takes dialog. Keep this order.
    std::unique_ptr<MainWindow> form = std::make_unique<MainWindow>();
    SelectionDialog* dialog = form->findChild<SelectionDialog*>(); // the window makes it
    MainControls ui{form.get()};
    SelectionControls dlg{dialog};

    explicit Windows(bool show = true) {
        if (show) form->show();
    }
    void setFolders(const QString& a, const QString& b) {
        ui.edFolder1->setEditText(a);
        ui.edFolder2->setEditText(b);
        form->updateActions();
    }
    // A disabled QAction ignores trigger, so nothing runs then.
    void process() { ui.ActCompare->trigger(); }
    // The log without its time stamps.
    QStringList log() const {
        QStringList lines = ui.Memo1->toPlainText().split(u'\n');
        // Turns "[12:30:01] Done" into "Done"; a line with no leading bracket is left alone, and
        // brackets further on stay.
        static const QRegularExpression stamp(QStringLiteral("^\\[[^\\]]+\\] "));
        for (QString& l : lines)
            l.remove(stamp);
        return lines;
    }
};

// Checks both tree models against the rules of a Qt model whenever they change.
struct ModelTesters {
    // The testers watch models reached through w.form, so declare this after the Windows it is
    // given. In QtTest mode a broken rule fails the running test.
    explicit ModelTesters(Windows& w)
        : tree1(&w.form->model1(), QAbstractItemModelTester::FailureReportingMode::QtTest),
          tree2(&w.form->model2(), QAbstractItemModelTester::FailureReportingMode::QtTest) {}
    QAbstractItemModelTester tree1, tree2;
};

// A settings folder of the test's own, so that nothing reaches the user's.
inline void useTemporaryConfigFolder(QTemporaryDir& dir) {
    // Both are set because the folder lookup falls back to HOME. They stay set after the call, so
    // dir has to outlive their use.
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    qputenv("HOME", dir.path().toUtf8());
}
