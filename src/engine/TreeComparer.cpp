#include "TreeComparer.h"

#include "base/Error.h"
#include "base/FileNames.h"
#include "base/NameRules.h"
#include "base/UniqueFd.h"

#include <QScopeGuard>
#include <fcntl.h>
#include <utility>
#include <vector>

QString nodePath(const FolderTree& tree, NodeId node) {
    std::vector<NodeId> chain;
    for (NodeId n = node; n != NoNode; n = tree.parent(n))
        chain.push_back(n);
    QString path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin()) path = withTrailingDelimiter(path);
        path += FileNames::qview(tree.name(*it));
    }
    return path;
}

QString relativeName(const QString& path, int count) {
    return quoted(path.mid(count));
}

NodeId findMatchingNode(const FolderTree& tree, NodeId parent, std::u16string_view name,
                        bool isFile) {
    // Siblings stand folders first, then by the name comparison: a binary search finds
    // the first equal one, which is the first in child order.
    const NodeId first = tree.node(parent).firstChild;
    std::uint32_t lo = 0, hi = tree.childCount(parent);
    const auto before = [&](NodeId n) {
        if (tree.isFile(n) != isFile) return !tree.isFile(n);
        return compareText(tree.name(n), name) < 0;
    };
    while (lo < hi) {
        std::uint32_t mid = lo + (hi - lo) / 2;
        if (before(first + mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == tree.childCount(parent)) return NoNode;
    const NodeId n = first + lo;
    return tree.isFile(n) == isFile && compareText(tree.name(n), name) == 0 ? n : NoNode;
}

struct TreeComparer::Frame {
    NodeId node, other;
    UniqueFd fd, otherFd;
    std::vector<std::pair<NodeId, NodeId>> pairs;
    std::size_t nextPair = 0;
    bool result = true;
};

TreeComparer::TreeComparer(const RunHooks& hooks) : hooks_(hooks) {}

const char* TreeComparer::entryName(const FolderTree& tree, int dirFd, NodeId node,
                                    std::string& buffer) {
    buffer.clear();
    if (dirFd >= 0)
        FileNames::appendEncoded(buffer, tree.name(node));
    else
        FileNames::appendEncoded(
            buffer, FileNames::view(nodePath(tree, node))); // its folder would not open
    return buffer.c_str();
}

void TreeComparer::openFolder(Frame& frame, const Frame* parent) {
    const auto open = [&](const FolderTree& tree, NodeId node, int parentFd) {
        const int dir = parentFd >= 0 ? parentFd : AT_FDCWD;
        const char* name = entryName(tree, parentFd, node, name1_);
        return UniqueFd(openat(dir, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    };
    frame.fd = open(*walked_, frame.node, parent ? parent->fd.get() : -1);
    frame.otherFd = open(*other_, frame.other, parent ? parent->otherFd.get() : -1);
}

qint64 TreeComparer::sizeOf(const FolderTree& tree, int dirFd, NodeId node) {
    std::string buffer;
    const char* name = entryName(tree, dirFd, node, buffer);
    return fileSizeOf(dirFd >= 0 ? dirFd : AT_FDCWD, name);
}

void TreeComparer::prepareJob(const Frame& frame, NodeId child, NodeId match, PairQueue::Job& job) {
    job.dir1 = frame.fd.valid() ? frame.fd.get() : AT_FDCWD;
    job.dir2 = frame.otherFd.valid() ? frame.otherFd.get() : AT_FDCWD;
    entryName(*walked_, frame.fd.get(), child, job.name1);
    entryName(*other_, frame.otherFd.get(), match, job.name2);
}

bool TreeComparer::sameFiles(const Frame& frame, NodeId child, NodeId match, PairQueue::Job* job) {
    const Verdict known = walked_->verdict(child);
    if (known != Verdict::Unknown) return known == Verdict::Same;
    PairQueue::Job own;
    if (!job) prepareJob(frame, child, match, own);
    int error = 0;
    const FileComparer::BytesRead before = files_.bytesRead();
    const FileComparer::Result result =
        job ? queue_.take(*job, files_, error)
            : files_.compare(own.dir1, own.name1.c_str(), own.dir2, own.name2.c_str(), error);
    const FileComparer::BytesRead read =
        job ? job->bytesRead
            : FileComparer::BytesRead{files_.bytesRead().first - before.first,
                                      files_.bytesRead().second - before.second};
    bytesRead_.walked += read.first;
    bytesRead_.other += read.second;
    switch (result) {
    case FileComparer::Result::CannotOpenFirst:
        throw PairviewError(cannotOpenMessage(nodePath(*walked_, child), error));
    case FileComparer::Result::CannotOpenSecond:
        throw PairviewError(cannotOpenMessage(nodePath(*other_, match), error));
    case FileComparer::Result::Same:
        if (other_->verdict(match) == Verdict::Unknown) other_->setVerdict(match, Verdict::Same);
        return true;
    case FileComparer::Result::Different:
        if (other_->verdict(match) == Verdict::Unknown)
            other_->setVerdict(match, Verdict::Different);
        return false;
    }
    return false;
}

void TreeComparer::addFinding(Finding::Kind kind, const Frame& frame, NodeId child, NodeId match,
                              int rootLength, std::vector<Finding>& findings) {
    Finding f;
    f.kind = kind;
    f.node = child;
    f.path = nodePath(*walked_, child);
    switch (kind) {
    case Finding::Kind::FileDiffers:
        f.otherNode = match;
        f.otherPath = nodePath(*other_, match);
        f.size = sizeOf(*walked_, frame.fd.get(), child);
        f.otherSize = sizeOf(*other_, frame.otherFd.get(), match);
        f.text = QStringLiteral("File %1 (%2) is different with %3 (%4)")
                     .arg(quoted(f.path), formatFileSize(f.size), quoted(f.otherPath),
                          formatFileSize(f.otherSize));
        break;
    case Finding::Kind::FileHasNoMatch:
        f.size = sizeOf(*walked_, frame.fd.get(), child);
        f.text = QStringLiteral("File %1 (%2) has no match")
                     .arg(relativeName(f.path, rootLength), formatFileSize(f.size));
        break;
    case Finding::Kind::FolderHasNoMatch:
        f.text = QStringLiteral("Folder ") + relativeName(f.path, rootLength) +
                 QStringLiteral(" has no match");
        break;
    }
    hooks_.log(f.text);
    walked_->setBold(child);
    findings.push_back(std::move(f));
}

void TreeComparer::compareLevel(Frame& frame, std::vector<Finding>& findings, int rootLength) {
    const std::uint32_t count = walked_->childCount(frame.node);
    // Matches first, so that the level's file pairs can be compared ahead on a second core.
    matches_.resize(count);
    jobOf_.assign(count, -1);
    std::size_t jobs = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const NodeId child = walked_->child(frame.node, i);
        matches_[i] =
            findMatchingNode(*other_, frame.other, walked_->name(child), walked_->isFile(child));
        if (walked_->isFile(child) && matches_[i] != NoNode &&
            walked_->verdict(child) == Verdict::Unknown)
            jobOf_[i] = static_cast<std::int32_t>(jobs++);
    }
    std::unique_ptr<PairQueue::Job[]> batch;
    if (queue_.hasHelper() && jobs >= MinParallelPairs) {
        batch = std::make_unique<PairQueue::Job[]>(jobs);
        for (std::uint32_t i = 0; i < count; ++i)
            if (jobOf_[i] >= 0)
                prepareJob(frame, walked_->child(frame.node, i), matches_[i], batch[jobOf_[i]]);
        queue_.start(batch.get(), jobs);
    }
    // The helper lets go of this level's folder handles before they close, however the level ends.
    auto release = qScopeGuard([&] {
        if (batch) queue_.finish();
    });
    for (std::uint32_t i = 0; i < count && hooks_.running(); ++i) {
        const NodeId child = walked_->child(frame.node, i);
        const bool isFile = walked_->isFile(child);
        const NodeId match = matches_[i];
        bool ok = match != NoNode;
        if (isFile && ok) {
            ok = sameFiles(frame, child, match,
                           batch && jobOf_[i] >= 0 ? &batch[jobOf_[i]] : nullptr);
            if (!ok)
                addFinding(Finding::Kind::FileDiffers, frame, child, match, rootLength, findings);
        } else if (isFile) {
            addFinding(Finding::Kind::FileHasNoMatch, frame, child, NoNode, rootLength, findings);
        } else if (ok) {
            frame.pairs.emplace_back(child, match);
        } else {
            addFinding(Finding::Kind::FolderHasNoMatch, frame, child, NoNode, rootLength, findings);
        }
        frame.result = frame.result && ok;
        hooks_.pump();
    }
}

bool TreeComparer::compareNodes(FolderTree& walked, FolderTree& other,
                                std::vector<Finding>& findings) {
    walked_ = &walked;
    other_ = &other;
    bytesRead_ = {};
    const NodeId node = walked.root(), otherNode = other.root();
    const int rootLength = static_cast<int>(withTrailingDelimiter(walked.text(node)).size());
    // An explicit stack instead of recursion: a folder chain thousands deep must not
    // exhaust the thread's stack.
    std::vector<Frame> stack;
    stack.push_back(Frame{node, otherNode, {}, {}, {}});
    openFolder(stack.back(), nullptr);
    compareLevel(stack.back(), findings, rootLength);
    for (;;) {
        Frame& top = stack.back();
        if (top.nextPair < top.pairs.size() && hooks_.running()) {
            const auto [a, b] = top.pairs[top.nextPair++];
            stack.push_back(Frame{a, b, {}, {}, {}});
            openFolder(stack.back(), &stack[stack.size() - 2]);
            compareLevel(stack.back(), findings, rootLength);
            continue;
        }
        const bool result = top.result;
        stack.pop_back();
        if (stack.empty()) return result;
        stack.back().result = result && stack.back().result;
    }
}
