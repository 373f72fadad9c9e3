/*
 * Copies a far file into a new local one by running the far command and writing its standard
 * output to disk. The local file stays only when every step succeeds: until the guard is dismissed
 * at the end, each failure throws and removes it.
 */
#include "remote/FarCopy.h"

#include "base/Error.h"
#include "base/FileNames.h"
#include "base/FullIo.h"
#include "base/UniqueFd.h"
#include "remote/ChildProcess.h"

#include <QScopeGuard>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

void copyFarFile(const FarLocation& far, const FarOptions& options, const QString& localFile) {
    const auto fail = [&](const QString& why) {
        return PairviewError(QStringLiteral("Cannot fetch file \"%1\". %2")
                                 .arg(FileNames::displayName(far.operand()), why));
    };
    const QByteArray local = FileNames::encode(localFile);
    // O_EXCL refuses a name that exists, and the guard is set only after this succeeds, so a file
    // that was there before is never removed.
    const UniqueFd out(open(local.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.valid()) throw fail(systemErrorText(errno));
    auto removeLocal = qScopeGuard([&local] { unlink(local.constData()); });
    // Declared after the guard, so on a throw the child is ended before the file is unlinked.
    ChildProcess child(farFileCommand(far, options));
    char buffer[64 << 10];
    for (;;) {
        const ssize_t n = read(child.outFd(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (const int error = FullIo::writeFully(out.get(), buffer, std::size_t(n)))
            throw fail(systemErrorText(error));
    }
    QByteArray errors;
    for (;;) {
        const ssize_t n = read(child.errFd(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        errors.append(buffer, n);
    }
    const int status = child.wait();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const QString words = QString::fromLocal8Bit(errors).trimmed();
        // The child's own error text comes first; without any, exit status 1 is reported as 1 and
        // an end by signal as -1.
        throw fail(words.isEmpty() ? QStringLiteral("ssh ended with status %1")
                                         .arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                                   : words);
    }
    if (fchmod(out.get(), 0400) != 0) throw fail(systemErrorText(errno));
    removeLocal.dismiss();
}
