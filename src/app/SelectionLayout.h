#pragma once

#include <QRect>
#include <QSize>
#include <utility>
#include <vector>

class QWidget;
namespace Ui {
class SelectionDialog;
}

// Where the selection dialog's controls stand. While their captions fit in the dialog's
// font, at the form's places; a caption that needs more grows its control, and the group
// boxes, the buttons beside them and the dialog follow.
class SelectionLayout {
public:
    // Takes the form's places: call once, before anything moves.
    explicit SelectionLayout(Ui::SelectionDialog& ui);

    // Places the controls for the dialog's font and returns the dialog's size.
    QSize fit();

private:
    QRect form(const QWidget* widget) const;

    Ui::SelectionDialog& ui_;
    std::vector<std::pair<const QWidget*, QRect>> form_;
    QSize size_;
};
