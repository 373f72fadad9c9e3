/*
 * Keeps a run's findings, notes and gone paths as byte records and parses them again for whoever
 * asks. The add methods append a record and update the tally or the gone lists beside it;
 * rollback() restores both together, and reread() rebuilds the lists and the tally from the
 * records alone. Pass 2's findings arrive in the walk's order, so sortPass2() has to run before
 * they can be read: it sorts them by place into sorted2_, and until then the tally shows none of
 * them.
 */
#include "FindingStore.h"

#include "base/Error.h"

#include <algorithm>
#include <cstring>
#include <queue>

namespace {

// Sorted runs go to their temporary file in writes of this size.
constexpr std::size_t RunWrite = std::size_t(1) << 20;

// Lowest byte first, whatever the machine: 0x0102 in two bytes is 02 01. Parser::number() reads
// the same order.
void putNumber(QByteArray& out, std::uint64_t n, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((n >> (8 * i)) & 0xFF));
}

// A text as UTF-8 where it holds valid UTF-16 (nearly always: half the bytes), else as
// its code units, so that a name's kept bytes come back as they were.
void putText(QByteArray& out, const QString& text) {
    if (text.isValidUtf16()) {
        const QByteArray utf8 = text.toUtf8();
        putNumber(out, std::uint64_t(utf8.size()), 4);
        out.append(utf8);
    } else {
        const auto bytes = std::uint64_t(text.size()) * 2;
        // The top bit of the length marks code units. A lone surrogate D800 is 2 bytes long, so
        // the head is 0x80000002 and the bytes are 00 D8.
        putNumber(out, bytes | (std::uint64_t(1) << 31), 4);
        for (const QChar c : text)
            putNumber(out, c.unicode(), 2);
    }
}

// Parser::finding() reads these fields in the same order and widths, so the two change together.
// Negative numbers survive the unsigned casts, as finding() casts them back to signed types of the
// same width.
void putFinding(QByteArray& out, const Finding& f) {
    out.append(static_cast<char>(f.kind));
    putNumber(out, std::uint64_t(f.size), 8);
    putNumber(out, std::uint64_t(f.otherSize), 8);
    putNumber(out, std::uint32_t(f.error), 4);
    putText(out, f.path);
    putText(out, f.otherPath);
    putText(out, f.text);
}

// Reads what the put functions wrote; a record that does not parse is damage.
class Parser {
public:
    // Holds a view, so the record's bytes must outlive the parser. After the first read that does
    // not fit, the later ones give zero or empty values; a caller reads all fields and then asks
    // done() once.
    explicit Parser(QByteArrayView body) : data_(body) {}
    std::uint64_t number(int bytes) {
        if (!need(bytes)) return 0;
        std::uint64_t n = 0;
        for (int i = 0; i < bytes; ++i)
            n |= std::uint64_t(static_cast<unsigned char>(data_[at_ + i])) << (8 * i);
        at_ += bytes;
        return n;
    }
    QString text() {
        const std::uint64_t head = number(4);
        // The low 31 bits are the length in bytes for both forms of text.
        const auto bytes = qsizetype(head & 0x7FFFFFFF);
        if (!need(bytes)) return {};
        const char* from = data_.data() + at_;
        at_ += bytes;
        if (!(head >> 31)) return QString::fromUtf8(from, bytes);
        QString text(bytes / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(char16_t(static_cast<unsigned char>(from[2 * i]) |
                                     static_cast<unsigned char>(from[2 * i + 1]) << 8));
        return text;
    }
    QByteArrayView bytes(qsizetype n) {
        if (!need(n)) return {};
        const QByteArrayView view = data_.sliced(at_, n);
        at_ += n;
        return view;
    }
    Finding finding() {
        Finding f;
        const auto kind = number(1);
        // A kind out of range fails the record, so done() throws before the kind can reach the
        // tally.
        if (kind >= std::uint64_t(FindingTally::Kinds)) ok_ = false;
        f.kind = Finding::Kind(kind);
        f.size = qint64(number(8));
        f.otherSize = qint64(number(8));
        f.error = int(std::int32_t(number(4)));
        f.path = text();
        f.otherPath = text();
        f.text = text();
        return f;
    }
    // Everything read, nothing left over.
    void done() const {
        if (!ok_ || at_ != data_.size())
            throw PairviewError(QStringLiteral("A record of the findings does not read back."));
    }

private:
    bool need(qsizetype n) {
        // Compares with what is left instead of adding n to at_, so a wrong length cannot overflow
        // the sum.
        if (ok_ && n <= data_.size() - at_) return true;
        ok_ = false;
        return false;
    }
    QByteArrayView data_;
    qsizetype at_ = 0;
    bool ok_ = true;
};

Note noteOf(QByteArrayView body) {
    Parser in(body);
    Note n;
    n.kind = in.number(1) == 1 ? Note::Kind::UnicodeForm : Note::Kind::Case;
    n.path = in.text();
    n.otherPath = in.text();
    n.text = in.text();
    in.done();
    return n;
}

// placed says that the body begins with a place, as add2() writes it: two bytes of length, then
// the place. It is passed over here.
Finding findingOf(QByteArrayView body, bool placed) {
    Parser in(body);
    if (placed) in.bytes(qsizetype(in.number(2)));
    Finding f = in.finding();
    in.done();
    return f;
}

// Gives a view into body, valid as long as body is. The finding behind the place stays unread, so
// done() is not asked.
QByteArrayView placeOf(QByteArrayView body) {
    Parser in(body);
    return in.bytes(qsizetype(in.number(2)));
}

// The text alone, for the log, without the rest of the finding.
QString textOf(const RecordSpill::Record& r) {
    // Fits notes and findings only; the body of a gone path has another layout.
    if (r.type == FindingStore::NoteRecord) return noteOf(r.body).text;
    return findingOf(r.body, r.type == FindingStore::Pass2).text;
}

} // namespace

void appendPlace(std::string& place, std::uint32_t n) {
    // The highest byte goes first: 1 is 00 00 00 01 and 256 is 00 00 01 00, so they compare as
    // numbers do. With the lowest byte first, 256 would come before 1.
    for (int shift = 24; shift >= 0; shift -= 8)
        place.push_back(static_cast<char>((n >> shift) & 0xFF));
}

FindingStore::FindingStore() : records_(memoryRoom) {}

FindingStore::~FindingStore() = default;

void FindingStore::add1(const Finding& f) {
    QByteArray body;
    putFinding(body, f);
    records_.append(Pass1, body);
    // Counted after the append, so a finding that could not be recorded is not in the tally.
    tally_.add(1, f.kind);
}

void FindingStore::addNote(const Note& n) {
    QByteArray body;
    body.append(n.kind == Note::Kind::UnicodeForm ? char(1) : char(0));
    putText(body, n.path);
    putText(body, n.otherPath);
    putText(body, n.text);
    records_.append(NoteRecord, body);
    ++tally_.notes;
}

void FindingStore::add2(std::string_view place, const Finding& f) {
    QByteArray body;
    // Two bytes hold the length, so a place must stay below 65536 bytes, which is at most 16383
    // numbers from appendPlace().
    putNumber(body, place.size(), 2);
    body.append(place.data(), qsizetype(place.size()));
    putFinding(body, f);
    records_.append(Pass2, body);
    tally_.add(2, f.kind);
}

void FindingStore::addGone(int pass, const QString& path) {
    QByteArray body;
    putText(body, path);
    records_.append(pass == 1 ? Gone1 : Gone2, body);
    // Kept in memory beside the record: gone() answers from the list, and the record lets reread()
    // fill it again. pass must be 1 or 2, as it picks the list.
    gone_[pass - 1].push_back(path);
}

FindingStore::Mark FindingStore::mark() const {
    return {records_.size(), tally_, gone_[0].size(), gone_[1].size()};
}

// The mark must come from this store and from an earlier moment, as everything here only shrinks
// back. It must not lie before the last recorded place either, since CheckpointFile sums on from
// that place's end.
void FindingStore::rollback(const Mark& mark) {
    records_.truncate(mark.size);
    tally_ = mark.tally;
    gone_[0].resize(mark.gone1);
    gone_[1].resize(mark.gone2);
}

void FindingStore::count(const RecordSpill::Record& r) {
    switch (r.type) {
    case Pass1:
    case Pass2: {
        const Finding f = findingOf(r.body, r.type == Pass2);
        tally_.add(r.type == Pass1 ? 1 : 2, f.kind);
        break;
    }
    case NoteRecord:
        ++tally_.notes;
        break;
    case Gone1:
    case Gone2: {
        Parser in(r.body);
        gone_[r.type == Gone1 ? 0 : 1].push_back(in.text());
        in.done();
        break;
    }
    // A checkpoint's own records hold no findings and change nothing.
    default:
        break;
    }
}

void FindingStore::reread(const std::function<void(const QString&)>& logged) {
    // Emptied first, so that nothing counted before is counted twice.
    tally_ = {};
    gone_[0].clear();
    gone_[1].clear();
    records_.each([&](const RecordSpill::Record& r) {
        count(r);
        // Pass 2's texts are left out, as sortPass2() logs them later in their final order.
        if (r.type == Pass1 || r.type == NoteRecord) logged(textOf(r));
        return true;
    });
}

FindingTally FindingStore::tally() const {
    FindingTally t = tally_;
    // Only the copy is cleared; the counts in tally_ stay and show once sorted2_ exists.
    if (!sorted2_) std::fill(std::begin(t.byKind[1]), std::end(t.byKind[1]), 0);
    return t;
}

// Sorts in memory when everything fits into one part. Otherwise each full part goes to runs as a
// sorted stretch, and the stretches are merged at the end. Both ways finish in keep(), which logs
// a finding and appends it to sorted2_.
void FindingStore::sortPass2(const std::function<void(const QString&)>& logged) {
    sorted2_ = std::make_unique<RecordSpill>(memoryRoom);
    // A bounded part of pass 2's records at a time, sorted by place; the same place keeps
    // the order in which the walk made them.
    // Its room taken at once: growing it would hold the old and the new copy for a moment.
    QByteArray part;
    // A part is written out only after a frame has taken it to sortRoom or beyond, so there are 64
    // KiB more for that last frame.
    part.reserve(qsizetype(sortRoom) + (qsizetype(1) << 16));
    // Offsets and not views, as part may still move when a very long frame makes it grow.
    std::vector<std::pair<qsizetype, qsizetype>> frames; // in part: where, how long
    const auto sortPart = [&] {
        std::stable_sort(frames.begin(), frames.end(), [&](const auto& a, const auto& b) {
            const auto body = [&](const auto& f) {
                return QByteArrayView(part).sliced(f.first + qsizetype(RecordSpill::FrameHead),
                                                   f.second - qsizetype(RecordSpill::FrameHead));
            };
            const QByteArrayView x = placeOf(body(a)), y = placeOf(body(b));
            return std::lexicographical_compare(
                x.begin(), x.end(), y.begin(), y.end(), [](char c, char d) {
                    // Plain char may be signed, and then 0x80 would sort before 0x01. The merge
                    // compares with memcmp, which is unsigned, and both orders have to agree.
                    return static_cast<unsigned char>(c) < static_cast<unsigned char>(d);
                });
        });
    };
    const auto keep = [&](const RecordSpill::Record& r) {
        logged(findingOf(r.body, true).text);
        sorted2_->append(Pass2, r.body);
    };
    std::unique_ptr<RecordSpill> runs;  // sorted parts, when there is more than one
    std::vector<std::uint64_t> runEnds; // where each ends in runs
    const auto writeRun = [&] {
        if (!runs) runs = std::make_unique<RecordSpill>(RunWrite);
        sortPart();
        for (const auto& [at, length] : frames)
            runs->append(Pass2,
                         QByteArrayView(part).sliced(at + qsizetype(RecordSpill::FrameHead),
                                                     length - qsizetype(RecordSpill::FrameHead)));
        runs->flush();
        // Ends add up: with ends 100 and 250, the second run covers the bytes from 100 to 250.
        runEnds.push_back(runs->size());
        part.resize(0); // its room kept for the next part
        frames.clear();
    };
    records_.each([&](const RecordSpill::Record& r) {
        if (r.type != Pass2) return true;
        frames.emplace_back(part.size(), r.frame.size());
        part.append(r.frame);
        // Tested after the append, so even a frame larger than sortRoom gets into a part.
        if (std::size_t(part.size()) >= sortRoom) writeRun();
        return true;
    });
    // Everything fitted into one part, so no runs are needed. Without any finding of pass 2,
    // sorted2_ is still made and stays empty.
    if (!runs) {
        sortPart();
        for (const auto& [at, length] : frames) {
            // The frame stays empty, as keep() uses only the body.
            RecordSpill::Record r{
                Pass2,
                QByteArrayView(part).sliced(at + qsizetype(RecordSpill::FrameHead),
                                            length - qsizetype(RecordSpill::FrameHead)),
                {}};
            keep(r);
        }
        return;
    }
    // The remainder becomes the last run; there is none when the final frame had just filled a
    // part.
    if (!frames.empty()) writeRun();
    // Assigning an empty array gives the room back before the merge, which resize(0) would not.
    part = QByteArray();
    // The runs merged: the least place first, and of equal places the earlier run's.
    std::vector<RecordSpill::Cursor> cursors;
    std::vector<RecordSpill::Record> heads(runEnds.size());
    cursors.reserve(runEnds.size());
    for (std::size_t i = 0; i < runEnds.size(); ++i)
        cursors.emplace_back(*runs, i == 0 ? 0 : runEnds[i - 1], runEnds[i]);
    // True when a comes after b, because a priority_queue hands out its greatest element and the
    // least place is wanted. Where one place begins with the whole of another, the shorter goes
    // first. Equal places go by run number, and since the runs were cut in the walk's order, that
    // order holds across them.
    const auto later = [&](std::size_t a, std::size_t b) {
        const QByteArrayView x = placeOf(heads[a].body), y = placeOf(heads[b].body);
        const int c = std::memcmp(x.data(), y.data(), std::size_t(std::min(x.size(), y.size())));
        if (c != 0) return c > 0;
        if (x.size() != y.size()) return x.size() > y.size();
        return a > b;
    };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> queue(later);
    for (std::size_t i = 0; i < cursors.size(); ++i)
        if (cursors[i].next(heads[i])) queue.push(i);
    while (!queue.empty()) {
        const std::size_t i = queue.top();
        // Taken out before heads[i] changes: the queue compares through heads, so the head of a
        // queued run must stay as it is.
        queue.pop();
        keep(heads[i]);
        // The run comes back with its next record, or drops out of the merge when it has none
        // left.
        if (cursors[i].next(heads[i])) queue.push(i);
    }
}

void FindingStore::eachFinding(int pass, const std::function<void(const Finding&)>& fn) const {
    if (pass == 2) {
        // Before sortPass2() there is nothing to give, and fn is not called.
        if (sorted2_)
            sorted2_->each([&](const RecordSpill::Record& r) {
                fn(findingOf(r.body, true));
                return true;
            });
        return;
    }
    records_.each([&](const RecordSpill::Record& r) {
        if (r.type == Pass1) fn(findingOf(r.body, false));
        return true;
    });
}

void FindingStore::eachPlaced2(
    const std::function<void(QByteArrayView, const Finding&)>& fn) const {
    if (sorted2_)
        sorted2_->each([&](const RecordSpill::Record& r) {
            // The place is a view into the record at hand, so fn has to copy it to keep it.
            fn(placeOf(r.body), findingOf(r.body, true));
            return true;
        });
}

void FindingStore::eachNote(const std::function<void(const Note&)>& fn) const {
    records_.each([&](const RecordSpill::Record& r) {
        // Notes share records_ with the other types, so each call walks all the records and picks
        // them out in the order they were added.
        if (r.type == NoteRecord) fn(noteOf(r.body));
        return true;
    });
}
