#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// A program that shows two files side by side, as a program and its arguments: never
// through a shell, so that a file's name stays one argument whatever it holds.
struct ToolCommand {
    QString program;
    QStringList arguments;

    bool operator==(const ToolCommand&) const = default;
};

// The graphical comparison programs looked for on the PATH when the settings name none.
QStringList commonCompareTools();

// The command for file1 and file2: the settings' command line (quotes group words;
// %1 and %2 stand for the files, which are added at the end when it names neither),
// else the first of the common programs found on the PATH. Nothing when neither is there.
std::optional<ToolCommand> compareCommandFor(const QString& configured, const QString& file1,
                                             const QString& file2);

// Starts the program and does not wait for it. 0, or the system's error number when it
// could not be started.
int startProgram(const ToolCommand& command);
// Tests put a recorder here; an empty starter restores the real one.
void setProgramStarter(std::function<int(const ToolCommand&)> starter);
