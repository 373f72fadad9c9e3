/*
 * Builds the HTML page of a comparison as a sequence of text pieces and puts it on disk as
 * ISO-8859-1 bytes. reportPieces walks a ReportInput once, from head to footer, and hands each
 * piece to a callback, so a long list of findings need not be held in memory. The write functions
 * take either a finished list or a producer; both end in writePieces, which encodes and buffers
 * the pieces on their way to a descriptor. writeReportFile overwrites its target directly, while
 * replaceReportFile fills a temporary file and renames it. Failures to write surface as
 * PairviewError naming the report file, not the temporary one.
 */
#include "HtmlReport.h"

#include "base/Error.h"
#include "base/FileNames.h"
#include "base/FullIo.h"
#include "base/NewFile.h"
#include "base/UniqueFd.h"
#include "platform/LocaleFormats.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

// Date and time come from one reading of the clock, so they cannot fall on either side of
// midnight.
QString currentDateTimeText() {
    const QDateTime now = QDateTime::currentDateTime();
    return LocaleFormats::longDate(now.date()) + u' ' + LocaleFormats::longTime(now.time());
}

// Goes through the text once, so the ampersand of an entity just added is not escaped again: a<b&c
// becomes a&lt;b&amp;c. An apostrophe passes unchanged, so the result fits element text and
// attributes in double quotes, not attributes in single quotes.
QString htmlEscape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString htmlFileLink(const QString& path) {
    // A double quote would end the attribute, and a control character the page's one
    // line, so they are percent-encoded there, as is a byte of a name that is not UTF-8;
    // the rest of the path stays as it is. The link text shows the path as the log does.
    QString target = path.startsWith(u'/') ? QStringLiteral("file://") : QStringLiteral("file:///");
    // A surrogate pair is copied as a unit, with the extra step of i passing over its low half.
    // Otherwise the halves would be tested and encoded one by one, as if each were a character.
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        if (c.isHighSurrogate() && i + 1 < path.size() && path[i + 1].isLowSurrogate()) {
            target += c;
            target += path[++i];
        } else if (c == u'"' || FileNames::breaksDisplay(c.unicode())) {
            static constexpr char Hex[] = "0123456789ABCDEF";
            // One character may encode to several bytes, and each gets its own escape; a double
            // quote, byte 0x22, becomes %22. The cast to unsigned char keeps bytes from 128 up
            // from giving a negative index into Hex.
            for (char byte : FileNames::encode(QStringView(&c, 1))) {
                const auto b = static_cast<unsigned char>(byte);
                target += u'%';
                target += QLatin1Char(Hex[b >> 4]);
                target += QLatin1Char(Hex[b & 15]);
            }
        } else {
            target += c;
        }
    }
    // Both texts go into one call of arg, which fills the two places together. With two chained
    // calls, a path that itself contains %2 would have the link text put inside it.
    return QStringLiteral("<a href=\"%1\" target=\"_blank\">%2</a>")
        .arg(target, htmlEscape(FileNames::displayName(path)));
}

// Member order matters here: count is declared before each, so the size is read before the list is
// moved into the closure. The closure then owns the lines, and copies of this object stay readable
// after the caller's list is gone.
ReportLines::ReportLines(QStringList lines)
    : count(lines.size()), each([lines = std::move(lines)](const auto& fn) {
          for (const QString& line : lines)
              fn(line);
      }) {}

namespace {

// Where the pieces go, one by one as they are made.
class Pieces {
public:
    // Keeps a reference to the sink, not a copy, so the function passed in must outlive this
    // object.
    explicit Pieces(const std::function<void(const QString&)>& sink) : sink_(sink) {}
    Pieces& operator<<(const QString& piece) {
        sink_(piece);
        return *this;
    }

private:
    const std::function<void(const QString&)>& sink_;
};

// Emptiness is judged by the count alone, so a default ReportLines, whose reader is an empty
// function that would throw when called, is never read. The lines are escaped here and must arrive
// as plain text.
void addFindingsContent(Pieces& pieces, const ReportLines& findings) {
    if (findings.isEmpty()) {
        pieces << QStringLiteral("&nbsp;");
        return;
    }
    pieces << QStringLiteral("<ol>");
    findings.each([&](const QString& line) {
        pieces << QStringLiteral("<li>") + htmlEscape(line) + QStringLiteral("</li>");
    });
    pieces << QStringLiteral("</ol>");
}

// Above the findings, in a size that reads without zooming: what a reader asks first.
void addSummary(Pieces& pieces, const ReportInput& in) {
    // The label goes out as it stands and must already be valid HTML; the text is escaped, so
    // callers pass it raw.
    const auto row = [&pieces](const char* label, const QString& text) {
        pieces << QStringLiteral("<tr><th align=\"left\" valign=\"top\" nowrap=\"nowrap\">") +
                      QLatin1String(label) + QStringLiteral("</th><td>") + htmlEscape(text) +
                      QStringLiteral("</td></tr>");
    };
    const auto leftOut = [](const QString& side) {
        return side.isEmpty() ? QStringLiteral("nothing") : side;
    };
    pieces << QStringLiteral("<table class=\"summary\" border=\"0\" cellspacing=\"0\" "
                             "cellpadding=\"3\">");
    // An aborted run can still have a verdict from the findings made so far, so the abort is added
    // to the verdict rather than replacing it.
    row("Result:", in.aborted ? in.verdict + QStringLiteral(" (the run was aborted)") : in.verdict);
    row("Findings:", in.kinds.isEmpty() ? QStringLiteral("none") : in.kinds);
    row("Selection:", in.selection);
    row("Left out:", QStringLiteral("folder 1: ") + leftOut(in.leftOut1) +
                         QStringLiteral("; folder 2: ") + leftOut(in.leftOut2));
    row("Run started:", in.started);
    pieces << QStringLiteral("</table>");
}

// The singular form covers 0 as well as 1, so a side without findings reads "0 issue" beside a
// side that has some.
void addCount(Pieces& pieces, const ReportLines& findings) {
    pieces << QStringLiteral("<td align=\"right\">") + QString::number(findings.size());
    pieces << (findings.size() < 2 ? QStringLiteral(" issue</td>")
                                   : QStringLiteral(" issues</td>"));
}

} // namespace

// Holds the whole page in memory. The clock values in it are those of this call, not of the later
// writing.
QStringList reportPieces(const ReportInput& in) {
    QStringList pieces;
    reportPieces(in, [&pieces](const QString& piece) { pieces << piece; });
    return pieces;
}

// Emits the page strictly in order, because the sink may already have written what came before. An
// outer layout table is opened near the top and closed in the last lines, so anything added
// between must leave its own tags balanced. An exception from the sink or from a reader of lines
// passes through and ends the page where it stands.
void reportPieces(const ReportInput& in, const std::function<void(const QString&)>& piece) {
    const QString layoutTable =
        QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" width=\"100%\">");
    const QString spacer =
        QStringLiteral("<td width=\"32%\" nowrap=\"nowrap\">&nbsp;&nbsp;&nbsp;</td>");
    // Incomplete is tested first, so it wins even when identical is also set. This text serves the
    // title and the heading; the summary's Result row shows the input's own verdict instead.
    const QString verdict = in.incomplete  ? QStringLiteral("Incomplete")
                            : in.identical ? QStringLiteral("Identical")
                                           : QStringLiteral("Not Identical");
    Pieces p(piece);
    // The plus signs bind tighter than the shifts, so a title joined from three strings reaches
    // the sink as one piece.
    p << QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">")
      << QStringLiteral("<html>") << QStringLiteral("<head>")
      << QStringLiteral(
             "<meta http-equiv=\"Content-type\" content=\"text/html; charset=iso-8859-1\">")
      << QStringLiteral("<title>Pairview :: ") + verdict + QStringLiteral("</title>")
      << QStringLiteral("<style type=\"text/css\">") << QStringLiteral("<!--")
      << QStringLiteral("body, th, td {")
      << QStringLiteral(
             "font-family: Tahoma, Verdana, Arial, Helvetica, sans-serif; font-size: 8pt;")
      << QStringLiteral("}") << QStringLiteral("a { text-decoration: none; }")
      << QStringLiteral("a:hover { text-decoration: underline; }")
      << QStringLiteral(".summary th, .summary td { font-size: 11pt; }") << QStringLiteral("-->")
      << QStringLiteral("</style>") << QStringLiteral("</head>") << QStringLiteral("<body>")
      << layoutTable << QStringLiteral("<tr><td>") << layoutTable << QStringLiteral("<tr>")
      << QStringLiteral("<td width=\"34%\" nowrap=\"nowrap\">Compare Result</td>") << spacer;
    p << QStringLiteral("<td align=\"right\" nowrap=\"nowrap\">") + in.dateTimeText() +
             QStringLiteral("</td>");
    p << QStringLiteral("</tr>") << QStringLiteral("</table>")
      << QStringLiteral("<h3 align=\"center\">") + verdict + QStringLiteral("</h3>");
    if (!in.sides.isEmpty()) {
        QStringList escaped;
        // Each side is escaped before joining; escaping the joined text would turn the line breaks
        // between the sides into visible text.
        for (const QString& side : in.sides)
            escaped << htmlEscape(side);
        p << QStringLiteral("<p align=\"center\">") + escaped.join(QStringLiteral("<br>")) +
                 QStringLiteral("</p>");
    }
    addSummary(p, in);
    p << QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">")
      << QStringLiteral("<tr>");
    const QString heading = QStringLiteral("<th width=\"50%\" align=\"left\" valign=\"top\">");
    // The pairs hold pointers, so no strings are copied, and one loop keeps the two column heads
    // alike. Folder 1 must come first to stand above its findings.
    for (const auto& [folder, method] :
         {std::pair{&in.folder1, &in.method1}, std::pair{&in.folder2, &in.method2}})
        p << heading + htmlFileLink(*folder) +
                 (method->isEmpty() ? QString() : QStringLiteral("<br>") + htmlEscape(*method)) +
                 QStringLiteral("</th>");
    p << QStringLiteral("</tr>");
    // One side with findings is enough for both cells and both counts to be written, which keeps
    // the columns paired; the other side shows a blank cell.
    if (!in.findings1.isEmpty() || !in.findings2.isEmpty()) {
        p << QStringLiteral("<tr>") << QStringLiteral("<td valign=\"top\">");
        addFindingsContent(p, in.findings1);
        p << QStringLiteral("</td>") << QStringLiteral("<td valign=\"top\">");
        addFindingsContent(p, in.findings2);
        p << QStringLiteral("</td>") << QStringLiteral("</tr>") << QStringLiteral("<tr>");
        addCount(p, in.findings1);
        addCount(p, in.findings2);
        p << QStringLiteral("</tr>");
    }
    p << QStringLiteral("</table>");
    if (!in.notes.isEmpty()) {
        // Apart from the findings, with a count of their own.
        p << QStringLiteral(
                 "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">")
          << QStringLiteral("<tr><th align=\"left\">Notes</th></tr>") << QStringLiteral("<tr>")
          << QStringLiteral("<td valign=\"top\">");
        addFindingsContent(p, in.notes);
        p << QStringLiteral("</td>") << QStringLiteral("</tr>")
          << QStringLiteral("<tr><td align=\"right\">") + QString::number(in.notes.size()) +
                 (in.notes.size() < 2 ? QStringLiteral(" note</td></tr>")
                                      : QStringLiteral(" notes</td></tr>"))
          << QStringLiteral("</table>");
    }
    p << QStringLiteral("<br>") << layoutTable << QStringLiteral("<tr>");
    // The clock is read only now, after the findings and notes have been handed to the sink, so
    // the time shown includes producing them and, when streaming, writing them. With a start of
    // 4294967290 and a reading of 10, the difference is 16 ms.
    const std::uint32_t elapsed =
        in.tickNow() - in.startTick; // modulo 2^32: a wrap still counts right
    p << QStringLiteral("<td width=\"34%\" nowrap=\"nowrap\">Compared in ") +
             LocaleFormats::groupedNumber(elapsed) + QStringLiteral(" ms</td>");
    p << spacer;
    p << QStringLiteral("<td align=\"right\" nowrap=\"nowrap\">Pairview by the Pairview authors, "
                        "<a href=\"mailto:%1\">%1</a></td>")
             .arg(QLatin1String(MakerMailAddress));
    p << QStringLiteral("</tr>") << QStringLiteral("</table>") << QStringLiteral("</td></tr>")
      << QStringLiteral("</table>") << QStringLiteral("</body>") << QStringLiteral("</html>");
}

// Encodes one piece on its own, so both halves of a surrogate pair must be in the same piece;
// split, they would become two replacement characters. U+00E9 goes out as the single byte E9,
// U+20AC as &#8364;, and the pair D83D DE00 as &#128512;. Markup characters are left alone, since
// the pieces already contain tags.
QByteArray EncodeLatin1(const QString& piece) {
    QByteArray out;
    out.reserve(piece.size());
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const char16_t u = piece[i].unicode();
        if (u < 0x100) {
            out.append(static_cast<char>(u));
            continue;
        }
        char32_t cp = 0xFFFD; // a lone surrogate (a byte kept from a name that was not UTF-8)
        if (QChar::isHighSurrogate(u) && i + 1 < piece.size() && piece[i + 1].isLowSurrogate())
            cp = QChar::surrogateToUcs4(u, piece[++i].unicode());
        else if (!QChar::isSurrogate(u))
            cp = u;
        out.append("&#").append(QByteArray::number(static_cast<uint>(cp))).append(';');
    }
    return out;
}

QString ioErrorMessage(int error) {
    if (error == EACCES || error == EPERM) return QStringLiteral("File access denied");
    return QStringLiteral("I/O error %1").arg(error);
}

// A single arg call fills both places, so a percent sign and digit in the file name are not taken
// for a place to fill.
QString cannotWriteMessage(const QString& fileName, int error) {
    return QStringLiteral("Cannot write file \"%1\". %2")
        .arg(FileNames::displayName(fileName), systemErrorText(error));
}

namespace {
[[noreturn]] void ioError(const QString& fileName, int error) {
    throw PairviewError(cannotWriteMessage(fileName, error));
}

using Producer = std::function<void(const std::function<void(const QString&)>&)>;

// Buffered like a text file: one write per 64 KiB, not one per piece.
void writePieces(int fd, const Producer& pieces, const QString& fileName) {
    // The size is checked after a piece is added, so a write may exceed 65536 bytes: two pieces of
    // 40000 bytes go out together as 80000.
    QByteArray buffer;
    const auto flush = [&] {
        const auto size = static_cast<std::size_t>(buffer.size());
        if (int error = FullIo::writeFully(fd, buffer.constData(), size)) ioError(fileName, error);
        buffer.clear();
    };
    pieces([&](const QString& piece) {
        buffer += EncodeLatin1(piece);
        if (buffer.size() >= 65536) flush();
    });
    // Writes the rest that never reached the threshold; without it the end of the page would be
    // lost.
    flush();
}

// The producer refers to the caller's list without copying it, so it must be used while that list
// is alive. Both callers here use it up within the same call.
Producer listed(const QStringList& pieces) {
    return [&pieces](const std::function<void(const QString&)>& piece) {
        for (const QString& p : pieces)
            piece(p);
    };
}
} // namespace

void writeReportFile(const QString& fileName, const QStringList& pieces,
                     const std::function<void()>& afterWrite) {
    UniqueFd fd(open(FileNames::encode(fileName).constData(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valid()) ioError(fileName, errno);
    writePieces(fd.get(), listed(pieces), fileName);
    // Runs while the file is still open and after the last flush. A failing close is therefore
    // reported after afterWrite has already taken effect.
    afterWrite();
    if (int error = fd.close()) ioError(fileName, error);
}

void replaceReportFile(const QString& fileName, const QStringList& pieces,
                       const std::function<bool()>& keep) {
    replaceReportFile(fileName, listed(pieces), keep);
}

void replaceReportFile(const QString& fileName, const Producer& pieces,
                       const std::function<bool()>& keep) {
    // Renaming a file over a device or pipe would replace the node itself. On this path nothing is
    // created or truncated, keep is not asked, and a failure midway cannot take back what was
    // written.
    if (writtenInPlace(fileName)) {
        UniqueFd fd(open(FileNames::encode(fileName).constData(), O_WRONLY | O_CLOEXEC));
        if (!fd.valid()) ioError(fileName, errno);
        writePieces(fd.get(), pieces, fileName);
        if (int error = fd.close()) ioError(fileName, error);
        return;
    }
    const QByteArray target = FileNames::encode(fileName);
    const qsizetype slash = target.lastIndexOf('/');
    // The temporary file goes into the target's own folder, since rename cannot cross file
    // systems. For /tmp/r.html the prefix is /tmp/.r.html.pairview- and for a bare r.html, where
    // slash is -1, it is .r.html.pairview- in the current folder.
    const QByteArray prefix = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".pairview-";
    QByteArray temporary;
    UniqueFd fd;
    // O_EXCL makes open fail rather than reuse an existing file. Only a name already taken leads
    // to another try, up to 101 in all; other errors, such as a missing folder, are raised at
    // once.
    for (int attempt = 0; !fd.valid(); ++attempt) {
        temporary = prefix + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        fd.reset(open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!fd.valid() && (errno != EEXIST || attempt == 100)) ioError(fileName, errno);
    }
    // Set up only once the file has been created here, so it cannot delete one that belongs to
    // someone else. From now on every way out removes the temporary file, unless the rename
    // succeeds.
    auto removeTemporary = qScopeGuard([&] { unlink(temporary.constData()); });
    writePieces(fd.get(), pieces, fileName);
    // Closed before the rename because close can still report a failed write; the old report is
    // then untouched.
    if (int error = fd.close()) ioError(fileName, error);
    if (!keep()) return;
    // The target changes in this one step, so a reader opening it finds the old page or the new
    // one, never part of one. Once it succeeds the temporary name is gone and the guard has
    // nothing left to remove.
    if (rename(temporary.constData(), target.constData()) != 0) ioError(fileName, errno);
    removeTemporary.dismiss();
}
