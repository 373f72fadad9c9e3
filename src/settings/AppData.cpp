/*
 * Finds the user's configuration folder from the environment or the password database, creates
 * folders, and derives the name of the settings file from the program's path.
 */
#include "AppData.h"

#include "base/Error.h"
#include "base/FileNames.h"
#include "base/NameRules.h"

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

QString appDataFolder() {
    QString folder;
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString home = qEnvironmentVariable("HOME");
    // Only an absolute path counts; a relative or unset value falls through to the home folder.
    if (xdg.startsWith(u'/')) {
        folder = xdg;
    } else if (!home.isEmpty()) {
        folder = withTrailingDelimiter(home) + QStringLiteral(".config");
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        folder = withTrailingDelimiter(FileNames::decode(pw->pw_dir)) + QStringLiteral(".config");
    }
    folder = trimText(folder);
    if (folder.isEmpty()) throw PairviewError(QStringLiteral("A call to an OS function failed"));
    return withTrailingDelimiter(folder);
}

bool ensureFolder(const QString& folder) {
    const QByteArray path = FileNames::encode(folder);
    struct stat st;
    // Something that exists but is not a folder is a failure, and nothing is created then.
    if (stat(path.constData(), &st) == 0) return S_ISDIR(st.st_mode);
    // Parents first, as mkdir -p would; only the last one needs to be private.
    for (qsizetype i = 1; i < path.size(); ++i)
        if (path[i] == '/') mkdir(path.left(i).constData(), 0700);
    // For "/a/b/" the loop has already made "/a/b", so EEXIST here means success.
    return mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

// Only the last extension goes: "/opt/tool.v2.bin" gives "tool.v2.ini".
QString iniFileNameFor(const QString& programPath) {
    const qsizetype nameStart = programPath.lastIndexOf(u'/') + 1;
    QString name = programPath.mid(nameStart);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0) name.truncate(dot);
    return name + QStringLiteral(".ini");
}
