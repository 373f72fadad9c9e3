#pragma once

#include "base/UniqueFd.h"
#include "engine/fields/ManifestFields.h"
#include "engine/reading/EntryFacts.h"
#include "engine/trees/FolderTree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One folder's entries as a side lists them, in sibling order (folders first, then by the
// name comparison). A folder that could not be listed has none and its error. Entries that
// a manifest describes carry their facts; a listed folder's files carry none (they are read).
struct Level {
    struct Entry {
        std::uint32_t nameStart = 0;
        std::uint16_t nameLength = 0;
        std::uint8_t glyph = FileGlyph;
        bool regular = false; // the listing said a regular file
        bool link = false;    // a symbolic link listed as one, not followed
        EntryType type = EntryType::File;
        std::uint64_t size = 0;
        std::uint32_t line = 0; // where a manifest names it
        int error = 0;          // a file its manifest's writer could not read: errno
    };
    int listError = 0;
    std::u16string names;
    std::vector<Entry> entries;
    std::vector<unsigned char> digests;                    // digestLength per entry, with facts
    std::unordered_map<std::uint32_t, std::string> links;  // by entry: links that lead nowhere
    std::unordered_map<std::uint32_t, GivenFields> fields; // by entry: what a manifest records
    // A listed folder's handle, where its files open; none for a manifest's folder.
    std::shared_ptr<const UniqueFd> folder;

    void clear() {
        listError = 0;
        names.clear();
        entries.clear();
        digests.clear();
        links.clear();
        fields.clear();
        folder.reset();
    }
    std::uint32_t count() const { return static_cast<std::uint32_t>(entries.size()); }
    std::u16string_view name(std::uint32_t i) const {
        return {names.data() + entries[i].nameStart, entries[i].nameLength};
    }
    bool isFile(std::uint32_t i) const { return entries[i].glyph == FileGlyph; }
    // The facts of an entry that a manifest describes.
    void factsOf(std::uint32_t i, std::size_t digestLength, EntryFacts& facts) const;
};

// Where a streamed run takes one side from: its folders' levels one after the other, the
// root's first, then depth first the level of each folder entry in row order, so that
// every folder entry of a level has exactly one level (its subtree) after it, in order.
class LevelSource {
public:
    virtual ~LevelSource() = default;
    // The next level; false after the last one, or when the run stopped.
    virtual bool next(Level& level) = 0;
    // Passes over the next level and every level below it without giving them; false when
    // this source cannot, and then the caller reads them.
    virtual bool skip() { return false; }
    // While on, levels are asked for one at a time with skips among them (a resumed run on
    // its way down to its place): a source that reads ahead holds back until it is off.
    virtual void stepwise(bool on) { (void)on; }
};
