#include "mpi/LocalWorker.h"

LocalWorker::LocalWorker(UnitSides sides) : sides_(std::move(sides)) {
    for (unsigned i = 0; i < AtOnce; ++i)
        threads_.emplace_back([this](std::stop_token token) { loop(token); });
}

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

void LocalWorker::stop() {
    stopped_ = true;
    std::lock_guard lock(mutex_);
    given_.clear();
}

void LocalWorker::loop(const std::stop_token& token) {
    const auto running = [&] { return !stopped_ && !token.stop_requested(); };
    for (;;) {
        std::pair<std::size_t, Unit> next;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, token, [&] { return !given_.empty(); })) return;
            next = std::move(given_.front());
            given_.pop_front();
        }
        std::optional<UnitResult> result = doUnit(next.second, sides_, running);
        if (stopped_) continue;
        std::lock_guard lock(mutex_);
        done_.emplace_back(next.first, std::move(result));
    }
}
