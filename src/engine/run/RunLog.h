#pragma once

#include <QString>

// The lines of a run's log besides its findings. The engine logs the steps; whoever
// drives the run (the window, the command line) logs its start, its result
// (CompareResult::resultLine) and an abort, so that every driver tells a run in the same words.
namespace RunLog {

inline QString started() {
    return QStringLiteral("Compare prosess is started");
}
inline QString creatingTrees() {
    return QStringLiteral("Creating folder trees");
}
inline QString examiningFolder1() {
    return QStringLiteral("Examining folder 1...");
}
inline QString examiningFolder2() {
    return QStringLiteral("Examining folder 2...");
}
// How a folder's files were read when they were asked for from the storage.
inline QString readMethod(int folder, const QString& method) {
    return QStringLiteral("Folder %1: %2").arg(folder).arg(method);
}
inline QString aborted() {
    return QStringLiteral("Compare prosess was aborted");
}

} // namespace RunLog
