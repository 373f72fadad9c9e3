/*
 * Suggests and asks for a manifest's file name, then writes the manifest through a wrapped pump
 * that also reports progress. The writer's text goes straight to the file's handle, and the
 * writer's result becomes the result of the save.
 */
#include "app/ManifestSaving.h"

#include "base/Error.h"
#include "base/FullIo.h"
#include "base/NewFile.h"
#include "engine/manifest/ManifestWriter.h"
#include "platform/SaveFilePicker.h"
#include "report/HtmlReport.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

std::optional<QString> askManifestFile(QWidget* window, const QString& folder) {
    // Without cleanPath a trailing slash would leave the name empty: "/data/photos/" gives
    // "photos". The root "/" still has none and falls back to "folder".
    const QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    const QString suggested = QDir::home().filePath(
        (name.isEmpty() ? QStringLiteral("folder") : name) + QStringLiteral(".mtree"));
    return pickSaveFile(window, QStringLiteral("Save manifest"), suggested,
                        QStringLiteral("Manifests (*.mtree)"));
}

bool writeManifestFile(const QString& file, const QString& folder, const Selection& selection,
                       RunHooks hooks, const std::function<void(std::uint64_t)>& progress) {
    return saveNewFile(file, [&](QFileDevice& out) {
        const ManifestWriter* writer = nullptr;
        // Taken out before hooks.pump is replaced, so that the wrapper calls the caller's pump.
        // The null writer keeps progress quiet until the constructor below has finished.
        const std::function<void()> pump = std::move(hooks.pump);
        hooks.pump = [&] {
            if (progress && writer) progress(writer->entries());
            if (pump) pump();
        };
        ManifestWriter writing({folder, selection, DigestKind::Sha256, false}, std::move(hooks));
        writer = &writing;
        return writing.write([&](std::string_view text) {
            if (const int error = FullIo::writeFully(out.handle(), text.data(), text.size()))
                throw PairviewError(ioErrorMessage(error));
        });
    });
}
