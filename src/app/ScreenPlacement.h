#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

// Where a window frame goes so that it lies on a screen: the screen it overlaps most
// (else the nearest), moved left or up until its right and bottom edges are on it, then
// right or down until its left and top edges are; where it is larger, left and top win,
// so the title bar can always be grabbed.
QPoint placeOnScreen(const QRect& frame, const QList<QRect>& screens);
