#pragma once

#include "app/MainWindow.h"
#include "app/SelectionDialog.h"
#include "platform/FolderPicker.h"
#include "platform/MessageBoxes.h"
#include "platform/ShellOpen.h"
#include "platform/Sound.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Everything the windows show or play goes to these lists instead of the desktop.
struct Recorder {
    QStringList errors, infos, opened;
    QList<Sound> sounds;
    std::optional<QString> pickAnswer;
    QStringList pickCalls;

    Recorder() {
        setErrorBoxHandler([this](const QString& t) { errors << t; });
        setInformationBoxHandler(
            [this](const QString& c, const QString& t) { infos << c + u'|' + t; });
        setShellOpener([this](const QString& p) { opened << p; });
        setSoundPlayer([this](Sound s) { sounds << s; });
        setFolderPicker([this](const QString& caption, const QString& start) {
            pickCalls << caption + u'|' + start;
            return pickAnswer;
        });
    }
    ~Recorder() {
        setErrorBoxHandler({});
        setInformationBoxHandler({});
        setShellOpener({});
        setSoundPlayer({});
        setFolderPicker({});
    }
};

// The program's two windows as start-up makes them, shown headless.
struct Windows {
    std::unique_ptr<MainWindow> form = std::make_unique<MainWindow>();
    SelectionDialog* dialog = new SelectionDialog(form.get());

    explicit Windows(bool show = true) {
        form->setSelectionDialog(dialog);
        if (show) form->show();
    }
    void setFolders(const QString& a, const QString& b) {
        form->edFolder1->setEditText(a);
        form->edFolder2->setEditText(b);
        form->updateActions();
    }
    void process() { form->ActCompare->trigger(); }
    // The log without its time stamps.
    QStringList log() const {
        QStringList lines = form->Memo1->toPlainText().split(u'\n');
        static const QRegularExpression stamp(QStringLiteral("^\\[[^\\]]+\\] "));
        for (QString& l : lines)
            l.remove(stamp);
        return lines;
    }
};

// A settings folder of the test's own, so that nothing reaches the user's.
inline void useTemporaryConfigFolder(QTemporaryDir& dir) {
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    qputenv("HOME", dir.path().toUtf8());
}
