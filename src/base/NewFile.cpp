/*
 * Hands the caller's write function an open device: the special file itself, or a temporary one
 * that commit renames over the target.
 */
#include "base/NewFile.h"

#include "base/Error.h"
#include "base/FileNames.h"

#include <QFile>
#include <QSaveFile>
#include <sys/stat.h>

bool writtenInPlace(const QString& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a device counts as one; a path that does not exist
    // yet gives false.
    return !path.isEmpty() && stat(FileNames::encode(path).constData(), &st) == 0 &&
           !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool saveNewFile(const QString& path, const std::function<bool(QFileDevice& file)>& write) {
    const auto cannotCreate = [&](const QFileDevice& file) {
        return PairviewError(QStringLiteral("Cannot create file \"%1\". %2")
                                 .arg(FileNames::displayName(path), file.errorString()));
    };
    if (writtenInPlace(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) throw cannotCreate(file);
        const bool whole = write(file);
        file.close();
        if (file.error() != QFileDevice::NoError) throw cannotCreate(file);
        return whole;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw cannotCreate(file);
    if (!write(file)) return false; // uncommitted, the new file goes
    // commit also fails when an earlier write did, even if write did not notice; the old file then
    // stays.
    if (!file.commit()) throw cannotCreate(file);
    return true;
}
