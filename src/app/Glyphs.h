#pragma once

#include <QIcon>
#include <QPixmap>
#include <vector>

// The program's own artwork, drawn once: tree glyphs (closed folder, open folder,
// file), the program picture and the eight frames of the search animation.
namespace Glyphs {
// marked: a red dot in the corner, for a folder that holds a finding below it.
const QIcon& treeGlyph(int index, bool marked = false);
// What an entry that is itself a finding carries in the corner instead: each kind its own
// shape and colour, so that neither colour nor shape alone must tell them apart. Two
// more tell why entries look alike and still stand apart: a note (names that differ in
// case or Unicode form only) and a file against a folder of the same name. Field: equal in
// content, apart in a field asked for beyond it (mode, owner, times, links, attributes).
enum class Badge { Differs, NoMatch, NotExamined, Changed, Note, KindMismatch, Field };
inline constexpr int BadgeCount = 7;
const QIcon& findingGlyph(int index, Badge badge);
QPixmap programPicture(int size = 32);
const std::vector<QPixmap>& findAnimation();
} // namespace Glyphs
