#pragma once

#include "base/UniqueFd.h"
#include "engine/trees/FolderTree.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

// Open handles of a tree's folders, shared by the threads that read its files: each
// folder is opened once relative to its parent's handle (depth and path length set no
// limit), and a bounded number stay open. The tree must not change meanwhile. It has no
// waits of its own, so a stopped run needs nothing from it but that its holders leave.
class FolderHandles {
public:
    // A folder's handle while held; fd() is -1 when the folder would not open.
    class Handle {
    public:
        Handle() = default;
        Handle(Handle&& other) noexcept;
        Handle& operator=(Handle&&) = delete;
        ~Handle();
        int fd() const { return fd_; }

    private:
        friend class FolderHandles;
        Handle(FolderHandles* owner, NodeId folder, int fd)
            : owner_(owner), folder_(folder), fd_(fd) {}
        FolderHandles* owner_ = nullptr;
        NodeId folder_ = NoNode;
        int fd_ = -1;
    };

    explicit FolderHandles(const FolderTree& tree, std::size_t keep = 256);
    Handle get(NodeId folder);

    // Where to open an entry of the tree: relative to its folder's handle, or by its full
    // path where the folder would not open. Returns the directory to pass to openat.
    int locate(NodeId entry, const Handle& folder, std::string& name) const;

private:
    struct Entry {
        UniqueFd fd;
        unsigned users = 0;
    };
    void release(NodeId folder);
    void trim();

    const FolderTree& tree_;
    const std::size_t keep_;
    // Guards open_ (the descriptors and their users) and order_. Opens happen outside it.
    std::mutex mutex_;
    std::unordered_map<NodeId, Entry> open_;
    std::deque<NodeId> order_; // oldest first
};
