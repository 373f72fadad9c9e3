#include "app/TextRoom.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace {

int metric(const QWidget* control, QStyle::PixelMetric which) {
    return control->style()->pixelMetric(which, nullptr, control);
}

QString withoutMnemonic(QString text) {
    return text.remove(u'&');
}

} // namespace

QSize textRoom(const QWidget* control) {
    const QFontMetrics fm = control->fontMetrics();
    if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        // The text inside the bevel, with half the style's margin on either side: the
        // small browse buttons keep their square at the usual sizes.
        const int pad = metric(control, QStyle::PM_ButtonMargin) / 2 +
                        metric(control, QStyle::PM_DefaultFrameWidth);
        return {fm.horizontalAdvance(withoutMnemonic(button->text())) + 2 * pad,
                fm.height() + 2 * pad};
    }
    if (qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control)) {
        const int indicator = metric(control, qobject_cast<const QCheckBox*>(control)
                                                  ? QStyle::PM_IndicatorHeight
                                                  : QStyle::PM_ExclusiveIndicatorHeight);
        return {control->sizeHint().width(), std::max(fm.height(), indicator)};
    }
    if (const auto* box = qobject_cast<const QComboBox*>(control)) {
        // The edit field's frame around one line of text and the line edit's margin of a
        // pixel above and below it.
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        option.frame = box->hasFrame();
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, box);
        const QFontMetrics text = box->lineEdit() ? box->lineEdit()->fontMetrics() : fm;
        return {0, box->height() - field.height() + text.height() + 2};
    }
    if (qobject_cast<const QProgressBar*>(control)) return {0, control->minimumSizeHint().height()};
    return control->sizeHint(); // a label: its text as one line
}
