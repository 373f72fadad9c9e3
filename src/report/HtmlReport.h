#pragma once

#include "platform/TickCount.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// The local date and time now, in the user's long formats.
QString currentDateTimeText();

// What one report is made of. The clock readings are functions because each piece
// takes its value at the moment it is built.
struct ReportInput {
    bool identical = false;
    bool incomplete = false; // aborted before any finding: neither identical nor not
    const QStringList* findings1 = nullptr;
    const QStringList* findings2 = nullptr;
    const QStringList* notes = nullptr; // may be none; they do not count as findings
    QString method1, method2;           // how each folder was read, when it was asked for
    QString folder1, folder2;
    std::uint32_t startTick = 0;
    std::function<std::uint32_t()> tickNow = steadyTickMs;
    std::function<QString()> dateTimeText = currentDateTimeText;
};

inline constexpr char MakerMailAddress[] = "pairview@users.noreply.invalid";

QString htmlEscape(const QString& text);
QString htmlFileLink(const QString& path);
// The page as its pieces, in order; written one after the other they make one line.
QStringList reportPieces(const ReportInput& input);
// A piece as ISO-8859-1 bytes; any other character as a numeric character reference.
QByteArray EncodeLatin1(const QString& piece);

// "File access denied" for a refused access, else "I/O error <errno>".
QString ioErrorMessage(int error);
// Creates or truncates the file, writes the pieces, calls afterWrite, closes the file.
// Fails with "File access denied" or "I/O error <n>" and then calls nothing further.
void writeReportFile(const QString& fileName, const QStringList& pieces,
                     const std::function<void()>& afterWrite);
// The same page written whole or not at all: into a new file beside fileName that then
// takes its place, unless keep() says otherwise once it is written. fileName keeps what it
// held when anything fails. Fails with the same texts as writeReportFile.
void replaceReportFile(const QString& fileName, const QStringList& pieces,
                       const std::function<bool()>& keep);
