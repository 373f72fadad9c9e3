/*
 * Keeps framed records in a memory tail that flush moves to a file, and reads them back as one
 * sequence. Positions count record bytes from 0: the first written_ of them are in the file from
 * start_ on, the rest in tail_. append, flush and truncate keep that split, and Cursor reads
 * across it.
 */
#include "RecordSpill.h"

#include "base/Error.h"
#include "base/FullIo.h"
#include "base/NameRules.h"
#include "base/TempFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t Block = std::size_t(1) << 20; // read back a block at a time

} // namespace

void RecordSpill::failed(int error) const {
    throw PairviewError(QStringLiteral("Cannot keep the findings in %1. %2")
                            .arg(whatFile_, systemErrorText(error)));
}

// Replaces whatever was held: records still in memory are dropped, and size() becomes length.
void RecordSpill::attach(UniqueFd fd, std::uint64_t start, std::uint64_t length, QString whatFile) {
    fd_ = std::move(fd);
    start_ = start;
    written_ = length;
    tail_.clear();
    whatFile_ = std::move(whatFile);
}

// The length goes lowest byte first, whatever the machine's order: 300 is stored as 2C 01 00 00,
// then the type.
void RecordSpill::putHead(char (&head)[FrameHead], std::uint32_t length, std::uint8_t type) {
    for (int i = 0; i < 4; ++i)
        head[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    head[4] = static_cast<char>(type);
}

void RecordSpill::append(std::uint8_t type, QByteArrayView body) {
    char head[FrameHead];
    putHead(head, static_cast<std::uint32_t>(body.size()), type);
    // The room at once, where it is small enough to hold: no copy of it while it grows.
    if (tail_.capacity() == 0 && room_ > FrameHead && room_ <= std::size_t(1) << 24)
        tail_.reserve(qsizetype(room_) + qsizetype(1 << 12));
    tail_.append(head, FrameHead);
    tail_.append(body);
    // Tested after a whole record is in, so the tail may pass the room by part of one record.
    if (std::size_t(tail_.size()) >= room_) flush();
}

void RecordSpill::flush() {
    if (tail_.isEmpty()) return;
    if (!fd_.valid()) {
        const QString folder = temporaryFolder();
        // Set before the file is opened, so that a failure to open it can name the place.
        whatFile_ = QStringLiteral("a temporary file in %1").arg(quoted(folder));
        // With O_APPEND writes go to the file's current end, so after truncate shortens it the
        // next flush continues there.
        fd_ = temporaryFile(folder, O_APPEND);
        if (!fd_.valid()) failed(errno);
    }
    if (const int error =
            FullIo::writeFully(fd_.get(), tail_.constData(), std::size_t(tail_.size())))
        failed(error);
    written_ += std::uint64_t(tail_.size());
    tail_.clear();
}

// With 100 bytes in the file and 50 in memory, 120 keeps 20 bytes of the tail, while 80 drops the
// tail and cuts the file. A size beyond the end changes nothing.
void RecordSpill::truncate(std::uint64_t size) {
    if (size >= written_) {
        tail_.truncate(qsizetype(std::min(size - written_, std::uint64_t(tail_.size()))));
        return;
    }
    tail_.clear();
    if (ftruncate(fd_.get(), off_t(start_ + size)) != 0) failed(errno);
    written_ = size;
}

// The record at which fn says false counts as read, so the place returned lies after it.
std::uint64_t RecordSpill::each(const std::function<bool(const Record&)>& fn,
                                std::uint64_t from) const {
    Cursor cursor(*this, from, size());
    Record record{};
    while (cursor.next(record))
        if (!fn(record)) break;
    return cursor.at();
}

RecordSpill::Cursor::Cursor(const RecordSpill& spill, std::uint64_t from, std::uint64_t to)
    : spill_(spill), pos_(from), end_(to), bufferAt_(from) {}

// Makes at least need bytes available from at_, or returns false when fewer remain before end_.
bool RecordSpill::Cursor::fill(std::uint64_t need) {
    if (std::uint64_t(buffer_.size() - at_) >= need) return true;
    // Moves the unread bytes to the front, which ends the life of the views in the record given
    // out before.
    buffer_.remove(0, at_);
    bufferAt_ += std::uint64_t(at_);
    at_ = 0;
    if (end_ - bufferAt_ < need) return false;
    std::uint64_t have = bufferAt_ + std::uint64_t(buffer_.size());
    // Reads a block at a time, or more when a single record is larger than that.
    const std::uint64_t upTo =
        std::min(end_, bufferAt_ + std::max<std::uint64_t>(need, std::uint64_t(Block)));
    const qsizetype old = buffer_.size();
    buffer_.resize(qsizetype(upTo - bufferAt_));
    char* into = buffer_.data() + old;
    // The range may begin in the file and end in memory; each part is copied from where it lies.
    if (have < spill_.written_) {
        const std::size_t n = std::size_t(std::min(upTo, spill_.written_) - have);
        const ssize_t got =
            FullIo::readFully(spill_.fd_.get(), into, n, off_t(spill_.start_ + have));
        if (got < 0) spill_.failed(errno);
        // written_ says that these bytes are in the file, so a short read is an error and not an
        // end.
        if (std::size_t(got) != n) spill_.failed(EIO);
        into += n;
        have += n;
    }
    if (have < upTo)
        std::memcpy(into, spill_.tail_.constData() + (have - spill_.written_),
                    std::size_t(upTo - have));
    return true;
}

bool RecordSpill::Cursor::next(Record& record) {
    if (pos_ >= end_ || !fill(FrameHead)) return false;
    // Unsigned, so that a byte above 127 is not sign-extended into the length.
    const auto* head = reinterpret_cast<const unsigned char*>(buffer_.constData() + at_);
    const std::uint32_t length = std::uint32_t(head[0]) | std::uint32_t(head[1]) << 8 |
                                 std::uint32_t(head[2]) << 16 | std::uint32_t(head[3]) << 24;
    // This may move the buffer and reset at_, so head is not used after it and the frame is
    // located again. On false pos_ still marks where the cut-off record begins.
    if (!fill(FrameHead + std::uint64_t(length))) return false;
    const char* frame = buffer_.constData() + at_;
    record = {static_cast<std::uint8_t>(frame[4]), QByteArrayView(frame + FrameHead, length),
              QByteArrayView(frame, qsizetype(FrameHead + length))};
    at_ += qsizetype(FrameHead + length);
    pos_ += FrameHead + length;
    return true;
}
