#include "engine/run/CompareRun.h"

#include "base/Error.h"
#include "base/NameRules.h"
#include "engine/fields/FieldCheck.h"
#include "engine/manifest/ManifestFacts.h"
#include "engine/reading/FileRoutines.h"
#include "engine/run/RunLog.h"
#include "engine/run/RunSummary.h"
#include "engine/sides/RunSide.h"
#include "engine/stream/Checkpoint.h"
#include "engine/stream/StreamedCompare.h"
#include "engine/trees/TreeComparer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <algorithm>
#include <thread>

namespace {

// A manifest recording links as links, in a run that follows links: it cannot give what
// they lead to.
bool linksUnfollowed(const RunSide& side, const FieldRequest& asked) {
    return !asked.has(LinksField) && side.recordsLinks();
}

// What a tree holds below its root.
void countTree(const FolderTree& tree, RunCounts& counts) {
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

void CompareRun::checkTreeRoom() {
    if (room_ == 0 || (++roomLooks_ & 63) != 0) return;
    const std::uint64_t used = tree1_.memoryBytes() + tree2_.memoryBytes();
    if (used <= room_) return;
    const std::uint64_t entries = tree1_.size() + tree2_.size();
    early_.reset(); // its workers read the trees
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
    for (const QByteArray& line : info.readAll().split('\n'))
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toULongLong() * 1024;
    return 0;
}
} // namespace

CompareRun::~CompareRun() = default;

void CompareRun::check() {
    failedFolder_ = 0;
    QString* texts[2] = {&request_.folder1, &request_.folder2};
    for (int i = 0; i < 2; ++i)
        forFolder(i + 1, [&] {
            sides_[i] = RunSide::of(*texts[i], i + 1, request_.far, request_.selection);
        });
    if (sameText(request_.folder1, request_.folder2)) {
        failedFolder_ = 2; // the second names the first again
        throw PairviewError(QStringLiteral("Folders to compare are the same."));
    }
    checked_ = true;
}

bool CompareRun::scan() {
    tree1_.clear();
    tree2_.clear();
    leftOut_[0] = leftOut_[1] = {};
    failedFolder_ = 0;
    hooks_.log(RunLog::creatingTrees());
    room_ = treeRoom ? treeRoom : availableMemory() / 4 * 3;
    if (!checked_) check();
    hooks_.step(RunStep::Scan);
    const bool folders = sides_[0]->scanned() && sides_[1]->scanned();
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
    std::optional<ScanCompanion> companion;
    if (request_.compareWhileListing && !request_.fromDisk && !request_.fields.any()) {
        early_ = std::make_unique<TreeComparer>(wait_);
        early_->beginEarly(tree1_, tree2_);
        TreeComparer& early = *early_;
        companion =
            ScanCompanion{[&early](int tree, NodeId folder) { early.listed(tree, folder); },
                          [&early] { return early.earlyReady(); }, [&early] { early.earlyStep(); }};
    }
    // What the scan began of pass 1 goes before the trees whenever the scan ends early.
    auto dropEarly = qScopeGuard([this] { early_.reset(); });
    if (!scanner.scanFolders(request_.folder1, tree1_, request_.folder2, tree2_, report,
                             companion ? &*companion : nullptr) &&
        built < 2)
        report(built + 1);
    leftOut_[0] = result_.counts1.leftOut = scanner.leftOut(1);
    leftOut_[1] = result_.counts2.leftOut = scanner.leftOut(2);
    if (unreadableError) {
        early_.reset();
        tree1_.clear();
        tree2_.clear();
        failedFolder_ = unreadable;
        throw PairviewError(cannotReadFolderMessage(
            quoted(unreadable == 1 ? request_.folder1 : request_.folder2), unreadableError));
    }
    if (wait_.running()) {
        dropEarly.dismiss();
        return true;
    }
    early_.reset();
    tree1_.clear();
    tree2_.clear();
    result_.aborted = true;
    return false;
}

void CompareRun::startSides(const ScanFilter& filter, bool streamed) {
    // Far sides start first: the far machines walk and hash while the rest is read here.
    for (int i = 0; i < 2; ++i)
        forFolder(i + 1, [&] { sides_[i]->start(filter, wait_, streamed); });
}

bool CompareRun::eachSide(const std::function<bool(RunSide&, int)>& work) {
    for (const bool far : {false, true})
        for (int i = 0; i < 2; ++i)
            if (sides_[i]->far() == far && !work(*sides_[i], i)) return false;
    return true;
}

void CompareRun::arrived(const RunSide& side) {
    const QString line = side.arrival();
    if (line.isEmpty()) return;
    sideLines_ << line;
    wait_.log(line);
}

// Sides that are manifests are read and folders scanned here while far sides stream in:
// the far machines walk and hash meanwhile.
bool CompareRun::scanSides() {
    const ScanFilter filter = sidesFilter();
    auto dropped = qScopeGuard([this] {
        for (const std::unique_ptr<RunSide>& side : sides_)
            side->drop();
    });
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
    auto clearOnTrouble = qScopeGuard([this] {
        tree1_.clear();
        tree2_.clear();
    });
    FolderTree* trees[2] = {&tree1_, &tree2_};
    bool built[2] = {false, false};
    startSides(filter, false);
    eachSide([&](RunSide& side, int i) {
        built[i] = wait_.running() && forFolder(i + 1, [&] {
                       return side.build(*trees[i], filter, wait_, leftOut_[i]);
                   });
        if (built[i]) arrived(side);
        return true;
    });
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
// own. Logs what the manifest sides are.
ScanFilter CompareRun::sidesFilter() {
    ScanFilter filter = request_.filter;
    sideLines_.clear();
    for (const std::unique_ptr<RunSide>& side : sides_) {
        side->narrow(filter, request_.selection);
        sideLines_ << side->lines(request_.selection);
    }
    for (const QString& line : sideLines_)
        hooks_.log(line);
    return filter;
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
    for (int i = 0; i < 2; ++i)
        if (const ManifestInfo* info = sides_[i]->manifestFile()) result_.manifests[i] = *info;
    if (levels_[0] || sharedWalk_) return compareStreamed();
    if (const ManifestFacts* facts = tree1_.facts() ? tree1_.facts() : tree2_.facts())
        result_.comparedBy = facts->kind();
    // Pass 1 goes on from where the scan took it, if it began there.
    const std::unique_ptr<TreeComparer> owned =
        early_ ? std::move(early_) : std::make_unique<TreeComparer>(wait_);
    TreeComparer& comparer = *owned;
    WeakestMethod methods1[2], methods2[2]; // per pass: the walked folder's, the other's
    const std::unique_ptr<FieldCheck> fields = startFields();
    // A pass that meets the abort, or comes after it, examines nothing and finds nothing.
    const auto pass = [&](FolderTree& walked, FolderTree& other, std::vector<Finding>& findings,
                          RunCounts& walkedCounts, RunCounts& otherCounts, std::vector<Note>* notes,
                          WeakestMethod* methods) {
        if (!wait_.running() || walked.empty() || other.empty()) return true;
        comparer_ = &comparer;
        comparer.setFields(fields.get(), notes ? 1 : 2);
        comparer.setLinksUnfollowed(linksUnfollowed(*sides_[0], request_.fields),
                                    linksUnfollowed(*sides_[1], request_.fields));
        auto done = qScopeGuard([this] { comparer_ = nullptr; });
        const bool same = comparer.compareNodes(walked, other, findings, notes,
                                                request_.fromDisk ? methods : nullptr);
        walkedCounts.bytes += comparer.bytesRead().walked;
        otherCounts.bytes += comparer.bytesRead().other;
        return same;
    };
    hooks_.log(RunLog::examiningFolder1());
    hooks_.step(RunStep::Pass1);
    // What a side cannot give is said first, then how the two folders named differ.
    bool given = !fields || fields->sideFindings().empty();
    if (fields && wait_.running()) {
        std::vector<Finding> first = fields->sideFindings();
        given = fields->compareRoots(first) && given;
        for (Finding& f : first) {
            if (f.kind != Finding::Kind::FieldNotGiven) {
                f.node = tree1_.root();
                f.otherNode = tree2_.root();
                if (f.node != NoNode) tree1_.setBold(f.node);
                if (f.otherNode != NoNode) tree2_.setBold(f.otherNode);
            }
            hooks_.log(f.text);
            result_.findings1.push_back(std::move(f));
        }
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

void CompareRun::closeResult(bool same, WeakestMethod (&methods1)[2],
                             WeakestMethod (&methods2)[2]) {
    result_.aborted = !wait_.running();
    if (request_.fromDisk) {
        // Each side claims what was done: the weakest way its files were read here, the
        // manifest's digests, or the far program's account.
        const auto readOf = [this](int i, WeakestMethod& walked, WeakestMethod& other) {
            return sides_[i]->readClaim(walked, other, result_.aborted);
        };
        result_.read1 = readOf(0, methods1[0], methods2[1]);
        result_.read2 = readOf(1, methods2[0], methods1[1]);
        if (!result_.read1.isEmpty()) hooks_.log(RunLog::readMethod(1, result_.read1));
        if (!result_.read2.isEmpty()) hooks_.log(RunLog::readMethod(2, result_.read2));
    }
    result_.identical = same;
    result_.counts1.leftOut = leftOut_[0];
    result_.counts2.leftOut = leftOut_[1];
    if (const QString line = leftOutLine(leftOut_[0], leftOut_[1]); !line.isEmpty())
        hooks_.log(line);
}

QStringList CompareRun::checkpointIdentity() const {
    QStringList lines{QStringLiteral("format: 1")};
    for (const std::unique_ptr<RunSide>& side : sides_)
        lines << side->identity();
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
    const auto folder = [this](int i) { return sides_[i]->scanned() && !sides_[i]->far(); };
    if (request_.walkFolders && !request_.fields.any() && folder(0) && folder(1)) {
        streamFilter_ = filter;
        sharedWalk_ = true;
        return true;
    }
    startSides(filter, true);
    // Manifests are read through once, both at the same time (the second on a thread); one
    // that cannot be listed as it stands is sorted when it is made ready. Going on, what the
    // run before kept of that reading stands for it.
    const auto kept = [this](int i) {
        return checkpoint_ ? checkpoint_->side(i + 1) : QByteArray();
    };
    {
        const std::stop_token stop = wait_.token();
        std::thread second(
            [&] { sides_[1]->survey([&] { return !stop.stop_requested(); }, kept(1)); });
        auto join = qScopeGuard([&] { second.join(); });
        sides_[0]->survey([this] { return wait_.pump(); }, kept(0));
    }
    if (!wait_.running()) return false;
    // Then every side is made ready: a manifest in another order is read through, with the
    // whole reading's words for its trouble, and sorted; a far side is waited for.
    std::optional<DigestKind> kinds[2];
    const auto ready = [&](RunSide& side, int i) {
        if (!wait_.running() ||
            !forFolder(i + 1, [&] { return side.prepare(filter, wait_, leftOut_[i]); }))
            return false;
        arrived(side);
        kinds[i] = side.digest();
        return true;
    };
    if (!eachSide(ready)) return false;
    if (kinds[0] && kinds[1] && *kinds[0] != *kinds[1]) {
        // A far side's stream is gone: its trouble is worded here.
        if (sides_[0]->far() || sides_[1]->far())
            forFolder(2, [&] { checkDigests(*kinds[0], *kinds[1]); });
        return false; // the whole reading words it
    }
    streamFilter_ = filter;
    streamDigest_ = kinds[0] ? kinds[0] : kinds[1];
    for (int i = 0; i < 2; ++i) {
        if (checkpoint) savedChecks_[i] = sides_[i]->kept();
        levels_[i] = sides_[i]->levels(streamFilter_, streamDigest_.value_or(DigestKind::Sha256),
                                       wait_, leftOut_[i]);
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
                                        leftOut_[0], leftOut_[1], methods});
    } else {
        auto own = std::make_unique<StreamedCompare>(
            wait_,
            StreamedCompare::Side{levels_[0].get(), request_.folder1, sides_[0]->scanned(),
                                  linksUnfollowed(*sides_[0], request_.fields)},
            StreamedCompare::Side{levels_[1].get(), request_.folder2, sides_[1]->scanned(),
                                  linksUnfollowed(*sides_[1], request_.fields)},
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
    return std::make_unique<FieldCheck>(request_.fields, sides_[0]->fieldSide(),
                                        sides_[1]->fieldSide());
}

std::uint64_t CompareRun::bytesRead() const {
    std::uint64_t bytes = result_.counts1.bytes + result_.counts2.bytes;
    if (comparer_) bytes += comparer_->bytesRead().walked + comparer_->bytesRead().other;
    return bytes;
}

std::uint64_t CompareRun::entriesDone() const {
    if (comparer_) return comparer_->entries();
    if (streaming_) return streaming_->entries();
    if (streamedEntries_) return *streamedEntries_;
    return tree1_.size() + tree2_.size();
}

CompareRun::Progress CompareRun::progress() const {
    if (!comparer_) return {};
    return {comparer_->progressDone(), comparer_->progressTotal()};
}

const CompareResult& CompareRun::execute() {
    if (!scan()) return result_;
    return compare();
}
