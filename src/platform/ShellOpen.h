#pragma once

#include <QString>
#include <functional>

class QObject;

// Opens a file or folder with the desktop's own program for it (xdg-open). When xdg-open
// cannot be started, or ends saying it could not open the path, failed hears why
// ("Cannot open ..."), later, on context's thread, as long as context lives.
void openWithDesktop(const QString& path, QObject* context = nullptr,
                     std::function<void(const QString& why)> failed = {});
// Tests put a recorder here; an empty opener restores the desktop's.
void setShellOpener(std::function<void(const QString&)> opener);
