#pragma once

#include <QString>

// The terminal side of the command line. Text goes out as the bytes it stands for: a
// name that is not UTF-8 is written with its own bytes, as it was read.
namespace Console {

// Buffered on standard output; flushOut says whether everything written so far arrived.
void writeOut(const QString& text);
void writeOut(const QByteArray& bytes);
bool flushOut();
// Written and flushed at once.
bool printOut(const QString& text);
// "pairview: " and the text on standard error, a line break added when it has none.
void printError(const QString& text);
bool outIsTerminal();
bool errorIsTerminal();

} // namespace Console
