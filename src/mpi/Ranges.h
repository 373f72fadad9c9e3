#pragma once

#include "engine/reading/FileRoutines.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class WireIn;
class WireOut;

// A very large file pair that a unit's walk meets, compared by ranges on several ranks at
// once: the rank that met it keeps it open and tells afterwards whether it changed; the
// others open it by its paths and compare a range of its blocks each.
struct RangeAsk {
    QString paths[2];
    std::uint64_t size = 0;
    // The files the asking rank has open: a range of other files is not compared.
    std::uint64_t devices[2] = {0, 0}, inodes[2] = {0, 0};

    void write(WireOut& out) const;
    static RangeAsk read(WireIn& in);
};

// One range of one pair: its blocks from `from` up to `to`.
struct RangeTask {
    std::uint64_t split = 0; // rank 0's number for the pair
    std::uint32_t part = 0;
    std::uint64_t from = 0, to = 0;
    RangeAsk ask;

    void write(WireOut& out) const;
    static RangeTask read(WireIn& in);
};

// How a range, or the pair, came out, read block by block as one process reads it.
struct RangeEnd {
    enum Kind : std::uint8_t { Same, Different, Short, Failed1, Failed2 };
    Kind kind = Same;
    bool short1 = false, short2 = false; // Short: which file ended before its size
    int error = 0;                       // Failed*: the read's
    std::uint64_t bytes1 = 0, bytes2 = 0;

    void write(WireOut& out) const;
    static RangeEnd read(WireIn& in);
};

// Pairs from this size on are shared out, a range of at least half of it a rank.
constexpr std::uint64_t RangesFrom = std::uint64_t{32} << 20;

// The ranges of a pair of size bytes among ranks: whole blocks, at most one a rank.
std::vector<std::pair<std::uint64_t, std::uint64_t>> rangesOf(std::uint64_t size, int ranks);

// Compares one range; nothing when running() said no first.
std::optional<RangeEnd> compareRange(const RangeTask& task, const std::function<bool()>& running);

// The pair's end from its ranges' in their order: the first that is not the same decides,
// and the bytes are those compared up to it, as a single walk through the blocks counts them.
RangeEnd combineRanges(const std::vector<RangeEnd>& parts);

// The pair's verdict at the rank that holds it open, with its check for a change.
FileComparer::Result verdictOf(const FileComparer::Pair& pair, const RangeEnd& end, int& error);

// The ask for a pair open in pair.
RangeAsk askFor(const FileComparer::Pair& pair, QString path1, QString path2);
