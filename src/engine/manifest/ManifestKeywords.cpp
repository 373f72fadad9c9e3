/*
 * Turns the words of one entry line, "key=value" each, into a Keywords record. readKeywords splits
 * a word and picks the reader for its key: a bad type, size, link or digest, or a keyword it does
 * not know, ends the reading with a text that says what is wrong, while a bad mode, owner, link
 * count or time assigns nothing. No state is kept between calls; values go over what k already
 * holds, so a caller can start from the /set defaults.
 */
#include "engine/manifest/ManifestKeywords.h"

#include "base/FileNames.h"
#include "base/NameRules.h"
#include "engine/manifest/ManifestFormat.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// Keywords that other writers add and a comparison of contents does without.
constexpr std::string_view IgnoredKeywords[] = {
    "flags",     "inode",        "device",     "resdevice",    "cksum",        "md5",
    "md5digest", "sha1",         "sha1digest", "rmd160",       "rmd160digest", "ripemd160digest",
    "sha384",    "sha384digest", "sha512",     "sha512digest", "tags",         "contents"};

// Each byte's value as a hex digit, or 0xFF: a digest is most of a manifest's text.
constexpr auto HexValues = [] {
    // A digit's value leaves the high four bits clear and 0xFF sets them, which is what parseHex
    // tests.
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t)
        v = 0xFF;
    for (int c = 0; c < 10; ++c)
        t['0' + c] = static_cast<std::uint8_t>(c);
    for (int c = 0; c < 6; ++c)
        t['a' + c] = t['A' + c] = static_cast<std::uint8_t>(10 + c);
    return t;
}();

// Wants exactly two digits for each of length bytes; what lies beyond length in out stays zero.
// Bad digits do not stop the loop: their high bits gather in bad, tested once at the end, so out
// is of use only when this returns true. "a7" gives 10 << 4 | 7 = 167, while "g7" sets bits in
// bad.
bool parseHex(std::string_view text, DigestBytes& out, std::size_t length) {
    if (text.size() != length * 2) return false;
    out = {};
    std::uint8_t bad = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t hi = HexValues[static_cast<unsigned char>(text[2 * i])];
        const std::uint8_t lo = HexValues[static_cast<unsigned char>(text[2 * i + 1])];
        bad |= (hi | lo) & 0xF0;
        out[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return bad == 0;
}

// The caller lets in seven keys; the last branch takes whatever is not uid or gid for nlink, so a
// new key needs a branch of its own.
void readField(std::string_view key, std::string_view value, Manifest::Keywords& k) {
    std::uint64_t n = 0;
    if (key == "mode") {
        std::uint32_t mode = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), mode, 8);
        // The whole value must be octal digits: "644" becomes 420, while "u+w" or "10000" is
        // passed over.
        if (!value.empty() && ec == std::errc() && end == value.data() + value.size() &&
            mode <= 07777)
            k.mode = mode;
    } else if (key == "uname" || key == "gname") {
        std::string name;
        if (Manifest::unescape(value, name)) (key == "uname" ? k.uname : k.gname) = std::move(name);
    } else if (key == "time") {
        std::pair<std::int64_t, std::uint32_t> t;
        if (Manifest::parseTime(value, t)) k.time = t;
    } else if (Manifest::parseNumber(value, n) && n <= 0xFFFFFFFFu) {
        (key == "uid" ? k.uid : key == "gid" ? k.gid : k.nlink) = n;
    }
}

} // namespace

namespace Manifest {

// Takes digits only, so no sign or space. The largest 64-bit value has twenty digits; a 20-digit
// number above it is caught by from_chars, which then leaves value as it was.
bool parseNumber(std::string_view text, std::uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool parseTime(std::string_view text, std::pair<std::int64_t, std::uint32_t>& value) {
    const std::size_t dot = text.find('.');
    std::uint64_t sec = 0, nsec = 0;
    // A larger number would turn negative in the signed seconds.
    if (!parseNumber(text.substr(0, dot), sec) || sec > std::uint64_t(INT64_MAX)) return false;
    if (dot != std::string_view::npos) {
        const std::string_view fraction = text.substr(dot + 1);
        // Some writers give fewer than nine digits: a fraction of a second all the same.
        if (fraction.size() > 9 || !parseNumber(fraction, nsec)) return false;
        // "5" after the dot is half a second: eight rounds turn 5 into 500000000.
        for (std::size_t i = fraction.size(); i < 9; ++i)
            nsec *= 10;
    }
    value = {static_cast<std::int64_t>(sec), static_cast<std::uint32_t>(nsec)};
    return true;
}

std::optional<DigestKind> digestOfKeyword(std::string_view key) {
    if (key == "sha256digest" || key == "sha256") return DigestKind::Sha256;
    if (key == "xxh128digest") return DigestKind::Xxh128;
    return std::nullopt;
}

QString readKeywords(const std::vector<std::string_view>& w, std::size_t from, Keywords& k) {
    for (std::size_t i = from; i < w.size(); ++i) {
        // The first '=' divides, so a value may hold more of them; a word without one is all key,
        // with an empty value.
        const std::size_t eq = w[i].find('=');
        const std::string_view key = w[i].substr(0, eq);
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : w[i].substr(eq + 1);
        if (key == "type") {
            k.type = entryTypeFromKeyword(value);
            if (!k.type) return QStringLiteral("an unknown type");
        } else if (key == "size") {
            std::uint64_t n = 0;
            if (!parseNumber(value, n)) return QStringLiteral("a size that is not a number");
            k.size = n;
        } else if (key == "link") {
            std::string target;
            if (!unescape(value, target) || target.empty())
                return QStringLiteral("a bad link target");
            k.link = std::move(target);
        } else if (key == "mode" || key == "uid" || key == "gid" || key == "nlink" ||
                   key == "uname" || key == "gname" || key == "time") {
            // Read where they are what Pairview writes; another form (a symbolic mode)
            // leaves the field unrecorded, as these keywords were once passed over.
            readField(key, value, k);
        } else if (const auto kind = digestOfKeyword(key)) {
            DigestBytes d;
            if (!parseHex(value, d, digestLength(*kind)))
                return QStringLiteral("a digest of the wrong length");
            (*kind == DigestKind::Sha256 ? k.sha256 : k.xxh128) = d;
        } else if (std::find(std::begin(IgnoredKeywords), std::end(IgnoredKeywords), key) ==
                   std::end(IgnoredKeywords)) {
            return QStringLiteral("the keyword %1, which this Pairview does not read")
                .arg(quoted(FileNames::decode(key)));
        }
    }
    return {};
}

} // namespace Manifest
