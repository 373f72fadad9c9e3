/*
 * Keeps one folder structure in append-only blocks, where ids and name positions are plain
 * counters split into a block number and an offset. A tree starts with addRoot; then each folder
 * gets beginChildren followed by addChild for all of its children, before another folder's
 * children begin. Lookups by row rest on that order, since they only add to or subtract from the
 * first child's id.
 */
#include "engine/trees/FolderTree.h"

#include "base/NameRules.h"
#include "engine/manifest/ManifestFacts.h"

#include <cstring>
#include <stdexcept>
#include <utility>

bool siblingBefore(std::uint8_t glyphA, std::u16string_view nameA, std::uint8_t glyphB,
                   std::u16string_view nameB) {
    if (glyphA != glyphB) return glyphA < glyphB;
    const int c = compareText(nameA, nameB);
    return c != 0 ? c < 0 : nameA < nameB;
}

FolderTree::FolderTree() = default;
FolderTree::~FolderTree() = default;

// A plain member move would copy the count and leave the source claiming nodes it no longer has;
// the exchange resets it to zero.
FolderTree::FolderTree(FolderTree&& other) noexcept : d_(std::exchange(other.d_, {})) {}

FolderTree& FolderTree::operator=(FolderTree&& other) noexcept {
    if (this != &other) d_ = std::exchange(other.d_, {});
    return *this;
}

void FolderTree::clear() {
    d_ = {};
}

NodeId FolderTree::addRoot(const QString& text) {
    clear();
    d_.rootText = text;
    // Room for every block a tree can have, reserved and not touched: a growing tree never
    // moves what a reader of its nodes so far looks at (see FolderTree).
    d_.blocks.reserve(std::size_t{1} << (32 - BlockBits));
    d_.nameBlocks.reserve(std::size_t{1} << (32 - NameBlockBits));
    d_.blocks.push_back(std::make_unique<Node[]>(std::size_t{1} << BlockBits));
    d_.blocks[0][0] = Node{};
    d_.count = 1;
    return 0;
}

// The first child's id is the one the next addChild hands out, so nodes added for another folder
// in between would shift the rows.
void FolderTree::beginChildren(NodeId parent) {
    Node& p = mutableNode(parent);
    p.firstChild = static_cast<NodeId>(d_.count);
    p.childCount = 0;
}

// With 1,048,570 units used, a name of 10 would pass the block's 1,048,576, so it starts at
// 1,048,576 and the last 6 units stay unused.
std::uint32_t FolderTree::storeName(std::u16string_view name) {
    const std::uint32_t blockSize = 1u << NameBlockBits;
    std::size_t block = d_.nameEnd >> NameBlockBits;
    auto offset = static_cast<std::uint32_t>(d_.nameEnd & NameBlockMask);
    if (offset + name.size() > blockSize) { // a name never straddles two blocks
        ++block;
        offset = 0;
    }
    if (block >= d_.nameBlocks.size()) {
        // This limit keeps every start within 32 bits and the block list within its reserved room.
        if (block >= (std::size_t{1} << (32 - NameBlockBits)))
            throw std::length_error("folder tree names exceed their pool");
        d_.nameBlocks.push_back(std::make_unique_for_overwrite<char16_t[]>(blockSize));
    }
    const auto start = static_cast<std::uint32_t>((block << NameBlockBits) + offset);
    std::memcpy(d_.nameBlocks[block].get() + offset, name.data(), name.size() * sizeof(char16_t));
    d_.nameEnd = start + name.size();
    return start;
}

NodeId FolderTree::addChild(NodeId parent, std::u16string_view name, std::uint8_t glyph,
                            bool listedRegular, bool link) {
    if (d_.count >= NoNode) throw std::length_error("folder tree is full");
    const auto id = static_cast<NodeId>(d_.count);
    if ((id >> BlockBits) >= d_.blocks.size())
        d_.blocks.push_back(std::make_unique<Node[]>(std::size_t{1} << BlockBits));
    Node n;
    n.parent = parent;
    n.glyph = glyph;
    n.flags = (listedRegular ? RegularFlag : 0) | (link ? LinkFlag : 0);
    // The length field has 16 bits, so a longer name is cut to 65,535 units, which also fits in
    // one block.
    n.nameLength = static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 0xFFFF));
    n.nameStart = storeName(name.substr(0, n.nameLength));
    // The count grows only after the name is stored and the node written, so a throw above adds no
    // node.
    mutableNode(id) = n;
    ++d_.count;
    ++mutableNode(parent).childCount;
    return id;
}

std::u16string_view FolderTree::name(NodeId id) const {
    if (id == 0)
        return {reinterpret_cast<const char16_t*>(d_.rootText.utf16()),
                static_cast<std::size_t>(d_.rootText.size())};
    const Node& n = node(id);
    return {d_.nameBlocks[n.nameStart >> NameBlockBits].get() + (n.nameStart & NameBlockMask),
            n.nameLength};
}

QString FolderTree::text(NodeId id) const {
    auto s = name(id);
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

std::uint32_t FolderTree::row(NodeId id) const {
    NodeId p = parent(id);
    return p == NoNode ? 0 : id - node(p).firstChild;
}

void FolderTree::setBold(NodeId id) {
    mutableNode(id).flags |= BoldFlag;
    // Stops at the first ancestor that knows already: each node is marked once per run.
    for (NodeId p = parent(id); p != NoNode && !holdsFinding(p); p = parent(p))
        mutableNode(p).flags |= HoldsFindingFlag;
}

// Setting Same on flags 21 (regular, Different, bold) clears bits 1 and 2 to give 17, then adds 2
// for 19.
void FolderTree::setVerdict(NodeId id, Verdict v) {
    Node& n = mutableNode(id);
    n.flags = static_cast<std::uint8_t>((n.flags & ~6) | (static_cast<unsigned>(v) << 1));
}

// Blocks count in full however little they hold; list errors, the root's text and facts are left
// out.
std::size_t FolderTree::memoryBytes() const {
    return d_.blocks.size() * (sizeof(Node) << BlockBits) +
           d_.nameBlocks.size() * (sizeof(char16_t) << NameBlockBits);
}
