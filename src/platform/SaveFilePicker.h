#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The file-save dialog: asks for the name of a new file, suggesting one. Returns the
// chosen file, or nothing when the user cancels.
std::optional<QString> pickSaveFile(QWidget* parent, const QString& caption,
                                    const QString& suggested, const QString& filter);

using SaveFilePickerFn =
    std::function<std::optional<QString>(const QString& caption, const QString& suggested)>;
// Tests answer the dialog here; an empty picker restores the real dialog.
void setSaveFilePicker(SaveFilePickerFn picker);
