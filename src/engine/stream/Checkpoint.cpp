/*
 * Saves how far a streamed run has come and reads it back, so that a stopped run can go on. read()
 * walks the file once and checks it, start() cuts it to its last place or writes a new one and
 * hands the descriptor to the store's records, and record() then adds a place after the findings.
 * They must run in that order, because start() relies on the descriptor and the offset that read()
 * left, and record() on records that are already attached. sum_ and placeEnd_ link the steps: each
 * place's checksum starts from the one before it and covers the records from placeEnd_ on.
 */
#include "Checkpoint.h"

#include "FindingStore.h"
#include "base/Error.h"
#include "base/FileNames.h"
#include "base/FullIo.h"
#include "base/NameRules.h"
#include "engine/reading/Digest.h"

#include <QDataStream>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char Magic[] = "PAIRVIEW-CHECKPOINT 2\n";
// Leaves out the terminating zero: 23 bytes in the array, 22 in the file. Offsets of records count
// from here, so placeEnd_ 500 means file offset 522.
constexpr std::uint64_t MagicLength = sizeof Magic - 1;
constexpr qsizetype SumLength = 16; // XXH128 of the file up to it: damage, not an attacker

// The order, the widths and the stream version must stay in step with placeOf(), which has no
// field names to go by.
QByteArray payloadOf(const Checkpoint& r) {
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << r.position1 << r.position2 << quint64(r.entries) << quint64(r.bytes1)
        << quint64(r.bytes2) << r.same1 << r.same2 << r.jump << r.after;
    for (int i = 0; i < 2; ++i)
        out << quint64(r.folders[i]) << quint64(r.files[i]);
    out << quint32(r.fieldsSaid[0]) << quint32(r.fieldsSaid[1]);
    return payload;
}

std::optional<Checkpoint> placeOf(QByteArrayView payload) {
    Checkpoint r;
    const QByteArray bytes = payload.toByteArray();
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    // QDataStream reads into a quint64 reference, which std::uint64_t need not be, so the numbers
    // pass through locals.
    quint64 entries = 0, bytes1 = 0, bytes2 = 0;
    in >> r.position1 >> r.position2 >> entries >> bytes1 >> bytes2 >> r.same1 >> r.same2 >>
        r.jump >> r.after;
    for (int i = 0; i < 2; ++i) {
        quint64 folders = 0, files = 0;
        in >> folders >> files;
        r.folders[i] = folders;
        r.files[i] = files;
    }
    if (!in.atEnd()) // a place of a run without fields may end before them
        for (std::uint32_t& said : r.fieldsSaid) {
            quint32 bits = 0;
            in >> bits;
            said = bits;
        }
    // Too short and too long both count as damage. A payload that ends inside the earlier fields
    // also skips the loop above, but its status is no longer Ok by then; one that ends right after
    // them keeps the zeros of fieldsSaid.
    if (in.status() != QDataStream::Ok || !in.atEnd()) return std::nullopt;
    r.entries = entries;
    r.bytes1 = bytes1;
    r.bytes2 = bytes2;
    return r;
}

// The checksum that ends a place: of the one before, the records since, and the place.
class PlaceSum {
public:
    explicit PlaceSum(const QByteArray& before) : hasher_(DigestKind::Xxh128) {
        hasher_.start();
        hasher_.add(before.constData(), std::size_t(before.size()));
    }
    void add(QByteArrayView bytes) { hasher_.add(bytes.data(), std::size_t(bytes.size())); }
    // Called once for each object: read() makes a new PlaceSum for the next stretch instead of
    // adding to a finished one.
    QByteArray finish() {
        const DigestBytes sum = hasher_.finish();
        return QByteArray(reinterpret_cast<const char*>(sum.data()), SumLength);
    }

private:
    Hasher hasher_;
};

} // namespace

QString CheckpointFile::what() const {
    return QStringLiteral("the checkpoint %1").arg(quoted(path_));
}

// Does not return, so the checks in read() need no else after calling it.
void CheckpointFile::damaged(const QString& why) const {
    throw PairviewError(QStringLiteral("The checkpoint %1 is damaged: %2. Remove it to start "
                                       "again from the beginning.")
                            .arg(quoted(path_), why));
}

void CheckpointFile::cannotWrite(int error) const {
    throw PairviewError(QStringLiteral("Cannot write the checkpoint %1. %2")
                            .arg(quoted(path_), systemErrorText(error)));
}

std::optional<Checkpoint> CheckpointFile::read() {
    const QByteArray name = FileNames::encode(path_);
    // Opened for writing already, since start() goes on with this same descriptor. O_APPEND makes
    // each write land at the end of the file.
    fd_.reset(open(name.constData(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY));
    if (!fd_.valid()) {
        // No file is no error: fd_ stays invalid, and start() takes that as the sign to create
        // one.
        if (errno == ENOENT) return std::nullopt;
        throw PairviewError(QStringLiteral("Cannot read the checkpoint %1. %2")
                                .arg(quoted(path_), systemErrorText(errno)));
    }
    struct stat st;
    if (fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode))
        damaged(QStringLiteral("it is not a file"));
    // The start value for the first place, which has none before it; record() begins from the same
    // one.
    sum_ = QByteArray(SumLength, '\0');
    if (st.st_size == 0) return std::nullopt; // made, and stopped before a word was in it
    char magic[MagicLength];
    // The size is tested first, which also keeps the subtraction in attach() below from wrapping
    // around.
    if (std::uint64_t(st.st_size) < MagicLength ||
        FullIo::readFully(fd_.get(), magic, MagicLength, 0) != qint64(MagicLength) ||
        QByteArrayView(magic, MagicLength) != QByteArrayView(Magic, MagicLength))
        damaged(QStringLiteral("it is not a checkpoint of this Pairview"));

    // Every place is checked against its checksum; what follows the last one is a stretch
    // that a stop cut short, dropped when the run goes on.
    RecordSpill records(0);
    // The records hold the descriptor while they are walked; detach() takes it back for start().
    records.attach(std::move(fd_), MagicLength, std::uint64_t(st.st_size) - MagicLength, what());
    std::optional<PlaceSum> sum(std::in_place, sum_);
    std::uint64_t at = 0;
    records.each([&](const RecordSpill::Record& r) {
        // The end of this record, counted from behind the magic. With a first frame of 100 bytes,
        // at is 100 and equals the frame's size, which holds for the first record alone; the
        // Identity branch tests for that.
        at += r.frame.size();
        if (r.type == FindingStore::Place) {
            if (r.body.size() < SumLength) damaged(QStringLiteral("it is not a whole record"));
            const QByteArrayView payload = r.body.first(r.body.size() - SumLength);
            // The sum covers the frame's head and the payload but not itself. The length in that
            // head does count the sum, as record() wrote it.
            sum->add(r.frame.first(RecordSpill::FrameHead));
            sum->add(payload);
            if (sum->finish() != r.body.last(SumLength))
                damaged(QStringLiteral("its content does not match its checksum"));
            last_ = placeOf(payload);
            if (!last_) damaged(QStringLiteral("it is not a whole record"));
            sum_ = r.body.last(SumLength).toByteArray();
            placeEnd_ = at;
            // The next stretch starts from the sum just checked, so a change in an early place
            // also shows in the ones after it.
            sum.emplace(sum_);
        } else if (r.type == FindingStore::Identity && at == std::uint64_t(r.frame.size())) {
            // The identity's frame counts towards the first place's sum as well, beside the sum of
            // its own.
            sum->add(r.frame);
            // Its own checksum, as no place may follow it yet.
            if (r.body.size() < SumLength) damaged(QStringLiteral("it is not a whole record"));
            const QByteArray bytes = r.body.first(r.body.size() - SumLength).toByteArray();
            PlaceSum own(QByteArray(SumLength, '\0'));
            own.add(bytes);
            if (own.finish() != r.body.last(SumLength))
                damaged(QStringLiteral("its content does not match its checksum"));
            QDataStream in(bytes);
            in.setVersion(QDataStream::Qt_6_0);
            in >> identity_;
            if (in.status() != QDataStream::Ok || !in.atEnd())
                damaged(QStringLiteral("it is not a whole record"));
        } else if (r.type == FindingStore::Side && !identity_.isEmpty() && !last_ &&
                   r.body.size() >= 1 && (r.body[0] == 1 || r.body[0] == 2)) {
            sum->add(r.frame);
            // The first byte names the side and the rest is its content: 2 goes to sides_[1].
            // Sides are taken only between the identity and the first place.
            sides_[r.body[0] - 1] = r.body.sliced(1).toByteArray();
        } else if (r.type >= FindingStore::Pass1 && r.type < FindingStore::Place && at > 0 &&
                   !identity_.isEmpty()) {
            // Findings, notes and gone paths are only summed here; FindingStore::reread() parses
            // them.
            sum->add(r.frame);
        } else {
            // Also reached by a known type in the wrong position, such as a second identity or a
            // side after a place.
            damaged(QStringLiteral("it is not a checkpoint of this Pairview"));
        }
        return true;
    });
    fd_ = records.detach();
    // Empty while identity_ is set when the run stopped before its first place; start() then
    // writes the file anew.
    return last_;
}

void CheckpointFile::start(FindingStore& store, const QStringList& identity,
                           const QByteArray (&sides)[2]) {
    if (!fd_.valid()) {
        const QByteArray name = FileNames::encode(path_);
        // O_EXCL refuses a file that has appeared under this name since read() found none.
        fd_.reset(open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
        if (!fd_.valid()) cannotWrite(errno);
        // The name lasts once the folder that holds it is on the disk too.
        const QByteArray folder = FileNames::encode(QFileInfo(path_).absolutePath());
        const UniqueFd dir(open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.valid()) fsync(dir.get());
    }
    // What follows the last place, or all of a file that had none, goes.
    if (ftruncate(fd_.get(), off_t(placeEnd_ ? MagicLength + placeEnd_ : 0)) != 0)
        cannotWrite(errno);
    // The file was just cut to nothing, so the appended magic lands at offset 0.
    if (!placeEnd_)
        if (const int error = FullIo::writeFully(fd_.get(), Magic, MagicLength)) cannotWrite(error);
    // The store's records own the descriptor from here on, so later syncs ask them for it.
    store.records().attach(std::move(fd_), MagicLength, placeEnd_, what());
    if (!placeEnd_) {
        QByteArray body;
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << identity;
        PlaceSum own(QByteArray(SumLength, '\0'));
        own.add(body);
        body += own.finish();
        // The identity has to be the first record and the sides have to come before any place, or
        // read() refuses the file.
        store.records().append(FindingStore::Identity, body);
        for (char i = 1; i <= 2; ++i)
            if (!sides[i - 1].isEmpty())
                store.records().append(FindingStore::Side, QByteArray(1, i) + sides[i - 1]);
        store.records().flush();
        if (fdatasync(store.records().fd()) != 0) cannotWrite(errno);
        identity_ = identity;
    }
}

void CheckpointFile::record(FindingStore& store, const Checkpoint& place) {
    RecordSpill& records = store.records();
    // The findings on the disk before the place that counts them.
    records.flush();
    if (fdatasync(records.fd()) != 0) cannotWrite(errno);
    // The stretch is read back and summed only now, not while findings are added, so records that
    // FindingStore::rollback() took away leave no trace in the sum.
    PlaceSum sum(sum_);
    records.each(
        [&](const RecordSpill::Record& r) {
            sum.add(r.frame);
            return true;
        },
        placeEnd_);
    QByteArray body = payloadOf(place);
    char head[RecordSpill::FrameHead];
    // The head is built here because the sum must cover it before append() writes the record. It
    // has to equal the one append() makes, with a length that includes the sum still to come.
    RecordSpill::putHead(head, static_cast<std::uint32_t>(body.size() + SumLength),
                         FindingStore::Place);
    sum.add(QByteArrayView(head, RecordSpill::FrameHead));
    sum.add(body);
    sum_ = sum.finish();
    body += sum_;
    records.append(FindingStore::Place, body);
    records.flush();
    if (fdatasync(records.fd()) != 0) cannotWrite(errno);
    // Moved only once the place is synced. The next call sums from here.
    placeEnd_ = records.size();
}

void CheckpointFile::remove() {
    // The result is not looked at, so a name that is already gone is no error.
    unlink(FileNames::encode(path_).constData());
}

// Goes by the expected lines, so their order in the record does not matter and a recorded name
// that is not expected is not listed. Recorded "mode: a" against expected "mode: b" gives "mode: a
// in the checkpoint, b now".
QStringList identityDifferences(const QStringList& recorded, const QStringList& expected) {
    QStringList out;
    const auto nameOf = [](const QString& line) {
        // Cuts at the first separator only: "root: a: b" has the name "root" and the value "a: b".
        return line.section(QStringLiteral(": "), 0, 0);
    };
    for (const QString& line : expected) {
        const QString name = nameOf(line);
        QString was;
        // Of several recorded lines with one name, the last counts.
        for (const QString& r : recorded)
            if (nameOf(r) == name) was = r.section(QStringLiteral(": "), 1);
        // A name that was not recorded leaves was empty, so it equals an expected line whose value
        // is empty.
        if (QStringLiteral("%1: %2").arg(name, was) != line)
            out << QStringLiteral("%1: %2 in the checkpoint, %3 now")
                       .arg(name, was.isEmpty() ? QStringLiteral("nothing") : was,
                            line.section(QStringLiteral(": "), 1));
    }
    return out;
}
