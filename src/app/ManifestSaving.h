#pragma once

#include "engine/run/RunHooks.h"
#include "filter/Selection.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

// Where "Save manifest..." of a tree's root goes: asked in a file dialog that suggests
// the folder's name with ".mtree" in the home folder; nothing when cancelled.
std::optional<QString> askManifestFile(QWidget* window, const QString& folder);

// Writes the manifest of folder to file with SHA-256 digests and the selection given,
// whole or not at all: a stop through hooks.running leaves no file and returns false.
// progress hears the entries written so far at each pump. Raises the writer's errors
// and "Cannot create file ..." for the caller's error box.
bool writeManifestFile(const QString& file, const QString& folder, const Selection& selection,
                       RunHooks hooks, const std::function<void(std::uint64_t)>& progress);
