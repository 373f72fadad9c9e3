#pragma once

#include "filter/Selection.h"

#include <QString>

class QWidget;

// "Save manifest..." of a tree's root: asks where (a file dialog), then writes the
// manifest of the folder with SHA-256 digests and the selection given, whole or not at
// all, while the window stays painted but takes no input. Raises the writer's errors
// and "Cannot create file ..." for the caller's error box. False when cancelled.
bool saveManifestOf(QWidget* window, const QString& folder, const Selection& selection);
