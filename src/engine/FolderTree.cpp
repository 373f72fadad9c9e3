/*
 * Keeps a folder tree as numbered nodes in fixed-size blocks, with the names in a separate pool of
 * char16_t blocks, so growth moves neither nodes nor names. addRoot empties the tree and makes
 * node 0; beginChildren then fixes the id at which a folder's children start, and addChild appends
 * them one after another. Since row() is a plain subtraction from that first id, all children of
 * one folder must be added before nodes for another.
 */
#include "FolderTree.h"

#include "ManifestFacts.h"
#include "base/NameRules.h"

#include <cstring>
#include <stdexcept>
#include <utility>

bool siblingBefore(std::uint8_t glyphA, std::u16string_view nameA, std::uint8_t glyphB,
                   std::u16string_view nameB) {
    if (glyphA != glyphB) return glyphA < glyphB;
    // Names that differ but compareText rates equal fall back to raw code units, so their order
    // does not depend on the order they came in.
    const int c = compareText(nameA, nameB);
    return c != 0 ? c < 0 : nameA < nameB;
}

FolderTree::FolderTree() = default;
FolderTree::~FolderTree() = default;

FolderTree::FolderTree(FolderTree&& other) noexcept {
    *this = std::move(other);
}

FolderTree& FolderTree::operator=(FolderTree&& other) noexcept {
    if (this == &other) return *this;
    blocks_ = std::exchange(other.blocks_, {});
    nameBlocks_ = std::exchange(other.nameBlocks_, {});
    // The counters are zeroed along with the blocks they index, so the moved-from tree is empty
    // and not a count without storage.
    count_ = std::exchange(other.count_, 0);
    nameEnd_ = std::exchange(other.nameEnd_, 0);
    rootText_ = std::exchange(other.rootText_, {});
    listErrors_ = std::exchange(other.listErrors_, {});
    facts_ = std::exchange(other.facts_, {});
    return *this;
}

void FolderTree::clear() {
    blocks_.clear();
    nameBlocks_.clear();
    count_ = 0;
    nameEnd_ = 0;
    rootText_.clear();
    listErrors_.clear();
    facts_.reset();
}

NodeId FolderTree::addRoot(const QString& text) {
    clear();
    rootText_ = text;
    blocks_.push_back(std::make_unique<Node[]>(std::size_t{1} << BlockBits));
    blocks_[0][0] = Node{};
    count_ = 1;
    return 0;
}

void FolderTree::beginChildren(NodeId parent) {
    Node& p = mutableNode(parent);
    p.firstChild = static_cast<NodeId>(count_);
    p.childCount = 0;
}

std::uint32_t FolderTree::storeName(std::u16string_view name) {
    const std::uint32_t blockSize = 1u << NameBlockBits;
    std::size_t block = nameEnd_ >> NameBlockBits;
    auto offset = static_cast<std::uint32_t>(nameEnd_ & NameBlockMask);
    // With 4 units left in a block, a 10-unit name starts the next block and the 4 stay unused;
    // name() can then return one contiguous view.
    if (offset + name.size() > blockSize) { // a name never straddles two blocks
        ++block;
        offset = 0;
    }
    if (block >= nameBlocks_.size()) {
        // Keeps the block index within the bits left over, so that start fits into 32 bits.
        if (block >= (std::size_t{1} << (32 - NameBlockBits)))
            throw std::length_error("folder tree names exceed their pool");
        nameBlocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(blockSize));
    }
    const auto start = static_cast<std::uint32_t>((block << NameBlockBits) + offset);
    std::memcpy(nameBlocks_[block].get() + offset, name.data(), name.size() * sizeof(char16_t));
    nameEnd_ = start + name.size();
    return start;
}

NodeId FolderTree::addChild(NodeId parent, std::u16string_view name, std::uint8_t glyph) {
    if (count_ >= NoNode) throw std::length_error("folder tree is full");
    const auto id = static_cast<NodeId>(count_);
    if ((id >> BlockBits) >= blocks_.size())
        blocks_.push_back(std::make_unique<Node[]>(std::size_t{1} << BlockBits));
    Node n;
    n.parent = parent;
    n.glyph = glyph;
    n.nameLength = static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 0xFFFF));
    // Stored before count_ grows: if the pool is full and this throws, no half-made node is
    // counted.
    n.nameStart = storeName(name.substr(0, n.nameLength));
    mutableNode(id) = n;
    ++count_;
    ++mutableNode(parent).childCount;
    return id;
}

std::u16string_view FolderTree::name(NodeId id) const {
    if (id == 0)
        return {reinterpret_cast<const char16_t*>(rootText_.utf16()),
                static_cast<std::size_t>(rootText_.size())};
    const Node& n = node(id);
    return {nameBlocks_[n.nameStart >> NameBlockBits].get() + (n.nameStart & NameBlockMask),
            n.nameLength};
}

QString FolderTree::text(NodeId id) const {
    auto s = name(id);
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

std::uint32_t FolderTree::row(NodeId id) const {
    NodeId p = parent(id);
    // With firstChild 40, node 43 is row 3.
    return p == NoNode ? 0 : id - node(p).firstChild;
}

void FolderTree::setBold(NodeId id) {
    mutableNode(id).flags |= BoldFlag;
    // Stops at the first ancestor that knows already: each node is marked once per run.
    for (NodeId p = parent(id); p != NoNode && !holdsFinding(p); p = parent(p))
        mutableNode(p).flags |= HoldsFindingFlag;
}

void FolderTree::setVerdict(NodeId id, Verdict v) {
    Node& n = mutableNode(id);
    // Bits 1 and 2 hold the verdict, the other flags stay: flags 3 with verdict 2 become 1, then
    // 5.
    n.flags = static_cast<std::uint8_t>((n.flags & ~6) | (static_cast<unsigned>(v) << 1));
}

// Counts whole blocks, filled or not; the root text, list errors and facts are left out.
std::size_t FolderTree::memoryBytes() const {
    return blocks_.size() * (sizeof(Node) << BlockBits) +
           nameBlocks_.size() * (sizeof(char16_t) << NameBlockBits);
}
