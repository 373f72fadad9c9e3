#pragma once

#include "base/UniqueFd.h"

#include <QString>

// The folder for temporary files: $TMPDIR, else /tmp.
QString temporaryFolder();

// A read-write file in folder that no name leads to from the start (O_TMPFILE, or a name
// removed at once where the file system has none): it goes with its descriptor, on every
// way out, a crash included. flags are added to open's (O_APPEND). Invalid, with errno
// set, when none can be made.
UniqueFd temporaryFile(const QString& folder, int flags = 0);

// The same in temporaryFolder(); raises "Cannot make a temporary file in '<folder>'.
// <reason>".
UniqueFd openTempFile();
