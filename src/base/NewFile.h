#pragma once

#include <QString>
#include <functional>

class QFileDevice;

// A path that names a device, a pipe or a socket (/dev/null, a FIFO): written as it is,
// never replaced by a new file, which as root would put a plain file in a device's place.
bool writtenInPlace(const QString& path);

// Writes a file that the user named, whole or not at all: the old file, if any, is
// replaced only once the new one is complete, and not when write says it stopped short
// (false, then returned). A device or a pipe is written in place. Raises "Cannot create
// file ..." with the system's reason, and whatever write raises.
bool saveNewFile(const QString& path, const std::function<bool(QFileDevice& file)>& write);
