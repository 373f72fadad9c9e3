/*
 * Holds an INI file in memory as a list of sections, each a list of raw lines, and writes it back.
 * load makes section 0 for the lines above the first header; lookups and erasing start at index 1
 * and leave it alone. Reads find a line by its parsed key and decode its text on each call, while
 * writes replace or insert a line in memory. Changes reach the disk through save, so they are lost
 * without it.
 */
#include "IniFile.h"

#include "base/Error.h"
#include "base/FileNames.h"
#include "base/FullIo.h"
#include "base/NameRules.h"
#include "base/UniqueFd.h"

#include <QFileInfo>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isBlank(QChar c) {
    return c.unicode() <= 32;
}

bool readAll(const QByteArray& path, std::string& out) {
    UniqueFd fd(open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = FullIo::readFully(fd.get(), buffer, sizeof buffer);
        if (n < 0) return false;
        out.append(buffer, static_cast<std::size_t>(n));
        if (n < static_cast<ssize_t>(sizeof buffer)) return true;
    }
}

} // namespace

IniFile::IniFile(QString fileName) : fileName_(std::move(fileName)) {
    load();
}

void IniFile::load() {
    // sections_.back() below needs a section even before the first header is met.
    sections_.assign(1, Section{});
    std::string bytes;
    // A missing or unreadable file leaves the empty section 0, so each read then gives its
    // default.
    if (!readAll(FileNames::encode(fileName_), bytes)) return;
    const QString text = FileNames::decode(bytes);
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        const QString t = trimText(line);
        // The header's own text is not kept: "[ Window ]" is stored as "Window" and saved as
        // "[Window]".
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            sections_.push_back(Section{trimText(QStringView(t).mid(1, t.size() - 2)), {}});
            continue;
        }
        Line l{line.toString(), QString()};
        const qsizetype eq = line.indexOf(u'=');
        // A line without a key, such as "=x" or a comment, is kept for save but no lookup finds
        // it. "Left = 10" gets the key "Left".
        if (eq > 0 && !t.startsWith(u';') && !t.startsWith(u'#')) l.key = trimText(line.left(eq));
        sections_.back().lines.push_back(std::move(l));
    }
    // A file that ends with a line break leaves one empty line behind; it is not content.
    auto& last = sections_.back().lines;
    // save ends each line with a break, so without this a load and save would add a blank line.
    if (!last.empty() && last.back().text.isEmpty()) last.pop_back();
}

const IniFile::Section* IniFile::findSection(const QString& name) const {
    for (std::size_t i = 1; i < sections_.size(); ++i)
        if (sameText(sections_[i].name, name)) return &sections_[i];
    return nullptr;
}

const IniFile::Line* IniFile::findEntry(const QString& section, const QString& key) const {
    const Section* s = findSection(section);
    if (!s) return nullptr;
    // Of duplicate keys the first one counts, here and in writeString alike.
    for (const Line& l : s->lines)
        if (!l.key.isEmpty() && sameText(l.key, key)) return &l;
    return nullptr;
}

QString IniFile::decodeValue(QStringView raw) {
    const QString v = trimText(raw);
    // Without quotes at both ends the text is taken as it stands, so backslashes in it are not
    // escapes.
    if (v.size() < 2 || v.front() != u'"' || v.back() != u'"') return v;
    QString out;
    for (qsizetype i = 1; i < v.size() - 1; ++i) {
        QChar c = v[i];
        if (c != u'\\' || i + 1 >= v.size() - 1) {
            out += c;
            continue;
        }
        const QChar e = v[++i];
        if (e == u'n')
            out += u'\n';
        else if (e == u'r')
            out += u'\r';
        else if (e == u't')
            out += u'\t';
        else if (e == u'x' && i + 2 < v.size() - 1) {
            // In "\x1b" the two digits give code 27 and i skips them; in "\xzz" the backslash and
            // the x are kept, and zz follows as plain text.
            bool ok = false;
            const int code = v.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 2;
            } else {
                out += u'\\';
                out += e;
            }
        } else
            out += e; // \\ and \" stand for themselves
    }
    return out;
}

QString IniFile::encodeValue(const QString& value) {
    // A value that itself starts with a quote is quoted too, or decodeValue would strip the pair
    // from a value such as "a".
    bool quote = !value.isEmpty() &&
                 (isBlank(value.front()) || isBlank(value.back()) || value.front() == u'"');
    for (QChar c : value)
        if (c.unicode() < 32 || c.unicode() == 127) quote = true;
    if (!quote) return value;
    QString out = QStringLiteral("\"");
    // Control codes without a letter of their own get two hex digits, the number decodeValue reads
    // back: code 1 becomes \x01.
    for (QChar c : value) {
        if (c == u'\\' || c == u'"') {
            out += u'\\';
            out += c;
        } else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c.unicode() < 32 || c.unicode() == 127)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + u'"';
}

// Needs a line with a key, which has an "=". Cutting at the first one keeps later ones: Item0=/a=b
// gives /a=b.
QString IniFile::valueOf(const Line& line) {
    return decodeValue(QStringView(line.text).mid(line.text.indexOf(u'=') + 1));
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
    const Line* l = findEntry(section, key);
    return l ? valueOf(*l) : def;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
    const QString v = readString(section, key, QString());
    if (v.isEmpty()) return def;
    QStringView digits(v);
    bool negative = false;
    if (digits.startsWith(u'-') || digits.startsWith(u'+')) {
        negative = digits.front() == u'-';
        digits = digits.mid(1);
    }
    int base = 10;
    if (digits.startsWith(u'$')) {
        base = 16;
        digits = digits.mid(1);
    } else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits = digits.mid(2);
    }
    bool ok = false;
    const qlonglong n = digits.toLongLong(&ok, base);
    // A second sign is refused because toLongLong would accept it: "--5" would otherwise come out
    // as 5.
    if (!ok || digits.startsWith(u'-') || digits.startsWith(u'+')) return def;
    const qlonglong value = negative ? -n : n;
    // The value is held in 64 bits, so -2147483648 passes while 2147483648 gives def.
    if (value < INT_MIN || value > INT_MAX) return def;
    return static_cast<int>(value);
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const {
    // A number other than 0 is true; a word such as "yes" is no number and gives def.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

QStringList IniFile::readSectionValues(const QString& section) const {
    QStringList values;
    if (const Section* s = findSection(section))
        for (const Line& l : s->lines)
            if (!l.key.isEmpty()) values.append(l.key + u'=' + valueOf(l));
    return values;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const QString line = key + u'=' + encodeValue(value);
    Section* s = const_cast<Section*>(findSection(section));
    if (!s) {
        sections_.push_back(Section{section, {}});
        // Taken after push_back, which may move the sections in memory.
        s = &sections_.back();
    }
    for (Line& l : s->lines)
        if (!l.key.isEmpty() && sameText(l.key, key)) {
            l.text = line;
            return;
        }
    // After the section's last entry, so that trailing blank lines stay trailing.
    auto at = s->lines.end();
    // A comment line stops this walk, so a new entry lands below it.
    while (at != s->lines.begin() && (at - 1)->key.isEmpty() && trimText((at - 1)->text).isEmpty())
        --at;
    s->lines.insert(at, Line{line, key});
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::eraseSection(const QString& section) {
    // i stays put after an erase, since the next section moves into its place. Each section of
    // that name goes, with its comments.
    for (std::size_t i = 1; i < sections_.size();)
        if (sameText(sections_[i].name, section))
            sections_.erase(sections_.begin() + static_cast<long>(i));
        else
            ++i;
}

void IniFile::save() const {
    QString text;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        if (i > 0) text += u'[' + sections_[i].name + QStringLiteral("]\n");
        for (const Line& l : sections_[i].lines)
            text += l.text + u'\n';
    }
    std::string bytes;
    FileNames::appendEncoded(bytes, FileNames::view(text));

    const QByteArray target = FileNames::encode(fileName_);
    // mkostemp replaces the X's in temp itself, so the later calls use the real name. The file has
    // to be in the target's folder because rename cannot cross file systems.
    QByteArray temp = target + ".XXXXXX";
    const auto fail = [&] {
        throw PairviewError(QStringLiteral("Unable to write to %1").arg(fileName_));
    };
    UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid()) fail();
    struct stat old;
    // mkostemp creates the file with mode 0600; fchmod gives it the old file's mode, or 0644 when
    // there is none.
    const mode_t mode = stat(target.constData(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    const bool written = fchmod(fd.get(), mode) == 0 &&
                         FullIo::writeFully(fd.get(), bytes.data(), bytes.size()) == 0 &&
                         fsync(fd.get()) == 0;
    // The checks stop at the first failure, so rename runs on a file that is fully written,
    // flushed and closed.
    if (!written || fd.close() != 0 || rename(temp.constData(), target.constData()) != 0) {
        unlink(temp.constData());
        fail();
    }
    // The rename itself reaches the disk with the folder.
    const QByteArray folder = FileNames::encode(QFileInfo(fileName_).absolutePath());
    UniqueFd dir(open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) fsync(dir.get());
}
