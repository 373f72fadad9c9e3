#pragma once

#include "base/NameRules.h"

#include <cstdint>
#include <string_view>
#include <vector>

inline constexpr std::uint32_t NoRow = 0xFFFFFFFFu;

// For each entry of a walked folder, the row of its counterpart among the other folder's
// entries, or NoRow: equal in kind and in name under the name comparison. Both lists stand
// in sibling order (folders first, then by the name comparison), so the names equal under
// it form one run on each side, and the runs are paired in one merge. A name takes its
// exact twin first; names without one pair up in row order; no entry of the other side is
// taken twice, so matching the other way makes the same pairs.
// isFile(row) and name(row) describe one side; walked and other are such pairs.
template <class WalkedIsFile, class WalkedName, class OtherIsFile, class OtherName>
void matchLevel(std::uint32_t count, WalkedIsFile walkedIsFile, WalkedName walkedName,
                std::uint32_t otherCount, OtherIsFile otherIsFile, OtherName otherName,
                std::vector<std::uint32_t>& matches) {
    matches.assign(count, NoRow);
    const auto order = [&](std::uint32_t i, std::uint32_t j) {
        if (walkedIsFile(i) != otherIsFile(j)) return walkedIsFile(i) ? 1 : -1;
        return compareText(walkedName(i), otherName(j));
    };
    const auto sameKind = [](bool a, bool b) { return a == b; };
    std::vector<bool> taken;
    std::uint32_t i = 0, j = 0;
    while (i < count && j < otherCount) {
        const int c = order(i, j);
        if (c != 0) {
            (c < 0 ? i : j)++;
            continue;
        }
        std::uint32_t iEnd = i + 1, jEnd = j + 1;
        while (iEnd < count && sameKind(walkedIsFile(iEnd), walkedIsFile(i)) &&
               compareText(walkedName(iEnd), walkedName(i)) == 0)
            ++iEnd;
        while (jEnd < otherCount && sameKind(otherIsFile(jEnd), otherIsFile(j)) &&
               compareText(otherName(jEnd), otherName(j)) == 0)
            ++jEnd;
        if (iEnd - i == 1 && jEnd - j == 1) {
            matches[i] = j;
        } else {
            // Names that differ only in case side by side: an exact twin first, then the
            // rest in row order; each entry of the other side is matched once at most.
            taken.assign(jEnd - j, false);
            for (std::uint32_t k = i; k < iEnd; ++k)
                for (std::uint32_t l = j; l < jEnd; ++l)
                    if (!taken[l - j] && walkedName(k) == otherName(l)) {
                        matches[k] = l;
                        taken[l - j] = true;
                        break;
                    }
            std::uint32_t l = j;
            for (std::uint32_t k = i; k < iEnd; ++k) {
                if (matches[k] != NoRow) continue;
                while (l < jEnd && taken[l - j])
                    ++l;
                if (l == jEnd) break;
                matches[k] = l;
                taken[l - j] = true;
            }
        }
        i = iEnd;
        j = jEnd;
    }
}

// For each entry that matchLevel left unmatched, the row of an unmatched entry of the
// other kind with exactly its name that accept(row, otherRow) takes (a symbolic link kept
// as one against a folder), else NoRow. Exact names are unique in a folder, so the pairs
// are the same whichever side is walked.
template <class WalkedIsFile, class WalkedName, class OtherIsFile, class OtherName, class Accept>
void matchKindTwins(std::uint32_t count, WalkedIsFile walkedIsFile, WalkedName walkedName,
                    std::uint32_t otherCount, OtherIsFile otherIsFile, OtherName otherName,
                    const std::vector<std::uint32_t>& matches, Accept accept,
                    std::vector<std::uint32_t>& twins) {
    twins.assign(count, NoRow);
    std::vector<bool> matched(otherCount, false);
    bool unmatched = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (matches[i] != NoRow)
            matched[matches[i]] = true;
        else
            unmatched = true;
    }
    if (!unmatched) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (matches[i] != NoRow) continue;
        const bool file = !walkedIsFile(i); // the kind sought on the other side
        // The other side's entries stand folders first, then by the name comparison.
        std::uint32_t lo = 0, hi = otherCount;
        while (lo < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            const bool before = otherIsFile(mid) != file
                                    ? !otherIsFile(mid)
                                    : compareText(otherName(mid), walkedName(i)) < 0;
            if (before)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (std::uint32_t j = lo; j < otherCount && otherIsFile(j) == file &&
                                   compareText(otherName(j), walkedName(i)) == 0;
             ++j)
            if (!matched[j] && otherName(j) == walkedName(i) && accept(i, j)) {
                twins[i] = j;
                break;
            }
    }
}
