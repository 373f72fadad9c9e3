#pragma once

#include "filter/ExtensionFilter.h"
#include "ui_UDlgSelection.h"

#include <QButtonGroup>
#include <QDialog>

// The modal dialog that holds the filter settings in its controls, shown or not.
class TDlgSelection : public QDialog, public Ui::TDlgSelection {
    Q_OBJECT
public:
    explicit TDlgSelection(QWidget* parent = nullptr);

    // The mode radio group's item index: -1 (none), 0 all files, 1 inclusion, 2 exclusion.
    int ItemIndex() const { return modeGroup_.checkedId(); }
    void setItemIndex(int mode);

    QString GetExtensions() const;
    void SetExtensions(const QString& text);
    void GetExtensionList(QStringList& list) const;
    bool IsSelected(const QString& name) const;
    void CheckExtensions();
    void ValidateSelection();
    // The filter of one run, with the list parsed once.
    ExtensionFilter runFilter() const { return ExtensionFilter(ItemIndex(), GetExtensions()); }

    void rgModeClick();
    void done(int result) override; // the close query

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    bool FormCloseQuery(int result);

    QButtonGroup modeGroup_;
    int FSavedMode = 0;
    QString FSavedExtensions;
};
