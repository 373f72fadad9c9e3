#pragma once

#include <QString>
#include <functional>

// Opens a file or folder with the desktop's own program for it; the result is ignored.
void openWithDesktop(const QString& path);
// Tests put a recorder here; an empty opener restores the desktop's.
void setShellOpener(std::function<void(const QString&)> opener);
