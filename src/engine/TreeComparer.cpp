#include "TreeComparer.h"

#include "Error.h"
#include "FileNames.h"
#include "NameRules.h"
#include "UniqueFd.h"

#include <fcntl.h>
#include <utility>
#include <vector>

QString GetNodePath(const FolderTree& tree, NodeId node) {
    std::vector<NodeId> chain;
    for (NodeId n = node; n != NoNode; n = tree.parent(n)) chain.push_back(n);
    QString path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin()) path = IncludeTrailingPathDelimiter(path);
        path += FileNames::qview(tree.name(*it));
    }
    return path;
}

QString RelativeName(const QString& path, int count) { return QuotedStr(path.mid(count)); }

NodeId FindMatchingNode(const FolderTree& tree, NodeId parent, std::u16string_view name, bool isFile) {
    // Siblings stand folders first, then by the name comparison: a binary search finds
    // the first equal one, which is the first in child order.
    const NodeId first = tree.node(parent).firstChild;
    std::uint32_t lo = 0, hi = tree.childCount(parent);
    const auto before = [&](NodeId n) {
        if (tree.isFile(n) != isFile) return !tree.isFile(n);
        return CompareText(tree.name(n), name) < 0;
    };
    while (lo < hi) {
        std::uint32_t mid = lo + (hi - lo) / 2;
        if (before(first + mid)) lo = mid + 1;
        else hi = mid;
    }
    if (lo == tree.childCount(parent)) return NoNode;
    const NodeId n = first + lo;
    return tree.isFile(n) == isFile && CompareText(tree.name(n), name) == 0 ? n : NoNode;
}

struct TreeComparer::Frame {
    NodeId node, other;
    UniqueFd fd, otherFd;
    std::vector<std::pair<NodeId, NodeId>> pairs;
    std::size_t nextPair = 0;
    bool result = true;
};

TreeComparer::TreeComparer(const RunHooks& hooks) : hooks_(hooks) {}

const char* TreeComparer::entryName(const FolderTree& tree, int dirFd, NodeId node, std::string& buffer) {
    buffer.clear();
    if (dirFd >= 0) FileNames::appendEncoded(buffer, tree.name(node));
    else FileNames::appendEncoded(buffer, FileNames::view(GetNodePath(tree, node))); // its folder would not open
    return buffer.c_str();
}

void TreeComparer::openFolder(Frame& frame, const Frame* parent) {
    const auto open = [&](const FolderTree& tree, NodeId node, int parentFd) {
        const int dir = parent && parentFd >= 0 ? parentFd : AT_FDCWD;
        std::string& buffer = name1_;
        buffer.clear();
        if (dir == AT_FDCWD) FileNames::appendEncoded(buffer, FileNames::view(GetNodePath(tree, node)));
        else FileNames::appendEncoded(buffer, tree.name(node));
        return UniqueFd(openat(dir, buffer.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    };
    frame.fd = open(*walked_, frame.node, parent ? parent->fd.get() : -1);
    frame.otherFd = open(*other_, frame.other, parent ? parent->otherFd.get() : -1);
}

qint64 TreeComparer::sizeOf(const FolderTree& tree, int dirFd, NodeId node) {
    std::string buffer;
    const char* name = entryName(tree, dirFd, node, buffer);
    return FileSizeOf(dirFd >= 0 ? dirFd : AT_FDCWD, name);
}

bool TreeComparer::sameFiles(const Frame& frame, NodeId child, NodeId match) {
    const Verdict known = walked_->verdict(child);
    if (known != Verdict::Unknown) return known == Verdict::Same;
    const int dir1 = frame.fd.valid() ? frame.fd.get() : AT_FDCWD;
    const int dir2 = frame.otherFd.valid() ? frame.otherFd.get() : AT_FDCWD;
    const char* name1 = entryName(*walked_, frame.fd.get(), child, name1_);
    const char* name2 = entryName(*other_, frame.otherFd.get(), match, name2_);
    int error = 0;
    switch (files_.compare(dir1, name1, dir2, name2, error)) {
    case FileComparer::Result::CannotOpenFirst:
        throw PairviewError(CannotOpenMessage(GetNodePath(*walked_, child), error));
    case FileComparer::Result::CannotOpenSecond:
        throw PairviewError(CannotOpenMessage(GetNodePath(*other_, match), error));
    case FileComparer::Result::Same:
        if (other_->verdict(match) == Verdict::Unknown) other_->setVerdict(match, Verdict::Same);
        return true;
    case FileComparer::Result::Different:
        if (other_->verdict(match) == Verdict::Unknown) other_->setVerdict(match, Verdict::Different);
        return false;
    }
    return false;
}

void TreeComparer::addFinding(NodeId child, const QString& message, QStringList& findings) {
    hooks_.log(message);
    walked_->setBold(child);
    if (hooks_.mark) hooks_.mark(*walked_, child);
    findings.append(message);
}

void TreeComparer::compareLevel(Frame& frame, QStringList& findings, int rootLength) {
    const std::uint32_t count = walked_->childCount(frame.node);
    for (std::uint32_t i = 0; i < count && hooks_.running(); ++i) {
        const NodeId child = walked_->child(frame.node, i);
        const bool isFile = walked_->isFile(child);
        const NodeId match = FindMatchingNode(*other_, frame.other, walked_->name(child), isFile);
        bool ok = match != NoNode;
        if (isFile && ok) {
            ok = sameFiles(frame, child, match);
            if (!ok) {
                const QString path = GetNodePath(*walked_, child), otherPath = GetNodePath(*other_, match);
                addFinding(child,
                           QStringLiteral("File %1 (%2) is different with %3 (%4)")
                               .arg(QuotedStr(path), FormatFileSize(sizeOf(*walked_, frame.fd.get(), child)),
                                    QuotedStr(otherPath),
                                    FormatFileSize(sizeOf(*other_, frame.otherFd.get(), match))),
                           findings);
            }
        } else if (isFile) {
            addFinding(child,
                       QStringLiteral("File %1 (%2) has no match")
                           .arg(RelativeName(GetNodePath(*walked_, child), rootLength),
                                FormatFileSize(sizeOf(*walked_, frame.fd.get(), child))),
                       findings);
        } else if (ok) {
            frame.pairs.emplace_back(child, match);
        } else {
            addFinding(child,
                       QStringLiteral("Folder ") + RelativeName(GetNodePath(*walked_, child), rootLength) +
                           QStringLiteral(" has no match"),
                       findings);
        }
        frame.result = frame.result && ok;
        hooks_.pump();
    }
}

bool TreeComparer::CompareNodes(FolderTree& walked, NodeId node, FolderTree& other, NodeId otherNode,
                                QStringList& findings, int rootLength) {
    walked_ = &walked;
    other_ = &other;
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
