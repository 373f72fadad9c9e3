/*
 * Packs units and their results into messages between ranks and unpacks them again. Each read
 * takes the fields in the very order its write put them, as nothing in a message names a field; a
 * change to one needs the same change in the other. A list goes as its count and then its items,
 * so an empty one is a lone zero. A result that carries trouble is that text alone, and a full
 * result must use up its message to the last byte.
 */
#include "mpi/Unit.h"

#include "base/Error.h"
#include "mpi/Wire.h"

#include <algorithm>

namespace {

void writeNames(WireOut& out, const QStringList& names) {
    out.number(static_cast<std::uint64_t>(names.size()));
    for (const QString& name : names)
        out.text(name);
}

QStringList readNames(WireIn& in) {
    QStringList names;
    for (std::uint64_t n = in.number(); n > 0; --n)
        names << in.text();
    return names;
}

// Each id is two numbers, the device before the inode; the list's order is kept too, since it runs
// from the root downwards.
void writeIds(WireOut& out, const std::vector<FolderScanner::FolderId>& ids) {
    out.number(ids.size());
    for (const FolderScanner::FolderId& id : ids) {
        out.number(id.device);
        out.number(id.inode);
    }
}

std::vector<FolderScanner::FolderId> readIds(WireIn& in) {
    std::vector<FolderScanner::FolderId> ids;
    for (std::uint64_t n = in.number(); n > 0; --n) {
        FolderScanner::FolderId id;
        id.device = in.number();
        id.inode = in.number();
        ids.push_back(id);
    }
    return ids;
}

} // namespace

void Unit::write(WireOut& out) const {
    out.number(kind);
    writeNames(out, below1);
    writeNames(out, below2);
    writeNames(out, only1);
    writeNames(out, only2);
    writeIds(out, above1);
    writeIds(out, above2);
    out.number(rows2.size());
    for (const std::uint32_t row : rows2)
        out.number(row);
}

Unit Unit::read(WireIn& in) {
    Unit u;
    u.kind = static_cast<Kind>(in.number());
    u.below1 = readNames(in);
    u.below2 = readNames(in);
    u.only1 = readNames(in);
    u.only2 = readNames(in);
    u.above1 = readIds(in);
    u.above2 = readIds(in);
    // The rows were 32-bit values when written, so the narrowing loses nothing.
    for (std::uint64_t n = in.number(); n > 0; --n)
        u.rows2.push_back(static_cast<std::uint32_t>(in.number()));
    return u;
}

// Only these two kinds of finding count, in either pass, besides trouble that ended the unit; a
// plain difference between the folders does not ask for a second look.
bool UnitResult::unreadable() const {
    const auto cannot = [](const Finding& f) {
        return f.kind == Finding::Kind::FolderCannotBeRead ||
               f.kind == Finding::Kind::FileCannotBeRead;
    };
    return !trouble.isEmpty() || std::any_of(findings1.begin(), findings1.end(), cannot) ||
           std::any_of(findings2.begin(), findings2.end(), cannot);
}

void UnitResult::write(WireOut& out) const {
    // The text goes first even when it is empty, as the reader decides by it whether anything
    // follows.
    out.text(trouble);
    if (!trouble.isEmpty()) return;
    out.number(order.size());
    for (const bool isNote : order)
        out.number(isNote ? 1 : 0);
    out.number(findings1.size());
    for (const Finding& f : findings1)
        out.finding(f);
    out.number(notes.size());
    for (const Note& n : notes)
        out.note(n);
    // One count serves both lists: each finding is followed by its own place, so places2 must be
    // as long as findings2.
    out.number(findings2.size());
    for (std::size_t i = 0; i < findings2.size(); ++i) {
        out.finding(findings2[i]);
        out.place(places2[i]);
    }
    for (int i = 0; i < 2; ++i) {
        out.number(folders[i]);
        out.number(files[i]);
        out.number(bytes[i]);
        out.number(left[i].folders);
        out.number(left[i].files);
        out.number(static_cast<std::uint64_t>(methods[i]));
    }
    out.number(entries);
    // Both answers share one number: same1 adds 1 and same2 adds 2, so 3 means both hold and 2
    // means only pass 2 found no difference.
    out.number((same1 ? 1 : 0) | (same2 ? 2 : 0));
    out.number(children.size());
    for (const Child& c : children) {
        out.number(c.row2);
        out.text(c.name1);
        out.text(c.name2);
    }
    writeNames(out, alone1);
    writeNames(out, alone2);
    // The two ids go as a list, so a count of 2 stands before them, which read checks.
    writeIds(out, {self[0], self[1]});
}

UnitResult UnitResult::read(WireIn& in) {
    UnitResult r;
    r.trouble = in.text();
    // Nothing was written after the trouble, so the other fields keep their defaults and must not
    // be relied on.
    if (!r.trouble.isEmpty()) return r;
    for (std::uint64_t n = in.number(); n > 0; --n)
        r.order.push_back(in.number() != 0);
    for (std::uint64_t n = in.number(); n > 0; --n)
        r.findings1.push_back(in.finding());
    for (std::uint64_t n = in.number(); n > 0; --n)
        r.notes.push_back(in.note());
    for (std::uint64_t n = in.number(); n > 0; --n) {
        r.findings2.push_back(in.finding());
        r.places2.push_back(in.place());
    }
    for (int i = 0; i < 2; ++i) {
        r.folders[i] = in.number();
        r.files[i] = in.number();
        r.bytes[i] = in.number();
        r.left[i].folders = in.number();
        r.left[i].files = in.number();
        r.methods[i] = static_cast<ReadMethod>(in.number());
    }
    r.entries = in.number();
    const std::uint64_t same = in.number();
    r.same1 = same & 1;
    r.same2 = same & 2;
    for (std::uint64_t n = in.number(); n > 0; --n) {
        Child c;
        c.row2 = static_cast<std::uint32_t>(in.number());
        c.name1 = in.text();
        c.name2 = in.text();
        r.children.push_back(std::move(c));
    }
    r.alone1 = readNames(in);
    r.alone2 = readNames(in);
    const std::vector<FolderScanner::FolderId> self = readIds(in);
    // Checked before the two ids are taken by index: a shorter list would be read past its end.
    if (self.size() != 2)
        throw PairviewError(QStringLiteral("A message between ranks is damaged."));
    r.self[0] = self[0];
    r.self[1] = self[1];
    // Bytes left over mean that the fields were not taken as they were written, so the values
    // already read cannot be relied on either.
    if (!in.atEnd()) throw PairviewError(QStringLiteral("A message between ranks is damaged."));
    return r;
}
