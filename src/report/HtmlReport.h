#pragma once

#include "platform/TickCount.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// The local date and time now, in the user's long formats.
QString currentDateTimeText();

// A list of the page's lines, counted, then read one after the other: a streamed run's
// findings are read back from where it keeps them rather than held for the page.
struct ReportLines {
    qsizetype count = 0;
    std::function<void(const std::function<void(const QString&)>&)> each;

    ReportLines() = default;
    ReportLines(QStringList lines); // held here
    ReportLines(qsizetype n, std::function<void(const std::function<void(const QString&)>&)> read)
        : count(n), each(std::move(read)) {}
    bool isEmpty() const { return count == 0; }
    qsizetype size() const { return count; }
};

// What one report is made of. The clock readings are functions because each piece
// takes its value at the moment it is built.
// The texts of the summary above the findings are made by whoever knows the run
// (reportInputFor, RunReport.h); the page only lays them out.
struct ReportInput {
    bool identical = false;
    bool incomplete = false; // aborted before any finding: neither identical nor not
    ReportLines findings1, findings2;
    ReportLines notes;        // they do not count as findings
    QString method1, method2; // how each folder was read, when it was asked for
    QString folder1, folder2; // absolute, for the links
    QStringList sides;        // what the sides were, when not both folders: under the verdict
    std::uint32_t startTick = 0;
    QString verdict;            // "IDENTICAL", "NOT IDENTICAL" or "INCOMPLETE"
    QString kinds;              // the findings counted by kind; empty: none
    bool aborted = false;       // the run was stopped before its end
    QString selection;          // the filter in force, in words
    QString leftOut1, leftOut2; // what it left out of each folder, in words; empty: nothing
    QString started;            // when the run began, in the user's long formats
    std::function<std::uint32_t()> tickNow = steadyTickMs;
    std::function<QString()> dateTimeText = currentDateTimeText;
};

inline constexpr char MakerMailAddress[] = "pairview@users.noreply.invalid";

QString htmlEscape(const QString& text);
QString htmlFileLink(const QString& path);
// The page as its pieces, in order; written one after the other they make one line.
void reportPieces(const ReportInput& input, const std::function<void(const QString&)>& piece);
QStringList reportPieces(const ReportInput& input);
// A piece as ISO-8859-1 bytes; any other character as a numeric character reference.
QByteArray EncodeLatin1(const QString& piece);

// "File access denied" for a refused access, else "I/O error <errno>".
QString ioErrorMessage(int error);
// "Cannot write file "<path>". <the system's text>": which file, and why.
QString cannotWriteMessage(const QString& fileName, int error);
// Creates or truncates the file, writes the pieces, calls afterWrite, closes the file.
// Fails with cannotWriteMessage and then calls nothing further.
void writeReportFile(const QString& fileName, const QStringList& pieces,
                     const std::function<void()>& afterWrite);
// The same page written whole or not at all: into a new file beside fileName that then
// takes its place, unless keep() says otherwise once it is written. fileName keeps what it
// held when anything fails. A device or a pipe (/dev/null) is written in place. Fails with
// the same text as writeReportFile, naming fileName.
void replaceReportFile(const QString& fileName, const QStringList& pieces,
                       const std::function<bool()>& keep);
// The same with the pieces made as they are written (see reportPieces).
void replaceReportFile(
    const QString& fileName,
    const std::function<void(const std::function<void(const QString&)>&)>& pieces,
    const std::function<bool()>& keep);
