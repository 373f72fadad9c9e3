#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

class ManifestFacts;

using NodeId = std::uint32_t;
inline constexpr NodeId NoNode = 0xFFFFFFFFu;

// Glyph index of a node; it also tells the kind: 2 a file, 0 or 1 a folder.
enum Glyph : std::uint8_t { ClosedFolderGlyph = 0, OpenFolderGlyph = 1, FileGlyph = 2 };

// The order of siblings: folders before files, then by the name comparison; names equal
// under it in a fixed order of their code units, whatever order they were listed in.
bool siblingBefore(std::uint8_t glyphA, std::u16string_view nameA, std::uint8_t glyphB,
                   std::u16string_view nameB);

// What an earlier pass learnt about a file and its counterpart.
enum class Verdict : std::uint8_t { Unknown = 0, Same = 1, Different = 2 };

// One folder structure as a compact node array: a million entries must fit in a few
// dozen megabytes. Siblings are contiguous, so a node's row is its distance from its
// parent's first child. Names are UTF-16 in a shared pool; the root's text (the folder
// as typed) is kept apart because it may be longer than any entry name. Nodes and names
// stay where they are while the tree grows: other threads may read the nodes added so far
// (names, parents, kinds) while the tree's own thread adds more.
class FolderTree {
public:
    struct Node {
        NodeId parent = NoNode;
        NodeId firstChild = NoNode;
        std::uint32_t childCount = 0;
        std::uint32_t nameStart = 0;
        std::uint16_t nameLength = 0;
        std::uint8_t glyph = ClosedFolderGlyph;
        std::uint8_t flags = 0;
    };

    FolderTree();
    ~FolderTree();
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;
    // A moved-from tree is empty. Every member lives in data_, so a move takes them all.
    FolderTree(FolderTree&& other) noexcept;
    FolderTree& operator=(FolderTree&& other) noexcept;

    void clear();
    bool empty() const { return d_.count == 0; }
    std::size_t size() const { return d_.count; }
    NodeId root() const { return empty() ? NoNode : 0; }
    NodeId addRoot(const QString& text);

    // Children of one node are added in one go, right after each other.
    void beginChildren(NodeId parent);
    // listedRegular: the listing said a regular file (not a link or a special file);
    // link: a symbolic link listed as one, not followed.
    NodeId addChild(NodeId parent, std::u16string_view name, std::uint8_t glyph,
                    bool listedRegular = false, bool link = false);

    const Node& node(NodeId id) const { return d_.blocks[id >> BlockBits][id & BlockMask]; }
    std::u16string_view name(NodeId id) const;
    QString text(NodeId id) const;
    NodeId parent(NodeId id) const { return node(id).parent; }
    std::uint32_t childCount(NodeId id) const { return node(id).childCount; }
    NodeId child(NodeId id, std::uint32_t row) const { return node(id).firstChild + row; }
    std::uint32_t row(NodeId id) const;
    std::uint8_t glyph(NodeId id) const { return node(id).glyph; }
    bool isFile(NodeId id) const { return node(id).glyph == FileGlyph; }
    void setGlyph(NodeId id, std::uint8_t glyph) { mutableNode(id).glyph = glyph; }
    bool bold(NodeId id) const { return node(id).flags & BoldFlag; }
    // Also marks every ancestor as holding a finding, so the way to it can be shown.
    void setBold(NodeId id);
    bool holdsFinding(NodeId id) const { return node(id).flags & HoldsFindingFlag; }
    bool listedRegular(NodeId id) const { return node(id).flags & RegularFlag; }
    bool isLink(NodeId id) const { return node(id).flags & LinkFlag; }
    Verdict verdict(NodeId id) const { return Verdict((node(id).flags >> 1) & 3); }
    void setVerdict(NodeId id, Verdict v);
    // A folder that could not be listed keeps no children and the system's error number;
    // so does a manifest's file that its writer could not read.
    void setListError(NodeId id, int error) { d_.listErrors[id] = error; }
    int listError(NodeId id) const {
        if (d_.listErrors.empty()) return 0;
        const auto it = d_.listErrors.find(id);
        return it == d_.listErrors.end() ? 0 : it->second;
    }

    // The facts of a tree read from a manifest; none for a scanned tree, whose files
    // are read from the disk.
    const ManifestFacts* facts() const { return d_.facts.get(); }
    void setFacts(std::shared_ptr<const ManifestFacts> facts) { d_.facts = std::move(facts); }

    std::size_t memoryBytes() const;

private:
    static constexpr unsigned BlockBits = 16;
    static constexpr NodeId BlockMask = (1u << BlockBits) - 1;
    static constexpr unsigned NameBlockBits = 20;
    static constexpr std::uint32_t NameBlockMask = (1u << NameBlockBits) - 1;
    static constexpr std::uint8_t BoldFlag = 1;
    static constexpr std::uint8_t HoldsFindingFlag = 8; // bits 1 and 2 hold the verdict
    static constexpr std::uint8_t RegularFlag = 16;
    static constexpr std::uint8_t LinkFlag = 32;

    Node& mutableNode(NodeId id) { return d_.blocks[id >> BlockBits][id & BlockMask]; }
    std::uint32_t storeName(std::u16string_view name);

    struct Data {
        // Fixed-size blocks: growth never copies what is there, so the peak stays near the
        // need.
        std::vector<std::unique_ptr<Node[]>> blocks;
        std::vector<std::unique_ptr<char16_t[]>> nameBlocks;
        std::size_t count = 0;
        std::uint64_t nameEnd = 0;
        QString rootText;
        std::unordered_map<NodeId, int> listErrors; // few: a lookup per folder only
        std::shared_ptr<const ManifestFacts> facts;
    };
    Data d_;
};
