/*
 * Converts names between raw bytes and UTF-16 text, and turns such text into a one-line form for
 * display. Decoding checks each sequence and keeps a byte that starts no valid one as a lone low
 * surrogate; encoding recognises that same range and writes the byte back. The two directions must
 * therefore agree on the range U+DC80..U+DCFF, which the display form also reads to show the
 * original byte.
 */
#include "base/FileNames.h"

namespace FileNames {

namespace {

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there starts none.
size_t validSequence(std::string_view s, size_t i) {
    // Reads without a bounds check, so each branch tests left before it looks past the first byte.
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const size_t left = s.size() - i;
    unsigned char c = b(0);
    if (c < 0x80) return 1;
    // C0 and C1 could only begin overlong forms, and 80..BF are continuation bytes; they match no
    // branch and give 0.
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && isContinuation(b(1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !isContinuation(b(2))) return 0;
        // The second byte's range is narrowed after E0 to refuse overlong forms and after ED to
        // refuse encoded surrogates. ED A0 80 would be U+D800, so it gives 0.
        unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return b(1) >= lo && b(1) <= hi ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !isContinuation(b(2)) || !isContinuation(b(3))) return 0;
        // After F0 a smaller second byte would be overlong; after F4 a larger one would pass
        // U+10FFFF.
        unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return b(1) >= lo && b(1) <= hi ? 4 : 0;
    }
    return 0;
}

} // namespace

void appendDecoded(std::u16string& out, std::string_view bytes) {
    // Most names are ASCII: their first run goes over without a look at sequences.
    size_t i = 0;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    out.append(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(i));
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        size_t n = validSequence(bytes, i);
        if (n == 1) {
            out.push_back(c);
        } else if (n == 0) {
            // ASCII is always valid, so c is at least 0x80 here: FF becomes U+DCFF. Only this one
            // byte is consumed, and the next is tried as a new start.
            out.push_back(static_cast<char16_t>(0xDC00 + c));
            n = 1;
        } else {
            char32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
            for (size_t k = 1; k < n; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
            if (cp >= 0x10000) {
                // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200, giving the pair D83D
                // DE00.
                cp -= 0x10000;
                out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
            } else {
                out.push_back(static_cast<char16_t>(cp));
            }
        }
        i += n;
    }
}

QString decode(std::string_view bytes) {
    std::u16string s;
    // Enough for any input: no sequence decodes to more units than it has bytes.
    s.reserve(bytes.size());
    appendDecoded(s, bytes);
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

void appendEncoded(std::string& out, std::u16string_view text) {
    const auto put = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
    // Most names are ASCII: their first run goes over in one append.
    size_t ascii = 0;
    while (ascii < text.size() && text[ascii] < 0x80)
        ++ascii;
    out.append(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(ascii));
    for (size_t i = ascii; i < text.size(); ++i) {
        char16_t u = text[i];
        if (u < 0x80) {
            put(u);
        } else if (u < 0x800) {
            put(0xC0 | (u >> 6));
            put(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            // A real pair must be tested before the lone surrogates below, or its halves would be
            // encoded separately. D83D DE00 gives back U+1F600, written as F0 9F 98 80.
            char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            put(u - 0xDC00); // a byte kept from a name that was not UTF-8
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            put(0xEF); // any other lone surrogate has no bytes of its own: U+FFFD
            put(0xBF);
            put(0xBD);
        } else {
            put(0xE0 | (u >> 12));
            put(0x80 | ((u >> 6) & 0x3F));
            put(0x80 | (u & 0x3F));
        }
    }
}

QByteArray encode(QStringView text) {
    std::string s;
    s.reserve(static_cast<size_t>(text.size()));
    appendEncoded(s, view(text));
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

bool breaksDisplay(char16_t u) {
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 ||
           QChar::isSurrogate(u);
}

QString displayName(QStringView text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size());
    // Writes the value's hex digits from the highest down: 0x1B with two digits becomes \x1B.
    const auto escape = [&](char kind, unsigned value, int digits) {
        out += u'\\';
        out += QLatin1Char(kind);
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            out += QLatin1Char(Hex[(value >> shift) & 0xF]);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // Complete pairs go first, since breaksDisplay is true for each half on its own.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += text[i];
            out += text[++i];
        } else if (u == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (u == u'\n') {
            out += QStringLiteral("\\n");
        } else if (u == u'\r') {
            out += QStringLiteral("\\r");
        } else if (u == u'\t') {
            out += QStringLiteral("\\t");
        } else if (!breaksDisplay(u)) {
            out += text[i];
        } else if (u < 0x20 || u == 0x7F) {
            escape('x', u, 2);
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            // These show as \x80 to \xFF, while the controls above stop at \x7F, so the two never
            // share an escape.
            escape('x', u - 0xDC00, 2); // a byte kept from a name that was not UTF-8
        } else {
            escape('u', u, 4);
        }
    }
    return out;
}

} // namespace FileNames
