#include "MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace {
std::function<void(const QString&)>& errorHandler() {
    static std::function<void(const QString&)> h;
    return h;
}
std::function<void(const QString&, const QString&)>& infoHandler() {
    static std::function<void(const QString&, const QString&)> h;
    return h;
}
} // namespace

void showErrorBox(QWidget* parent, const QString& message) {
    const QString text = withFullStop(message);
    if (errorHandler()) return errorHandler()(text);
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parent);
    box.exec();
}

void showInformationBox(QWidget* parent, const QString& caption, const QString& text) {
    if (infoHandler()) return infoHandler()(caption, text);
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

void setErrorBoxHandler(std::function<void(const QString&)> h) {
    errorHandler() = std::move(h);
}
void setInformationBoxHandler(std::function<void(const QString&, const QString&)> h) {
    infoHandler() = std::move(h);
}
