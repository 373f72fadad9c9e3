#include "CompareRun.h"

#include "FileRoutines.h"
#include "RunLog.h"
#include "RunSummary.h"
#include "TreeComparer.h"
#include "base/Error.h"
#include "base/NameRules.h"

#include <QScopeGuard>
#include <algorithm>

namespace {

QStringList textsOf(const std::vector<Finding>& findings) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(findings.size()));
    for (const Finding& f : findings)
        texts.append(f.text);
    return texts;
}

// What a tree holds below its root.
void countTree(const FolderTree& tree, RunCounts& counts) {
    for (NodeId n = 1; n < tree.size(); ++n)
        ++(tree.isFile(n) ? counts.files : counts.folders);
}

} // namespace

CompareResult::Outcome CompareResult::outcome() const {
    const auto differs = [](const std::vector<Finding>& findings) {
        return std::any_of(findings.begin(), findings.end(),
                           [](const Finding& f) { return !f.notExamined(); });
    };
    if (differs(findings1) || differs(findings2)) return Outcome::NotIdentical;
    // Left: findings of what could not be examined, if any.
    return identical && !aborted ? Outcome::Identical : Outcome::Incomplete;
}

QString CompareResult::incompleteReason() const {
    if (outcome() != Outcome::Incomplete) return {};
    QString first;
    qsizetype count = 0;
    for (const auto* findings : {&findings1, &findings2})
        for (const Finding& f : *findings)
            if (f.notExamined() && count++ == 0) first = f.text;
    if (count == 0) return {};
    QString reason = QStringLiteral("Comparison incomplete: ") + first;
    if (count > 1)
        reason += QStringLiteral(" (and %1 more %2 that could not be examined)")
                      .arg(count - 1)
                      .arg(count > 2 ? QStringLiteral("entries") : QStringLiteral("entry"));
    return reason;
}

QString CompareResult::resultLine() const {
    switch (outcome()) {
    case Outcome::Identical:
        return QStringLiteral("Result: IDENTICAL");
    case Outcome::NotIdentical:
        return QStringLiteral("Result: NOT IDENTICAL");
    case Outcome::Incomplete:
        break;
    }
    return QStringLiteral("Result: INCOMPLETE");
}

QStringList CompareResult::texts1() const {
    return textsOf(findings1);
}

QStringList CompareResult::texts2() const {
    return textsOf(findings2);
}

QStringList CompareResult::noteTexts() const {
    QStringList texts;
    for (const Note& n : notes)
        texts.append(n.text);
    return texts;
}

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
    // The engine calls its hooks without asking: an empty one does nothing.
    if (!hooks_.running) hooks_.running = [] { return true; };
    if (!hooks_.pump) hooks_.pump = [] {};
    if (!hooks_.log) hooks_.log = [](const QString&) {};
    if (!hooks_.step) hooks_.step = [](RunStep) {};
}

CompareRun::~CompareRun() = default;

void CompareRun::check() {
    checkFolderText(request_.folder1);
    checkFolderText(request_.folder2);
    if (sameText(request_.folder1, request_.folder2))
        throw PairviewError(QStringLiteral("Folders to compare are the same."));
    checked_ = true;
}

bool CompareRun::scan() {
    tree1_.clear();
    tree2_.clear();
    hooks_.log(RunLog::creatingTrees());
    if (!checked_) check();
    hooks_.step(RunStep::Scan);
    // Both trees are scanned at once and reported in their order; an abort reports the
    // tree whose scan it cut short, as if the trees were scanned one after the other.
    FolderScanner scanner(wait_, request_.filter);
    tree1_.addRoot(request_.folder1);
    tree2_.addRoot(request_.folder2);
    int built = 0;
    QString unreadable;
    int unreadableError = 0;
    const auto report = [&](int tree) {
        built = tree;
        if (unreadableError) return;
        const FolderTree& t = tree == 1 ? tree1_ : tree2_;
        if (const int error = t.listError(t.root())) { // it could be listed when checked
            unreadable = tree == 1 ? request_.folder1 : request_.folder2;
            unreadableError = error;
            return;
        }
        hooks_.step(tree == 1 ? RunStep::Tree1Built : RunStep::Tree2Built);
    };
    if (!scanner.scanFolders(request_.folder1, tree1_, request_.folder2, tree2_, report) &&
        built < 2)
        report(built + 1);
    leftOut1_ = result_.counts1.leftOut = scanner.leftOut(1);
    leftOut2_ = result_.counts2.leftOut = scanner.leftOut(2);
    if (unreadableError) {
        tree1_.clear();
        tree2_.clear();
        throw PairviewError(cannotReadFolderMessage(quoted(unreadable), unreadableError));
    }
    if (wait_.running()) return true;
    tree1_.clear();
    tree2_.clear();
    result_.aborted = true;
    return false;
}

const CompareResult& CompareRun::compare() {
    result_ = {};
    TreeComparer comparer(wait_);
    WeakestMethod methods1[2], methods2[2]; // per pass: the walked folder's, the other's
    // A pass that meets the abort, or comes after it, examines nothing and finds nothing.
    const auto pass = [&](FolderTree& walked, FolderTree& other, std::vector<Finding>& findings,
                          RunCounts& walkedCounts, RunCounts& otherCounts, std::vector<Note>* notes,
                          WeakestMethod* methods) {
        if (!wait_.running() || walked.empty() || other.empty()) return true;
        comparer_ = &comparer;
        auto done = qScopeGuard([this] { comparer_ = nullptr; });
        const bool same = comparer.compareNodes(walked, other, findings, notes,
                                                request_.fromDisk ? methods : nullptr);
        walkedCounts.bytes += comparer.bytesRead().walked;
        otherCounts.bytes += comparer.bytesRead().other;
        return same;
    };
    hooks_.log(RunLog::examiningFolder1());
    hooks_.step(RunStep::Pass1);
    // Both passes meet the same pairs: the first one notes them.
    const bool same1 = pass(tree1_, tree2_, result_.findings1, result_.counts1, result_.counts2,
                            &result_.notes, methods1);
    hooks_.step(RunStep::Pass1Done);
    hooks_.log(RunLog::examiningFolder2());
    hooks_.step(RunStep::Pass2);
    const bool same2 = pass(tree2_, tree1_, result_.findings2, result_.counts2, result_.counts1,
                            nullptr, methods2);
    hooks_.step(RunStep::Pass2Done);
    if (request_.fromDisk) {
        // A folder none of whose files was read is as good as its file system allows.
        const auto methodOf = [](WeakestMethod& a, WeakestMethod& b, const QString& folder) {
            a.meet(b.get());
            return a.get() == ReadMethod::None ? bestReadMethod(folder) : a.get();
        };
        result_.method1 = methodOf(methods1[0], methods2[1], request_.folder1);
        result_.method2 = methodOf(methods2[0], methods1[1], request_.folder2);
        hooks_.log(RunLog::readMethod(1, readMethodText(result_.method1)));
        hooks_.log(RunLog::readMethod(2, readMethodText(result_.method2)));
    }
    result_.identical = same1 && same2;
    result_.aborted = !wait_.running();
    countTree(tree1_, result_.counts1);
    countTree(tree2_, result_.counts2);
    result_.counts1.leftOut = leftOut1_;
    result_.counts2.leftOut = leftOut2_;
    if (const QString line = leftOutLine(leftOut1_, leftOut2_); !line.isEmpty()) hooks_.log(line);
    return result_;
}

std::uint64_t CompareRun::bytesRead() const {
    std::uint64_t bytes = result_.counts1.bytes + result_.counts2.bytes;
    if (comparer_) bytes += comparer_->bytesRead().walked + comparer_->bytesRead().other;
    return bytes;
}

std::uint64_t CompareRun::entriesDone() const {
    if (comparer_) return comparer_->entries();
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
