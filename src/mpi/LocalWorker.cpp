/*
 * Runs units and ranges on background threads and passes everything between them and the caller
 * through queues under one mutex. Work enters by give and giveRange, and results leave by take and
 * takeRange, which return at once when there is nothing. A unit's walk can also ask for help: ask
 * queues the request, the caller fetches it with takeAsk, and answer stores the end and signals
 * the walk, which collects it with answered.
 */
#include "mpi/LocalWorker.h"

#include "engine/run/RunWait.h"

LocalWorker::LocalWorker(UnitSides sides) : sides_(std::move(sides)) {
    for (unsigned i = 0; i < AtOnce; ++i)
        threads_.emplace_back([this](std::stop_token token) { loop(token); });
    threads_.emplace_back([this](std::stop_token token) { rangeLoop(token); });
}

// Every thread is asked to stop before any is joined, so they wind down together; the joins happen
// when threads_ is destroyed.
LocalWorker::~LocalWorker() {
    stop();
    for (std::jthread& thread : threads_)
        thread.request_stop();
}

void LocalWorker::give(std::size_t id, Unit unit) {
    {
        std::lock_guard lock(mutex_);
        given_.emplace_back(id, std::move(unit));
    }
    wake_.notify_one();
}

std::optional<std::pair<std::size_t, std::optional<UnitResult>>> LocalWorker::take() {
    std::lock_guard lock(mutex_);
    if (done_.empty()) return std::nullopt;
    auto done = std::move(done_.front());
    done_.pop_front();
    return done;
}

void LocalWorker::giveRange(RangeTask task) {
    {
        std::lock_guard lock(mutex_);
        ranges_.push_back(std::move(task));
    }
    rangeWake_.notify_one();
}

std::optional<std::pair<RangeTask, RangeEnd>> LocalWorker::takeRange() {
    std::lock_guard lock(mutex_);
    if (rangesDone_.empty()) return std::nullopt;
    auto done = std::move(rangesDone_.front());
    rangesDone_.pop_front();
    return done;
}

std::optional<std::pair<std::uint64_t, RangeAsk>> LocalWorker::takeAsk() {
    std::lock_guard lock(mutex_);
    if (asks_.empty()) return std::nullopt;
    auto asked = std::move(asks_.front());
    asks_.pop_front();
    return asked;
}

void LocalWorker::answer(std::uint64_t id, const RangeEnd& end) {
    std::lock_guard lock(mutex_);
    const auto it = waiting_.find(id);
    if (it == waiting_.end()) return; // its walk has gone
    // Stored before the signal, so the woken walk finds it.
    answers_[id] = end;
    // Under the lock: the walk forgets its ask, under it too, before its wait goes. notify()
    // only signals.
    it->second->notify();
    waiting_.erase(it);
}

// The request and its waiter are entered under one lock, so an answer cannot arrive before the
// waiter is known.
std::uint64_t LocalWorker::ask(RangeAsk ask, RunWait& wait) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = nextAsk_++;
    asks_.emplace_back(id, std::move(ask));
    waiting_.emplace(id, &wait);
    return id;
}

// The id may be in either map, depending on whether the answer came. A request still queued stays
// there; its later answer is dropped.
void LocalWorker::forget(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    waiting_.erase(id);
    answers_.erase(id);
}

std::optional<RangeEnd> LocalWorker::answered(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    const auto it = answers_.find(id);
    if (it == answers_.end()) return std::nullopt;
    const RangeEnd end = it->second;
    answers_.erase(it);
    return end;
}

void LocalWorker::stop() {
    // Set before the lock is taken, so running work can see it without waiting for the mutex.
    stopped_ = true;
    std::lock_guard lock(mutex_);
    given_.clear();
    ranges_.clear();
}

void LocalWorker::loop(const std::stop_token& token) {
    const auto running = [&] { return !stopped_ && !token.stop_requested(); };
    for (;;) {
        std::pair<std::size_t, Unit> next;
        {
            std::unique_lock lock(mutex_);
            // On a stop request the wait returns whether anything is queued, so the thread leaves
            // here only once the queue is empty; stop() clears it.
            if (!wake_.wait(lock, token, [&] { return !given_.empty(); })) return;
            next = std::move(given_.front());
            given_.pop_front();
        }
        std::optional<UnitResult> result = doUnit(next.second, sides_, running, this);
        // After a stop the result is dropped, but the thread goes back to waiting until its token
        // ends it.
        if (stopped_) continue;
        std::lock_guard lock(mutex_);
        done_.emplace_back(next.first, std::move(result));
    }
}

void LocalWorker::rangeLoop(const std::stop_token& token) {
    const auto running = [&] { return !stopped_ && !token.stop_requested(); };
    for (;;) {
        RangeTask next;
        {
            std::unique_lock lock(mutex_);
            if (!rangeWake_.wait(lock, token, [&] { return !ranges_.empty(); })) return;
            next = std::move(ranges_.front());
            ranges_.pop_front();
        }
        const std::optional<RangeEnd> end = compareRange(next, running);
        // Unlike a unit, which is reported even without a result, a range without an end is not
        // reported at all.
        if (!end || stopped_) continue;
        std::lock_guard lock(mutex_);
        rangesDone_.emplace_back(std::move(next), *end);
    }
}
