/*
 * Shows modal error and information boxes, each through a seam that a test's handler can take
 * over. A handler gets the texts but not the parent window, which only the real box captures.
 */
#include "MessageBoxes.h"

#include "Seam.h"

#include <QApplication>
#include <QMessageBox>

namespace {
Seam<void(const QString&)> errorBox;
Seam<void(const QString&, const QString&)> informationBox;
} // namespace

// Compares character codes: a letter or digit lies above '.' and gains a full stop, while '.', '!'
// and ')' do not, so "Done!" stays as it is.
QString withFullStop(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}

void showErrorBox(QWidget* parent, const QString& message) {
    const auto box = [parent](const QString& text) {
        QMessageBox b(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                      QMessageBox::Ok, parent);
        b.exec();
    };
    // The full stop is added before the seam, so a handler sees the final wording.
    errorBox.call(box, withFullStop(message));
}

void showInformationBox(QWidget* parent, const QString& caption, const QString& text) {
    const auto box = [parent](const QString& title, const QString& message) {
        QMessageBox b(QMessageBox::Information, title, message, QMessageBox::Ok, parent);
        b.exec();
    };
    informationBox.call(box, caption, text);
}

void setErrorBoxHandler(std::function<void(const QString&)> h) {
    errorBox.replace(std::move(h));
}
void setInformationBoxHandler(std::function<void(const QString&, const QString&)> h) {
    informationBox.replace(std::move(h));
}
