#pragma once

#include <QStringList>

// The comma list: items separated by commas or blanks (codes 1 to 32), double quotes
// around items that hold blanks, commas or double quotes, inner quotes doubled.
QStringList readCommaList(QStringView text);
QString writeCommaList(const QStringList& items);
