#pragma once

#include "filter/Selection.h"
#include "remote/FarOperand.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// How a far side is reached: the ssh command with its options (as rsync's -e), the
// program on the far side (as rsync's --rsync-path, read by the far shell as it stands,
// so "sudo pairview" works) and the digest the far side hashes with.
struct FarOptions {
    QString ssh;            // empty: "ssh"
    QString remotePairview; // empty: "pairview"
    QString digest;         // "xxh128" or "sha256"; empty: xxh128
    // Where the user names these, for a message that asks to: "with --remote-pairview"
    // (the default, for an empty text) or where the window's dialog is.
    QString namedWhere;
};

// The ssh command's words: blanks separate them, single or double quotes keep blanks
// inside one; no shell is involved. Raises PairviewError for an unterminated quote or
// an empty command.
QStringList splitCommandWords(const QString& command);

// A word as a POSIX shell reads it back unchanged: as it stands when it holds only
// characters no shell treats specially, else in single quotes.
QByteArray shellQuoted(const QByteArray& word);

// The local command that streams the far folder's manifest: the ssh words,
// -T -o BatchMode=yes, the login, then the far command with every argument quoted for
// the far shell, so that no name runs as a command there. The selection travels with
// it, so the far side never reads what is left out, and so does reading from the disk. Raises
// PairviewError for a login that ssh would take for an option.
std::vector<QByteArray> farCommand(const FarLocation& far, const FarOptions& options,
                                   const Selection& selection);
// The same way in, with a far command line that writes the far file's bytes (far.path)
// to standard output.
std::vector<QByteArray> farFileCommand(const FarLocation& far, const FarOptions& options);
