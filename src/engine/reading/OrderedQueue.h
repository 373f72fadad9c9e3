#pragma once

#include "engine/run/RunWait.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>

// Work read ahead of the run's thread in the order it asks for it: the run's thread adds
// items to a bounded ring in its own order, workers claim them in runs and mark each done,
// and the run's thread takes them back in the order it added them, so that nothing it
// writes depends on which worker was quick. Only the run's thread adds and takes; an item
// belongs to the worker that claimed it until it is marked done.
template <typename Item> class OrderedQueue {
public:
    OrderedQueue(std::size_t capacity, RunWait& wait)
        : capacity_(capacity), cells_(std::make_unique<Cell[]>(capacity)), wait_(wait) {}

    // The run's thread.
    bool full() const { return added() - taken_ >= capacity_; }
    std::size_t room() const { return capacity_ - (added() - taken_); }
    std::uint64_t added() const { return added_.load(std::memory_order_relaxed); }
    // Items added and not taken back.
    std::uint64_t waiting() const { return added() - taken_; }
    // The item to fill before add() hands it to the workers.
    Item& back() { return cells_[added() % capacity_].item; }
    void add() {
        const std::uint64_t i = added();
        cells_[i % capacity_].done.store(false, std::memory_order_relaxed);
        added_.store(i + 1, std::memory_order_release);
    }
    // True once for each lot of items added since the last call: the workers must be told.
    bool newSinceLastLook() {
        const std::uint64_t now = added();
        if (now == looked_) return false;
        looked_ = now;
        return true;
    }
    // The oldest item, once it is done; nullptr when the run stopped while waiting. Woken
    // for a batch of items, not for each: a wake costs a switch of threads, dearer than a
    // small item. Out of order, the batch's last may be done before the oldest; then the
    // wait is for the oldest alone, not for every item that another worker finishes ahead
    // of it.
    Item* oldest() {
        if (!isDone(taken_)) {
            std::uint64_t target = std::min(added() - 1, taken_ + WakeBatch);
            wakeAt_.store(target, std::memory_order_seq_cst);
            const bool ready = wait_.until([&] {
                if (isDone(taken_)) return true;
                if (target != taken_ && isDone(target)) {
                    target = taken_;
                    wakeAt_.store(target | Exactly, std::memory_order_seq_cst);
                    return isDone(taken_);
                }
                return false;
            });
            if (!ready) return nullptr;
        }
        return &cells_[taken_ % capacity_].item;
    }
    // The oldest item once it is done, without waiting: nullptr while it is not.
    Item* oldestIfDone() {
        return taken_ != added() && isDone(taken_) ? &cells_[taken_ % capacity_].item : nullptr;
    }
    // The oldest item without waiting: to check what it is (nullptr when none was added).
    Item* peekOldest() { return taken_ == added() ? nullptr : &cells_[taken_ % capacity_].item; }
    void pop() { ++taken_; }

    // Workers: claims the items [first, end), at most share(waiting) of them (at least
    // one); false when none waits or the run stopped.
    template <typename Share>
    bool claim(std::uint64_t& first, std::uint64_t& end, const std::stop_token& stop, Share share) {
        first = claimed_.load(std::memory_order_relaxed);
        do {
            const std::uint64_t added = added_.load(std::memory_order_acquire);
            if (stop.stop_requested() || first >= added) return false;
            end = first + std::max<std::uint64_t>(1, share(added - first));
        } while (!claimed_.compare_exchange_weak(first, end, std::memory_order_acq_rel));
        return true;
    }
    Item& at(std::uint64_t i) { return cells_[i % capacity_].item; }
    // Sequentially consistent with the store of wakeAt_ and the look at done in oldest():
    // either this sees the item that the run's thread waits for, or that thread sees this
    // one done before it sleeps.
    void done(std::uint64_t i) {
        cells_[i % capacity_].done.store(true, std::memory_order_seq_cst);
        const std::uint64_t at = wakeAt_.load(std::memory_order_seq_cst);
        if (at & Exactly ? i == (at & ~Exactly) : i >= at) wait_.notify();
    }

private:
    static constexpr std::uint64_t WakeBatch = 64;
    static constexpr std::uint64_t Exactly = std::uint64_t{1} << 63; // in wakeAt_: that item only
    struct Cell {
        Item item;
        std::atomic<bool> done{false};
    };
    bool isDone(std::uint64_t i) const {
        return cells_[i % capacity_].done.load(std::memory_order_seq_cst);
    }

    const std::size_t capacity_;
    std::unique_ptr<Cell[]> cells_;
    RunWait& wait_;
    std::atomic<std::uint64_t> added_{0}, claimed_{0};
    std::atomic<std::uint64_t> wakeAt_{0}; // workers wake the run's thread from this item on
    std::uint64_t taken_ = 0, looked_ = 0; // the run's thread's
};
