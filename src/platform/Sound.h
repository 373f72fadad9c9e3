#pragma once

#include <functional>

// Feedback without a message: the desktop's event sounds.
enum class Sound { Error, Warning, Information };

void playEventSound(Sound sound);
// Tests put a recorder here; an empty player restores the desktop's sounds.
void setSoundPlayer(std::function<void(Sound)> player);
