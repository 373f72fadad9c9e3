#pragma once

#include <QString>
#include <functional>

class QSaveFile;

// Writes a file that the user named, whole or not at all: the old file, if any, is
// replaced only once the new one is complete, and not when write says it stopped short
// (false, then returned). Raises "Cannot create file ..." with the system's reason, and
// whatever write raises.
bool saveNewFile(const QString& path, const std::function<bool(QSaveFile& file)>& write);
