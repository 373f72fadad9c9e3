#pragma once

#include <functional>
#include <utility>

// A piece of the desktop that tests stand in for (a sound, a dialog, the shell): a test
// puts its own function in, and an empty function restores the real behaviour.
template <class Signature> class Seam;

template <class R, class... Args> class Seam<R(Args...)> {
public:
    void replace(std::function<R(Args...)> standIn) { standIn_ = std::move(standIn); }

    // The stand-in when a test has put one in, otherwise real (which may use more than the
    // stand-in is given, such as the parent window).
    template <class Real> R call(Real&& real, Args... args) const {
        if (standIn_) return standIn_(std::forward<Args>(args)...);
        return std::forward<Real>(real)(std::forward<Args>(args)...);
    }

private:
    std::function<R(Args...)> standIn_;
};
