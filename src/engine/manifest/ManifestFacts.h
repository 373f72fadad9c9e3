#pragma once

#include "engine/fields/ManifestFields.h"
#include "engine/reading/EntryFacts.h"
#include "engine/trees/FolderTree.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// The facts a manifest gives for each entry of its tree: the tree of a side that is a
// manifest carries them (FolderTree::facts), a scanned tree does not. Kept as columns in
// the manifest's order of entries (rows), a few bytes per entry plus the digest, and
// found from a node through the tree's order (setRows).
class ManifestFacts {
public:
    explicit ManifestFacts(DigestKind kind) : kind_(kind), length_(digestLength(kind)) {}
    DigestKind kind() const { return kind_; }

    // The next row.
    void append(const EntryFacts& facts);
    std::size_t rows() const { return types_.size(); }
    // rowOf[node] is the node's row.
    void setRows(std::vector<std::uint32_t> rowOf) { rowOf_ = std::move(rowOf); }

    void get(NodeId node, EntryFacts& facts) const;
    std::uint64_t size(NodeId node) const { return sizes_[rowOf_[node]]; }
    bool isLink(NodeId node) const { return EntryType(types_[rowOf_[node]]) == EntryType::Link; }
    std::size_t memoryBytes() const;
    // The fields beyond contents that an entry's line records, or none.
    void setFields(std::unordered_map<std::uint32_t, GivenFields> byRow) {
        fields_ = std::move(byRow);
    }
    const GivenFields* fields(NodeId node) const {
        if (fields_.empty()) return nullptr;
        const auto it = fields_.find(rowOf_[node]);
        return it == fields_.end() ? nullptr : &it->second;
    }
    std::size_t digestBytes() const { return digests_.capacity(); }

private:
    DigestKind kind_;
    std::size_t length_;
    std::vector<std::uint32_t> rowOf_;
    std::vector<std::uint8_t> types_;
    std::vector<std::uint64_t> sizes_;
    std::vector<unsigned char> digests_;
    std::unordered_map<std::uint32_t, std::string> links_;  // by row; few
    std::unordered_map<std::uint32_t, GivenFields> fields_; // by row; only where recorded
};
