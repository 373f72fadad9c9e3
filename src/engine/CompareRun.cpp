#include "CompareRun.h"

#include "FarSide.h"
#include "remote/FarOperand.h"

#include "FileRoutines.h"
#include "ManifestFacts.h"
#include "ManifestWriter.h"
#include "RunLog.h"
#include "RunSummary.h"
#include "TreeComparer.h"
#include "base/Error.h"
#include "base/FileNames.h"
#include "base/NameRules.h"
#include "fields/FieldCheck.h"
#include "stream/Checkpoint.h"
#include "stream/LevelsAhead.h"
#include "stream/ManifestLevels.h"
#include "stream/ManifestSort.h"
#include "stream/StreamedCompare.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <algorithm>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// What a tree holds below its root.
void countTree(const FolderTree& tree, RunCounts& counts) {
    // Number 0 is the root, so a tree of 5 nodes counts 4 entries; an empty tree counts none.
    for (NodeId n = 1; n < tree.size(); ++n)
        ++(tree.isFile(n) ? counts.files : counts.folders);
}

} // namespace

void CompareResult::eachFinding(int pass, const std::function<void(const Finding&)>& fn) const {
    if (stored) return stored->eachFinding(pass, fn);
    for (const Finding& f : pass == 1 ? findings1 : findings2)
        fn(f);
}

void CompareResult::eachNote(const std::function<void(const Note&)>& fn) const {
    if (stored) return stored->eachNote(fn);
    for (const Note& n : notes)
        fn(n);
}

FindingTally CompareResult::tally() const {
    if (stored) return stored->tally();
    FindingTally t;
    for (int pass = 1; pass <= 2; ++pass)
        for (const Finding& f : pass == 1 ? findings1 : findings2)
            t.add(pass, f.kind);
    t.notes = notes.size();
    return t;
}

CompareResult::Outcome CompareResult::outcome() const {
    if (tally().anyDifference()) return Outcome::NotIdentical;
    // Left: findings of what could not be examined, if any.
    return identical && !aborted ? Outcome::Identical : Outcome::Incomplete;
}

QString CompareResult::incompleteReason() const {
    if (outcome() != Outcome::Incomplete) return {};
    QString first;
    qsizetype count = 0;
    for (int pass = 1; pass <= 2; ++pass)
        eachFinding(pass, [&](const Finding& f) {
            if (f.notExamined() && count++ == 0) first = f.text;
        });
    if (count == 0) return {};
    QString reason = QStringLiteral("Comparison incomplete: ") + first;
    if (count > 1)
        reason += QStringLiteral(" (and %1 more %2 that could not be examined)")
                      .arg(count - 1)
                      .arg(count > 2 ? QStringLiteral("entries") : QStringLiteral("entry"));
    return reason;
}

QString CompareResult::resultLine() const {
    return QStringLiteral("Result: ") + summarize(*this).headline();
}

QStringList CompareResult::texts1() const {
    QStringList texts;
    eachFinding(1, [&](const Finding& f) { texts.append(f.text); });
    return texts;
}

QStringList CompareResult::texts2() const {
    QStringList texts;
    eachFinding(2, [&](const Finding& f) { texts.append(f.text); });
    return texts;
}

QStringList CompareResult::noteTexts() const {
    QStringList texts;
    eachNote([&](const Note& n) { texts.append(n.text); });
    return texts;
}

// Trims the caller's string in place, so the run goes on with the text that was checked. Throws
// when the folder is missing or cannot be listed.
void checkFolderText(QString& folder) {
    folder = trimText(folder);
    if (!directoryExists(folder))
        throw PairviewError(QStringLiteral("Folder %1 doesn't exist.").arg(quoted(folder)));
    // A folder that cannot be listed would compare as an empty one.
    if (const int error = folderListError(folder))
        throw PairviewError(cannotReadFolderMessage(quoted(folder), error));
}

CompareRun::CompareRun(CompareRequest request, RunHooks hooks)
    : request_(std::move(request)), hooks_(std::move(hooks)) {
    // Links compared as links are listed as links, never followed.
    if (request_.fields.has(LinksField)) request_.filter.keepLinks = true;
    // The engine calls its hooks without asking: an empty one does nothing.
    if (!hooks_.running) hooks_.running = [] { return true; };
    if (!hooks_.pump) hooks_.pump = [] {};
    if (!hooks_.log) hooks_.log = [](const QString&) {};
    if (!hooks_.step) hooks_.step = [](RunStep) {};
    // The trees grow between pumps: a scan that would outgrow the machine stops with a
    // word rather than being killed by the system.
    hooks_.pump = [this, pump = std::move(hooks_.pump)] {
        pump();
        checkTreeRoom();
    };
}

// Looks at the memory on every 64th call only, when the low six bits of the counter are zero. A
// room_ of 0 means no limit.
void CompareRun::checkTreeRoom() {
    if (room_ == 0 || (++roomLooks_ & 63) != 0) return;
    const std::uint64_t used = tree1_.memoryBytes() + tree2_.memoryBytes();
    if (used <= room_) return;
    // Counted before the trees are cleared, for the message; clearing them first also frees memory
    // before the text is built.
    const std::uint64_t entries = tree1_.size() + tree2_.size();
    tree1_.clear();
    tree2_.clear();
    throw PairviewError(
        QStringLiteral("The folders hold more entries than this machine's memory can keep as "
                       "trees (%1 entries so far). pairview --check compares them without "
                       "keeping the trees.")
            .arg(QLocale().toString(qulonglong(entries))));
}

namespace {
// What the system says it has available for new work (MemAvailable), 0 when it does not.
std::uint64_t availableMemory() {
    QFile info(QStringLiteral("/proc/meminfo"));
    if (!info.open(QIODevice::ReadOnly)) return 0;
    // A line "MemAvailable:  2000 kB" loses its 13-character label, is trimmed and cut at the
    // space, and gives 2000 * 1024 = 2048000 bytes.
    for (const QByteArray& line : info.readAll().split('\n'))
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toULongLong() * 1024;
    return 0;
}
} // namespace

CompareRun::~CompareRun() = default;

void CompareRun::check() {
    const auto checkSide = [](QString& folder, RunSide& side) {
        side = {};
        folder = trimText(folder);
        side.far = parseFarOperand(folder);
        if (side.far) { // a far side checks its own folder, with the same texts
            side.kind = RunSide::Kind::Far;
            return;
        }
        if (isManifestFile(folder)) {
            side.kind = RunSide::Kind::Manifest;
            side.manifest = readManifestInfo(folder);
            return;
        }
        checkFolderText(folder);
    };
    failedFolder_ = 0;
    forFolder(1, [&] { checkSide(request_.folder1, sides_[0]); });
    forFolder(2, [&] { checkSide(request_.folder2, sides_[1]); });
    if (sameText(request_.folder1, request_.folder2)) {
        failedFolder_ = 2; // the second names the first again
        throw PairviewError(QStringLiteral("Folders to compare are the same."));
    }
    checked_ = true;
}

// Prepares both sides for compare(). Returns false after an abort, with result_ marked as aborted;
// trouble is thrown.
bool CompareRun::scan() {
    tree1_.clear();
    tree2_.clear();
    leftOut1_ = leftOut2_ = {};
    failedFolder_ = 0;
    hooks_.log(RunLog::creatingTrees());
    // A set treeRoom wins; otherwise three quarters of the available memory: 16 GiB allow 12 GiB
    // of trees. If the system does not tell, this gives 0 and the limit is off.
    room_ = treeRoom ? treeRoom : availableMemory() / 4 * 3;
    if (!checked_) check();
    hooks_.step(RunStep::Scan);
    // Two plain folders take the direct way unless streaming is asked for; a manifest or a far
    // side needs scanSides().
    const bool folders =
        sides_[0].kind == RunSide::Kind::Folder && sides_[1].kind == RunSide::Kind::Folder;
    return folders && !request_.streamed ? scanLocal() : scanSides();
}

bool CompareRun::scanLocal() {
    // Both trees are scanned at once and reported in their order; an abort reports the
    // tree whose scan it cut short, as if the trees were scanned one after the other.
    FolderScanner scanner(wait_, request_.filter);
    tree1_.addRoot(request_.folder1);
    tree2_.addRoot(request_.folder2);
    int built = 0;
    int unreadable = 0; // the folder whose root could not be listed
    int unreadableError = 0;
    // Called for tree 1, then for tree 2. It only records an unreadable root, because the scan is
    // still under way; the throw follows once scanFolders() has returned. After the first such
    // root no further step is reported.
    const auto report = [&](int tree) {
        built = tree;
        if (unreadableError) return;
        const FolderTree& t = tree == 1 ? tree1_ : tree2_;
        if (const int error = t.listError(t.root())) { // it could be listed when checked
            unreadable = tree;
            unreadableError = error;
            return;
        }
        hooks_.step(tree == 1 ? RunStep::Tree1Built : RunStep::Tree2Built);
    };
    if (!scanner.scanFolders(request_.folder1, tree1_, request_.folder2, tree2_, report) &&
        built < 2)
        report(built + 1);
    // The members are set as well as the result: compare() starts with an empty result_, and
    // closeResult() puts the numbers back from them.
    leftOut1_ = result_.counts1.leftOut = scanner.leftOut(1);
    leftOut2_ = result_.counts2.leftOut = scanner.leftOut(2);
    if (unreadableError) {
        tree1_.clear();
        tree2_.clear();
        failedFolder_ = unreadable;
        throw PairviewError(cannotReadFolderMessage(
            quoted(unreadable == 1 ? request_.folder1 : request_.folder2), unreadableError));
    }
    // An abort that comes after both trees are complete still counts: the trees are dropped and
    // the result is marked.
    if (wait_.running()) return true;
    tree1_.clear();
    tree2_.clear();
    result_.aborted = true;
    return false;
}

std::unique_ptr<FarSide> CompareRun::startFar(int i, const ScanFilter& filter, bool streamed) {
    const std::optional<FarLocation>& far = sides_[i].far;
    if (!far) return nullptr;
    return forFolder(i + 1, [&] {
        return std::make_unique<FarSide>(*far, i == 0 ? request_.folder1 : request_.folder2,
                                         request_.far, request_.selection, filter, wait_.token(),
                                         streamed);
    });
}

void CompareRun::farCame(int i, const FarSide& far) {
    sides_[i].manifest = far.info();
    (i == 0 ? leftOut1_ : leftOut2_) = far.info().leftOut;
    sideLines_ << far.description(i + 1);
    wait_.log(sideLines_.back());
}

// Sides that are manifests are read and folders scanned here while far sides stream in:
// the far machines walk and hash meanwhile.
bool CompareRun::scanSides() {
    const ScanFilter filter = sidesFilter();
    if (streamSides(filter)) {
        for (const RunStep step : {RunStep::Tree1Built, RunStep::Tree2Built})
            hooks_.step(step);
        return true;
    }
    if (!wait_.running()) { // stopped while the sides were made ready
        hooks_.step(RunStep::Tree1Built);
        result_.aborted = true;
        return false;
    }
    std::unique_ptr<FarSide> far[2];
    auto clearOnTrouble = qScopeGuard([this] {
        tree1_.clear();
        tree2_.clear();
    });
    for (int i = 0; i < 2; ++i)
        far[i] = startFar(i, filter, false);
    bool built[2] = {false, false};
    for (int i = 0; i < 2; ++i)
        if (!far[i])
            built[i] = wait_.running() && forFolder(i + 1, [&] { return buildSide(i, filter); });
    FolderTree* trees[2] = {&tree1_, &tree2_};
    for (int i = 0; i < 2; ++i) {
        if (!far[i] || !wait_.running() || !far[i]->wait(wait_)) continue;
        *trees[i] = forFolder(i + 1, [&] { return far[i]->takeTree(); });
        farCame(i, *far[i]);
        built[i] = true;
    }
    for (int i = 0; i < 2; ++i) {
        hooks_.step(i == 0 ? RunStep::Tree1Built : RunStep::Tree2Built);
        if (!built[i] || !wait_.running()) {
            result_.aborted = true;
            return false;
        }
    }
    if (tree1_.facts() && tree2_.facts()) // the second disagrees with the first
        forFolder(2, [&] { checkDigests(tree1_.facts()->kind(), tree2_.facts()->kind()); });
    clearOnTrouble.dismiss();
    return true;
}

// The selections that the manifests were written with apply to both sides with the run's
// own: an entry takes part only where every side would have taken it. Logs what the
// manifest sides are.
ScanFilter CompareRun::sidesFilter() {
    ScanFilter filter = request_.filter;
    // Links stay links only where every manifest side records them as links: against one
    // that followed them, what they lead to is compared.
    for (const RunSide& side : sides_)
        if (side.kind != RunSide::Kind::Folder && side.manifest.pairview &&
            !(side.manifest.fields.value_or(0) & LinksField))
            filter.keepLinks = false;
    sideLines_.clear();
    for (int i = 0; i < 2; ++i) {
        const RunSide& side = sides_[i];
        if (side.kind != RunSide::Kind::Manifest) continue;
        const QString& path = i == 0 ? request_.folder1 : request_.folder2;
        QString line = QStringLiteral("Folder %1 is the manifest %2").arg(i + 1).arg(quoted(path));
        if (side.manifest.written.isValid())
            line += QStringLiteral(", written ") + side.manifest.written.toLocalTime().toString(
                                                       QStringLiteral("yyyy-MM-dd HH:mm"));
        if (side.manifest.digest) line += QStringLiteral(", ") + digestName(*side.manifest.digest);
        sideLines_ << line;
        const std::optional<Selection>& own = side.manifest.selection;
        if (!own || sameEntries(*own, request_.selection)) continue;
        sideLines_ << QStringLiteral("The selection of the manifest %1 (%2) differs from this "
                                     "run's (%3): both apply to both folders")
                          .arg(quoted(path), describeSelection(*own),
                               describeSelection(request_.selection));
        const ScanFilter extra = scanFilterFor(*own);
        filter.skipHidden = filter.skipHidden || extra.skipHidden;
        if (extra.isSelected)
            filter.isSelected = [first = filter.isSelected,
                                 second = extra.isSelected](std::u16string_view name, bool folder) {
                return (!first || first(name, folder)) && second(name, folder);
            };
    }
    for (const QString& line : sideLines_)
        hooks_.log(line);
    return filter;
}

// A side that is a manifest is read, a folder scanned; false after an abort.
bool CompareRun::buildSide(int i, const ScanFilter& filter) {
    FolderTree& tree = i == 0 ? tree1_ : tree2_;
    const QString& folder = i == 0 ? request_.folder1 : request_.folder2;
    LeftOut& leftOut = i == 0 ? leftOut1_ : leftOut2_;
    if (sides_[i].kind == RunSide::Kind::Manifest) {
        ManifestReader reader(manifestSource(folder), folder, filter);
        const bool read = readManifestFile(folder, reader, wait_);
        // The tree is taken over only after a complete reading; after an abort the run's own tree
        // stays empty.
        if (read) tree = reader.takeTree();
        leftOut = reader.info().leftOut;
        return read;
    }
    tree.addRoot(folder);
    FolderScanner scanner(wait_, filter);
    scanner.scanFolder(folder, tree, tree.root());
    // This scanner has scanned one folder, so its number is 1 even when it is the run's second
    // side.
    leftOut = scanner.leftOut(1);
    // Asked before the list error, so that an abort is not reported as an unreadable folder.
    if (!wait_.running()) return false;
    if (const int error = tree.listError(tree.root()))
        throw PairviewError(cannotReadFolderMessage(quoted(folder), error));
    return true;
}

// Sides read from two manifests must hold one digest to be compared.
void CompareRun::checkDigests(DigestKind kind1, DigestKind kind2) const {
    if (kind1 != kind2)
        throw PairviewError(QStringLiteral("The manifests %1 and %2 hold different digests (%3, "
                                           "%4): they cannot be compared.")
                                .arg(quoted(request_.folder1), quoted(request_.folder2),
                                     digestName(kind1), digestName(kind2)));
}

const CompareResult& CompareRun::compare() {
    result_ = {};
    result_.sideLines = sideLines_;
    result_.sides[0] = sides_[0];
    result_.sides[1] = sides_[1];
    if (levels_[0] || sharedWalk_) return compareStreamed();
    if (const ManifestFacts* facts = tree1_.facts() ? tree1_.facts() : tree2_.facts())
        result_.comparedBy = facts->kind();
    TreeComparer comparer(wait_);
    WeakestMethod methods1[2], methods2[2]; // per pass: the walked folder's, the other's
    const std::unique_ptr<FieldCheck> fields = startFields();
    // A pass that meets the abort, or comes after it, examines nothing and finds nothing.
    const auto pass = [&](FolderTree& walked, FolderTree& other, std::vector<Finding>& findings,
                          RunCounts& walkedCounts, RunCounts& otherCounts, std::vector<Note>* notes,
                          WeakestMethod* methods) {
        if (!wait_.running() || walked.empty() || other.empty()) return true;
        comparer_ = &comparer;
        comparer.setFields(fields.get(), notes ? 1 : 2);
        auto done = qScopeGuard([this] { comparer_ = nullptr; });
        const bool same = comparer.compareNodes(walked, other, findings, notes,
                                                request_.fromDisk ? methods : nullptr);
        walkedCounts.bytes += comparer.bytesRead().walked;
        otherCounts.bytes += comparer.bytesRead().other;
        return same;
    };
    hooks_.log(RunLog::examiningFolder1());
    hooks_.step(RunStep::Pass1);
    // What a side cannot give is said first.
    const bool given = !fields || fields->sideFindings().empty();
    if (fields && wait_.running())
        for (Finding& f : fields->sideFindings()) {
            hooks_.log(f.text);
            result_.findings1.push_back(std::move(f));
        }
    // Both passes meet the same pairs: the first one notes them.
    const bool same1 = pass(tree1_, tree2_, result_.findings1, result_.counts1, result_.counts2,
                            &result_.notes, methods1) &&
                       given;
    hooks_.step(RunStep::Pass1Done);
    hooks_.log(RunLog::examiningFolder2());
    hooks_.step(RunStep::Pass2);
    const bool same2 = pass(tree2_, tree1_, result_.findings2, result_.counts2, result_.counts1,
                            nullptr, methods2);
    hooks_.step(RunStep::Pass2Done);
    countTree(tree1_, result_.counts1);
    countTree(tree2_, result_.counts2);
    closeResult(same1 && same2, methods1, methods2);
    return result_;
}

// The common end of both ways of comparing: sets the abort flag, the read methods, the verdict and
// the left-out counts. The abort flag comes first because the read methods depend on it.
void CompareRun::closeResult(bool same, WeakestMethod (&methods1)[2],
                             WeakestMethod (&methods2)[2]) {
    result_.aborted = !wait_.running();
    if (request_.fromDisk) {
        // Each side claims what was done: the weakest way its files were read here, the
        // manifest's digests, or the far program's account. A folder none of whose files was
        // read is as good as its file system allows, unless an abort kept it from being read.
        const auto readOf = [this](int i, WeakestMethod& walked, WeakestMethod& other) {
            const RunSide& side = sides_[i];
            switch (side.kind) {
            case RunSide::Kind::Manifest:
                return QStringLiteral("digests from the manifest");
            case RunSide::Kind::Far:
                return side.manifest.read ? readMethodText(*side.manifest.read) : QString();
            case RunSide::Kind::Folder:
                break;
            }
            walked.meet(other.get());
            if (walked.get() != ReadMethod::None) return readMethodText(walked.get());
            if (result_.aborted) return QString();
            return readMethodText(bestReadMethod(i == 0 ? request_.folder1 : request_.folder2));
        };
        // Folder 1 was walked in the first pass and the other side in the second, hence the
        // crossed indexes. A streamed run fills methods1 alone, and the same crossing finds its
        // entries for both sides.
        result_.read1 = readOf(0, methods1[0], methods2[1]);
        result_.read2 = readOf(1, methods2[0], methods1[1]);
        if (!result_.read1.isEmpty()) hooks_.log(RunLog::readMethod(1, result_.read1));
        if (!result_.read2.isEmpty()) hooks_.log(RunLog::readMethod(2, result_.read2));
    }
    result_.identical = same;
    result_.counts1.leftOut = leftOut1_;
    result_.counts2.leftOut = leftOut2_;
    if (const QString line = leftOutLine(leftOut1_, leftOut2_); !line.isEmpty()) hooks_.log(line);
}

QStringList CompareRun::checkpointIdentity() const {
    QStringList lines{QStringLiteral("format: 1")};
    for (int i = 0; i < 2; ++i) {
        const QString& folder = i == 0 ? request_.folder1 : request_.folder2;
        lines << QStringLiteral("folder %1: %2").arg(i + 1).arg(absolutePath(folder));
        if (sides_[i].kind != RunSide::Kind::Manifest) continue;
        struct stat st {};
        stat(FileNames::encode(folder).constData(), &st);
        lines << QStringLiteral("manifest %1: %2 bytes, written %3.%4")
                     .arg(i + 1)
                     .arg(st.st_size)
                     .arg(st.st_mtim.tv_sec)
                     .arg(st.st_mtim.tv_nsec, 9, 10, QLatin1Char('0'));
    }
    if (request_.fields.any())
        lines << QStringLiteral("fields: %1, times within %2 ns")
                     .arg(FieldNames::list(request_.fields.fields))
                     .arg(request_.fields.mtimeToleranceNs);
    lines << QStringLiteral("selection: ") + describeSelection(request_.selection)
          << QStringLiteral("from the disk: ") +
                 (request_.fromDisk ? QStringLiteral("yes") : QStringLiteral("no"));
    return lines;
}

bool CompareRun::streamSides(const ScanFilter& filter) {
    const bool checkpoint = !request_.checkpointFile.isEmpty();
    const auto cannot = [&] {
        if (checkpoint)
            throw PairviewError(QStringLiteral("A checkpoint needs sides that are compared as they "
                                               "are read: folders here, or manifests in the form "
                                               "Pairview writes."));
        return false;
    };
    if (!request_.streamed) return cannot();
    // A resumed run would not know the groups begun before its place: a split one could
    // pass unseen.
    if (checkpoint && request_.fields.has(HardLinksField))
        throw PairviewError(QStringLiteral("A checkpoint does not keep the hard links met before "
                                           "it: compare hard links without a checkpoint."));
    if (checkpoint) {
        // Another run's record is refused before anything is read.
        checkpoint_ = std::make_unique<CheckpointFile>(request_.checkpointFile);
        if (std::optional<Checkpoint> place = checkpoint_->read())
            place_ = std::make_unique<Checkpoint>(*place);
        const QStringList identity = checkpointIdentity();
        if (const QStringList differs = identityDifferences(checkpoint_->identity(), identity);
            !checkpoint_->identity().isEmpty() && !differs.isEmpty())
            throw PairviewError(
                QStringLiteral("The checkpoint %1 was written for another "
                               "run (%2): remove it, or name another file.")
                    .arg(quoted(request_.checkpointFile), differs.join(QStringLiteral("; "))));
    }
    if (request_.walkFolders && !request_.fields.any() && !checkpoint &&
        sides_[0].kind == RunSide::Kind::Folder && sides_[1].kind == RunSide::Kind::Folder) {
        streamFilter_ = filter;
        sharedWalk_ = true;
        return true;
    }
    const QString* folders[2] = {&request_.folder1, &request_.folder2};
    // Far sides start first: the far machines walk and hash while the rest is read here.
    std::unique_ptr<FarSide> far[2];
    for (int i = 0; i < 2; ++i)
        far[i] = startFar(i, filter, true);
    // Manifests are read through once, both at the same time; one that cannot be listed as
    // it stands (or holds trouble, which the whole reading words) is sorted below.
    ManifestLevels::Check checks[2];
    const std::stop_token stop = wait_.token();
    const auto checkSide = [&](int i, const std::function<bool()>& goOn) {
        if (sides_[i].kind != RunSide::Kind::Manifest) return;
        // Going on: the same file (by its identity) was read through by the run before.
        if (std::optional<ManifestLevels::Check> kept =
                checkpoint_ ? ManifestLevels::fromSaved(checkpoint_->side(i + 1)) : std::nullopt) {
            checks[i] = std::move(*kept);
            return;
        }
        try {
            checks[i] = ManifestLevels::check(*folders[i], goOn);
        } catch (const PairviewError&) {
            checks[i] = {};
        }
    };
    {
        // A thread only where there is a second manifest to read beside the first.
        std::thread second;
        if (sides_[1].kind == RunSide::Kind::Manifest)
            second = std::thread([&] { checkSide(1, [&] { return !stop.stop_requested(); }); });
        auto join = qScopeGuard([&] {
            if (second.joinable()) second.join();
        });
        checkSide(0, [this] { return wait_.pump(); });
    }
    if (!wait_.running()) return false;
    // Manifests in another order are read through now, with the whole reading's words
    // for their trouble, and sorted; so are far sides once they have come.
    std::unique_ptr<LevelSource> sorted[2];
    std::optional<DigestKind> kinds[2];
    for (int i = 0; i < 2; ++i) {
        if (sides_[i].kind != RunSide::Kind::Manifest) continue;
        if (checks[i].streamable) {
            kinds[i] = checks[i].digest.value_or(DigestKind::Sha256);
            continue;
        }
        ManifestInfo info;
        sorted[i] =
            forFolder(i + 1, [&] { return sortedManifest(*folders[i], filter, wait_, info); });
        if (!sorted[i]) return false;
        kinds[i] = info.digest.value_or(DigestKind::Sha256);
        (i == 0 ? leftOut1_ : leftOut2_) = info.leftOut;
    }
    for (int i = 0; i < 2; ++i) {
        if (!far[i]) continue;
        if (!wait_.running() || !far[i]->wait(wait_)) return false;
        sorted[i] = forFolder(i + 1, [&] { return far[i]->takeLevels(wait_); });
        if (!sorted[i]) return false;
        farCame(i, *far[i]);
        kinds[i] = sides_[i].manifest.digest.value_or(DigestKind::Sha256);
    }
    if (kinds[0] && kinds[1] && *kinds[0] != *kinds[1]) {
        // A far side's stream is gone: its trouble is worded here.
        if (far[0] || far[1]) forFolder(2, [&] { checkDigests(*kinds[0], *kinds[1]); });
        return false; // the whole reading words it
    }
    streamFilter_ = filter;
    streamDigest_ = kinds[0] ? kinds[0] : kinds[1];
    for (int i = 0; i < 2; ++i) {
        if (sides_[i].kind == RunSide::Kind::Folder) {
            levels_[i] = FolderScanner::levels(*folders[i], wait_, streamFilter_,
                                               i == 0 ? leftOut1_ : leftOut2_);
            continue;
        }
        if (!sorted[i]) {
            if (checkpoint) savedChecks_[i] = ManifestLevels::saved(checks[i]);
            (i == 0 ? leftOut1_ : leftOut2_) = sides_[i].manifest.leftOut;
            sorted[i] = std::make_unique<ManifestLevels>(*folders[i], streamFilter_, *streamDigest_,
                                                         std::move(checks[i]));
        }
        levels_[i] = std::make_unique<LevelsAhead>(std::move(sorted[i]), wait_);
    }
    return true;
}

const CompareResult& CompareRun::compareStreamed() {
    result_.comparedBy = streamDigest_;
    WeakestMethod methods1[2], methods2[2]; // one walk reads each side's files once
    auto done = qScopeGuard([this] {
        levels_[0].reset();
        levels_[1].reset();
    });
    WeakestMethod* methods = request_.fromDisk ? methods1 : nullptr;
    const std::unique_ptr<FieldCheck> fields = startFields();
    std::unique_ptr<StreamedWalk> walking;
    if (sharedWalk_) {
        walking = request_.walkFolders({request_.folder1, request_.folder2, wait_, streamFilter_,
                                        leftOut1_, leftOut2_, methods});
    } else {
        auto own = std::make_unique<StreamedCompare>(
            wait_,
            StreamedCompare::Side{levels_[0].get(), request_.folder1,
                                  sides_[0].kind == RunSide::Kind::Folder},
            StreamedCompare::Side{levels_[1].get(), request_.folder2,
                                  sides_[1].kind == RunSide::Kind::Folder},
            streamDigest_, methods);
        own->setFields(fields.get());
        walking = std::move(own);
    }
    StreamedWalk& walk = *walking;
    streaming_ = &walk;
    auto left = qScopeGuard([this] { // before the walk goes
        streamedEntries_ = streaming_->entries();
        streaming_ = nullptr;
    });
    CheckpointFile* record = checkpoint_.get();
    if (record) {
        if (const Checkpoint* place = place_.get()) {
            resumed_ = Resumed{place->position1.join(u'/'), place->entries};
            if (hooks_.notice)
                hooks_.notice(QStringLiteral("Resumed at %1: %2 entries compared before")
                                  .arg(quoted(resumed_->folder),
                                       QLocale().toString(qulonglong(resumed_->entries))));
            walk.resumeFrom(*place);
        }
        record->start(walk.store(), checkpointIdentity(), savedChecks_);
        QElapsedTimer since;
        since.start();
        walk.checkpointDue = [since]() mutable {
            if (since.elapsed() < checkpointEveryMs) return false;
            since.start();
            return true;
        };
        walk.checkpoint = [&](const Checkpoint& place) { record->record(walk.store(), place); };
    }
    result_.stored = walk.findings();
    hooks_.log(RunLog::examiningFolder1());
    hooks_.step(RunStep::Pass1);
    const bool whole = wait_.running() && walk.walk();
    // A run that ends with its verdict needs no place to go on from.
    if (whole && record) record->remove();
    hooks_.step(RunStep::Pass1Done);
    hooks_.log(RunLog::examiningFolder2());
    hooks_.step(RunStep::Pass2);
    walk.finishPass2();
    hooks_.step(RunStep::Pass2Done);
    RunCounts* counts[2] = {&result_.counts1, &result_.counts2};
    for (int i = 0; i < 2; ++i) {
        counts[i]->folders = walk.folders(i + 1);
        counts[i]->files = walk.files(i + 1);
        counts[i]->bytes = walk.bytes(i + 1);
    }
    closeResult(walk.same1() && walk.same2(), methods1, methods2);
    return result_;
}

std::unique_ptr<FieldCheck> CompareRun::startFields() {
    if (!request_.fields.any()) return nullptr;
    // A manifest that Pairview wrote says what it records; another's lines tell.
    const auto side = [this](int i) {
        const RunSide& s = sides_[i];
        const QString& folder = i == 0 ? request_.folder1 : request_.folder2;
        if (s.kind == RunSide::Kind::Folder) return FieldCheck::Side{folder, true};
        return FieldCheck::Side{folder, false,
                                s.manifest.pairview
                                    ? std::optional<unsigned>(s.manifest.fields.value_or(0))
                                    : std::nullopt};
    };
    return std::make_unique<FieldCheck>(request_.fields, side(0), side(1));
}

// A finished pass has its bytes in result_; the pass under way still holds its own in the
// comparer.
std::uint64_t CompareRun::bytesRead() const {
    std::uint64_t bytes = result_.counts1.bytes + result_.counts2.bytes;
    if (comparer_) bytes += comparer_->bytesRead().walked + comparer_->bytesRead().other;
    return bytes;
}

// Asks whoever is at work first. During a scan neither comparer nor walk exists, and the growing
// trees are counted, roots included.
std::uint64_t CompareRun::entriesDone() const {
    if (comparer_) return comparer_->entries();
    if (streaming_) return streaming_->entries();
    if (streamedEntries_) return *streamedEntries_;
    return tree1_.size() + tree2_.size();
}

// Only the two-pass way knows a total; at other times the default value is returned.
CompareRun::Progress CompareRun::progress() const {
    if (!comparer_) return {};
    return {comparer_->progressDone(), comparer_->progressTotal()};
}

// After an abort in the scan, result_ already carries the mark and is returned without comparing.
const CompareResult& CompareRun::execute() {
    if (!scan()) return result_;
    return compare();
}
