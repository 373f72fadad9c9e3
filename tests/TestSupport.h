#pragma once

#include "engine/trees/FolderTree.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>

class QProcess;

// A folder made for one test: create("a/x.txt", "abc") makes the parents as needed.
class Fixture {
public:
    Fixture();
    ~Fixture();
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    QString path(const QString& relative = {}) const;
    QByteArray bytes(const QByteArray& relative = {}) const;
    void create(const QString& relative, const QByteArray& content = {});
    void mkdir(const QString& relative);
    // Raw byte names, for names that are not UTF-8.
    void createRaw(const QByteArray& relative, const QByteArray& content = {});

private:
    QTemporaryDir dir_;
};

// "a/x=one" makes the file a/x holding "one"; "a/only/" makes an empty folder.
void createFiles(Fixture& root, const QStringList& files);

// How a program run by a test ended: its exit status (-1: killed, or it crashed) and output.
struct Outcome {
    int status = -1;
    QString out, err;
};

// Waits up to a minute for a program a test started (then kills it) and takes its output.
Outcome finish(QProcess& process);

// A tree as lines: the text indented by depth, " *" after a bold node, " !<errno>" after
// a folder that could not be listed.
QStringList dumpTree(const FolderTree& tree);

// Why files cannot be opened and read through io_uring here (the kernel has none, refuses
// it, or lacks a part the reads use); empty when they can. A test row that means to read
// through a ring skips with it, rather than pass on plain reads.
QString ringMissing();

// A test row's way of reading the quick way: through rings (PAIRVIEW_RING=1) or with
// plain calls, for as long as it lives; and whether a ring read a file meanwhile.
class RingRow {
public:
    explicit RingRow(bool ring);
    ~RingRow();
    RingRow(const RingRow&) = delete;
    RingRow& operator=(const RingRow&) = delete;
    bool ringRead() const;

private:
    QByteArray saved_;
    std::uint64_t before_;
};

// Runs the body as an ordinary user when the test runs as root, so that permissions bite.
// False when the user cannot be changed, or changed back.
bool asUnprivileged(const std::function<void()>& body);
