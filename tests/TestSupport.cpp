/*
 * Builds and clears the folder trees that tests compare, runs programs to their end and controls
 * how files are read. Files are made and removed through folder handles and raw byte names, so
 * deep paths and names that are not UTF-8 work. Text paths pass through an encoding step to the
 * byte version, which does the work. The remaining helpers change the process's user or
 * environment for a while and put it back.
 */
#include "TestSupport.h"

#include "base/FileNames.h"
#include "engine/reading/RingReads.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Removes a folder's content by handle: QDir cannot see names that are not UTF-8, and
// paths of deep fixtures are too long to be named whole.
void removeContent(int dirFd) {
    // closedir closes the descriptor it reads from, so it gets a duplicate; dirFd is still needed
    // for the removals below.
    DIR* dir = fdopendir(dup(dirFd));
    if (!dir) return;
    std::vector<std::string> names;
    // The names are gathered before anything is removed, since changing a folder while it is read
    // can make entries go missing from the listing.
    while (dirent* d = readdir(dir))
        if (strcmp(d->d_name, ".") != 0 && strcmp(d->d_name, "..") != 0)
            names.emplace_back(d->d_name);
    closedir(dir);
    for (const std::string& n : names) {
        // Succeeds for files and symbolic links; a folder fails here and goes on to be emptied
        // first.
        if (unlinkat(dirFd, n.c_str(), 0) == 0) continue;
        // O_NOFOLLOW keeps the removal inside the fixture, never through a link to a folder
        // elsewhere.
        int sub = openat(dirFd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (sub < 0) continue;
        // A test may have taken the write permission away, without which the entries inside cannot
        // be removed.
        fchmod(sub, 0755);
        removeContent(sub);
        close(sub);
        unlinkat(dirFd, n.c_str(), AT_REMOVEDIR);
    }
}

} // namespace

Fixture::Fixture() {
    dir_.setAutoRemove(true);
}

// Runs before the destructor of dir_, which then finds an empty folder that it can remove itself.
Fixture::~Fixture() {
    int fd = ::open(bytes().constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        removeContent(fd);
        ::close(fd);
    }
}

QString Fixture::path(const QString& relative) const {
    return relative.isEmpty() ? dir_.path() : dir_.path() + u'/' + relative;
}

QByteArray Fixture::bytes(const QByteArray& relative) const {
    return relative.isEmpty() ? QFile::encodeName(dir_.path())
                              : QFile::encodeName(dir_.path()) + '/' + relative;
}

void Fixture::create(const QString& relative, const QByteArray& content) {
    createRaw(FileNames::encode(relative), content);
}

void Fixture::createRaw(const QByteArray& relative, const QByteArray& content) {
    // Component by component, relative to the folder made last: no path length limit.
    int dir = ::open(bytes().constData(), O_RDONLY | O_DIRECTORY);
    const QList<QByteArray> parts = relative.split('/');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        // The result is not looked at because the folder often exists already; opening it next
        // works in both cases.
        mkdirat(dir, parts[i].constData(), 0755);
        int next = openat(dir, parts[i].constData(), O_RDONLY | O_DIRECTORY);
        ::close(dir);
        dir = next;
    }
    // A path that ends in "/" has an empty last part: "a/only/" gives "a", "only" and "", so only
    // the folders are made.
    if (parts.last().isEmpty()) {
        ::close(dir);
        return;
    }
    int fd = openat(dir, parts.last().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::close(dir);
    if (fd < 0) qFatal("cannot create a fixture file");
    if (!content.isEmpty() &&
        ::write(fd, content.constData(), static_cast<size_t>(content.size())) != content.size())
        qFatal("cannot write a fixture file");
    ::close(fd);
}

void Fixture::mkdir(const QString& relative) {
    createRaw(FileNames::encode(relative) + '/');
}

QStringList dumpTree(const FolderTree& tree) {
    QStringList lines;
    if (tree.empty()) return lines;
    // Depth first without recursion: deep trees are tested too.
    std::vector<std::pair<NodeId, int>> stack{{tree.root(), 0}};
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        lines << QString(depth, u' ') + tree.text(n) +
                     (tree.bold(n) ? QStringLiteral(" *") : QString()) +
                     (tree.listError(n) ? QStringLiteral(" !%1").arg(tree.listError(n))
                                        : QString());
        // Children go on the stack last to first, so that the first child is taken off next and
        // the lines keep the tree's order.
        for (std::uint32_t i = tree.childCount(n); i-- > 0;)
            stack.emplace_back(tree.child(n, i), depth + 1);
    }
    return lines;
}

bool asUnprivileged(const std::function<void()>& body) {
    if (geteuid() != 0) {
        body();
        return true;
    }
    // The group changes first, as an ordinary user may no longer change it. The way back runs the
    // other way round: user 0 first, which regains the right to set the group.
    if (setegid(65534) != 0 || seteuid(65534) != 0) return false;
    body();
    return seteuid(0) == 0 && setegid(0) == 0;
}

// "a/x=one" makes the file a/x holding "one"; "a/only/" makes an empty folder.
void createFiles(Fixture& root, const QStringList& files) {
    // Only the first "=" separates, so "f=a=b" gives the file f the content "a=b".
    for (const QString& f : files) {
        if (f.endsWith(u'/'))
            root.mkdir(f.chopped(1));
        else
            root.create(f.section(u'=', 0, 0), f.section(u'=', 1).toUtf8());
    }
}

Outcome finish(QProcess& process) {
    Outcome o;
    if (!process.waitForFinished(60000)) process.kill();
    o.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    o.out = QString::fromUtf8(process.readAllStandardOutput());
    o.err = QString::fromUtf8(process.readAllStandardError());
    return o;
}

QString ringMissing() {
    const auto ring = RingReads::make(1, 4096);
    if (!ring) return QStringLiteral("no io_uring here: the kernel has none or refuses it");
    QTemporaryFile file;
    if (!file.open() || file.write("x") != 1 || !file.flush()) return QStringLiteral("no file");
    ring->add(AT_FDCWD, FileNames::encode(file.fileName()).toStdString());
    // The file holds one byte, so a result of 1 shows that opening and reading both worked.
    if (!ring->run() || ring->result(0) != 1)
        return QStringLiteral("io_uring here cannot open and read a file into its slots");
    return {};
}

RingRow::RingRow(bool ring) : saved_(qgetenv("PAIRVIEW_RING")), before_(RingReads::filesRead()) {
    qputenv("PAIRVIEW_RING", ring ? "1" : "0");
}

RingRow::~RingRow() {
    qputenv("PAIRVIEW_RING", saved_);
}

// The count covers the whole process, so only its growth since the constructor says something
// about this row.
bool RingRow::ringRead() const {
    return RingReads::filesRead() > before_;
}
