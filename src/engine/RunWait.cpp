#include "RunWait.h"

#include <chrono>

namespace {
// Short against the 50 ms within which a person expects a window to answer.
constexpr auto Slice = std::chrono::milliseconds(4);
} // namespace

void RunWait::notify() {
    {
        std::lock_guard lock(mutex_);
        notified_ = true;
    }
    cv_.notify_one();
}

bool RunWait::pump() const {
    if (hooks_.pump) hooks_.pump();
    return !hooks_.running || hooks_.running();
}

bool RunWait::until(const std::function<bool()>& ready) {
    for (;;) {
        if (ready()) return true;
        {
            std::unique_lock lock(mutex_);
            cv_.wait_for(lock, Slice, [this] { return notified_; });
            notified_ = false;
        }
        if (ready()) return true;
        if (!pump()) return false;
    }
}
