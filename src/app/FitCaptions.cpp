/*
 * Goes through all widgets below a window and widens each captioned label, check box or radio
 * button to its size hint, never narrowing one or changing its height.
 */
#include "app/FitCaptions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

void FitCaptions(QWidget* window) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const auto* label = qobject_cast<QLabel*>(w);
        if (!(label && !label->text().isEmpty()) && !qobject_cast<QCheckBox*>(w) &&
            !qobject_cast<QRadioButton*>(w))
            continue;
        const int need = w->sizeHint().width();
        if (need > w->width()) w->resize(need, w->height());
    }
}
