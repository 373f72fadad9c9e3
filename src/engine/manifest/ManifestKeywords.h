#pragma once

#include "engine/reading/Digest.h"
#include "engine/reading/EntryFacts.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pieces of a manifest's entry lines, read the same strictly by every reader.
namespace Manifest {

// The keywords of one entry, or the defaults that /set gives.
struct Keywords {
    std::optional<EntryType> type;
    std::optional<std::uint64_t> size;
    std::optional<std::string> link;
    std::optional<DigestBytes> sha256, xxh128;
    // What a backup must keep, where the writer recorded it (mtree's own keywords).
    std::optional<std::uint32_t> mode; // the permission bits
    std::optional<std::uint64_t> uid, gid, nlink;
    std::optional<std::string> uname, gname;
    std::optional<std::pair<std::int64_t, std::uint32_t>> time; // seconds, nanoseconds
};

inline bool isSpace(char c) {
    return c == ' ' || c == '\t';
}
inline std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}
// The words of a line, split at spaces and tabs, into out.
inline void splitWords(std::string_view s, std::vector<std::string_view>& out) {
    out.clear();
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end) {
        while (p < end && isSpace(*p))
            ++p;
        const char* start = p;
        while (p < end && !isSpace(*p))
            ++p;
        if (p > start) out.emplace_back(start, static_cast<std::size_t>(p - start));
    }
}
bool parseNumber(std::string_view text, std::uint64_t& value);
// "1577934245.123456789" or "1577934245" (seconds, nanoseconds).
bool parseTime(std::string_view text, std::pair<std::int64_t, std::uint32_t>& value);
std::optional<DigestKind> digestOfKeyword(std::string_view key);
// Reads w[from...] into k. On trouble, what is wrong ("an unknown type"), else empty.
QString readKeywords(const std::vector<std::string_view>& w, std::size_t from, Keywords& k);

} // namespace Manifest
