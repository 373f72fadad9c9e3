#pragma once

#include "Level.h"
#include "engine/Finding.h"
#include "engine/PumpClock.h"
#include "engine/RunWait.h"

#include <QString>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Both passes of a run at once, over two sides that yield their folders' levels as the
// walk reaches them (LevelSource): memory holds the levels on the walk's path, not the
// trees. The walk goes in pass 1's order (tree 1's folders depth first, each folder's
// entries before its subfolders'), so pass 1's findings and notes are logged as they are
// made, exactly as a pass over whole trees makes them. Pass 2's findings are made on the
// same visit of each folder pair and wait, each with its place in pass 2's own order
// (tree 2's folders depth first), until the walk ends.
//
// File pairs are compared by the facts their sides give (digests): each pair once, for
// both passes.
class StreamedCompare {
public:
    struct Side {
        LevelSource* source;
        QString rootText; // the folder text as typed, which paths in findings begin with
    };
    StreamedCompare(RunWait& wait, Side side1, Side side2, std::size_t digestLength);
    ~StreamedCompare();
    StreamedCompare(const StreamedCompare&) = delete;
    StreamedCompare& operator=(const StreamedCompare&) = delete;

    // Walks both sides: pass 1's findings and notes are logged and listed as they come.
    // False when the run stopped first.
    bool walk(std::vector<Finding>& findings1, std::vector<Note>& notes);
    // Pass 2's findings in their order, logged and listed. After an abort there are none:
    // the pass that comes after an abort examines nothing.
    void finishPass2(std::vector<Finding>& findings2);

    bool same1() const { return same1_; } // pass 1 found nothing
    bool same2() const { return same2_; }
    // Entries of each side below its root, folders and files, as the walk met them
    // (whole subtrees that the walk passed by included).
    std::uint64_t folders(int side) const { return folders_[side - 1]; }
    std::uint64_t files(int side) const { return files_[side - 1]; }
    // Entries that pass 1 has examined so far (the run's thread; a progress line may ask).
    std::uint64_t entries() const { return entries_; }

private:
    struct Pass;
    class Buffered;
    bool next(int side, LevelSource& source, Level& level);
    void skipSubtree(int side, LevelSource& source, std::vector<Level>* keep);
    bool walkPair(Level& level1, LevelSource& source1, Level& level2, LevelSource& source2,
                  const QString& path1, const QString& path2, const std::string& key2);
    // A folder that could not be listed: a finding of the pass over its side.
    void levelError(int side, const Level& level, const QString& path, const std::string& key2);
    void record(int side, Finding f, const std::string& key2, std::uint32_t row,
                std::uint32_t& seq);
    bool pumpNowAndThen();

    RunWait& wait_;
    Side sides_[2];
    std::size_t digestLength_;
    int rootLength_[2] = {0, 0};
    std::vector<Finding>* findings1_ = nullptr;
    std::vector<Note>* notes_ = nullptr;
    std::vector<std::pair<std::string, Finding>> pending2_; // pass 2's, with their places
    bool same1_ = true, same2_ = true, stopped_ = false;
    std::uint64_t folders_[2] = {0, 0}, files_[2] = {0, 0};
    std::uint64_t entries_ = 0;
    std::uint32_t sincePump_ = 0;
    PumpClock clock_;
};
