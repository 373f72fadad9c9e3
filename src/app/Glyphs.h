#pragma once

#include <QIcon>
#include <QPixmap>
#include <vector>

// The program's own artwork, drawn once: tree glyphs (closed folder, open folder,
// file), the program picture and the eight frames of the search animation.
namespace Glyphs {
const QIcon& treeGlyph(int index);
QPixmap programPicture(int size = 32);
const std::vector<QPixmap>& findAnimation();
} // namespace Glyphs
