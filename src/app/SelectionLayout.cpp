/*
 * Works out where a dialog's controls stand from two sources: the places the form gave them,
 * copied once in the constructor, and the room their captions need in the present font. fit() does
 * the whole sum without moving a widget. sizeHint() keeps its size and drops the places;
 * setGeometry() drops the size and applies the places. Nothing is cached between calls, so a
 * changed font counts the next time Qt asks.
 */
#include "app/SelectionLayout.h"

#include "app/TextRoom.h"
#include "ui_SelectionDialog.h"

#include <QStyleOptionGroupBox>
#include <algorithm>
#include <array>

namespace {

// Least room under the hint, inside its group.
constexpr int HintMargin = 8;

// The bottom of a group box's title: what the group holds starts below it.
int titleBottom(const QGroupBox* box) {
    // QGroupBox keeps initStyleOption() protected, so the option is filled by hand with what the
    // style needs to place the title. The result is the title's last pixel row, hence the + 1
    // where callers use it.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.textAlignment = box->alignment();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return box->style()
        ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box)
        .bottom();
}

} // namespace

// The controls must still stand where the form put them. Their places and the dialog's size are
// read here once, and later sums start from these copies, so growth does not add up from one
// layout pass to the next.
SelectionLayout::SelectionLayout(QWidget* dialog, Ui::SelectionDialog& ui)
    : QLayout(dialog), ui_(ui), size_(dialog->size()) {
    setContentsMargins(0, 0, 0, 0);
    setSizeConstraint(QLayout::SetFixedSize);
    // form() finds just the controls in this list: one that fit() asks about has to be added here
    // too.
    for (const QWidget* w : std::initializer_list<const QWidget*>{
             ui.BtnOK,        ui.BtnCancel,    ui.rgMode,       ui.rbAllFiles, ui.rbInclusion,
             ui.rbExclusion,  ui.gbExtensions, ui.mmExtensions, ui.Label1,     ui.cbEveryFolder,
             ui.cbSkipHidden, ui.cbFromDisk,   ui.gbFields,     ui.cbMode,     ui.cbOwner,
             ui.cbMtime,      ui.cbLinks,      ui.cbHardLinks,  ui.cbXattrs,   ui.cbAcl,
             ui.cbHoles,      ui.lbTolerance,  ui.leTolerance})
        form_.emplace_back(w, w->geometry());
}

// The search must succeed, as its result is used without a test for the end of form_.
QRect SelectionLayout::form(const QWidget* widget) const {
    return std::find_if(form_.begin(), form_.end(),
                        [widget](const auto& p) { return p.first == widget; })
        ->second;
}

QSize SelectionLayout::sizeHint() const {
    Places places;
    return fit(places);
}

// The places come from fit() and not from rect, whose size SetFixedSize already ties to
// sizeHint().
void SelectionLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Places places;
    fit(places);
    // Straight to the widgets: the form's sizes hold, whatever a style's hints say.
    for (const auto& [widget, place] : places)
        widget->setGeometry(place);
}

// Appends to places, so callers hand in an empty list. What stands in a group box is placed
// relative to that box; groups, lower check boxes and buttons are placed relative to the dialog.
QSize SelectionLayout::fit(Places& places) const {
    const Ui::SelectionDialog& u = ui_;
    const auto setGeometry = [&places](QWidget* w, int x, int y, int width, int height) {
        places.emplace_back(w, QRect(x, y, width, height));
    };
    // Mode: three columns of one width, under the group's title.
    const std::array radios{u.rbAllFiles, u.rbInclusion, u.rbExclusion};
    const QRect radio = form(u.rbAllFiles), lastRadio = form(u.rbExclusion), mode = form(u.rgMode);
    QSize cell = radio.size();
    for (const QWidget* r : radios)
        cell = cell.expandedTo(textRoom(r));
    // QRect::right() is the last pixel inside, hence the - 1: a button at 8, 100 wide, ends at
    // 107, and with the next one at 120 the gap is 12.
    const int columnGap = form(u.rbInclusion).left() - radio.right() - 1;
    const int radioTop = std::max(radio.top(), titleBottom(u.rgMode) + 1);
    for (std::size_t i = 0; i < radios.size(); ++i)
        setGeometry(radios[i], radio.left() + static_cast<int>(i) * (cell.width() + columnGap),
                    radioTop, cell.width(), cell.height());
    // The last radio button just placed decides the group's width.
    const int modeWidth =
        std::max(mode.width(), places.back().second.right() + mode.width() - lastRadio.right());
    // The group grows by as much as the radio buttons' lower edge moves: from row 40 to row 46
    // adds 6 pixels.
    const int modeHeight = mode.height() + radioTop + cell.height() - radio.bottom() - 1;

    // Extensions: the memo under the title, the hint under the memo, as wide as the
    // memo's margin allows.
    const QRect group = form(u.gbExtensions), memo = form(u.mmExtensions), hint = form(u.Label1);
    const QSize hintSize = textRoom(u.Label1).expandedTo(hint.size());
    const int memoTop = std::max(memo.top(), titleBottom(u.gbExtensions) + 1);
    const int hintTop = memoTop + memo.height() + hint.top() - memo.bottom() - 1;
    const int groupWidth =
        std::max(group.width(), hint.left() + hintSize.width() + group.width() - memo.right() - 1);
    const int groupHeight =
        std::max(group.height() + memoTop - memo.top(), hintTop + hintSize.height() + HintMargin);

    // The check boxes, one under the other under the groups.
    const std::array boxes{u.cbEveryFolder, u.cbSkipHidden, u.cbFromDisk};
    // The fields: each check box as wide as the widest, the second column after the first.
    const std::array fields{u.cbMode,      u.cbOwner,  u.cbMtime, u.cbLinks,
                            u.cbHardLinks, u.cbXattrs, u.cbAcl,   u.cbHoles};
    const QRect fieldGroup = form(u.gbFields), first = form(u.cbMode), second = form(u.cbHardLinks);
    QSize fieldCell = first.size();
    for (const QWidget* b : fields)
        fieldCell = fieldCell.expandedTo(textRoom(b));
    const int fieldTop = std::max(first.top(), titleBottom(u.gbFields) + 1);
    // The form's gap between two rows plus the new row height: tops at 20 and 42 with a height of
    // 18 leave a gap of 4, so rows 22 high stand 26 apart.
    const int rowStep = form(u.cbOwner).top() - first.top() - first.height() + fieldCell.height();
    const int secondLeft = std::max(second.left(), first.left() + fieldCell.width() + columnGap);
    const QRect label = form(u.lbTolerance), edit = form(u.leTolerance);
    const QSize labelSize = textRoom(u.lbTolerance).expandedTo(label.size());
    // The lower edge of the fourth row, then the form's gap between cbHoles, the last box of the
    // second column, and the edit field.
    const int toleranceTop =
        fieldTop + 3 * rowStep + fieldCell.height() + edit.top() - form(u.cbHoles).bottom() - 1;
    const int editLeft = std::max(edit.left(), label.left() + labelSize.width() + 5);
    const int fieldsHeight = toleranceTop + edit.height() + fieldGroup.height() - edit.bottom() - 1;
    const int fieldsWidth =
        std::max({fieldGroup.width(), secondLeft + fieldCell.width() + first.left(),
                  editLeft + edit.width() + first.left()});
    // All groups take one width.
    int column = std::max({modeWidth, groupWidth, fieldsWidth});
    // These boxes stand in the dialog and not in a group, so the groups' left edge is taken off to
    // turn a right edge into a column width.
    for (const QCheckBox* b : boxes)
        column = std::max(column, form(b).left() + textRoom(b).expandedTo(form(b).size()).width() -
                                      mode.left());
    setGeometry(u.rgMode, mode.left(), mode.top(), column, modeHeight);
    const int groupTop = mode.top() + modeHeight + group.top() - mode.bottom() - 1;
    setGeometry(u.gbExtensions, group.left(), groupTop, column, groupHeight);
    // The memo takes the width its group gained, which keeps its right margin.
    setGeometry(u.mmExtensions, memo.left(), memoTop, memo.width() + column - group.width(),
                memo.height());
    setGeometry(u.Label1, hint.left(), hintTop, hintSize.width(), hintSize.height());
    int top = groupTop + groupHeight + form(boxes[0]).top() - group.bottom() - 1;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const QRect box = form(boxes[i]);
        const QSize size = textRoom(boxes[i]).expandedTo(box.size());
        setGeometry(boxes[i], box.left(), top, size.width(), size.height());
        // The last box adds no gap here; the one down to the fields' group is added in fieldsTop.
        top += size.height() +
               (i + 1 < boxes.size() ? form(boxes[i + 1]).top() - box.bottom() - 1 : 0);
    }

    // The fields' group under the check boxes: two columns of four, the tolerance under them.
    const int fieldsTop = top + fieldGroup.top() - form(boxes.back()).bottom() - 1;
    setGeometry(u.gbFields, fieldGroup.left(), fieldsTop, column, fieldsHeight);
    // Box 5, cbXattrs, goes to the second column, row 5 % 4 = 1.
    for (std::size_t i = 0; i < fields.size(); ++i)
        setGeometry(fields[i], i < 4 ? first.left() : secondLeft,
                    fieldTop + static_cast<int>(i % 4) * rowStep, fieldCell.width(),
                    fieldCell.height());
    // Centred on the edit field: a label 16 high beside a field of 24 starts 4 pixels lower.
    setGeometry(u.lbTolerance, label.left(),
                toleranceTop + (edit.height() - labelSize.height()) / 2, labelSize.width(),
                labelSize.height());
    setGeometry(u.leTolerance, editLeft, toleranceTop, edit.width(), edit.height());
    top = fieldsTop + fieldsHeight;

    // The buttons beside the groups, one size for both.
    const QRect ok = form(u.BtnOK), cancel = form(u.BtnCancel);
    const QSize button = ok.size().expandedTo(textRoom(u.BtnOK)).expandedTo(textRoom(u.BtnCancel));
    // The buttons move right by as much as the groups grew wider than the form's mode group.
    const int buttonLeft = ok.left() + column - mode.width();
    setGeometry(u.BtnOK, buttonLeft, ok.top(), button.width(), button.height());
    setGeometry(u.BtnCancel, buttonLeft,
                ok.top() + button.height() + cancel.top() - ok.bottom() - 1, button.width(),
                button.height());
    // The dialog keeps the form's margins right of the buttons and under the check boxes.
    return {buttonLeft + button.width() + size_.width() - ok.right() - 1,
            top + size_.height() - fieldGroup.bottom() - 1};
}
