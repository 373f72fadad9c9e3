/*
 * Writes through QSaveFile, which keeps the data in a temporary file until commit() puts it under
 * the final name; an exception from the callback also leaves it uncommitted.
 */
#include "app/NewFile.h"

#include "base/Error.h"
#include "base/FileNames.h"

#include <QSaveFile>

bool saveNewFile(const QString& path, const std::function<bool(QSaveFile& file)>& write) {
    QSaveFile file(path);
    const auto cannotCreate = [&] {
        return PairviewError(QStringLiteral("Cannot create file \"%1\". %2")
                                 .arg(FileNames::displayName(path), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly)) throw cannotCreate();
    if (!write(file)) return false; // uncommitted, the new file goes
    if (!file.commit()) throw cannotCreate();
    return true;
}
