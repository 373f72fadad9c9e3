// The main window's simple commands: About, Exit, Selection, browsing, the folder links.
#include "app/FarSideDialog.h"
#include "app/MainWindow.h"
#include "app/SelectionDialog.h"
#include "base/Error.h"
#include "engine/reading/FileRoutines.h"
#include "platform/FolderPicker.h"
#include "platform/MessageBoxes.h"
#include "platform/ShellOpen.h"
#include "platform/Sound.h"
#include "report/HtmlReport.h"
#include "ui_MainWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>

// The folder labels act as links: the link colour under the pointer; a click opens.
bool MainWindow::folderLabelEvent(QLabel* label, QEvent* event) {
    switch (event->type()) {
    // A release of any button is reported as handled, but only the left one opens the folder.
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            runGuarded(this, [&] { openLabelFolder(label); });
        return true;
    case QEvent::Enter: {
        // Only the text colour of the label's own palette changes, and it comes from the window's
        // palette, so it follows the colour scheme in force.
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, palette().color(QPalette::Link));
        label->setPalette(p);
        return false;
    }
    case QEvent::Leave:
        // An empty palette drops the label's own colours, so it inherits its parent's again and no
        // earlier colour has to be remembered.
        label->setPalette(QPalette());
        return false;
    default:
        return false;
    }
}

void MainWindow::showAbout() {
    showInformationBox(this, QStringLiteral("About"),
                       QStringLiteral("Pairview\nversion 1.0\n\n"
                                      "Tells whether two folder structures are identical.\n") +
                           QLatin1String(MakerMailAddress) +
                           QStringLiteral("\nMade by the Pairview authors, wherever they live."));
}

void MainWindow::exitProgram() {
    // Closing the widget goes through closeEvent, just as the window's close button does.
    close();
}

void MainWindow::editSelection() {
    // The result can be ignored: on Cancel the dialog puts its saved values back itself, and when
    // it closes it emits changed either way.
    selectionDialog_->exec();
}

void MainWindow::showSelection() {
    // The dialog's controls hold the selection in force; there is no second copy in the window to
    // keep in step.
    const QString text = describeSelection(selectionDialog_->selection());
    selectionNote_->setFullText(text);
    selectionNote_->setToolTip(QStringLiteral("Selection in force: ") + text);
    selectionNote_->setAccessibleName(QStringLiteral("Selection: ") + text);
}

void MainWindow::editFarSides() {
    FarSideDialog dialog(this);
    dialog.setOptions(farOptions_);
    // The dialog works on its own copy, so a cancel leaves farOptions_ as it was.
    if (dialog.exec() != QDialog::Accepted) return;
    farOptions_ = dialog.options();
    treePair_->setFarOptions(farOptions_); // a far file fetched for Open goes the same way
}

void MainWindow::browseFolder(QComboBox* combo) {
    // Text that names no existing folder gives an empty start; a cancelled picker returns nothing
    // and the box keeps its text.
    const QString start = directoryExists(combo->currentText()) ? combo->currentText() : QString();
    if (const auto chosen = pickFolder(this, QStringLiteral("Select folder to compare."), start))
        combo->setEditText(*chosen);
}

void MainWindow::openLabelFolder(QLabel* label) {
    // Every label but Label1 leads to the second box, so pass only the two folder labels. The text
    // is read at the click and may differ from the folder last compared.
    const QString text = (label == ui_->Label1 ? ui_->edFolder1 : ui_->edFolder2)->currentText();
    if (directoryExists(text))
        openFolder(text);
    else
        playEventSound(Sound::Error);
}

void MainWindow::openFolder(const QString& path) {
    // A failure comes back as a text through the callback and ends up in the log.
    openWithDesktop(path, this, [this](const QString& why) { addLog(why); });
}
