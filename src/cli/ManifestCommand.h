#pragma once

#include "cli/CommandLine.h"
#include "cli/InterruptFlag.h"

// Writes the manifest of one folder to standard output or to a file: the tree exactly
// as a check scans it, with a digest of each file. A file is written whole or not at
// all. Errors go to standard error as a check words them.
class ManifestCommand {
public:
    ManifestCommand(QString folder, CheckOptions selection, ManifestOptions options);
    // The exit status: 0 written, 2 trouble, 130 interrupted.
    int run();

private:
    void write();

    QString folder_;
    CheckOptions selection_;
    ManifestOptions options_;
    InterruptFlag interrupt_;
};
