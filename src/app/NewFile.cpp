#include "app/NewFile.h"

#include "base/Error.h"
#include "base/FileNames.h"

#include <QSaveFile>

void saveNewFile(const QString& path, const std::function<void(QSaveFile& file)>& write) {
    QSaveFile file(path);
    const auto cannotCreate = [&] {
        return PairviewError(QStringLiteral("Cannot create file \"%1\". %2")
                                 .arg(FileNames::displayName(path), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly)) throw cannotCreate();
    write(file);
    if (!file.commit()) throw cannotCreate();
}
