#pragma once

#include <QString>

// The per-user settings folder with a trailing delimiter: $XDG_CONFIG_HOME when it is
// set and absolute, else $HOME/.config, else the password database's home + "/.config".
// Fails with "A call to an OS function failed" when none is known.
QString appDataFolder();
// Creates the folder (mode 0700) when it is missing; false when that fails.
bool ensureFolder(const QString& folder);

// The program file's name with its extension replaced by ".ini" (appended when it has none).
QString iniFileNameFor(const QString& programPath);
