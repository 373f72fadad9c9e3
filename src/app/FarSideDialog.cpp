/*
 * Builds a small form for the three settings of a far-side connection and moves them in and out as
 * a FarOptions. setOptions fills the controls and options reads them back trimmed; between the
 * two, the values live in the controls alone. done stands between the buttons and the closing, so
 * an ssh command that cannot be split keeps the dialog open.
 */
#include "app/FarSideDialog.h"

#include "platform/MessageBoxes.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

FarSideDialog::FarSideDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DlgFarSides"));
    setWindowTitle(QStringLiteral("Far sides"));
    auto* form = new QFormLayout(this);
    auto* about = new QLabel(
        QStringLiteral("A folder typed as HOST:PATH or USER@HOST:PATH is read on that machine "
                       "by its own Pairview, reached through ssh."),
        this);
    about->setWordWrap(true);
    form->addRow(about);
    ssh_ = new QLineEdit(this);
    ssh_->setObjectName(QStringLiteral("edSsh"));
    ssh_->setPlaceholderText(QStringLiteral("ssh"));
    ssh_->setToolTip(QStringLiteral("The ssh command and its options, e.g. ssh -p 2222"));
    form->addRow(QStringLiteral("&ssh command:"), ssh_);
    program_ = new QLineEdit(this);
    program_->setObjectName(QStringLiteral("edFarPairview"));
    program_->setPlaceholderText(QStringLiteral("pairview"));
    program_->setToolTip(QStringLiteral("Pairview on the far machine, as its shell finds it"));
    form->addRow(QStringLiteral("&Far program:"), program_);
    digest_ = new QComboBox(this);
    digest_->setObjectName(QStringLiteral("cbDigest"));
    // Each item's data, not its caption, is what options returns and setOptions looks up, so the
    // captions can be reworded freely.
    digest_->addItem(QStringLiteral("xxh128 (quick)"), QStringLiteral("xxh128"));
    digest_->addItem(QStringLiteral("sha256"), QStringLiteral("sha256"));
    digest_->setToolTip(QStringLiteral("How the far side's files are hashed"));
    form->addRow(QStringLiteral("&Digest:"), digest_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("BtnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("BtnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    form->setSizeConstraint(QLayout::SetFixedSize);
}

QString FarSideDialog::whereOffered() {
    return QStringLiteral("in Far sides... (a folder box's context menu)");
}

FarOptions FarSideDialog::options() const {
    // The first digest is handed over as an empty string: picking xxh128 yields an empty digest,
    // picking sha256 yields "sha256".
    return {ssh_->text().trimmed(), program_->text().trimmed(),
            digest_->currentIndex() == 0 ? QString() : digest_->currentData().toString(),
            whereOffered()};
}

void FarSideDialog::setOptions(const FarOptions& options) {
    ssh_->setText(options.ssh);
    program_->setText(options.remotePairview);
    // findData gives -1 for a digest that is not in the list, and max turns that into row 0, the
    // row that options reports as empty.
    digest_->setCurrentIndex(std::max(0, digest_->findData(options.digest)));
}

void FarSideDialog::done(int result) {
    // Both accept and reject end up here, and only an accepted result is checked, so Cancel closes
    // whatever was typed. The split words are discarded: the call serves to show whether splitting
    // works, and returning before QDialog::done is what keeps the dialog open.
    if (result == QDialog::Accepted && !ssh_->text().trimmed().isEmpty() &&
        !runGuarded(this, [this] { splitCommandWords(ssh_->text()); }))
        return;
    QDialog::done(result);
}
