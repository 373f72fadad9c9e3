#include "FolderPicker.h"

#include "Seam.h"

#include <QFileDialog>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
Seam<std::optional<QString>(const QString&, const QString&)> picker;
} // namespace

std::optional<QString> pickFolder(QWidget* parent, const QString& caption, const QString& start) {
    const auto dialog = [parent](const QString& title,
                                 const QString& folder) -> std::optional<QString> {
        // Qt's dialog keeps its history in QtProject.conf in the user's settings folder,
        // a file that is not ours to leave there: it goes to a folder of the dialog's own.
        const QTemporaryDir scratch;
        const QString aside = scratch.isValid() ? scratch.path() : QStringLiteral("/dev/null/x");
        for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, aside);
        const auto restore = qScopeGuard([] {
            const QString config =
                QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
            for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
                QSettings::setPath(format, QSettings::UserScope, config);
        });
        const QString chosen = QFileDialog::getExistingDirectory(
            parent, title, folder,
            QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks | QFileDialog::ReadOnly);
        if (chosen.isEmpty()) return std::nullopt;
        return chosen;
    };
    return picker.call(dialog, caption, start);
}

void setFolderPicker(FolderPickerFn p) {
    picker.replace(std::move(p));
}
