/*
 * Draws the small pictures with QPainter from coordinates in the code, so no image files are
 * loaded. A folder or a page is the base, and a dot or a badge is painted over its lower right
 * corner. The icon tables and the animation frames are built inside function-local statics on
 * first use and then handed out by reference. That first use must come after the application
 * object exists, because QPixmap needs one. The program picture is painted anew on each call, at
 * the size asked for.
 */
#include "app/Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>

namespace Glyphs {

namespace {

const QColor folderBack(0xE0, 0xA8, 0x20), folderFront(0xFF, 0xD8, 0x50), outline(0x80, 0x60, 0x10);

// Must agree with the order in treeGlyph's table: 0 closed folder, 1 open folder, 2 page.
constexpr int FileGlyphIndex = 2;

QPixmap blank(int size) {
    QPixmap p(size, size);
    // A new pixmap's content is undefined until filled; transparency lets the view's background
    // show around the shapes.
    p.fill(Qt::transparent);
    return p;
}

// A folder in a 16-unit box, scaled to the pixmap.
void drawFolder(QPainter& g, bool open) {
    // The pen width is in box units too, so it scales with the shape: 0.8 becomes 1.6 pixels at
    // size 32.
    g.setPen(QPen(outline, 0.8));
    g.setBrush(folderBack);
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6, 3.5);
    back.lineTo(7.5, 5);
    back.lineTo(14.5, 5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    g.drawPath(back);
    g.setBrush(folderFront);
    if (open) {
        // The top edge sits two units or more to the right of the bottom one, so the front leans
        // and bares the back on the left.
        QPolygonF front{{3.5, 7.5}, {15.5, 7.5}, {13, 13.5}, {1.5, 13.5}};
        g.drawPolygon(front);
    } else {
        g.drawRect(QRectF(1.5, 6.5, 13, 7));
    }
}

QPixmap folder(bool open, int size) {
    QPixmap p = blank(size);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // Size 32 gives a factor of 2, so the back's right edge at 14.5 lands on pixel 29.
    g.scale(size / 16.0, size / 16.0);
    drawFolder(g, open);
    return p;
}

QPixmap page() {
    QPixmap p = blank(16);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0x50, 0x50, 0x50), 0.8));
    g.setBrush(Qt::white);
    g.drawPolygon(QPolygonF{{3.5, 1.5}, {9.5, 1.5}, {12.5, 4.5}, {12.5, 14.5}, {3.5, 14.5}});
    // Open on purpose: with the slanted edge already drawn, these two lines complete the folded
    // corner.
    g.drawPolyline(QPolygonF{{9.5, 1.5}, {9.5, 4.5}, {12.5, 4.5}});
    return p;
}

// A white ring keeps the dot apart from the folder and from a dark background alike.
QPixmap withMark(QPixmap p) {
    // The pixmap comes by value, so the caller's glyph stays unmarked. Coordinates are plain
    // pixels and expect a 16-pixel glyph: 12 + 3.4 + half the pen, 0.6, ends exactly at 16.
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(Qt::white, 1.2));
    g.setBrush(QColor(0xD0, 0x20, 0x20));
    g.drawEllipse(QPointF(12, 12), 3.4, 3.4);
    return p;
}

// A white outline keeps each badge apart from the glyph and from a light or dark
// background alike; the shapes stay apart where colours do not.
QPixmap withBadge(QPixmap p, Badge badge) {
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(Qt::white, 1.1));
    const QPointF c(11, 11); // the lower right quarter and a little more
    // There is no default: a badge added to the enum without a case here would leave the glyph
    // bare.
    switch (badge) {
    case Badge::Differs: // an orange diamond
        g.setBrush(QColor(0xE0, 0x60, 0x00));
        g.drawPolygon(QPolygonF{c + QPointF(0, -4.7), c + QPointF(4.7, 0), c + QPointF(0, 4.7),
                                c + QPointF(-4.7, 0)});
        break;
    case Badge::NoMatch: // a blue square with a plus
        g.setBrush(QColor(0x1F, 0x5F, 0xD0));
        g.drawRect(QRectF(c - QPointF(4.2, 4.2), QSizeF(8.4, 8.4)));
        g.drawLine(c + QPointF(0, -2.6), c + QPointF(0, 2.6));
        g.drawLine(c + QPointF(-2.6, 0), c + QPointF(2.6, 0));
        break;
    case Badge::NotExamined: // a yellow triangle with an exclamation mark
        g.setBrush(QColor(0xF0, 0xC0, 0x00));
        g.drawPolygon(QPolygonF{c + QPointF(0, -5), c + QPointF(4.6, 4.4), c + QPointF(-4.6, 4.4)});
        // Changed only after the triangle is drawn, so that its outline stays white and the mark
        // turns black.
        g.setPen(QPen(Qt::black, 1.2));
        g.drawLine(c + QPointF(0, -1.8), c + QPointF(0, 1));
        g.drawPoint(c + QPointF(0, 2.6));
        break;
    case Badge::Changed: // a purple ring
        g.setBrush(QColor(0x8E, 0x24, 0xAA));
        g.drawEllipse(c, 4.4, 4.4);
        // The centre is painted white, not cut out, so the glyph below does not show through the
        // ring.
        g.setBrush(Qt::white);
        g.drawEllipse(c, 1.5, 1.5);
        break;
    case Badge::Note: // a teal circle with a wave: alike, not equal
        g.setBrush(QColor(0x00, 0x7C, 0x80));
        g.drawEllipse(c, 4.6, 4.6);
        g.setBrush(Qt::NoBrush);
        g.drawPolyline(QPolygonF{c + QPointF(-2.8, 0.8), c + QPointF(-1.2, -1.2),
                                 c + QPointF(1.2, 1.2), c + QPointF(2.8, -0.8)});
        break;
    case Badge::KindMismatch: // a square half filled in red: a file here, a folder there
        g.setBrush(Qt::white);
        g.drawRect(QRectF(c - QPointF(4.2, 4.2), QSizeF(8.4, 8.4)));
        // Without a pen the red half gets no line along its diagonal; the border follows last, on
        // top of the fill.
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(0xC6, 0x28, 0x28));
        g.drawPolygon(
            QPolygonF{c + QPointF(-4.2, -4.2), c + QPointF(4.2, -4.2), c + QPointF(-4.2, 4.2)});
        g.setPen(QPen(QColor(0xC6, 0x28, 0x28), 1.1));
        g.setBrush(Qt::NoBrush);
        g.drawRect(QRectF(c - QPointF(4.2, 4.2), QSizeF(8.4, 8.4)));
        break;
    case Badge::Field: // a green label with two lines: its properties, not its content
        g.setBrush(QColor(0x2E, 0x7D, 0x32));
        g.drawRoundedRect(QRectF(c - QPointF(4.6, 3.6), QSizeF(9.2, 7.2)), 1.2, 1.2);
        g.drawLine(c + QPointF(-2.6, -1.2), c + QPointF(2.6, -1.2));
        g.drawLine(c + QPointF(-2.6, 1.4), c + QPointF(1.2, 1.4));
        break;
    }
    return p;
}

QPixmap plainGlyph(int index) {
    // Any index other than 1 and the page's gives the closed folder.
    return index == FileGlyphIndex ? page() : folder(index == 1, 16);
}

} // namespace

const QIcon& findingGlyph(int index, Badge badge) {
    // Holds 3 glyphs times BadgeCount badges. The cast from b to Badge needs the enumerators to
    // run from 0 without gaps, and BadgeCount to match them.
    static const std::array<std::array<QIcon, BadgeCount>, 3> icons = [] {
        std::array<std::array<QIcon, BadgeCount>, 3> made;
        for (int i = 0; i < 3; ++i)
            for (int b = 0; b < BadgeCount; ++b)
                made[std::size_t(i)][std::size_t(b)] = QIcon(withBadge(plainGlyph(i), Badge(b)));
        return made;
    }();
    // Only the glyph index is clamped, so 5 reads as 2; the badge must be a real enumerator.
    return icons[static_cast<std::size_t>(std::clamp(index, 0, 2))]
                [static_cast<std::size_t>(badge)];
}

const QIcon& treeGlyph(int index, bool marked) {
    static const std::array<QIcon, 6> icons{QIcon(folder(false, 16)),
                                            QIcon(folder(true, 16)),
                                            QIcon(page()),
                                            QIcon(withMark(folder(false, 16))),
                                            QIcon(withMark(folder(true, 16))),
                                            QIcon(withMark(page()))};
    // The marked icons follow the plain ones in the same order: a marked open folder is 1 + 3 = 4.
    return icons[static_cast<std::size_t>(std::clamp(index, 0, 2) + (marked ? 3 : 0))];
}

QPixmap programPicture(int size) {
    QPixmap p = folder(true, size);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // This painter starts unscaled, whatever folder() did with its own. The units here are 32 to
    // the side, so the tick's box fills the lower right quarter.
    g.scale(size / 32.0, size / 32.0);
    g.setPen(QPen(QColor(0x20, 0x50, 0x20), 1));
    g.setBrush(Qt::white);
    g.drawRect(QRectF(16.5, 16.5, 14, 14));
    g.setPen(QPen(QColor(0x10, 0x90, 0x20), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.drawPolyline(QPolygonF{{19.5, 23.5}, {22.5, 27}, {28, 19.5}});
    return p;
}

const std::vector<QPixmap>& findAnimation() {
    // A magnifying glass circling over a page, one step of 45 degrees per frame.
    static const std::vector<QPixmap> frames = [] {
        std::vector<QPixmap> v;
        for (int i = 0; i < 8; ++i) {
            QPixmap p = page();
            QPainter g(&p);
            g.setRenderHint(QPainter::Antialiasing);
            // With y growing downwards the glass moves clockwise: frame 2 is centred at (8, 10.5).
            // A ninth frame would equal the first, so the cycle repeats without a jump.
            const double a = i * M_PI / 4;
            const QPointF c(8 + 2.5 * std::cos(a), 8 + 2.5 * std::sin(a));
            g.setPen(QPen(QColor(0x30, 0x30, 0x90), 1.2));
            // The alpha of 0xC0 lets the page show faintly through the lens.
            g.setBrush(QColor(0xA0, 0xD0, 0xFF, 0xC0));
            g.drawEllipse(c, 3, 3);
            g.setPen(QPen(QColor(0x30, 0x30, 0x90), 2, Qt::SolidLine, Qt::RoundCap));
            // The handle starts just outside the lens's radius of 3. At its furthest right, in
            // frame 0, it ends at 8 + 2.5 + 4.5 = 15, and the round cap adds 1, still within 16.
            g.drawLine(c + QPointF(2.2, 2.2), c + QPointF(4.5, 4.5));
            v.push_back(p);
        }
        return v;
    }();
    return frames;
}

} // namespace Glyphs
