#pragma once

#include "remote/FarCommand.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

// How a folder given as [USER@]HOST:PATH is reached: the ssh command with its options,
// the program on the far side and the digest it hashes with. The window keeps them in
// the settings file's [Remote] section.
class FarSideDialog : public QDialog {
public:
    explicit FarSideDialog(QWidget* parent);

    // Where the window offers the dialog, for messages that send the user there.
    static QString whereOffered();

    FarOptions options() const;
    void setOptions(const FarOptions& options);

    // OK keeps the dialog open when the ssh command cannot be read.
    void done(int result) override;

private:
    QLineEdit* ssh_;
    QLineEdit* program_;
    QComboBox* digest_;
};
