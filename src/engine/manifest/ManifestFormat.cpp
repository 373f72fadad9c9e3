/*
 * Turns names, values and read methods into the manifest's words and back. appendEscaped makes any
 * bytes into plain printable text without spaces, and unescape restores them, also accepting short
 * escapes that appendEscaped does not write.
 */
#include "engine/manifest/ManifestFormat.h"

namespace Manifest {

namespace {
constexpr std::pair<ReadMethod, std::string_view> ReadKeywords[] = {
    {ReadMethod::Disk, "disk"},
    {ReadMethod::CacheDropped, "cache-dropped"},
    {ReadMethod::MaybeMemory, "memory"},
};
} // namespace

std::string_view readMethodKeyword(ReadMethod method) {
    for (const auto& [m, word] : ReadKeywords)
        if (m == method) return word;
    return "memory"; // nothing read claims no more than memory
}

std::optional<ReadMethod> readMethodFromKeyword(std::string_view keyword) {
    for (const auto& [m, word] : ReadKeywords)
        if (word == keyword) return m;
    return std::nullopt;
}

// Appends to out without clearing it. A space (0x20) becomes \040 and the byte 0xE9 becomes \351;
// the backslash itself is escaped too, so each one in the result begins an escape.
void appendEscaped(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        // Plain char may be signed, and bytes from 0x80 up would then be negative and give wrong
        // digits below.
        const auto u = static_cast<unsigned char>(c);
        if (u > 0x20 && u < 0x7F && c != '\\' && c != '#' && c != '=' && c != '*' && c != '?' &&
            c != '[') {
            out.push_back(c);
            continue;
        }
        out.push_back('\\');
        out.push_back(static_cast<char>('0' + (u >> 6)));
        out.push_back(static_cast<char>('0' + ((u >> 3) & 7)));
        out.push_back(static_cast<char>('0' + (u & 7)));
    }
}

// Clears out before reading, so text must not point into it. On false, out may hold the part
// decoded so far.
bool unescape(std::string_view text, std::string& out) {
    out.clear();
    if (text.find('\\') == std::string_view::npos) { // most names need nothing
        out.assign(text);
        return true;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        // A backslash as the last character has nothing to escape.
        if (++i == text.size()) return false;
        const char c = text[i];
        // The first digit ends at 3 so that the value fits a byte: \377 is 255, while \400 is
        // refused by the switch below, as is an octal escape cut short, such as \04 at the end.
        if (c >= '0' && c <= '3' && i + 2 < text.size() && text[i + 1] >= '0' &&
            text[i + 1] <= '7' && text[i + 2] >= '0' && text[i + 2] <= '7') {
            out.push_back(static_cast<char>(((c - '0') << 6) | ((text[i + 1] - '0') << 3) |
                                            (text[i + 2] - '0')));
            // Skips two digits; the loop's own step passes the third.
            i += 2;
            continue;
        }
        switch (c) {
        case '\\':
        case '#':
        case '=':
        case '*':
        case '?':
        case '[':
            out.push_back(c);
            break;
        case 'a':
            out.push_back('\a');
            break;
        case 'b':
            out.push_back('\b');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 's':
            out.push_back(' ');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'v':
            out.push_back('\v');
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace Manifest
