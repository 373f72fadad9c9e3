/*
 * Runs the dialog for the filter mode and its list of extensions. The controls themselves hold the
 * settings, and a filter is built from them on request. Showing the dialog saves their state;
 * every way of closing it passes through done(), which either has the input validated or puts the
 * saved state back.
 */
#include "UDlgSelection.h"

#include "FitCaptions.h"
#include "engine/FileNames.h"
#include "filter/CommaList.h"
#include "platform/MessageBoxes.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

TDlgSelection::TDlgSelection(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(425, 185);
    FitCaptions(this);
    modeGroup_.addButton(rbAllFiles, AllFiles);
    modeGroup_.addButton(rbInclusion, Inclusion);
    modeGroup_.addButton(rbExclusion, Exclusion);
    // A change of mode toggles two buttons, one off and one on; acting on the checked one handles
    // it once.
    connect(&modeGroup_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) rgModeClick();
    });
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    mmExtensions->installEventFilter(this);
    FormCreate();
}

void TDlgSelection::FormCreate() {
    mmExtensions->clear();
}

void TDlgSelection::setItemIndex(int mode) {
    mode = ClampMode(mode);
    if (mode == NoMode) {
        // No button selected: the group has to let go of its exclusive choice for a moment.
        modeGroup_.setExclusive(false);
        for (QAbstractButton* b : modeGroup_.buttons())
            b->setChecked(false);
        modeGroup_.setExclusive(true);
        // Called directly, since the toggle handler ignores buttons that are switched off.
        rgModeClick();
        return;
    }
    modeGroup_.button(mode)->setChecked(true);
    // Needed when the button was checked already, as no toggle is signalled then.
    rgModeClick();
}

QString TDlgSelection::GetExtensions() const {
    return mmExtensions->toPlainText();
}

void TDlgSelection::SetExtensions(const QString& text) {
    mmExtensions->setPlainText(text);
}

void TDlgSelection::GetExtensionList(QStringList& list) const {
    list = ReadCommaList(GetExtensions());
}

bool TDlgSelection::IsSelected(const QString& name) const {
    return runFilter().IsSelected(FileNames::view(name));
}

// The leading :: reaches the free function; without it the name would find this method.
void TDlgSelection::CheckExtensions() {
    ::CheckExtensions(GetExtensions(), [this](const QString& text) { SetExtensions(text); });
}

void TDlgSelection::ValidateSelection() {
    ::ValidateSelection(ItemIndex(), GetExtensions(),
                        [this](const QString& text) { SetExtensions(text); });
}

// The list can be edited for inclusion and exclusion only; all files (0) and no mode (-1) disable
// it.
void TDlgSelection::rgModeClick() {
    mmExtensions->setEnabled(ItemIndex() > 0);
}

void TDlgSelection::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Keeps what FormCloseQuery() restores if the dialog is not accepted.
void TDlgSelection::FormShow() {
    FSavedMode = ItemIndex();
    FSavedExtensions = GetExtensions();
    rgModeClick();
    if (QScreen* s =
            (parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())) {
        const QRect area = s->availableGeometry();
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
    BtnOK->setFocus();
}

bool TDlgSelection::FormCloseQuery(int result) {
    if (result == QDialog::Accepted) return Guarded(this, [this] { ValidateSelection(); });
    setItemIndex(FSavedMode);
    SetExtensions(FSavedExtensions);
    return true;
}

// Accept and reject both arrive here. Returning before QDialog::done() keeps the dialog open, as
// after a failed validation.
void TDlgSelection::done(int result) {
    if (!FormCloseQuery(result)) return;
    QDialog::done(result);
}

bool TDlgSelection::eventFilter(QObject* watched, QEvent* event) {
    // Handled before the text control sees the key.
    if (watched == mmExtensions && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BtnOK->click(); // Enter confirms; the list never holds a line break from it
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
