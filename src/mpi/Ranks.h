#pragma once

#include <QByteArray>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

// This process's place in the job and the messages between the ranks. Only the thread
// that made it calls it (MPI_THREAD_FUNNELED). Rank 0 sends without waiting for the
// receiver; the others send and wait, rank 0 receiving all the while.
class Ranks {
public:
    enum Tag : int {
        StartTag = 1, // rank 0 -> a rank: the run's two folders, as checked
        UnitTag,      // rank 0 -> a rank: a unit to do
        ResultTag,    // a rank -> rank 0: a unit's result
        StopTag,      // rank 0 -> a rank: leave the units given (an abort)
        FinishTag,    // rank 0 -> a rank: the run is over
        StatsTag,     // a rank -> rank 0: what it did, answering FinishTag
        AskTag,       // a rank -> rank 0: a very large file pair of its unit, to share
        RangeTag,     // rank 0 -> a rank: a range of such a pair to compare
        RangeDoneTag, // a rank -> rank 0: how the range came out
        AnswerTag,    // rank 0 -> the asking rank: how the pair came out
    };
    struct Message {
        int from = 0;
        int tag = 0;
        QByteArray bytes;
    };

    Ranks(int& argc, char**& argv);
    ~Ranks();
    Ranks(const Ranks&) = delete;
    Ranks& operator=(const Ranks&) = delete;

    int rank() const { return rank_; }
    int size() const { return size_; }
    // findingBytes: how many of them carry findings (counted apart).
    void send(int to, Tag tag, const QByteArray& bytes, std::uint64_t findingBytes = 0);
    // A message that has arrived (from anyone, or from one rank), without waiting.
    std::optional<Message> poll(int from = -1);
    // Returns once every message sent has left.
    void waitForSends() { reap(true); }
    // Bytes and messages this rank sent, findings aside.
    std::uint64_t sentBytes() const { return sentBytes_; }
    std::uint64_t sentMessages() const { return sentMessages_; }
    // Ends the whole job at once, every rank with status.
    [[noreturn]] void abortJob(int status);

private:
    void reap(bool all);
    int rank_ = 0, size_ = 1;
    std::uint64_t sentBytes_ = 0, sentMessages_ = 0;
    struct Pending; // a send of rank 0 under way: its bytes stay until it is done
    std::deque<std::unique_ptr<Pending>> pending_;
};
