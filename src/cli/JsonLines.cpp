/*
 * Writes findings, notes and the closing summary of a run as JSON, one object to a line. The
 * public functions build a line by chaining calls on a small Object, which puts in the commas and
 * sends text through one escaping function. No state is kept between calls, so the caller alone
 * decides the order of the lines. Names get special care: one that is not valid Unicode is written
 * readably and once more as exact bytes.
 */
#include "cli/JsonLines.h"

#include "base/FileNames.h"
#include "engine/run/RunSummary.h"

namespace {

// A surrogate is lone when its partner is not right beside it: a high one needs a low one after
// it, a low one a high one before it. In high, high, low only the first is lone.
bool isLoneSurrogate(const QString& s, qsizetype i) {
    const QChar c = s[i];
    if (c.isHighSurrogate()) return i + 1 == s.size() || !s[i + 1].isLowSurrogate();
    if (c.isLowSurrogate()) return i == 0 || !s[i - 1].isHighSurrogate();
    return false;
}

bool isValidUnicode(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i)
        if (isLoneSurrogate(s, i)) return false;
    return true;
}

// Returns the text as a JSON string with its quotes. Each lone surrogate becomes U+FFFD first,
// since UTF-8 has no form for it.
QByteArray string(const QString& text) {
    QString clean = text;
    for (qsizetype i = 0; i < clean.size(); ++i)
        if (isLoneSurrogate(text, i)) clean[i] = QChar::ReplacementCharacter;
    QByteArray out = "\"";
    for (const char c : clean.toUtf8()) {
        // Where char is signed, the bytes of a non-ASCII character are negative and would pass for
        // control characters below; unsigned, they are 0x80 or more and go out unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            // JSON forbids raw control characters in strings. A line break, 0x0a, gives the digits
            // 0 and a, so it cannot split the one-line object.
            out += "\\u00";
            out += "0123456789abcdef"[u >> 4];
            out += "0123456789abcdef"[u & 15];
        } else {
            out += c;
        }
    }
    return out + '"';
}

// Collects members in the order they are added. The number overloads take 64-bit types only, and a
// plain int would be ambiguous between them, hence the qint64 casts at the calls.
class Object {
public:
    // Puts json in as it stands, so it must already be valid JSON: a number, a quoted string or
    // another object's value(). A size of 1 means that only the opening brace is there and no
    // comma is due.
    Object& add(const char* key, const QByteArray& json) {
        out_ += (out_.size() == 1 ? "\"" : ",\"") + QByteArray(key) + "\":" + json;
        return *this;
    }
    Object& add(const char* key, const QString& text) { return add(key, string(text)); }
    Object& add(const char* key, const char* text) {
        return add(key, string(QString::fromLatin1(text)));
    }
    Object& add(const char* key, qint64 number) { return add(key, QByteArray::number(number)); }
    Object& add(const char* key, std::uint64_t number) {
        return add(key, QByteArray::number(static_cast<qulonglong>(number)));
    }
    // A name: its text, and its bytes where the text cannot carry them.
    Object& addName(const char* key, const QString& name) {
        add(key, name);
        // For "path" the extra member is "path_base64". It is left out for a valid name, so its
        // presence tells a reader that the text is not exact.
        if (!isValidUnicode(name))
            add((QByteArray(key) + "_base64").constData(),
                string(QString::fromLatin1(FileNames::encode(name).toBase64())));
        return *this;
    }
    // Closes a copy, so the object itself stays open for more members.
    QByteArray value() const { return out_ + "}"; }
    QByteArray line() const { return value() + "\n"; }

private:
    QByteArray out_ = "{";
};

const char* kindName(Finding::Kind kind) {
    switch (kind) {
    case Finding::Kind::FileDiffers:
        return "file-differs";
    case Finding::Kind::FileHasNoMatch:
        return "file-has-no-match";
    case Finding::Kind::FolderHasNoMatch:
        return "folder-has-no-match";
    case Finding::Kind::FolderCannotBeRead:
        return "folder-cannot-be-read";
    case Finding::Kind::FileCannotBeRead:
        return "file-cannot-be-read";
    case Finding::Kind::FileChanged:
        return "file-changed";
    case Finding::Kind::FileDisappeared:
        return "file-disappeared";
    case Finding::Kind::FolderDisappeared:
        return "folder-disappeared";
    default:
        // The remaining kinds are named by FieldKinds, as are the members of the summary's
        // "fields", so both places use the same words.
        return FieldKinds::name(kind);
    }
}

QByteArray leftOut(const LeftOut& side) {
    Object o;
    o.add("folders", side.folders).add("files", side.files);
    return o.value();
}

} // namespace

namespace JsonLines {

QByteArray finding(const Finding& f, int direction) {
    Object o;
    o.add("type", "finding").add("direction", qint64(direction)).add("kind", kindName(f.kind));
    o.addName("path", f.path);
    // FieldNotGiven is tested apart from aboutField(): it too goes without sizes, but it gets no
    // "other_path" below.
    const bool field = f.aboutField() || f.kind == Finding::Kind::FieldNotGiven;
    if (f.kind != Finding::Kind::FolderHasNoMatch && !field) o.add("size", f.size);
    if (f.kind == Finding::Kind::FileDiffers || f.aboutField()) {
        o.addName("other_path", f.otherPath);
        if (!field) o.add("other_size", f.otherSize);
    }
    o.add("text", f.text);
    return o.line();
}

QByteArray note(const Note& n) {
    Object o;
    o.add("type", "note").add("kind", n.kind == Note::Kind::Case ? "case" : "unicode-form");
    o.addName("path", n.path);
    o.addName("other_path", n.otherPath);
    o.add("text", n.text);
    return o.line();
}

QByteArray summary(const CompareResult& r, bool aborted, const QString& stopped,
                   std::uint32_t elapsedMs) {
    // A reason in stopped outranks aborted, and the run's own outcome counts only when neither
    // applies.
    const char* result = "aborted";
    if (!stopped.isEmpty())
        result = "incomplete";
    else if (!aborted)
        switch (r.outcome()) {
        case CompareResult::Outcome::Identical:
            result = "identical";
            break;
        case CompareResult::Outcome::NotIdentical:
            result = "not-identical";
            break;
        case CompareResult::Outcome::Incomplete:
            result = "incomplete";
            break;
        }
    const RunSummary s = summarize(r);
    Object o;
    o.add("type", "summary")
        .add("result", result)
        .add("folders", r.counts1.folders + r.counts2.folders)
        .add("files", r.counts1.files + r.counts2.files)
        .add("bytes", r.counts1.bytes + r.counts2.bytes)
        .add("notes", r.tally().notes)
        .add("differ", s.differ)
        .add("only_in_1", s.onlyIn1)
        .add("only_in_2", s.onlyIn2)
        .add("unreadable", s.unreadable)
        .add("changed", s.changed)
        .add("disappeared", s.gone)
        .add("left_out_1", leftOut(s.leftOut1))
        .add("left_out_2", leftOut(s.leftOut2))
        .add("text", stopped.isEmpty() ? s.text() : QStringLiteral("INCOMPLETE: ") + stopped);
    // The fields beyond contents, by kind, where a run found any.
    Object fields;
    // Kinds with a count of zero are left out, and "fields" is missing altogether when nothing was
    // counted.
    bool anyField = false;
    for (int i = 0; i < FieldKinds::Count; ++i)
        if (s.fields[i]) {
            fields.add(FieldKinds::name(FieldKinds::kindAt(i)), s.fields[i]);
            anyField = true;
        }
    if (s.notGiven) {
        fields.add(FieldKinds::name(Finding::Kind::FieldNotGiven), s.notGiven);
        anyField = true;
    }
    if (anyField) o.add("fields", fields.value());
    if (!r.read1.isEmpty()) o.add("read1", r.read1); // asked for with --from-disk
    if (!r.read2.isEmpty()) o.add("read2", r.read2);
    // Written only for a run compared by digest. "folder1" or "folder2" appears just for a side
    // that was a manifest, with its time only if that is valid.
    if (r.comparedBy) {
        o.add("compared_by", QString::fromLatin1(digestOption(*r.comparedBy)));
        for (int i = 0; i < 2; ++i) {
            const std::optional<ManifestInfo>& manifest = r.manifests[i];
            if (!manifest) continue;
            Object m;
            m.add("kind", "manifest");
            if (manifest->written.isValid())
                m.add("written", manifest->written.toString(Qt::ISODate));
            o.add(i == 0 ? "folder1" : "folder2", m.value());
        }
    }
    o.add("elapsed_ms", qint64(elapsedMs));
    return o.line();
}

} // namespace JsonLines
