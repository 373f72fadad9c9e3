#include "PairVerdicts.h"

#include "base/Error.h"

#include <algorithm>

PairVerdicts::PairVerdicts(const FolderTree& walked, const FolderTree& other, RunWait& wait,
                           std::atomic<std::uint64_t>& walkedBytes,
                           std::atomic<std::uint64_t>& otherBytes, WeakestMethod* methods)
    : walked_(walked), other_(other), wait_(wait), walkedBytes_(walkedBytes),
      otherBytes_(otherBytes), stop_(wait.token()), walkedHandles_(walked), otherHandles_(other),
      capacity_(std::max<std::size_t>(256, 8 * std::size_t{requestsInFlight()})),
      slots_(std::make_unique<Slot[]>(capacity_)), methods_(methods) {}

PairVerdicts::~PairVerdicts() {
    if (added_.load(std::memory_order_relaxed) != taken_) wait_.stop();
    pool_.reset(); // returns once no worker is inside a pair
}

void PairVerdicts::add(NodeId walked, NodeId other) {
    const std::uint64_t i = added_.load(std::memory_order_relaxed);
    Slot& s = slots_[i % capacity_];
    s.walked = walked;
    s.other = other;
    s.state.store(Free, std::memory_order_relaxed);
    added_.store(i + 1, std::memory_order_release);
}

void PairVerdicts::flush() {
    const std::uint64_t added = added_.load(std::memory_order_relaxed);
    if (added == flushed_) return;
    flushed_ = added;
    if (!pool_) {
        workers_.reserve(requestsInFlight());
        for (unsigned i = 0; i < requestsInFlight(); ++i)
            workers_.emplace_back(methods_ != nullptr);
        pool_ = std::make_unique<IoPool>(requestsInFlight(), stop_);
        pool_->start([this](unsigned worker) { return work(worker); });
    } else {
        pool_->wake();
    }
}

bool PairVerdicts::work(unsigned index) {
    std::uint64_t i = claimed_.load(std::memory_order_relaxed);
    do {
        if (stop_.stop_requested() || i >= added_.load(std::memory_order_acquire)) return false;
    } while (!claimed_.compare_exchange_weak(i, i + 1, std::memory_order_acq_rel));
    Slot& s = slots_[i % capacity_];
    Worker& w = workers_[index];
    {
        const FolderHandles::Handle h1 = walkedHandles_.get(walked_.parent(s.walked));
        const FolderHandles::Handle h2 = otherHandles_.get(other_.parent(s.other));
        const int dir1 = walkedHandles_.locate(s.walked, h1, w.name1);
        const int dir2 = otherHandles_.locate(s.other, h2, w.name2);
        const FileComparer::BytesRead before = w.comparer.bytesRead();
        s.result = w.comparer.compare(dir1, w.name1.c_str(), dir2, w.name2.c_str(), s.error,
                                      &s.large, stop_);
        walkedBytes_.fetch_add(w.comparer.bytesRead().first - before.first,
                               std::memory_order_relaxed);
        otherBytes_.fetch_add(w.comparer.bytesRead().second - before.second,
                              std::memory_order_relaxed);
        if (methods_) {
            methods_[0].meet(w.comparer.method1());
            methods_[1].meet(w.comparer.method2());
        }
    }
    // Sequentially consistent with the store of wakeAt_ and the look at state in take():
    // either this sees the pair that the run's thread waits for, or that thread sees this
    // verdict before it sleeps.
    s.state.store(Done, std::memory_order_seq_cst);
    if (i >= wakeAt_.load(std::memory_order_seq_cst)) wait_.notify();
    return true;
}

bool PairVerdicts::take(NodeId walked, NodeId other, Verdict& verdict) {
    Slot& s = slots_[taken_ % capacity_];
    // Checked in every build: a verdict paired with other files would be reported on them.
    if (taken_ == added_.load(std::memory_order_relaxed) || s.walked != walked || s.other != other)
        throw PairviewError(QStringLiteral("Internal error: a file comparison lost its pair."));
    const auto done = [this](std::uint64_t i) {
        return slots_[i % capacity_].state.load(std::memory_order_seq_cst) == Done;
    };
    if (!done(taken_)) {
        // Woken for a batch of verdicts, not for each: a wake costs a switch of threads,
        // dearer than comparing a small pair. Out of order, the batch's last pair may be
        // done before the oldest; then the wait is for the oldest.
        std::uint64_t target =
            std::min(added_.load(std::memory_order_relaxed) - 1, taken_ + WakeBatch);
        wakeAt_.store(target, std::memory_order_seq_cst);
        const bool ready = wait_.until([&] {
            if (done(taken_)) return true;
            if (target != taken_ && done(target)) {
                target = taken_;
                wakeAt_.store(target, std::memory_order_seq_cst);
                return done(taken_);
            }
            return false;
        });
        if (!ready) return false;
    }
    verdict.result = s.result;
    verdict.error = s.error;
    verdict.large = std::move(s.large);
    ++taken_;
    return true;
}
