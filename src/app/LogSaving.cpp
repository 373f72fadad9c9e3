#include "app/LogSaving.h"

#include "base/NewFile.h"
#include "platform/SaveFilePicker.h"

#include <QDateTime>
#include <QDir>
#include <QFileDevice>
#include <QPlainTextEdit>

bool saveLog(QWidget* window, const QPlainTextEdit& log) {
    // Named after the moment, so that the logs of several runs sort and do not collide.
    const QString suggested = QDir::home().filePath(
        QStringLiteral("pairview-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
        QStringLiteral(".log"));
    const std::optional<QString> file =
        pickSaveFile(window, QStringLiteral("Save log"), suggested,
                     QStringLiteral("Logs (*.log *.txt);;All files (*)"));
    if (!file) return false;
    QByteArray text = log.toPlainText().toUtf8();
    if (!text.isEmpty()) text += '\n';
    // A failed write shows in the commit, with the system's reason.
    saveNewFile(*file, [&](QFileDevice& out) {
        out.write(text);
        return true;
    });
    return true;
}
