#pragma once

#include "engine/reading/FileRoutines.h"
#include "engine/run/RunWait.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

// Compares one large pair block by block for the run's thread: two readers read both
// sides at once, the next blocks while the current ones are compared, and the run's
// thread pumps between blocks, so neither a 10 GB pair freezes the window nor does an
// abort wait for its end.
class LargePairComparer {
public:
    LargePairComparer();
    ~LargePairComparer();
    LargePairComparer(const LargePairComparer&) = delete;
    LargePairComparer& operator=(const LargePairComparer&) = delete;

    // Same, Different, Changed* or CannotOpen* (a failed read, its errno in error) as
    // FileComparer tells them; nothing when aborted. Each side's count grows by each block
    // read from it.
    std::optional<FileComparer::Result> compare(const FileComparer::Pair& pair, RunWait& wait,
                                                std::atomic<std::uint64_t>& bytes1,
                                                std::atomic<std::uint64_t>& bytes2, int& error);

private:
    class Reader;
    std::unique_ptr<Reader> readers_[2];
};
