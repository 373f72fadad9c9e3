#pragma once

#include "EntryFields.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

class RunWait;
class UniqueFd;

// The fields of a folder pair's matched entries, read by threads of their own ahead of the
// walk, so that the run's thread finds them read when it reaches the pair.
class FieldReads {
public:
    struct Item {
        std::string name1, name2;          // in the folders' descriptors
        bool read1 = false, read2 = false; // the sides that are folders here
        EntryFields fields1, fields2;
    };
    // A folder pair's items; the folders stay open while a thread may read in them. Without
    // a folder, the names are whole paths.
    struct Batch {
        std::shared_ptr<const UniqueFd> folder1, folder2;
        std::vector<Item> items;
        std::vector<std::uint32_t> itemOf; // by row of the walked level; NoItem for none
        std::atomic<bool> done{false};
        // The item of a row, or nullptr.
        const Item* of(std::uint32_t row) const {
            return row < itemOf.size() && itemOf[row] != NoItem ? &items[itemOf[row]] : nullptr;
        }
    };
    static constexpr std::uint32_t NoItem = 0xFFFFFFFFu;

    FieldReads(unsigned fields, RunWait& wait);
    ~FieldReads(); // the threads leave before anything they read goes
    FieldReads(const FieldReads&) = delete;
    FieldReads& operator=(const FieldReads&) = delete;

    void add(std::shared_ptr<Batch> batch);
    // The run's thread: false when the run stopped before the batch was read.
    bool wait(const Batch& batch);

private:
    void work(std::stop_token stop);

    const unsigned fields_;
    RunWait& wait_;
    std::mutex mutex_; // guards queue_
    std::condition_variable_any ready_;
    std::deque<std::shared_ptr<Batch>> queue_;
    std::vector<std::jthread> threads_; // last: they stop and join first
};
