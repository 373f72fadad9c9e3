#pragma once

#include "filter/Selection.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

inline constexpr int HistoryLimit = 16;
// Puts a folder that a run used first, drops every other entry equal to it under the
// name comparison (so the letter case last used wins), and keeps 16 entries.
void addToHistory(QStringList& history, const QString& folder);

// One folder field as it is kept: its drop-down list, newest first, and its text.
struct FolderField {
    QStringList history;
    QString text;

    bool operator==(const FolderField&) const = default;
};

// What the program keeps from one start to the next. The defaults are the window's
// state at its first start.
struct Settings {
    QPoint windowPos;
    // The size the user gave the window: width and height with the trees hidden, and
    // what the trees add after a run. Empty and 0: as the form is designed.
    QSize windowSize;
    int treePanel = 0;
    // The log's height beside the trees (the split handle's place; 0: as designed), and
    // whether the window was maximised.
    int logHeight = 0;
    bool maximized = false;
    bool createReport = true;
    FolderField folder1, folder2;
    Selection selection;
    // How a far side ([USER@]HOST:PATH) is reached: the ssh command with its options, the
    // program on the far side and its digest; empty: "ssh", "pairview" and xxh128. The
    // window's Far sides dialog edits them.
    QString sshCommand, remotePairview, remoteDigest;
    // The program that compares two files of a pair, "[Tools] Compare": a command line
    // with %1 and %2 for the files; empty: a common one found on the PATH. Only read.
    QString compareCommand;

    // Reads the file over these values. An entry that is missing, or not a number where
    // one is expected, keeps the value it would replace; history entries are appended
    // to the lists as they stand. Never fails.
    void load(const QString& iniPath);
    // Writes every value, the histories as Item0, Item1, ... in place of what the file
    // held. Creates the settings folder when it is missing. Fails with
    // "Unable to write to <iniPath>" and then leaves the old file whole.
    void save(const QString& iniPath) const;

    bool operator==(const Settings&) const = default;
};
