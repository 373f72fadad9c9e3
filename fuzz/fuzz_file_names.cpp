// Any bytes read as a name turn back into the same bytes, and the name as shown reads
// back as that name alone: two names never look alike, and what is shown is one line.
#include "base/FileNames.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::optional<unsigned> hexDigits(QStringView text, qsizetype from, int count) {
    if (from + count > text.size()) return std::nullopt;
    unsigned value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[from + i].unicode();
        const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                          : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

// The shown text read back, each escape to the code unit it stands for; nothing when it
// holds what no name is shown as.
std::optional<std::u16string> readBack(QStringView shown) {
    std::u16string name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t c = shown[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
            name += c; // a character beyond the first plane
            name += shown[++i].unicode();
            continue;
        }
        if (c != u'\\') {
            if (FileNames::breaksDisplay(c)) return std::nullopt; // shown as itself: not one line
            name += c;
            continue;
        }
        if (++i == shown.size()) return std::nullopt;
        switch (shown[i].unicode()) {
        case u'\\':
            name += u'\\';
            break;
        case u'n':
            name += u'\n';
            break;
        case u'r':
            name += u'\r';
            break;
        case u't':
            name += u'\t';
            break;
        case u'x': {
            const auto v = hexDigits(shown, i + 1, 2);
            if (!v || (*v >= 0x20 && *v < 0x7F)) return std::nullopt;
            name += static_cast<char16_t>(*v >= 0x80 ? 0xDC00 + *v : *v);
            i += 2;
            break;
        }
        case u'u': {
            const auto v = hexDigits(shown, i + 1, 4);
            if (!v) return std::nullopt;
            name += static_cast<char16_t>(*v);
            i += 4;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    QString name;
    if (data[0] & 1) {
        // Bytes from a listing: they come back unchanged.
        name = FileNames::decode(rest);
        if (FileNames::encode(name) != QByteArray(rest.data(), static_cast<qsizetype>(rest.size())))
            std::abort();
    } else {
        // Any text, a typed folder's included: pairs of bytes as UTF-16 code units.
        for (std::size_t i = 0; i + 1 < rest.size(); i += 2)
            name += QChar(static_cast<char16_t>(static_cast<std::uint8_t>(rest[i]) |
                                                static_cast<std::uint8_t>(rest[i + 1]) << 8));
    }
    const auto back = readBack(FileNames::displayName(name));
    if (!back || *back != FileNames::view(name)) std::abort();
    return 0;
}
