#pragma once

#include "engine/reading/Digest.h"
#include "filter/FieldRequest.h"
#include "filter/Selection.h"

#include <QString>
#include <QStringList>

// The choices of a headless check.
struct CheckOptions {
    SelectionMode mode = SelectionMode::AllFiles; // or Inclusion (--include), Exclusion (--exclude)
    QString extensions; // the comma list given with --include or --exclude
    bool skipHidden = false;
    bool everyFolder = false; // the list selects files only (--every-folder)
    bool fromDisk = false;    // every byte compared from the storage, not the cache
    QString reportFile;       // empty: no report
    bool json = false;
    bool quiet = false;
    // A far side ([USER@]HOST:PATH): the ssh command and its options, the far program,
    // the digest it hashes with ("sha256" or "xxh128"; empty: xxh128).
    QString ssh, remotePairview, digest;
    QString checkpoint;     // --checkpoint: where the run records its place
    qint64 timeLimitMs = 0; // --time-limit: 0 none
    FieldRequest fields;    // --compare, --mtime-tolerance
};

// The choices of a manifest: the selection as for a check, and where it goes.
struct ManifestOptions {
    DigestKind digest = DigestKind::Sha256;
    QString outputFile; // empty: standard output
    bool greeting = false;
};

// What the command line asks for. Arguments are decoded from their bytes losslessly,
// so a folder whose name is not UTF-8 is still found.
struct CommandLine {
    enum class Action { Window, Check, Manifest, Help, Version, Usage };
    Action action = Action::Window;
    QStringList folders; // the window: none, one or two; a check: two; a manifest: one
    CheckOptions check;  // the selection also for a manifest
    ManifestOptions manifest;
    QString error; // Usage: what is wrong with the command line
};

CommandLine parseCommandLine(const QStringList& arguments); // without the program's name
CommandLine parseCommandLine(int argc, char* argv[]);

// What a program that runs the check says of itself: pairview, or the MPI job's program.
struct ProgramTexts {
    QString name;  // as its manual page and its version line name it
    QString usage; // its "Usage:" lines
    QString about; // what it does, between those and the options
};
const ProgramTexts& pairviewTexts();

QString usageText(const ProgramTexts& program = pairviewTexts());
QString helpText(const ProgramTexts& program = pairviewTexts());
QString versionText(const ProgramTexts& program = pairviewTexts());

// Everything but the window: help, version, a usage error, the headless check and the
// manifest.
// Returns the exit status.
int runWithoutWindow(const CommandLine& command, char* programPath,
                     const ProgramTexts& program = pairviewTexts());
