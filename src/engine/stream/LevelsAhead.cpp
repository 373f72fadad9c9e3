/*
 * Reads a level source on a background thread and hands its levels to the run's thread through a
 * bounded queue. The reader fills queue_ under mutex_ and wakes the run through wait_; next()
 * takes the front and signals room_. While stepwise and before a thread exists, next() and skip()
 * go straight to the source, which after that belongs to the reader.
 */
#include "LevelsAhead.h"

#include "engine/run/RunWait.h"

LevelsAhead::LevelsAhead(std::unique_ptr<LevelSource> source, RunWait& wait)
    : source_(std::move(source)), wait_(wait) {}

LevelsAhead::~LevelsAhead() {
    if (!reader_.joinable()) return;
    reader_.request_stop();
    room_.notify_all();
    reader_.join();
}

void LevelsAhead::startReader() {
    if (!reader_.joinable()) reader_ = std::jthread([this](std::stop_token stop) { read(stop); });
}

bool LevelsAhead::skip() {
    return !reader_.joinable() && source_->skip();
}

void LevelsAhead::stepwise(bool on) {
    stepwise_ = on;
    if (!on) startReader();
}

void LevelsAhead::read(const std::stop_token& stop) {
    const std::stop_token run = wait_.token();
    const auto stopped = [&] { return stop.stop_requested() || run.stop_requested(); };
    // room_ knows nothing of the run's token, so a reader waiting for room is woken by this
    // callback.
    std::stop_callback wakeOnStop(run, [this] { room_.notify_all(); });
    try {
        Level level;
        while (!stopped() && source_->next(level)) {
            const std::uint64_t count = level.entries.size();
            {
                std::unique_lock lock(mutex_);
                // The test comes before the adding, so 65535 queued entries still admit a level of
                // any size.
                room_.wait(lock,
                           [&] { return stopped() || queue_.empty() || queued_ < MostEntries; });
                if (stopped()) break;
                queue_.push_back(std::move(level));
                queued_ += count;
            }
            // A moved-from Level has no promised state, so the source gets a fresh one.
            level = Level();
            wait_.notify();
        }
    } catch (...) {
        std::lock_guard lock(mutex_);
        error_ = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    wait_.notify();
}

bool LevelsAhead::next(Level& level) {
    if (stepwise_ && !reader_.joinable()) return wait_.running() && source_->next(level);
    startReader();
    const auto ready = [this] {
        std::lock_guard lock(mutex_);
        return !queue_.empty() || done_;
    };
    if (!wait_.until(ready)) return false;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) {
            if (error_) std::rethrow_exception(error_);
            return false;
        }
        level = std::move(queue_.front());
        queue_.pop_front();
        queued_ -= level.entries.size();
    }
    room_.notify_one();
    return true;
}
