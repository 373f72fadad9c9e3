#include "CompareRun.h"

#include "FarSide.h"
#include "remote/FarOperand.h"

#include "FileRoutines.h"
#include "RunLog.h"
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
    // A far side checks its own folder, with the same texts.
    for (QString* folder : {&request_.folder1, &request_.folder2}) {
        if (parseFarOperand(trimText(*folder)))
            *folder = trimText(*folder);
        else
            checkFolderText(*folder);
    }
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
    if (parseFarOperand(request_.folder1) || parseFarOperand(request_.folder2))
        return scanWithFarSide();
    return scanLocal();
}

bool CompareRun::scanLocal() {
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

bool CompareRun::scanWithFarSide() {
    // Both far sides start first: the far machines walk and hash while this one scans.
    std::unique_ptr<FarSide> far[2];
    FolderTree* trees[2] = {&tree1_, &tree2_};
    const QString* folders[2] = {&request_.folder1, &request_.folder2};
    auto clearOnTrouble = qScopeGuard([this] {
        tree1_.clear();
        tree2_.clear();
    });
    for (int i = 0; i < 2; ++i)
        if (const std::optional<FarLocation> location = parseFarOperand(*folders[i]))
            far[i] = std::make_unique<FarSide>(*location, *folders[i], request_.far,
                                               request_.selection, request_.filter);
    for (int i = 0; i < 2; ++i) {
        if (far[i]) continue;
        FolderScanner scanner(wait_, request_.filter);
        trees[i]->addRoot(*folders[i]);
        scanner.scanFolder(*folders[i], *trees[i], trees[i]->root());
        if (const int error = trees[i]->listError(trees[i]->root()))
            throw PairviewError(cannotReadFolderMessage(quoted(*folders[i]), error));
    }
    for (int i = 0; i < 2 && wait_.running(); ++i) {
        if (!far[i] || !far[i]->wait(wait_)) continue;
        *trees[i] = far[i]->takeTree();
        wait_.log(far[i]->description(i + 1));
    }
    hooks_.step(RunStep::Tree1Built);
    if (!wait_.running()) {
        result_.aborted = true;
        return false;
    }
    hooks_.step(RunStep::Tree2Built);
    clearOnTrouble.dismiss();
    return true;
}

const CompareResult& CompareRun::compare() {
    result_ = {};
    TreeComparer comparer(wait_);
    // A pass that meets the abort, or comes after it, examines nothing and finds nothing.
    const auto pass = [&](FolderTree& walked, FolderTree& other, std::vector<Finding>& findings,
                          RunCounts& walkedCounts, RunCounts& otherCounts) {
        if (!wait_.running() || walked.empty() || other.empty()) return true;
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
    result_.aborted = !wait_.running();
    countTree(tree1_, result_.counts1);
    countTree(tree2_, result_.counts2);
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
