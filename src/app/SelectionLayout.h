#pragma once

#include <QLayout>
#include <QRect>
#include <QSize>
#include <utility>
#include <vector>

namespace Ui {
class SelectionDialog;
}

// Where the selection dialog's controls stand, as a Qt layout. While their captions fit
// in the dialog's font, at the form's places; a caption that needs more grows its
// control, and the group boxes, the buttons beside them and the dialog follow. The
// dialog's size is fixed to the layout's.
class SelectionLayout : public QLayout {
public:
    // Takes the form's places from the controls as the form made them and installs
    // itself on their dialog.
    SelectionLayout(QWidget* dialog, Ui::SelectionDialog& ui);

    // The controls are the form's; nothing else joins them.
    void addItem(QLayoutItem* item) override { delete item; }
    QLayoutItem* itemAt(int) const override { return nullptr; }
    QLayoutItem* takeAt(int) override { return nullptr; }
    int count() const override { return 0; }
    // The dialog's size for its font.
    QSize sizeHint() const override;
    QSize minimumSize() const override { return sizeHint(); }
    void setGeometry(const QRect& rect) override;

private:
    using Places = std::vector<std::pair<QWidget*, QRect>>;
    QRect form(const QWidget* widget) const;
    // The controls' places for the dialog's font, and the dialog's size.
    QSize fit(Places& places) const;

    Ui::SelectionDialog& ui_;
    std::vector<std::pair<const QWidget*, QRect>> form_;
    QSize size_;
};
