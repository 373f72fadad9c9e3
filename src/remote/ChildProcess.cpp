/*
 * Starts a program with its output and error on two pipes, and sees to it that the child is ended
 * and reaped. The constructor leaves a started child or throws. After that kill, tryWait and wait
 * share pid_, reaped_ and status_, and a call that finds reaped_ set returns at once.
 */
#include "remote/ChildProcess.h"

#include "base/Error.h"
#include "base/FileNames.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

// Owns what posix_spawn needs, on every way out.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

void makePipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
    int fds[2];
    // Close-on-exec: no other child keeps this pipe open, or its end would never come.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw PairviewError(QStringLiteral("Cannot make a pipe. ") + systemErrorText(errno));
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
}

constexpr auto Grace = std::chrono::milliseconds(300);

} // namespace

ChildProcess::ChildProcess(const std::vector<QByteArray>& argv) {
    // Local, so that this process's write ends close when the constructor is left; while they
    // stayed open, a reader of out_ or err_ would never see the end.
    UniqueFd outWrite, errWrite;
    makePipe(out_, outWrite);
    makePipe(err_, errWrite);
    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 are not close-on-exec, so 1 and 2 stay open in the program while the
    // pipe's own descriptors close.
    posix_spawn_file_actions_adddup2(&setup.actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&setup.actions, errWrite.get(), 2);
    // Its own group (pgid 0: its pid); signals back to their defaults, the mask emptied.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    // A signal ignored here would stay ignored across exec, and kill counts on SIGTERM.
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigemptyset(&none);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                                    POSIX_SPAWN_SETSIGMASK);
    // The pointers borrow argv's bytes, which outlive the spawn call; a null pointer must end the
    // list.
    std::vector<char*> args;
    for (const QByteArray& a : argv)
        args.push_back(const_cast<char*>(a.constData()));
    args.push_back(nullptr);
    const int error =
        posix_spawnp(&pid_, args[0], &setup.actions, &setup.attributes, args.data(), environ);
    if (error != 0) {
        pid_ = -1;
        throw PairviewError(
            QStringLiteral("Cannot run %1. %2")
                .arg(FileNames::decode(argv.front().toStdString()), systemErrorText(error)));
    }
}

ChildProcess::~ChildProcess() {
    kill();
}

void ChildProcess::kill() {
    // Once the child is reaped its number may be given to another process, so no signal is sent
    // then.
    if (pid_ < 0 || reaped_) return;
    ::kill(-pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + Grace;
    // tryWait reaps the child as soon as it has ended, which cuts the grace short.
    while (!tryWait() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // What is left of the group (a proxy command, say) goes too.
    ::kill(-pid_, SIGKILL);
    wait();
}

bool ChildProcess::tryWait() {
    if (pid_ < 0 || reaped_) return true;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    // 0 means still running, and an interrupted call counts as that too. Any other error counts as
    // ended, so the loop in kill stops.
    if (r == 0 || (r < 0 && errno == EINTR)) return false;
    reaped_ = true;
    status_ = r == pid_ ? status : 0;
    return true;
}

int ChildProcess::wait() {
    if (pid_ < 0 || reaped_) return status_;
    int status = 0;
    pid_t r;
    do
        r = waitpid(pid_, &status, 0);
    while (r < 0 && errno == EINTR);
    reaped_ = true;
    status_ = r == pid_ ? status : 0;
    return status_;
}
