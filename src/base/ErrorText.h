#pragma once

#include <QString>

// How an error's message reaches the user, in a box or on a terminal: with a full stop
// added when its last character comes after "." in code order.
QString withFullStop(const QString& message);
