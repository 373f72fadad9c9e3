/*
 * Asks for a file name to save to, through Qt's dialog or the function a test has put in its
 * place.
 */
#include "SaveFilePicker.h"

#include "Seam.h"

#include <QFileDialog>

namespace {
Seam<std::optional<QString>(const QString&, const QString&)> picker;
} // namespace

std::optional<QString> pickSaveFile(QWidget* parent, const QString& caption,
                                    const QString& suggested, const QString& filter) {
    // The filter is captured because the seam passes on only the caption and the suggested name.
    const auto dialog = [parent, &filter](const QString& title,
                                          const QString& file) -> std::optional<QString> {
        const QString chosen = QFileDialog::getSaveFileName(parent, title, file, filter);
        if (chosen.isEmpty()) return std::nullopt;
        return chosen;
    };
    return picker.call(dialog, caption, suggested);
}

void setSaveFilePicker(SaveFilePickerFn p) {
    picker.replace(std::move(p));
}
