#pragma once

#include "base/UniqueFd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

// Records appended one after the other and read back in order: in memory up to a room,
// then in a file. The file is a temporary one that no name leads to (so no way out of the
// run leaves it behind), or one given to it (a checkpoint's), where records begin at an
// offset. Each record is framed by its length and a type.
class RecordSpill {
public:
    struct Record {
        std::uint8_t type;
        QByteArrayView body;
        QByteArrayView frame; // the record as stored: length, type and body
    };
    static constexpr std::size_t FrameHead = 5;
    // The frame's head of a record of type whose body is length bytes long.
    static void putHead(char (&head)[FrameHead], std::uint32_t length, std::uint8_t type);

    explicit RecordSpill(std::size_t room) : room_(room) {}
    RecordSpill(const RecordSpill&) = delete;
    RecordSpill& operator=(const RecordSpill&) = delete;

    // The records go to fd from start on, where length bytes of records already are;
    // failure raises with whatFile ("the checkpoint '...'").
    void attach(UniqueFd fd, std::uint64_t start, std::uint64_t length, QString whatFile);
    void append(std::uint8_t type, QByteArrayView body);
    // The file back, once the records in it were read (and are not needed here).
    UniqueFd detach() {
        written_ = 0;
        tail_.clear();
        return std::move(fd_);
    }
    // Bytes of records so far.
    std::uint64_t size() const { return written_ + std::uint64_t(tail_.size()); }
    // Drops the records from byte size on.
    void truncate(std::uint64_t size);
    // What memory holds, into the file (a temporary one, made when there is none).
    void flush();
    // The file and where its records begin; -1 before anything went to a file.
    int fd() const { return fd_.get(); }
    std::uint64_t start() const { return start_; }
    // Each whole record from byte from on, in order, until fn says false. Returns where
    // the records it read end: short of size() only where a record is cut off.
    std::uint64_t each(const std::function<bool(const Record&)>& fn, std::uint64_t from = 0) const;

    // Reads the records between two places one at a time, a block at a time. The records
    // must not change meanwhile.
    class Cursor {
    public:
        Cursor(const RecordSpill& spill, std::uint64_t from, std::uint64_t to);
        // The next whole record, valid until the next call; false at the end or where a
        // record is cut off.
        bool next(Record& record);
        std::uint64_t at() const { return pos_; } // where the records read so far end

    private:
        bool fill(std::uint64_t need);
        const RecordSpill& spill_;
        std::uint64_t pos_, end_;
        QByteArray buffer_;
        std::uint64_t bufferAt_; // where buffer_'s first byte is among the records
        qsizetype at_ = 0;       // the next record in buffer_
    };

private:
    [[noreturn]] void failed(int error) const;

    std::size_t room_;
    UniqueFd fd_;
    std::uint64_t start_ = 0;
    std::uint64_t written_ = 0; // record bytes in the file
    QByteArray tail_;           // record bytes after them, in memory
    QString whatFile_;
};
