#pragma once

#include "FileRoutines.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Compares the file pairs of one folder level on two cores. The run's thread takes
// the pairs in order, a helper takes them from the end; each pair is done once, by
// whoever claims it first, so the run sees every verdict in its own order and the
// findings, their order and their errors are exactly as without the helper.
class PairQueue {
public:
    struct Job {
        int dir1 = -1, dir2 = -1;
        std::string name1, name2;
        std::atomic<int> state{Free};
        FileComparer::Result result = FileComparer::Result::Different;
        int error = 0;
        FileComparer::BytesRead bytesRead; // by this job alone
    };

    PairQueue();
    ~PairQueue();
    PairQueue(const PairQueue&) = delete;
    PairQueue& operator=(const PairQueue&) = delete;

    bool hasHelper() const { return helper_.joinable(); }
    // Hands a level's jobs to the helper; they must stay valid until finish().
    void start(Job* jobs, std::size_t count);
    // The verdict of a job: done here when nobody has started it, else awaited.
    FileComparer::Result take(Job& job, FileComparer& comparer, int& error);
    // Stops handing out jobs and waits until the helper lets go of them.
    void finish();

private:
    enum : int { Free = 0, Claimed = 1, Done = 2 };
    void helperLoop();
    static void run(Job& job, FileComparer& comparer);

    std::mutex mutex_;
    std::condition_variable wake_;
    Job* jobs_ = nullptr;
    std::size_t count_ = 0;
    bool busy_ = false; // the helper is inside a batch
    bool stop_ = false;
    std::atomic<bool> cancel_{false};
    std::thread helper_;
};
