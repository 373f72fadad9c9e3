#pragma once

#include "filter/ExtensionFilter.h"
#include "ui_SelectionDialog.h"

#include <QButtonGroup>
#include <QDialog>

// The modal dialog that holds the filter settings in its controls, shown or not.
class SelectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit SelectionDialog(QWidget* parent = nullptr);

    // The mode radio group's item index: -1 (none), 0 all files, 1 inclusion, 2 exclusion.
    int mode() const { return modeGroup_.checkedId(); }
    void setMode(int mode);

    QString extensions() const;
    void setExtensions(const QString& text);
    bool skipHidden() const;
    void setSkipHidden(bool skip);
    bool isSelected(const QString& name) const;
    void checkExtensions();
    void validateSelection();
    // The filter of one run, with the list parsed once.
    ExtensionFilter runFilter() const { return ExtensionFilter(mode(), extensions()); }

    void onModeClicked();
    void done(int result) override; // the close query

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onCreate();
    void onFirstShow();
    bool canClose(int result);

    QButtonGroup modeGroup_;
    int savedMode_ = 0;
    QString savedExtensions_;
    Ui::SelectionDialog ui_;
};
