#include "CompareTool.h"

#include "Seam.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

Seam<bool(const ToolCommand&)> starter;

// Puts the files in for %1 and %2 in one pass, so that a name holding "%2" stays as it is.
QString substituted(const QString& word, const QString& file1, const QString& file2, bool& named) {
    QString out;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word[i] == u'%' && i + 1 < word.size() &&
            (word[i + 1] == u'1' || word[i + 1] == u'2')) {
            out += word[i + 1] == u'1' ? file1 : file2;
            named = true;
            ++i;
        } else {
            out += word[i];
        }
    }
    return out;
}

} // namespace

QStringList commonCompareTools() {
    return {QStringLiteral("meld"), QStringLiteral("kdiff3"), QStringLiteral("kompare"),
            QStringLiteral("diffuse"), QStringLiteral("xxdiff")};
}

std::optional<ToolCommand> compareCommandFor(const QString& configured, const QString& file1,
                                             const QString& file2) {
    const QStringList words = QProcess::splitCommand(configured);
    if (!words.isEmpty()) {
        ToolCommand command{words.first(), {}};
        bool named = false;
        for (qsizetype i = 1; i < words.size(); ++i)
            command.arguments << substituted(words[i], file1, file2, named);
        if (!named) command.arguments << file1 << file2;
        return command;
    }
    for (const QString& tool : commonCompareTools())
        if (const QString found = QStandardPaths::findExecutable(tool); !found.isEmpty())
            return ToolCommand{found, {file1, file2}};
    return std::nullopt;
}

bool startProgram(const ToolCommand& command) {
    return starter.call(
        [](const ToolCommand& c) { return QProcess::startDetached(c.program, c.arguments); },
        command);
}

void setProgramStarter(std::function<bool(const ToolCommand&)> s) {
    starter.replace(std::move(s));
}
