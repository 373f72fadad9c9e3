/*
 * Writes text to the standard streams after FileNames::encode has turned it into bytes; standard
 * output stays buffered until flushOut.
 */
#include "cli/Console.h"

#include "base/FileNames.h"

#include <cstdio>
#include <unistd.h>

namespace Console {

void writeOut(const QString& text) {
    writeOut(FileNames::encode(text));
}

void writeOut(const QByteArray& bytes) {
    fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

bool flushOut() {
    // The stream's error mark stays set, so a write that failed earlier is reported even when this
    // flush has nothing left to do.
    return fflush(stdout) == 0 && !ferror(stdout);
}

bool printOut(const QString& text) {
    writeOut(text);
    return flushOut();
}

void printError(const QString& text) {
    QByteArray bytes = "pairview: " + FileNames::encode(text);
    if (!bytes.endsWith('\n')) bytes += '\n';
    fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    fflush(stderr);
}

bool outIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

bool errorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

} // namespace Console
