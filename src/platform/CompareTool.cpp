#include "CompareTool.h"

#include "Seam.h"
#include "base/FileNames.h"

#include <QProcess>
#include <QStandardPaths>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

Seam<int(const ToolCommand&)> starter;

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

// Names are bytes: each argument goes to the program as the bytes it stands for, also
// where a name is not UTF-8 (QProcess would put a replacement character there).
int spawnDetached(const ToolCommand& c) {
    std::vector<QByteArray> bytes{FileNames::encode(c.program)};
    for (const QString& a : c.arguments)
        bytes.push_back(FileNames::encode(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ))
        return error;
    // Nobody waits for the program; this thread takes its exit status when it ends.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return 0;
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

int startProgram(const ToolCommand& command) {
    return starter.call(spawnDetached, command);
}

void setProgramStarter(std::function<int(const ToolCommand&)> s) {
    starter.replace(std::move(s));
}
