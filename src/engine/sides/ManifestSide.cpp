/*
 * Lets a manifest file stand in for a folder, either read whole into a tree or listed level by
 * level. Streamed, the calls go survey, prepare, levels: survey finds out whether the file can be
 * listed as it stands, prepare sorts it where it cannot, and levels hands the outcome on. check_
 * and sorted_ carry that choice between them, and levels moves it out, so each prepare serves one
 * call of levels.
 */
#include "ManifestSide.h"

#include "base/Error.h"
#include "base/FileNames.h"
#include "base/NameRules.h"
#include "engine/stream/LevelsAhead.h"
#include "engine/stream/ManifestSort.h"

#include <sys/stat.h>

// The header is read through this->text(), because the parameter text has already been moved into
// the base.
ManifestSide::ManifestSide(QString text, int number)
    : RunSide(std::move(text), number), info_(readManifestInfo(this->text())) {}

ManifestSide::~ManifestSide() = default;

const Selection* ManifestSide::ownSelection(const Selection& selection) const {
    const std::optional<Selection>& own = info_.selection;
    return own && !sameEntries(*own, selection) ? &*own : nullptr;
}

QStringList ManifestSide::lines(const Selection& selection) const {
    QString line = QStringLiteral("Folder %1 is the manifest %2").arg(number()).arg(quoted(text()));
    if (info_.written.isValid())
        line += QStringLiteral(", written ") +
                info_.written.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    if (info_.digest) line += QStringLiteral(", ") + digestName(*info_.digest);
    QStringList lines{line};
    // The three texts go in with one arg() call, so a "%2" within a file name is not taken for a
    // place to fill.
    if (const Selection* own = ownSelection(selection))
        lines << QStringLiteral("The selection of the manifest %1 (%2) differs from this "
                                "run's (%3): both apply to both folders")
                     .arg(quoted(text()), describeSelection(*own), describeSelection(selection));
    return lines;
}

void ManifestSide::narrow(ScanFilter& filter, const Selection& selection) const {
    RunSide::narrow(filter, selection);
    const Selection* own = ownSelection(selection);
    if (!own) return;
    const ScanFilter extra = scanFilterFor(*own);
    filter.skipHidden = filter.skipHidden || extra.skipHidden;
    // The filter so far is captured by value and asked first; an empty one accepts everything. An
    // entry that it takes and the manifest's selection refuses is left out.
    if (extra.isSelected)
        filter.isSelected = [first = filter.isSelected,
                             second = extra.isSelected](std::u16string_view name, bool folder) {
            return (!first || first(name, folder)) && second(name, folder);
        };
}

bool ManifestSide::build(FolderTree& tree, const ScanFilter& filter, RunWait& wait,
                         LeftOut& leftOut) {
    ManifestReader reader(manifestSource(text()), text(), filter);
    const bool read = readManifestFile(text(), reader, wait);
    if (read) tree = reader.takeTree();
    leftOut = reader.info().leftOut;
    info_.root = reader.info().root; // "." may come after the entries that its header read
    return read;
}

void ManifestSide::survey(const std::function<bool()>& goOn, const QByteArray& kept) {
    // Going on: the same file (by its identity) was read through by the run before.
    if (std::optional<ManifestLevels::Check> check = ManifestLevels::fromSaved(kept)) {
        check_ = std::move(*check);
        return;
    }
    // One that cannot be listed as it stands (or holds trouble, which the whole reading
    // words) is sorted when it is made ready.
    try {
        check_ = ManifestLevels::check(text(), goOn);
    } catch (const PairviewError&) {
        check_ = {};
    }
}

bool ManifestSide::prepare(const ScanFilter& filter, RunWait& wait, LeftOut& leftOut) {
    // leftOut stays untouched here: levels() fills it from the header's account. On the sorted way
    // it is set below, and levels() leaves it alone.
    if (check_.streamable) {
        digest_ = check_.digest.value_or(DigestKind::Sha256);
        return true;
    }
    // Read through now, with the whole reading's words for its trouble, and sorted.
    ManifestInfo info;
    sorted_ = sortedManifest(text(), filter, wait, info);
    if (!sorted_) return false;
    digest_ = info.digest.value_or(DigestKind::Sha256);
    leftOut = info.leftOut;
    info_.root = info.root;
    return true;
}

QByteArray ManifestSide::kept() const {
    // A sorted one is sorted again: its temporary files are gone with the run.
    return sorted_ ? QByteArray() : ManifestLevels::saved(check_);
}

std::unique_ptr<LevelSource> ManifestSide::levels(const ScanFilter& filter, DigestKind digest,
                                                  RunWait& wait, LeftOut& leftOut) {
    // No sorted source means that prepare() found the file streamable, so it is listed from the
    // file with what check_ holds.
    if (!sorted_) {
        leftOut = info_.leftOut;
        sorted_ = std::make_unique<ManifestLevels>(text(), filter, digest, std::move(check_));
    }
    return std::make_unique<LevelsAhead>(std::move(sorted_), wait);
}

// digest_ and info_ stay, so digest() and the manifest's account still answer afterwards.
void ManifestSide::drop() {
    sorted_.reset();
    check_ = {};
}

QString ManifestSide::readClaim(WeakestMethod& walked, WeakestMethod& other, bool aborted) const {
    (void)walked, (void)other, (void)aborted;
    return QStringLiteral("digests from the manifest");
}

QStringList ManifestSide::identity() const {
    QStringList lines = RunSide::identity();
    struct stat st {};
    stat(FileNames::encode(text()).constData(), &st);
    // Size and time tell a rewritten file from the one a checkpoint saw. The nanoseconds are
    // padded to nine digits: 7 s and 5 ns give "7.000000005", not "7.5".
    lines << QStringLiteral("manifest %1: %2 bytes, written %3.%4")
                 .arg(number())
                 .arg(st.st_size)
                 .arg(st.st_mtim.tv_sec)
                 .arg(st.st_mtim.tv_nsec, 9, 10, QLatin1Char('0'));
    return lines;
}
