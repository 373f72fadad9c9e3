#pragma once

#include "remote/FarCommand.h"
#include "remote/FarOperand.h"

#include <QString>

// Copies one file of a far side (far.path) to a new local file, through the far side's
// own ssh command, for a program here (the desktop's, a comparison tool) to read; the
// copy is read-only. Waits for the copy. Raises PairviewError "Cannot fetch file ..."
// with ssh's or the far shell's words; no local file is left then.
void copyFarFile(const FarLocation& far, const FarOptions& options, const QString& localFile);
