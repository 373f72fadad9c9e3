/*
 * Moves a window frame onto one of the screens and decides which position of a window is worth
 * storing. placeOnScreen picks a screen by overlap, falls back to distance, then shifts the frame
 * without resizing it; with no screens the frame stays where it is.
 */
#include "app/ScreenPlacement.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

std::int64_t overlap(const QRect& a, const QRect& b) {
    const QRect i = a.intersected(b);
    return i.isEmpty() ? 0 : std::int64_t{i.width()} * i.height();
}

// Squared, which is enough to compare; an axis on which p lies between the edges counts 0.
std::int64_t distance(const QRect& screen, QPoint p) {
    const std::int64_t dx = std::max({screen.left() - p.x(), 0, p.x() - screen.right()});
    const std::int64_t dy = std::max({screen.top() - p.y(), 0, p.y() - screen.bottom()});
    return dx * dx + dy * dy;
}

} // namespace

QPoint placeOnScreen(const QRect& frame, const QList<QRect>& screens) {
    if (screens.isEmpty()) return frame.topLeft();
    QRect bounds = screens.first();
    std::int64_t best = -1;
    for (const QRect& s : screens)
        if (const std::int64_t o = overlap(frame, s); o > best && o > 0) {
            best = o;
            bounds = s;
        }
    if (best <= 0) {
        std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
        for (const QRect& s : screens)
            if (const std::int64_t d = distance(s, frame.topLeft()); d < nearest) {
                nearest = d;
                bounds = s;
            }
    }
    // On a screen 1920 wide from 0, a frame 400 wide at 1800 has its right edge at 2199, 280 past
    // 1919, and goes to 1520. The max comes last, so that a frame too wide starts at the left
    // edge.
    int x = frame.left(), y = frame.top();
    if (frame.right() > bounds.right()) x -= frame.right() - bounds.right();
    if (frame.bottom() > bounds.bottom()) y -= frame.bottom() - bounds.bottom();
    return {std::max(x, bounds.left()), std::max(y, bounds.top())};
}

bool programPlacesWindows() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QPoint placeToStore(QPoint framePlace, QPoint readPlace) {
    return programPlacesWindows() ? framePlace : readPlace;
}
