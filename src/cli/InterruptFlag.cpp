/*
 * A signal handler sets one process-wide flag on Ctrl+C, and InterruptFlag clears it, reads it and
 * puts the previous handler back.
 */
#include "cli/InterruptFlag.h"

namespace {
volatile sig_atomic_t interrupted = 0;

void onInterrupt(int) {
    interrupted = 1;
}
} // namespace

InterruptFlag::InterruptFlag() {
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // The first Ctrl+C also resets SIGINT to its default, so a second one ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    // Where SIGINT was already ignored, it stays ignored.
    if (sigaction(SIGINT, nullptr, &previous_) == 0 && previous_.sa_handler != SIG_IGN)
        installed_ = sigaction(SIGINT, &action, nullptr) == 0;
}

InterruptFlag::~InterruptFlag() {
    if (installed_) sigaction(SIGINT, &previous_, nullptr);
}

bool InterruptFlag::raised() const {
    return interrupted != 0;
}
