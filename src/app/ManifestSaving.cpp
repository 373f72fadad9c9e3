#include "app/ManifestSaving.h"

#include "app/NewFile.h"
#include "base/Error.h"
#include "base/FullIo.h"
#include "engine/ManifestWriter.h"
#include "platform/SaveFilePicker.h"
#include "report/HtmlReport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QWidget>

bool saveManifestOf(QWidget* window, const QString& folder, const Selection& selection) {
    const QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    const QString suggested = QDir::home().filePath(
        (name.isEmpty() ? QStringLiteral("folder") : name) + QStringLiteral(".mtree"));
    const std::optional<QString> file = pickSaveFile(
        window, QStringLiteral("Save manifest"), suggested, QStringLiteral("Manifests (*.mtree)"));
    if (!file) return false;

    saveNewFile(*file, [&](QSaveFile& out) {
        window->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([window] {
            QApplication::restoreOverrideCursor();
            window->setEnabled(true);
        });
        RunHooks hooks;
        // The window is painted while the folder is read; it takes no input meanwhile.
        hooks.pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
        ManifestWriter writer({folder, selection, DigestKind::Sha256, false}, std::move(hooks));
        writer.write([&](std::string_view text) {
            if (const int error = FullIo::writeFully(out.handle(), text.data(), text.size()))
                throw PairviewError(ioErrorMessage(error));
        });
    });
    return true;
}
