#include "FolderPicker.h"

#include <QFileDialog>

namespace {
FolderPickerFn& picker() {
    static FolderPickerFn p;
    return p;
}
} // namespace

std::optional<QString> pickFolder(QWidget* parent, const QString& caption, const QString& start) {
    if (picker()) return picker()(caption, start);
    const QString chosen = QFileDialog::getExistingDirectory(
        parent, caption, start,
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks | QFileDialog::ReadOnly);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

void setFolderPicker(FolderPickerFn p) {
    picker() = std::move(p);
}
