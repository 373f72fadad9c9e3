#include "CompareRun.h"

#include "FileRoutines.h"
#include "RunLog.h"
#include "RunSummary.h"
#include "TreeComparer.h"
#include "base/Error.h"
#include "base/NameRules.h"

#include <QScopeGuard>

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
    if (!identical) return Outcome::NotIdentical;
    return aborted ? Outcome::Incomplete : Outcome::Identical;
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
    const auto checkFolder = [](QString& folder) {
        folder = trimText(folder);
        if (!directoryExists(folder))
            throw PairviewError(QStringLiteral("Folder %1 doesn't exist.").arg(quoted(folder)));
        // A folder that cannot be listed would compare as an empty one.
        if (const int error = folderListError(folder))
            throw PairviewError(cannotReadFolderMessage(quoted(folder), error));
    };
    checkFolder(request_.folder1);
    checkFolder(request_.folder2);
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
    FolderScanner scanner(hooks_, request_.filter);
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
    if (hooks_.running()) return true;
    tree1_.clear();
    tree2_.clear();
    result_.aborted = true;
    return false;
}

const CompareResult& CompareRun::compare() {
    result_ = {};
    TreeComparer comparer(hooks_);
    // A pass that meets the abort, or comes after it, examines nothing and finds nothing.
    const auto pass = [&](FolderTree& walked, FolderTree& other, std::vector<Finding>& findings,
                          RunCounts& walkedCounts, RunCounts& otherCounts) {
        if (!hooks_.running() || walked.empty() || other.empty()) return true;
        comparer_ = &comparer;
        auto done = qScopeGuard([this] { comparer_ = nullptr; });
        const bool same = comparer.compareNodes(walked, other, findings);
        walkedCounts.bytes += comparer.bytesRead().walked;
        otherCounts.bytes += comparer.bytesRead().other;
        return same;
    };
    hooks_.log(RunLog::examiningFolder1());
    hooks_.step(RunStep::Pass1);
    const bool same1 = pass(tree1_, tree2_, result_.findings1, result_.counts1, result_.counts2);
    hooks_.step(RunStep::Pass1Done);
    hooks_.log(RunLog::examiningFolder2());
    hooks_.step(RunStep::Pass2);
    const bool same2 = pass(tree2_, tree1_, result_.findings2, result_.counts2, result_.counts1);
    hooks_.step(RunStep::Pass2Done);
    result_.identical = same1 && same2;
    result_.aborted = !hooks_.running();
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

const CompareResult& CompareRun::execute() {
    if (!scan()) return result_;
    return compare();
}
