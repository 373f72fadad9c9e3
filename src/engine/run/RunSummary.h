#pragma once

#include "engine/fields/FieldKinds.h"
#include "engine/run/CompareRun.h"

#include <QString>
#include <cstdint>
#include <optional>

// A run's result at a glance: its verdict, its findings counted by kind, and what the
// selection left out. The window's verdict line, the log, the report and the command
// line all take their words from here, so that they tell a run alike.
struct RunSummary {
    CompareResult::Outcome outcome = CompareResult::Outcome::Incomplete;
    bool aborted = false;
    std::uint64_t differ = 0;     // pairs of files whose content differs, each pair once
    std::uint64_t onlyIn1 = 0;    // entries of folder 1 without a match in folder 2
    std::uint64_t onlyIn2 = 0;    // the other way round
    std::uint64_t unreadable = 0; // folders and files that could not be read, either side
    std::uint64_t changed = 0;    // files written while they were compared
    std::uint64_t gone = 0;       // entries that disappeared during the comparison
    std::uint64_t fields[FieldKinds::Count] = {}; // differences in fields, by kind
    std::uint64_t notGiven = 0;                   // fields a side could not give
    LeftOut leftOut1, leftOut2;           // what the selection and the hidden switch turned away
    std::optional<DigestKind> comparedBy; // file contents compared by digest (see CompareResult)
    bool noFile = false;                  // neither tree held a file to compare

    LeftOut leftOut() const; // both sides together

    // "IDENTICAL", "NOT IDENTICAL" or "INCOMPLETE".
    QString verdict() const;
    // The verdict as every front end words it: after a comparison by digest,
    // "IDENTICAL (contents compared by SHA-256 digests)".
    QString headline() const;
    // The kinds that occur, as "3 differ in content, 2 only in folder 1, 1 only in folder 2,
    // 1 could not be read"; empty when there is no finding.
    QString kinds() const;
    // One line: the headline, then the kinds, the abort and what was left out, e.g.
    // "NOT IDENTICAL: 3 differ in content, 2 only in folder 1, 1 only in folder 2" or
    // "IDENTICAL: the selection left out 2 folders and 40 files"; a selection that left no
    // file to compare is named as such: "IDENTICAL: no file compared; the selection left
    // out 12 folders".
    QString text() const;
};

RunSummary summarize(const CompareResult& result);

// "12 folders and 40 files", "1 file"; empty for nothing.
QString describeLeftOut(const LeftOut& leftOut);
// "The selection left out 12 folders and 40 files" for both sides together; empty
// when it left out nothing. The run logs it once its passes are done.
QString leftOutLine(const LeftOut& side1, const LeftOut& side2);
