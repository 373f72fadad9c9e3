/*
 * Runs the far command as a child process and turns its output into consumer calls and, at the
 * end, one error text. The constructor starts a thread in read(), which polls the child's two
 * pipes and a wake pipe; standard output passes through GreetingFilter before the consumer sees
 * it. After the loop the child is killed or waited for, its status is turned into a message, and
 * error and done are published under the mutex. waitFor() watches done, while finish() joins the
 * thread first and so reads error without the lock.
 */
#include "remote/FarStream.h"

#include "base/Error.h"
#include "remote/ChildProcess.h"

#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::size_t ChunkBytes = 64 * 1024;
// A login banner is skipped line by line; a longer line cannot be the greeting.
constexpr std::size_t LongestBannerLine = 4096;
// read() drops the oldest bytes above this, so a message is made from the end of what the far side
// said and memory stays bounded.
constexpr std::size_t KeptErrorBytes = 16 * 1024;

// The far side's standard error as a message: the far pairview's own name before it goes,
// so that its error reads as the same error here.
QString trimmedText(const QByteArray& bytes) {
    QString text = QString::fromLocal8Bit(bytes);
    text.remove(u'\r');
    text = text.trimmed();
    // Tested after trimming, since leading white space would hide the name; 10 is the length of
    // the prefix with its blank.
    if (text.startsWith(QStringLiteral("pairview: "))) text.remove(0, 10);
    return text;
}

// Hands the manifest on once the greeting has passed; skips what comes before it.
class GreetingFilter {
public:
    // Both members are views, so the greeting's string must outlive the filter. "PAIRVIEW-MANIFEST
    // 1" has its blank at 17, so word_ is the first 18 characters. A greeting without a blank
    // would leave word_ empty, and every other line would then count as a wrong version.
    explicit GreetingFilter(std::string_view greeting)
        : greeting_(greeting), word_(greeting.substr(0, greeting.find(' ') + 1)) {}

    // The manifest's part of the chunk, empty while the greeting has not come.
    std::string_view pass(std::string_view chunk, const QString& host) {
        if (greeted_) return chunk;
        while (!chunk.empty()) {
            const std::size_t end = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, end);
            // line_ carries the start of a line over to the next chunk, because a read can end
            // anywhere. A piece that would take it past the limit is not added.
            if (line_.size() + piece.size() <= LongestBannerLine) line_.append(piece);
            if (end == std::string_view::npos) return {};
            chunk.remove_prefix(end + 1);
            if (line_ == greeting_) {
                greeted_ = true;
                // The rest of this chunk is manifest already. It is empty when the chunk ended
                // with the greeting, and read() then leaves the consumer alone.
                return chunk;
            }
            if (line_.starts_with(word_))
                throw PairviewError(
                    QStringLiteral("The pairview on %1 writes another manifest version (%2); "
                                   "this one reads %3")
                        .arg(host, QString::fromLatin1(line_.data(), qsizetype(line_.size())),
                             QString::fromLatin1(greeting_.data(), qsizetype(greeting_.size()))));
            line_.clear();
        }
        return {};
    }
    bool greeted() const { return greeted_; }

private:
    std::string_view greeting_, word_; // word_: the greeting's first word and its blank
    std::string line_;
    bool greeted_ = false;
};

} // namespace

// What the stream's thread shares with its callers. stopped and bytes are atomic because they are
// used without the mutex.
struct FarStream::State {
    ChildProcess child;
    UniqueFd wakeRead, wakeWrite; // stop() wakes the stream's thread through this pipe
    std::atomic<bool> stopped{false};
    std::atomic<std::uint64_t> bytes{0};
    std::mutex mutex; // guards done and error
    std::condition_variable ended;
    bool done = false;
    QString error;

    explicit State(const std::vector<QByteArray>& command) : child(command) {
        int fds[2];
        // Non-blocking, so that repeated calls of stop() cannot hang on a full pipe;
        // close-on-exec, so that programs started later do not inherit the ends.
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            throw PairviewError(QStringLiteral("Cannot make a pipe. ") + systemErrorText(errno));
        wakeRead.reset(fds[0]);
        wakeWrite.reset(fds[1]);
    }
};

// namedWhere completes the sentence "name it ..." in the message for status 127, hence the wording
// of its default.
FarStream::FarStream(FarLocation far, const std::vector<QByteArray>& command, std::string greeting,
                     Consumer consumer, std::stop_token stop, QString namedWhere)
    : far_(std::move(far)),
      namedWhere_(namedWhere.isEmpty() ? QStringLiteral("with --remote-pairview")
                                       : std::move(namedWhere)),
      greeting_(std::move(greeting)), consumer_(std::move(consumer)),
      state_(std::make_unique<State>(command)) {
    // Started in the body, when the members that read() uses are all initialized.
    thread_ = std::thread([this] { read(); });
    // If the stop was requested already, the callback runs right here inside emplace; state_
    // exists by then, so that works.
    onStop_.emplace(std::move(stop), [this] { this->stop(); });
}

// stop() has to come before the join: read() may be in a poll without a timeout, and the join
// would wait as long as the far side stays silent.
FarStream::~FarStream() {
    onStop_.reset(); // waits for a stop under way on another thread
    stop();
    if (thread_.joinable()) thread_.join();
}

void FarStream::stop() {
    // The flag is set before the byte is written, so that the thread finds it when it wakes. The
    // byte is not read back, so the pipe stays readable and a later poll returns at once; a write
    // that fails on a full pipe loses nothing for the same reason.
    state_->stopped = true;
    const char wake = 1;
    [[maybe_unused]] const ssize_t n = ::write(state_->wakeWrite.get(), &wake, 1);
}

bool FarStream::waitFor(int timeoutMs) {
    std::unique_lock lock(state_->mutex);
    // The predicate covers a stream that ended before this call as well as a spurious wake-up; on
    // a timeout the result is false.
    return state_->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return state_->done; });
}

void FarStream::finish() {
    if (thread_.joinable()) thread_.join();
    // A stop silences an error that was recorded before it, too.
    if (!state_->error.isEmpty() && !state_->stopped) throw PairviewError(state_->error);
}

std::uint64_t FarStream::bytes() const {
    return state_->bytes;
}

void FarStream::read() {
    State& s = *state_;
    ChildProcess& child = s.child;
    GreetingFilter greeting(greeting_);
    QByteArray errors;
    QString trouble; // raised by the consumer or the greeting: it comes first
    std::vector<char> buffer(ChunkBytes);
    bool outOpen = true, errOpen = true;
    // Standard error is read on after standard output has ended, since the reason for a failure
    // may still be in it.
    while ((outOpen || errOpen) && !s.stopped) {
        // poll skips an entry whose descriptor is negative and reports no events for it, so a
        // closed pipe drops out while the indexes stay the same.
        pollfd fds[3] = {{s.wakeRead.get(), POLLIN, 0},
                         {outOpen ? child.outFd() : -1, POLLIN, 0},
                         {errOpen ? child.errFd() : -1, POLLIN, 0}};
        // Once the manifest has ended, a grandchild may hold standard error open: the
        // child's own end decides.
        const int timeout = outOpen ? -1 : 100;
        const int ready = poll(fds, 3, timeout);
        if (ready < 0 && errno != EINTR) break;
        // poll returns 0 only with the 100 ms timeout, that is, after standard output was closed.
        if (ready == 0 && child.tryWait()) break;
        // Any event counts, not just POLLIN: a hang-up can come alone, and the read that follows
        // then sees the end and closes the pipe.
        if (fds[1].revents) {
            const ssize_t n = ::read(child.outFd(), buffer.data(), buffer.size());
            if (n <= 0 && !(n < 0 && errno == EINTR)) {
                outOpen = false;
                child.closeOut();
            } else if (n > 0) {
                // An exception that left the thread's function would end the whole program, so it
                // is kept as text and the loop is left.
                try {
                    const std::string_view part =
                        greeting.pass(std::string_view(buffer.data(), std::size_t(n)), far_.host);
                    if (!part.empty()) {
                        s.bytes += part.size();
                        consumer_(part);
                    }
                } catch (const PairviewError& e) {
                    trouble = e.message();
                    break;
                } catch (const std::exception& e) {
                    trouble = QString::fromLocal8Bit(e.what());
                    break;
                }
            }
        }
        if (fds[2].revents) {
            const ssize_t n = ::read(child.errFd(), buffer.data(), buffer.size());
            if (n <= 0 && !(n < 0 && errno == EINTR)) {
                errOpen = false;
                child.closeErr();
            } else if (n > 0) {
                errors.append(buffer.data(), n);
                if (errors.size() > qsizetype(KeptErrorBytes))
                    errors.remove(0, errors.size() - qsizetype(KeptErrorBytes));
            }
        }
    }
    // After trouble or a stop nobody reads the pipes any more; a child still writing could block
    // on a full one, and waiting for it would not end.
    if (s.stopped || !trouble.isEmpty())
        child.kill();
    else
        child.wait();

    const int status = child.status();
    QString error = trouble;
    // After a stop the status only shows the kill, so it is not turned into a message.
    if (error.isEmpty() && !s.stopped) {
        const QString text = trimmedText(errors);
        // Tested first, because WEXITSTATUS has a meaning only for a process that exited by
        // itself.
        if (WIFSIGNALED(status)) {
            error = QStringLiteral("The manifest from %1 was cut off").arg(far_.host);
        } else if (const int code = WEXITSTATUS(status); code == 255) {
            // ssh's own failure, or a far program that a signal ended after it had begun.
            if (text.contains(QStringLiteral("Host key verification failed")))
                error = text + QStringLiteral(" To accept the key of %1, run 'ssh %2' once in a "
                                              "terminal")
                                   .arg(far_.host, far_.login);
            else if (!text.isEmpty())
                error = text;
            else if (greeting.greeted())
                error = QStringLiteral("The manifest from %1 was cut off").arg(far_.host);
            else
                error = QStringLiteral("ssh could not reach %1").arg(far_.host);
        } else if (code == 127) {
            // 127 is the shell's status for a command it cannot find.
            error = QStringLiteral("pairview was not found on %1; name it %2")
                        .arg(far_.host, namedWhere_);
        } else if (code != 0) {
            error = text.isEmpty() ? QStringLiteral("The pairview on %1 failed with status %2")
                                         .arg(far_.host)
                                         .arg(code)
                                   : text;
            // The far folder's own check: which machine it was missing on.
            static const QRegularExpression missing(
                QStringLiteral("^Folder '.*' doesn't exist\\.$"),
                QRegularExpression::DotMatchesEverythingOption);
            // The full stop is cut off and set again after the host: "Folder '/a' doesn't exist."
            // from box becomes "Folder '/a' doesn't exist on box." A line break in the folder's
            // name still matches, as the dot takes it too.
            if (missing.match(error).hasMatch())
                error = error.chopped(1) + QStringLiteral(" on %1.").arg(far_.host);
        } else if (!greeting.greeted()) {
            error = QStringLiteral("No manifest came from %1").arg(far_.host);
        }
    }
    {
        // Both are set under one lock, so whoever sees done also sees the final error.
        std::lock_guard lock(s.mutex);
        s.error = error;
        s.done = true;
    }
    s.ended.notify_all();
}
