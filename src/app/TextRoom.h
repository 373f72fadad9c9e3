#pragma once

#include <QSize>

class QWidget;

// The room a control needs to show its caption, or its line of text, whole in its own
// font: labels, check and radio boxes, push buttons, folder boxes and the progress bar.
// A width of 0 makes no claim: that control's width does not follow its text.
QSize textRoom(const QWidget* control);
