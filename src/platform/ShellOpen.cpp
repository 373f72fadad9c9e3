#include "ShellOpen.h"

#include "Seam.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
Seam<void(const QString&)> opener;
} // namespace

void openWithDesktop(const QString& path) {
    opener.call([](const QString& p) { QDesktopServices::openUrl(QUrl::fromLocalFile(p)); }, path);
}

void setShellOpener(std::function<void(const QString&)> o) {
    opener.replace(std::move(o));
}
