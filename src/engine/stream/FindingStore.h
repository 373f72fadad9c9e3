#pragma once

#include "RecordSpill.h"
#include "engine/run/Finding.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Adds a number to a place in pass 2's order: places compare as bytes, so each number goes
// big-endian.
void appendPlace(std::string& place, std::uint32_t n);

// A streamed run's findings and notes, and what it reported as gone, as records in the
// order the walk made them (RecordSpill: memory, then a file), so that memory does not grow
// with their number. Pass 2's findings carry their place in pass 2's order; once the walk
// is over they are sorted by it into a second spill, a bounded part at a time (sorted runs
// in a temporary file, then merged).
class FindingStore : public FindingSource {
public:
    // Place, Identity and Side: a checkpoint's own records among them (CheckpointFile).
    enum Type : std::uint8_t { Pass1 = 1, NoteRecord, Pass2, Gone1, Gone2, Place, Identity, Side };
    // The bytes of records held in memory before they go to a file, and the bytes of pass
    // 2's findings sorted in memory at a time. Tests set small rooms.
    static inline std::size_t memoryRoom = std::size_t(8) << 20;
    static inline std::size_t sortRoom = std::size_t(48) << 20;

    FindingStore();
    ~FindingStore() override;

    void add1(const Finding& f);
    void addNote(const Note& n);
    void add2(std::string_view place, const Finding& f);
    void addGone(int pass, const QString& path);
    const std::vector<QString>& gone(int pass) const { return gone_[pass - 1]; }

    // Where the records stand, to go back to.
    struct Mark {
        std::uint64_t size;
        FindingTally tally;
        std::size_t gone1, gone2;
    };
    Mark mark() const;
    void rollback(const Mark& mark);

    RecordSpill& records() { return records_; }
    const RecordSpill& records() const { return records_; }
    // After records() were attached to a record file: the tally and the gone ones from its
    // records, and the texts of pass 1's findings and notes, in order, to logged.
    void reread(const std::function<void(const QString&)>& logged);

    // Once the walk is over: pass 2's findings in their order, each to logged, and kept so.
    // Without it (after an abort) the run has none.
    void sortPass2(const std::function<void(const QString&)>& logged);

    void eachFinding(int pass, const std::function<void(const Finding&)>& fn) const override;
    // Pass 2's, once sorted, each with its place.
    void eachPlaced2(const std::function<void(QByteArrayView, const Finding&)>& fn) const;
    void eachNote(const std::function<void(const Note&)>& fn) const override;
    FindingTally tally() const override; // pass 2's none until sorted

private:
    void count(const RecordSpill::Record& record);

    RecordSpill records_;
    std::unique_ptr<RecordSpill> sorted2_; // pass 2's, in order; none until sorted
    FindingTally tally_;
    std::vector<QString> gone_[2];
};
