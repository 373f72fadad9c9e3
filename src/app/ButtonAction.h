#pragma once

class QAction;
class QPushButton;

// A button that takes its caption and enabled state from an action and triggers it.
void bindButtonToAction(QPushButton* button, QAction* action);
