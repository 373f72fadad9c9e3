#include "Checkpoint.h"

#include "base/Error.h"
#include "base/FileNames.h"
#include "base/FullIo.h"
#include "base/NameRules.h"
#include "base/UniqueFd.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char Magic[] = "PAIRVIEW-CHECKPOINT 1\n";
constexpr qsizetype MagicLength = sizeof Magic - 1;
constexpr qsizetype SumLength = 32; // SHA-256 of what comes before it
// A record is findings and places: far less than this, whatever the tree.
constexpr qint64 MostBytes = qint64(1) << 34;

QDataStream& operator<<(QDataStream& out, const Finding& f) {
    return out << qint32(f.kind) << f.path << f.otherPath << qint64(f.size) << qint64(f.otherSize)
               << qint32(f.error) << f.text;
}

QDataStream& operator>>(QDataStream& in, Finding& f) {
    qint32 kind = 0, error = 0;
    qint64 size = 0, otherSize = 0;
    in >> kind >> f.path >> f.otherPath >> size >> otherSize >> error >> f.text;
    if (kind < 0 || kind > qint32(Finding::Kind::FieldNotGiven))
        in.setStatus(QDataStream::ReadCorruptData);
    f.kind = Finding::Kind(kind);
    f.size = size;
    f.otherSize = otherSize;
    f.error = error;
    return in;
}

[[noreturn]] void damaged(const QString& path, const QString& why) {
    throw PairviewError(QStringLiteral("The checkpoint %1 is damaged: %2. Remove it to start "
                                       "again from the beginning.")
                            .arg(quoted(path), why));
}

[[noreturn]] void cannotWrite(const QString& path, int error) {
    throw PairviewError(QStringLiteral("Cannot write the checkpoint %1. %2")
                            .arg(quoted(path), systemErrorText(error)));
}

} // namespace

void writeCheckpoint(const QString& path, const Checkpoint& r) {
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << r.identity << r.position1 << r.position2 << quint64(r.entries) << quint64(r.bytes1)
            << quint64(r.bytes2) << r.same1 << r.same2 << r.log1;
        out << quint64(r.findings1.size());
        for (const Finding& f : r.findings1)
            out << f;
        out << quint64(r.notes.size());
        for (const Note& n : r.notes)
            out << qint32(n.kind) << n.path << n.otherPath << n.text;
        out << quint64(r.pending2.size());
        for (const auto& [key, f] : r.pending2)
            out << QByteArray(key.data(), qsizetype(key.size())) << f;
        out << r.gone1 << r.gone2;
    }
    QByteArray bytes = QByteArray(Magic, MagicLength) + payload;
    bytes += QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);

    const QByteArray target = FileNames::encode(path);
    const QByteArray temporary = target + ".new";
    {
        UniqueFd fd(open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!fd.valid()) cannotWrite(path, errno);
        if (const int error =
                FullIo::writeFully(fd.get(), bytes.constData(), std::size_t(bytes.size())))
            cannotWrite(path, error);
        if (fsync(fd.get()) != 0) cannotWrite(path, errno);
    }
    if (rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        unlink(temporary.constData());
        cannotWrite(path, error);
    }
    // The rename lasts once the folder that holds both names is on the disk too.
    const QByteArray folder = FileNames::encode(QFileInfo(path).absolutePath());
    const UniqueFd dir(open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) fsync(dir.get());
}

std::optional<Checkpoint> readCheckpoint(const QString& path) {
    const QByteArray name = FileNames::encode(path);
    const UniqueFd fd(open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        if (errno == ENOENT) return std::nullopt;
        throw PairviewError(QStringLiteral("Cannot read the checkpoint %1. %2")
                                .arg(quoted(path), systemErrorText(errno)));
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        damaged(path, QStringLiteral("it is not a file"));
    if (st.st_size > MostBytes) damaged(path, QStringLiteral("it is too large"));
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    if (FullIo::readFully(fd.get(), bytes.data(), std::size_t(bytes.size())) != st.st_size)
        damaged(path, QStringLiteral("it cannot be read whole"));
    if (bytes.size() < MagicLength + SumLength || !bytes.startsWith(Magic))
        damaged(path, QStringLiteral("it is not a checkpoint of this Pairview"));
    const QByteArray body = bytes.left(bytes.size() - SumLength);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != bytes.right(SumLength))
        damaged(path, QStringLiteral("its content does not match its checksum"));

    Checkpoint r;
    QDataStream in(body.mid(MagicLength));
    in.setVersion(QDataStream::Qt_6_0);
    quint64 entries = 0, bytes1 = 0, bytes2 = 0, count = 0;
    in >> r.identity >> r.position1 >> r.position2 >> entries >> bytes1 >> bytes2 >> r.same1 >>
        r.same2 >> r.log1;
    r.entries = entries;
    r.bytes1 = bytes1;
    r.bytes2 = bytes2;
    // Counts come from the record itself: each is checked against what is left of it.
    const auto fits = [&](quint64 n) {
        return in.status() == QDataStream::Ok && n <= quint64(body.size());
    };
    in >> count;
    if (!fits(count)) damaged(path, QStringLiteral("it holds a bad count"));
    r.findings1.resize(count);
    for (Finding& f : r.findings1)
        in >> f;
    in >> count;
    if (!fits(count)) damaged(path, QStringLiteral("it holds a bad count"));
    r.notes.resize(count);
    for (Note& n : r.notes) {
        qint32 kind = 0;
        in >> kind >> n.path >> n.otherPath >> n.text;
        n.kind = kind == 1 ? Note::Kind::UnicodeForm : Note::Kind::Case;
    }
    in >> count;
    if (!fits(count)) damaged(path, QStringLiteral("it holds a bad count"));
    r.pending2.resize(count);
    for (auto& [key, f] : r.pending2) {
        QByteArray k;
        in >> k >> f;
        key.assign(k.constData(), std::size_t(k.size()));
    }
    in >> r.gone1 >> r.gone2;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        damaged(path, QStringLiteral("it is not a whole record"));
    return r;
}

QStringList identityDifferences(const QStringList& recorded, const QStringList& expected) {
    QStringList out;
    const auto nameOf = [](const QString& line) {
        return line.section(QStringLiteral(": "), 0, 0);
    };
    for (const QString& line : expected) {
        const QString name = nameOf(line);
        QString was;
        for (const QString& r : recorded)
            if (nameOf(r) == name) was = r.section(QStringLiteral(": "), 1);
        if (QStringLiteral("%1: %2").arg(name, was) != line)
            out << QStringLiteral("%1: %2 in the checkpoint, %3 now")
                       .arg(name, was.isEmpty() ? QStringLiteral("nothing") : was,
                            line.section(QStringLiteral(": "), 1));
    }
    return out;
}
