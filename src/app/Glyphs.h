#pragma once

#include <QIcon>
#include <QPixmap>
#include <vector>

// The program's own artwork, drawn once: tree glyphs (closed folder, open folder,
// file), the program picture and the eight frames of the search animation.
namespace Glyphs {
// marked: a red dot in the corner, for a folder that holds a finding below it.
const QIcon& treeGlyph(int index, bool marked = false);
QPixmap programPicture(int size = 32);
const std::vector<QPixmap>& findAnimation();
} // namespace Glyphs
