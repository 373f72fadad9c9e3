/*
 * Stores a manifest's entries column by column and puts one together again when asked for a node.
 * append adds rows in the order of its calls, while get goes from node to row through rowOf_, so
 * setRows must come before it.
 */
#include "engine/manifest/ManifestFacts.h"

#include <cstring>

void ManifestFacts::append(const EntryFacts& facts) {
    const auto row = static_cast<std::uint32_t>(types_.size());
    types_.push_back(static_cast<std::uint8_t>(facts.type));
    sizes_.push_back(facts.size);
    // Digests lie end to end, length_ bytes each: at 32 bytes, row 3 begins at byte 96.
    digests_.insert(digests_.end(), facts.digest.begin(), facts.digest.begin() + length_);
    if (facts.type == EntryType::Link) links_[row] = facts.linkTarget;
}

void ManifestFacts::get(NodeId node, EntryFacts& facts) const {
    const std::uint32_t row = rowOf_[node];
    facts.type = EntryType(types_[row]);
    facts.size = sizes_[row];
    // Zeroed first, as the copy covers just length_ bytes and facts may still hold an earlier
    // entry.
    facts.digest = {};
    std::memcpy(facts.digest.data(), digests_.data() + std::size_t{row} * length_, length_);
    facts.linkTarget.clear();
    if (facts.type == EntryType::Link)
        if (auto it = links_.find(row); it != links_.end()) facts.linkTarget = it->second;
}

std::size_t ManifestFacts::memoryBytes() const {
    std::size_t links = 0;
    for (const auto& [row, target] : links_)
        links += sizeof(row) + sizeof(std::string) + target.capacity() + 16;
    return rowOf_.capacity() * sizeof(std::uint32_t) + types_.capacity() +
           sizes_.capacity() * sizeof(std::uint64_t) + digests_.capacity() + links;
}
