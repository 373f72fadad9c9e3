#include "app/ManifestSaving.h"

#include "base/Error.h"
#include "base/FileNames.h"
#include "base/FullIo.h"
#include "engine/ManifestWriter.h"
#include "platform/SaveFilePicker.h"
#include "report/HtmlReport.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

std::optional<QString> askManifestFile(QWidget* window, const QString& folder) {
    const QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    const QString suggested = QDir::home().filePath(
        (name.isEmpty() ? QStringLiteral("folder") : name) + QStringLiteral(".mtree"));
    return pickSaveFile(window, QStringLiteral("Save manifest"), suggested,
                        QStringLiteral("Manifests (*.mtree)"));
}

bool writeManifestFile(const QString& file, const QString& folder, const Selection& selection,
                       RunHooks hooks, const std::function<void(std::uint64_t)>& progress) {
    const auto cannotCreate = [&](const QString& why) {
        return PairviewError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(FileNames::displayName(file), why));
    };
    // A new file that takes the old one's place only when complete: uncommitted, it goes.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) throw cannotCreate(out.errorString());
    const ManifestWriter* writer = nullptr;
    const std::function<void()> pump = std::move(hooks.pump);
    hooks.pump = [&] {
        if (progress && writer) progress(writer->entries());
        if (pump) pump();
    };
    ManifestWriter writing({folder, selection, DigestKind::Sha256, false}, std::move(hooks));
    writer = &writing;
    const bool whole = writing.write([&](std::string_view text) {
        if (const int error = FullIo::writeFully(out.handle(), text.data(), text.size()))
            throw PairviewError(ioErrorMessage(error));
    });
    if (!whole) return false;
    if (!out.commit()) throw cannotCreate(out.errorString());
    return true;
}
