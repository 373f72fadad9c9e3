#include "FolderPicker.h"

#include "Seam.h"

#include <QFileDialog>

namespace {
Seam<std::optional<QString>(const QString&, const QString&)> picker;
} // namespace

std::optional<QString> pickFolder(QWidget* parent, const QString& caption, const QString& start) {
    const auto dialog = [parent](const QString& title,
                                 const QString& folder) -> std::optional<QString> {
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
