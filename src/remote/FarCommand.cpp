#include "remote/FarCommand.h"

#include "base/Error.h"
#include "base/FileNames.h"

namespace {

QByteArray encoded(const QString& text) {
    return FileNames::encode(text);
}

bool isPlain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("_-+./=,:@%").contains(c);
}

// ssh starts the far command in the home folder, where "~/x" leads; a quoted "~" would
// not be expanded.
QString fromHome(const QString& path) {
    if (path.isEmpty() || path == QStringLiteral("~")) return QStringLiteral(".");
    if (path.startsWith(QStringLiteral("~/")))
        return path.size() == 2 ? QStringLiteral(".") : path.mid(2);
    return path;
}

} // namespace

QStringList splitCommandWords(const QString& command) {
    QStringList words;
    QString word;
    bool inWord = false;
    char16_t quote = 0;
    for (const QChar c : command) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c.unicode();
            inWord = true;
        } else if (c.unicode() <= 32) {
            if (inWord) words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote)
        throw PairviewError(
            QStringLiteral("The ssh command %1 has an unterminated quote").arg(command));
    if (inWord) words << word;
    if (words.isEmpty()) throw PairviewError(QStringLiteral("The ssh command is empty"));
    return words;
}

QByteArray shellQuoted(const QByteArray& word) {
    bool plain = !word.isEmpty();
    for (const char c : word)
        plain = plain && isPlain(c);
    if (plain) return word;
    QByteArray quoted = "'";
    for (const char c : word) {
        if (c == '\'')
            quoted += "'\\''"; // close, an escaped quote, reopen
        else
            quoted += c;
    }
    return quoted + '\'';
}

namespace {

// The ssh words, ours, and the login: what every far command runs through.
std::vector<QByteArray> sshWords(const FarLocation& far, const FarOptions& options) {
    // A login that begins with a dash would reach ssh as an option (-oProxyCommand=...).
    if (far.login.startsWith(u'-'))
        throw PairviewError(QStringLiteral("Invalid host name: %1").arg(far.login));
    const QStringList ssh =
        splitCommandWords(options.ssh.isEmpty() ? QStringLiteral("ssh") : options.ssh);
    std::vector<QByteArray> argv;
    argv.push_back(encoded(ssh.front()));
    for (const char* word : {"-T", "-o", "BatchMode=yes"})
        argv.emplace_back(word);
    for (qsizetype i = 1; i < ssh.size(); ++i)
        argv.push_back(encoded(ssh[i]));
    argv.push_back(encoded(far.login));
    return argv;
}

} // namespace

std::vector<QByteArray> farCommand(const FarLocation& far, const FarOptions& options,
                                   const Selection& selection) {
    std::vector<QByteArray> argv = sshWords(far, options);
    // ssh joins the far command's words with blanks and hands the line to the far shell.
    QByteArray line =
        options.remotePairview.isEmpty() ? QByteArray("pairview") : encoded(options.remotePairview);
    const auto add = [&line](const QByteArray& word) { line += ' ' + shellQuoted(word); };
    add("--manifest");
    add("--greeting");
    if (selection.mode == SelectionMode::Inclusion)
        add("--include=" + encoded(selection.extensions));
    if (selection.mode == SelectionMode::Exclusion)
        add("--exclude=" + encoded(selection.extensions));
    if (usesExtensions(selection.mode) && selection.everyFolder) add("--every-folder");
    if (selection.skipHidden) add("--skip-hidden");
    if (selection.fromDisk) add("--from-disk"); // the far side reads as this one would
    // The far manifest records the fields it can, as this side reads them.
    if (const unsigned fields = selection.fields.fields & ManifestFields)
        add("--compare=" + encoded(FieldNames::list(fields)));
    add("--digest=" + (options.digest.isEmpty() ? QByteArray("xxh128") : encoded(options.digest)));
    add("--");
    add(encoded(fromHome(far.path)));
    argv.push_back(line);
    return argv;
}

std::vector<QByteArray> farFileCommand(const FarLocation& far, const FarOptions& options) {
    std::vector<QByteArray> argv = sshWords(far, options);
    argv.push_back("cat -- " + shellQuoted(encoded(fromHome(far.path))));
    return argv;
}
