#include "app/SelectionDialog.h"

#include "app/SelectionLayout.h"
#include "base/Error.h"
#include "base/NameRules.h"
#include "platform/MessageBoxes.h"
#include "ui_SelectionDialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScreen>
#include <array>
#include <utility>

namespace {

// The check boxes of the fields beyond contents, with the field each stands for.
std::array<std::pair<QCheckBox*, Field>, 8> fieldBoxes(const Ui::SelectionDialog& ui) {
    return {{{ui.cbMode, ModeField},
             {ui.cbOwner, OwnerField},
             {ui.cbMtime, MtimeField},
             {ui.cbLinks, LinksField},
             {ui.cbHardLinks, HardLinksField},
             {ui.cbXattrs, XattrsField},
             {ui.cbAcl, AclField},
             {ui.cbHoles, HolesField}}};
}

} // namespace

SelectionDialog::SelectionDialog(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::SelectionDialog>()) {
    ui_->setupUi(this);
    layout_ = new SelectionLayout(this, *ui_);
    layout_->activate(); // placed and sized now: the dialog's controls hold the settings
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    modeGroup_.addButton(ui_->rbAllFiles, toInt(SelectionMode::AllFiles));
    modeGroup_.addButton(ui_->rbInclusion, toInt(SelectionMode::Inclusion));
    modeGroup_.addButton(ui_->rbExclusion, toInt(SelectionMode::Exclusion));
    connect(&modeGroup_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) modeClicked();
    });
    connect(ui_->BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->cbMtime, &QCheckBox::toggled, this, &SelectionDialog::fieldsClicked);
    ui_->mmExtensions->installEventFilter(this);
    clearExtensions();
}

void SelectionDialog::clearExtensions() {
    ui_->mmExtensions->clear();
}

SelectionMode SelectionDialog::mode() const {
    return selectionModeFromInt(modeGroup_.checkedId());
}

void SelectionDialog::setMode(SelectionMode mode) {
    if (mode == SelectionMode::NoChoice) {
        // No button selected: the group has to let go of its exclusive choice for a moment.
        modeGroup_.setExclusive(false);
        for (QAbstractButton* b : modeGroup_.buttons())
            b->setChecked(false);
        modeGroup_.setExclusive(true);
    } else {
        modeGroup_.button(toInt(mode))->setChecked(true);
    }
    modeClicked();
}

Selection SelectionDialog::selection() const {
    FieldRequest fields;
    for (const auto& [box, field] : fieldBoxes(*ui_))
        if (box->isChecked()) fields.fields |= field;
    fields.mtimeToleranceNs = FieldNames::parseDuration(ui_->leTolerance->text()).value_or(0);
    return Selection{mode(),
                     ui_->mmExtensions->toPlainText(),
                     ui_->cbSkipHidden->isChecked(),
                     ui_->cbFromDisk->isChecked(),
                     ui_->cbEveryFolder->isChecked(),
                     fields};
}

void SelectionDialog::setSelection(const Selection& selection) {
    setMode(selection.mode);
    ui_->mmExtensions->setPlainText(selection.extensions);
    ui_->cbSkipHidden->setChecked(selection.skipHidden);
    ui_->cbFromDisk->setChecked(selection.fromDisk);
    ui_->cbEveryFolder->setChecked(selection.everyFolder);
    for (const auto& [box, field] : fieldBoxes(*ui_))
        box->setChecked(selection.fields.has(field));
    const std::int64_t tolerance = selection.fields.mtimeToleranceNs;
    ui_->leTolerance->setText(tolerance ? FieldNames::durationText(tolerance) : QString());
    fieldsClicked();
    Q_EMIT changed();
}

void SelectionDialog::validateSelection() {
    Selection checked = selection();
    // The memo shows the normalised list also when the check fails on one of its items.
    auto showChecked = qScopeGuard([&] {
        if (checked.extensions != ui_->mmExtensions->toPlainText())
            ui_->mmExtensions->setPlainText(checked.extensions);
    });
    ::validateSelection(checked);
    const QString tolerance = ui_->leTolerance->text().trimmed();
    if (!tolerance.isEmpty() && !FieldNames::parseDuration(tolerance))
        throw PairviewError(QStringLiteral("Selection is invalid.\nTime tolerance %1 is not a "
                                           "duration, such as 2s or 10ms.")
                                .arg(quoted(tolerance)));
}

void SelectionDialog::fieldsClicked() {
    // The tolerance only tells how times are compared.
    ui_->leTolerance->setEnabled(ui_->cbMtime->isChecked());
    ui_->lbTolerance->setEnabled(ui_->cbMtime->isChecked());
}

void SelectionDialog::modeClicked() {
    ui_->mmExtensions->setEnabled(usesExtensions(mode()));
    ui_->cbEveryFolder->setEnabled(usesExtensions(mode())); // it only tells how the list acts
}

SelectionDialog::~SelectionDialog() = default;

void SelectionDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The desktop's font changed: the captions take the room they need in it.
    if (event->type() == QEvent::FontChange && layout_) {
        layout_->invalidate();
        layout_->activate();
    }
}

void SelectionDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    prepareShow();
}

void SelectionDialog::prepareShow() {
    savedMode_ = mode();
    savedExtensions_ = ui_->mmExtensions->toPlainText();
    savedEveryFolder_ = ui_->cbEveryFolder->isChecked();
    savedFields_ = selection().fields.fields;
    savedTolerance_ = ui_->leTolerance->text();
    modeClicked();
    fieldsClicked();
    if (QScreen* s =
            (parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())) {
        const QRect area = s->availableGeometry();
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
    ui_->BtnOK->setFocus();
}

bool SelectionDialog::canClose(int result) {
    if (result == QDialog::Accepted) return runGuarded(this, [this] { validateSelection(); });
    // Mode and text come back; the skip-hidden tick has no saved copy and stays.
    setMode(savedMode_);
    ui_->mmExtensions->setPlainText(savedExtensions_);
    // Unlike the hidden switch, which the dialog's rules keep: it goes with the list.
    ui_->cbEveryFolder->setChecked(savedEveryFolder_);
    // The fields compared as well come back as they were.
    for (const auto& [box, field] : fieldBoxes(*ui_))
        box->setChecked(savedFields_ & field);
    ui_->leTolerance->setText(savedTolerance_);
    return true;
}

void SelectionDialog::done(int result) {
    if (!canClose(result)) return;
    QDialog::done(result);
    Q_EMIT changed();
}

bool SelectionDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->mmExtensions && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ui_->BtnOK->click(); // Enter confirms; the list never holds a line break from it
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
