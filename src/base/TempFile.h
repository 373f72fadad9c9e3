#pragma once

#include "base/UniqueFd.h"

#include <QString>

// A file in the system's folder for temporary files ($TMPDIR, else /tmp) that has no name
// from the start: it goes with its descriptor, on every way out, a crash included.
// Raises "Cannot make a temporary file in '<folder>'. <reason>".
UniqueFd openTempFile();
