#include "app/SelectionDialog.h"

#include "app/FitCaptions.h"
#include "base/FileNames.h"
#include "platform/MessageBoxes.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

SelectionDialog::SelectionDialog(QWidget* parent) : QDialog(parent) {
    ui_.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(425, 185);
    FitCaptions(this);
    modeGroup_.addButton(ui_.rbAllFiles, AllFiles);
    modeGroup_.addButton(ui_.rbInclusion, Inclusion);
    modeGroup_.addButton(ui_.rbExclusion, Exclusion);
    connect(&modeGroup_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) onModeClicked();
    });
    connect(ui_.BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_.BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ui_.mmExtensions->installEventFilter(this);
    onCreate();
}

void SelectionDialog::onCreate() {
    ui_.mmExtensions->clear();
}

void SelectionDialog::setMode(int mode) {
    mode = clampMode(mode);
    if (mode == NoMode) {
        // No button selected: the group has to let go of its exclusive choice for a moment.
        modeGroup_.setExclusive(false);
        for (QAbstractButton* b : modeGroup_.buttons())
            b->setChecked(false);
        modeGroup_.setExclusive(true);
        onModeClicked();
        return;
    }
    modeGroup_.button(mode)->setChecked(true);
    onModeClicked();
}

QString SelectionDialog::extensions() const {
    return ui_.mmExtensions->toPlainText();
}

void SelectionDialog::setExtensions(const QString& text) {
    ui_.mmExtensions->setPlainText(text);
}

bool SelectionDialog::skipHidden() const {
    return ui_.cbSkipHidden->isChecked();
}

void SelectionDialog::setSkipHidden(bool skip) {
    ui_.cbSkipHidden->setChecked(skip);
}

bool SelectionDialog::isSelected(const QString& name) const {
    return runFilter().isSelected(FileNames::view(name));
}

void SelectionDialog::checkExtensions() {
    ::checkExtensions(extensions(), [this](const QString& text) { setExtensions(text); });
}

void SelectionDialog::validateSelection() {
    ::validateSelection(mode(), extensions(), [this](const QString& text) { setExtensions(text); });
}

void SelectionDialog::onModeClicked() {
    ui_.mmExtensions->setEnabled(mode() > 0);
}

void SelectionDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    onFirstShow();
}

void SelectionDialog::onFirstShow() {
    savedMode_ = mode();
    savedExtensions_ = extensions();
    onModeClicked();
    if (QScreen* s =
            (parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())) {
        const QRect area = s->availableGeometry();
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
    ui_.BtnOK->setFocus();
}

bool SelectionDialog::canClose(int result) {
    if (result == QDialog::Accepted) return runGuarded(this, [this] { validateSelection(); });
    setMode(savedMode_);
    setExtensions(savedExtensions_);
    return true;
}

void SelectionDialog::done(int result) {
    if (!canClose(result)) return;
    QDialog::done(result);
}

bool SelectionDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_.mmExtensions && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ui_.BtnOK->click(); // Enter confirms; the list never holds a line break from it
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
