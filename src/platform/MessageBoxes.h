#pragma once

#include "base/Error.h"
#include "base/ErrorText.h"

#include <QString>
#include <exception>
#include <functional>

class QWidget;

// The standard error box: the message as withFullStop words it, the application title
// as caption, the error icon.
void showErrorBox(QWidget* parent, const QString& message);
// A plain box with the information icon and one OK button.
void showInformationBox(QWidget* parent, const QString& caption, const QString& text);

// Tests record the boxes here instead of showing them; empty handlers restore the boxes.
void setErrorBoxHandler(std::function<void(const QString& text)> handler);
void setInformationBoxHandler(
    std::function<void(const QString& caption, const QString& text)> handler);

// Every command handler runs its body through here: a failure that leaves it is shown
// in the standard error box, and the program carries on. Returns false after a failure.
template <class F> bool runGuarded(QWidget* parent, F&& body) {
    try {
        body();
        return true;
    } catch (const PairviewError& e) {
        showErrorBox(parent, e.message());
    } catch (const std::exception& e) {
        showErrorBox(parent, QString::fromLocal8Bit(e.what()));
    }
    return false;
}
