#include "ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
std::function<void(const QString&)>& opener() {
    static std::function<void(const QString&)> o;
    return o;
}
} // namespace

void openWithDesktop(const QString& path) {
    if (opener())
        opener()(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void setShellOpener(std::function<void(const QString&)> o) {
    opener() = std::move(o);
}
