#pragma once

#include "filter/Selection.h"

#include <QButtonGroup>
#include <QDialog>
#include <memory>

class SelectionLayout;
namespace Ui {
class SelectionDialog;
}

// The modal dialog that edits the filter settings. Its controls hold them, shown or
// not; selection() reads them as one value and setSelection() puts one in.
class SelectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit SelectionDialog(QWidget* parent = nullptr);
    ~SelectionDialog() override;

    Selection selection() const;
    void setSelection(const Selection& selection);
    // Checks the extension list when the mode uses it and shows the normalised text, and
    // the time tolerance; fails with "Selection is invalid.".
    void validateSelection();

    void done(int result) override; // the close query

Q_SIGNALS:
    // The selection may be another one: put in, or the dialog closed.
    void changed();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearExtensions();
    void prepareShow();
    void modeClicked();
    void fieldsClicked();
    bool canClose(int result);
    SelectionMode mode() const;
    void setMode(SelectionMode mode);

    QButtonGroup modeGroup_;
    SelectionMode savedMode_ = SelectionMode::AllFiles;
    QString savedExtensions_;
    bool savedEveryFolder_ = false;
    unsigned savedFields_ = 0;
    QString savedTolerance_;
    std::unique_ptr<Ui::SelectionDialog> ui_; // the form's controls, which the dialog owns
    SelectionLayout* layout_ = nullptr;       // the dialog's layout, owned by the dialog
};
