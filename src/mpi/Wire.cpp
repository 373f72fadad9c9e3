/*
 * Turns numbers, texts, findings and notes into bytes and back again. Nothing in the bytes names a
 * field or its type, so the reading half must take the fields in just the order in which the
 * writing half put them. Lengths, kinds and signed values all go through the unsigned number, and
 * reading moves one position forward through the message.
 */
#include "mpi/Wire.h"

#include "base/Error.h"

#include <cstring>

void WireOut::number(std::uint64_t n) {
    // Seven bits go out at a time, lowest first; a set top bit says that more follow. 300 becomes
    // AC 02 in hex.
    while (n >= 0x80) {
        bytes_.append(static_cast<char>(n | 0x80));
        n >>= 7;
    }
    bytes_.append(static_cast<char>(n));
}

void WireOut::signedNumber(std::int64_t n) {
    // The sign moves to the lowest bit, so that small negative values stay short too: 0, -1, 1, -2
    // become 0, 1, 2, 3.
    number((static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63));
}

void WireOut::text(const QString& s) {
    number(static_cast<std::uint64_t>(s.size()));
    // The units go out in the machine's own byte order, so both ends must share it.
    bytes_.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

void WireOut::finding(const Finding& f) {
    const qsizetype before = bytes_.size();
    number(static_cast<std::uint64_t>(f.kind));
    text(f.path);
    text(f.otherPath);
    signedNumber(f.size);
    signedNumber(f.otherSize);
    signedNumber(f.error);
    text(f.text);
    findingBytes_ += static_cast<std::uint64_t>(bytes_.size() - before);
}

void WireOut::note(const Note& n) {
    const qsizetype before = bytes_.size();
    number(static_cast<std::uint64_t>(n.kind));
    text(n.path);
    text(n.otherPath);
    text(n.text);
    findingBytes_ += static_cast<std::uint64_t>(bytes_.size() - before);
}

void WireOut::place(std::string_view place) {
    const qsizetype before = bytes_.size();
    number(place.size());
    bytes_.append(place.data(), static_cast<qsizetype>(place.size()));
    findingBytes_ += static_cast<std::uint64_t>(bytes_.size() - before);
}

unsigned char WireIn::byte() {
    if (at_ >= bytes_.size())
        throw PairviewError(QStringLiteral("A message between ranks was cut short."));
    return static_cast<unsigned char>(bytes_[at_++]);
}

std::uint64_t WireIn::number() {
    std::uint64_t n = 0;
    // Ten bytes at most, the last at shift 63; a tenth byte that still announces another ends in
    // the error below.
    for (int shift = 0; shift < 64; shift += 7) {
        const unsigned char b = byte();
        n |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return n;
    }
    throw PairviewError(QStringLiteral("A message between ranks holds a number too large."));
}

std::int64_t WireIn::signedNumber() {
    const std::uint64_t n = number();
    // Undoes the sign folding: 3 gives 1 ^ -1, which is -2.
    return static_cast<std::int64_t>(n >> 1) ^ -static_cast<std::int64_t>(n & 1);
}

QString WireIn::text() {
    const std::uint64_t units = number();
    // Halves what is left instead of doubling the count, which could overflow for a huge one.
    if (units > static_cast<std::uint64_t>(bytes_.size() - at_) / 2)
        throw PairviewError(QStringLiteral("A message between ranks was cut short."));
    QString s(static_cast<qsizetype>(units), Qt::Uninitialized);
    std::memcpy(s.data(), bytes_.constData() + at_, units * 2); // the bytes need not be aligned
    at_ += static_cast<qsizetype>(units) * 2;
    return s;
}

Finding WireIn::finding() {
    Finding f;
    f.kind = static_cast<Finding::Kind>(number());
    f.path = text();
    f.otherPath = text();
    f.size = signedNumber();
    f.otherSize = signedNumber();
    f.error = static_cast<int>(signedNumber());
    f.text = text();
    return f;
}

Note WireIn::note() {
    Note n;
    n.kind = static_cast<Note::Kind>(number());
    n.path = text();
    n.otherPath = text();
    n.text = text();
    return n;
}

std::string WireIn::place() {
    const std::uint64_t size = number();
    if (size > static_cast<std::uint64_t>(bytes_.size() - at_))
        throw PairviewError(QStringLiteral("A message between ranks was cut short."));
    std::string place(bytes_.constData() + at_, size);
    at_ += static_cast<qsizetype>(size);
    return place;
}
