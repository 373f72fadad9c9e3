#pragma once

#include "base/UniqueFd.h"

#include <QByteArray>
#include <sys/types.h>
#include <vector>

// One child program with its standard output and error on pipes and nothing on its
// input. It runs in a process group of its own, so that a Ctrl+C at the terminal reaches
// only this program, which then stops the child itself. The owner ends it on every way
// out: the destructor kills the whole group and reaps the child.
class ChildProcess {
public:
    // Starts argv[0], found through PATH. Raises PairviewError when it cannot be run.
    explicit ChildProcess(const std::vector<QByteArray>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    int outFd() const { return out_.get(); }
    int errFd() const { return err_.get(); }
    void closeOut() { out_.reset(); }
    void closeErr() { err_.reset(); }

    // Asks the group to end (SIGTERM), then ends it (SIGKILL) when the child is still
    // there after a short grace, and reaps the child. Idempotent.
    void kill();
    // Waits for the child's end and returns its wait status. Idempotent.
    int wait();
    // Reaps the child when it has ended, without waiting.
    bool tryWait();
    int status() const { return status_; }
    bool exited() const { return reaped_; }

private:
    pid_t pid_ = -1;
    UniqueFd out_, err_;
    bool reaped_ = false;
    int status_ = 0;
};
