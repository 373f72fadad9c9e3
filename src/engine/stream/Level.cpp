/*
 * Copies one entry's type, size, digest and link target out of a level into a facts record,
 * resetting what the entry does not have.
 */
#include "Level.h"

#include <algorithm>

void Level::factsOf(std::uint32_t i, std::size_t digestLength, EntryFacts& facts) const {
    const Entry& e = entries[i];
    facts.type = e.type;
    facts.size = e.size;
    facts.digest = {};
    facts.linkTarget.clear();
    // Entry 2 with digests of 32 bytes takes bytes 64 to 95, so 96 must be there.
    if (e.type == EntryType::File && digests.size() >= (i + 1) * digestLength)
        std::copy_n(digests.begin() + static_cast<std::ptrdiff_t>(i * digestLength), digestLength,
                    facts.digest.begin());
    if (e.type == EntryType::Link)
        if (const auto it = links.find(i); it != links.end()) facts.linkTarget = it->second;
}
