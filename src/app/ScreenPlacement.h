#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

// Where a window frame goes so that it lies on a screen: the screen it overlaps most
// (else the nearest), moved left or up until its right and bottom edges are on it, then
// right or down until its left and top edges are; where it is larger, left and top win,
// so the title bar can always be grabbed.
QPoint placeOnScreen(const QRect& frame, const QList<QRect>& screens);

// Whether the program places its windows itself. A Wayland compositor places them and
// tells a client nothing of where; there the stored place is kept as it was read.
bool programPlacesWindows();

// The frame's place to store: where the window is, or, where the compositor placed it,
// the place that was read.
QPoint placeToStore(QPoint framePlace, QPoint readPlace);
