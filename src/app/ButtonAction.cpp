/*
 * Copies an action's text and enabled state to a button, at once and on each change, and passes
 * clicks back.
 */
#include "app/ButtonAction.h"

#include <QAction>
#include <QPushButton>

void bindButtonToAction(QPushButton* button, QAction* action) {
    const auto sync = [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    };
    sync();
    QObject::connect(action, &QAction::changed, button, sync);
    QObject::connect(button, &QPushButton::clicked, action, [action] { action->trigger(); });
}
