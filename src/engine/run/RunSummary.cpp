/*
 * Boils a finished run's result down to counts and words them as one line. summarize() reads the
 * outcome, the tally and each side's counts into a RunSummary; text() then puts the headline first
 * and adds what kinds() and describeLeftOut() have to say. Counts of zero are dropped throughout,
 * so an empty text means there is nothing to tell, and callers test for that before adding a
 * separator.
 */
#include "engine/run/RunSummary.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace {

// Digits are grouped as the default locale does; only exactly 1 takes the singular.
QString counted(std::uint64_t n, const char* one, const char* many) {
    return QLocale().toString(static_cast<qulonglong>(n)) + u' ' +
           QLatin1String(n == 1 ? one : many);
}

} // namespace

QString describeLeftOut(const LeftOut& leftOut) {
    QStringList parts;
    if (leftOut.folders) parts << counted(leftOut.folders, "folder", "folders");
    if (leftOut.files) parts << counted(leftOut.files, "file", "files");
    return parts.join(QStringLiteral(" and "));
}

// Adds into a copy, so the count of side 1 stays as it was.
LeftOut RunSummary::leftOut() const {
    LeftOut both = leftOut1;
    return both += leftOut2;
}

QString RunSummary::verdict() const {
    switch (outcome) {
    case CompareResult::Outcome::Identical:
        return QStringLiteral("IDENTICAL");
    case CompareResult::Outcome::NotIdentical:
        return QStringLiteral("NOT IDENTICAL");
    case CompareResult::Outcome::Incomplete:
        break;
    }
    return QStringLiteral("INCOMPLETE");
}

QString RunSummary::headline() const {
    QString line = verdict();
    if (comparedBy)
        line += QStringLiteral(" (contents compared by %1 digests)").arg(digestName(*comparedBy));
    return line;
}

QString RunSummary::kinds() const {
    const QLocale locale;
    const auto number = [&locale](std::uint64_t n) {
        return locale.toString(static_cast<qulonglong>(n));
    };
    QStringList parts;
    if (differ) parts << number(differ) + QStringLiteral(" differ in content");
    if (onlyIn1) parts << number(onlyIn1) + QStringLiteral(" only in folder 1");
    if (onlyIn2) parts << number(onlyIn2) + QStringLiteral(" only in folder 2");
    if (unreadable) parts << number(unreadable) + QStringLiteral(" could not be read");
    if (changed) parts << number(changed) + QStringLiteral(" changed during the comparison");
    if (gone) parts << number(gone) + QStringLiteral(" disappeared during the comparison");
    // fields is indexed by FieldKinds, not by Finding::Kind; kindAt() turns an index back into the
    // kind whose words are wanted.
    for (int i = 0; i < FieldKinds::Count; ++i)
        if (fields[i])
            parts << number(fields[i]) + QStringLiteral(" differ in ") +
                         FieldKinds::words(FieldKinds::kindAt(i));
    if (notGiven)
        parts << number(notGiven) +
                     (notGiven == 1 ? QStringLiteral(" field") : QStringLiteral(" fields")) +
                     QStringLiteral(" not given by a side");
    return parts.join(QStringLiteral(", "));
}

// Commas part the kinds and semicolons the details: "NOT IDENTICAL: 2 differ in content, 1 only in
// folder 1; the selection left out 3 files". "no file compared" appears only when the selection
// left something out, so two empty folders read just "IDENTICAL".
QString RunSummary::text() const {
    QStringList details;
    if (const QString k = kinds(); !k.isEmpty()) details << k;
    if (aborted) details << QStringLiteral("the run was aborted");
    if (const QString entries = describeLeftOut(leftOut()); !entries.isEmpty()) {
        // Identical, but only because nothing was left to differ.
        if (noFile && outcome == CompareResult::Outcome::Identical)
            details << QStringLiteral("no file compared");
        details << QStringLiteral("the selection left out ") + entries;
    }
    QString line = headline();
    if (!details.isEmpty()) line += QStringLiteral(": ") + details.join(QStringLiteral("; "));
    return line;
}

RunSummary summarize(const CompareResult& result) {
    RunSummary s;
    s.outcome = result.outcome();
    s.aborted = result.aborted;
    s.comparedBy = result.comparedBy;
    s.leftOut1 = result.counts1.leftOut;
    s.leftOut2 = result.counts2.leftOut;
    s.noFile = result.counts1.files == 0 && result.counts2.files == 0;
    // A differing pair is found by both passes, or by the first alone when the run was
    // aborted between them.
    const FindingTally t = result.tally();
    using K = Finding::Kind;
    // Unmatched entries are taken from one pass each: pass 1 for folder 1, pass 2 for folder 2.
    s.onlyIn1 = t.of(1, K::FileHasNoMatch) + t.of(1, K::FolderHasNoMatch);
    s.onlyIn2 = t.of(2, K::FileHasNoMatch) + t.of(2, K::FolderHasNoMatch);
    for (int pass = 1; pass <= 2; ++pass) {
        s.unreadable += t.of(pass, K::FolderCannotBeRead) + t.of(pass, K::FileCannotBeRead);
        s.changed += t.of(pass, K::FileChanged);
        s.gone += t.of(pass, K::FileDisappeared) + t.of(pass, K::FolderDisappeared);
        s.notGiven += t.of(pass, K::FieldNotGiven);
        // Relies on the field kinds standing together in the enum, from ModeDiffers to
        // HolesDiffer; a field kind placed outside that range would not be counted here.
        for (int k = int(K::ModeDiffers); k <= int(K::HolesDiffer); ++k)
            s.fields[FieldKinds::index(K(k))] += t.of(pass, K(k));
    }
    // The larger count, not the sum: 3 in each pass gives 3, and so does 3 in pass 1 with none in
    // pass 2.
    s.differ = std::max(t.of(1, K::FileDiffers), t.of(2, K::FileDiffers));
    return s;
}

// Both sides are added before wording: 2 files on one side and 1 on the other read "3 files".
// Empty when neither side left anything out.
QString leftOutLine(const LeftOut& side1, const LeftOut& side2) {
    LeftOut both = side1;
    both += side2;
    const QString entries = describeLeftOut(both);
    return entries.isEmpty() ? QString() : QStringLiteral("The selection left out ") + entries;
}
