#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The folder-browse dialog: folders only, the start folder selected when it exists.
// Returns the chosen folder, or nothing when the user cancels.
std::optional<QString> pickFolder(QWidget* parent, const QString& caption, const QString& start);

using FolderPickerFn =
    std::function<std::optional<QString>(const QString& caption, const QString& start)>;
// Tests answer the dialog here; an empty picker restores the real dialog.
void setFolderPicker(FolderPickerFn picker);
