/*
 * Opens nameless scratch files; openTempFile picks the folder and turns a failure into an
 * exception.
 */
#include "TempFile.h"

#include "Error.h"
#include "FileNames.h"
#include "NameRules.h"

#include <QDir>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

QString temporaryFolder() {
    return QDir::tempPath();
}

UniqueFd temporaryFile(const QString& folder, int flags) {
    const QByteArray path = FileNames::encode(folder);
    UniqueFd fd(open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC | flags, 0600));
    // These errors can mean that O_TMPFILE is not supported; any other, such as EACCES, goes
    // straight back to the caller.
    if (fd.valid() ||
        (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT && errno != EINVAL))
        return fd;
    // File systems without O_TMPFILE: a name that is removed at once.
    QByteArray name = path + "/.pairview-XXXXXX";
    // mkostemp puts the chosen name over the X's in name, which unlink then needs.
    fd.reset(mkostemp(name.data(), O_CLOEXEC | flags));
    if (fd.valid()) unlink(name.constData());
    return fd;
}

UniqueFd openTempFile() {
    const QString folder = temporaryFolder();
    UniqueFd fd = temporaryFile(folder);
    if (!fd.valid()) {
        // Kept before the message is built, since those calls may change errno.
        const int error = errno;
        throw PairviewError(QStringLiteral("Cannot make a temporary file in %1. %2")
                                .arg(quoted(folder), systemErrorText(error)));
    }
    return fd;
}
