#include "ShellOpen.h"

#include "Seam.h"
#include "base/Error.h"
#include "base/FileNames.h"
#include "base/UniqueFd.h"

#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

Seam<void(const QString&)> opener;

QString cannotOpen(const QString& path, const QString& why) {
    return QStringLiteral("Cannot open \"%1\". %2").arg(FileNames::displayName(path), why);
}

// xdg-open's exit statuses, as its manual gives them.
QString statusText(const siginfo_t& info) {
    if (info.si_code != CLD_EXITED)
        return QStringLiteral("xdg-open was ended by signal %1").arg(info.si_status);
    switch (info.si_status) {
    case 1:
        return QStringLiteral("xdg-open was called wrongly (status 1)");
    case 2:
        return QStringLiteral("xdg-open found no such file (status 2)");
    case 3:
        return QStringLiteral("xdg-open found no tool it needs (status 3)");
    case 4:
        return QStringLiteral("xdg-open could not open it (status 4)");
    default:
        return QStringLiteral("xdg-open ended with status %1").arg(info.si_status);
    }
}

// Watches one xdg-open on the thread of the object it belongs to, and reaps it. Gone with
// that object: the opener then ends unwatched, reaped when the program ends.
class OpenerWatch : public QObject {
public:
    OpenerWatch(QObject* context, UniqueFd process, QString path,
                std::function<void(const QString&)> failed)
        : QObject(context), process_(std::move(process)), path_(std::move(path)),
          failed_(std::move(failed)), ended_(process_.get(), QSocketNotifier::Read) {
        connect(&ended_, &QSocketNotifier::activated, this, [this] { reap(); });
    }

private:
    void reap() {
        ended_.setEnabled(false);
        siginfo_t info{};
        if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(process_.get()), &info,
                   WEXITED) == 0 &&
            (info.si_code != CLD_EXITED || info.si_status != 0))
            failed_(cannotOpen(path_, statusText(info)));
        deleteLater();
    }

    UniqueFd process_; // a pidfd: readable once the process has ended
    QString path_;
    std::function<void(const QString&)> failed_;
    QSocketNotifier ended_;
};

void startOpener(const QString& path, QObject* context,
                 std::function<void(const QString&)> failed) {
    QByteArray program("xdg-open"), bytes = FileNames::encode(path);
    char* argv[] = {program.data(), bytes.data(), nullptr};
    pid_t pid = 0;
    if (const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ)) {
        if (failed && context) failed(cannotOpen(path, systemErrorText(error)));
        return;
    }
    // By number: glibc 2.36's header declares pidfd_open for C only.
    UniqueFd process(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    if (!failed || !context || !process.valid()) {
        // Nobody listens: this thread takes its exit status when it ends.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
        return;
    }
    new OpenerWatch(context, std::move(process), path, std::move(failed));
}

} // namespace

void openWithDesktop(const QString& path, QObject* context,
                     std::function<void(const QString& why)> failed) {
    opener.call([&](const QString& p) { startOpener(p, context, std::move(failed)); }, path);
}

void setShellOpener(std::function<void(const QString&)> o) {
    opener.replace(std::move(o));
}
