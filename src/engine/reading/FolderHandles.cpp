/*
 * Hands out shared, counted descriptors of a tree's folders. On a miss, get() recurses through the
 * parents until it meets an open folder or the root, then opens each folder relative to the one
 * above. Destroying a Handle returns its count through release(), so it must not outlive its
 * FolderHandles.
 */
#include "engine/reading/FolderHandles.h"

#include "base/FileNames.h"
#include "engine/trees/TreePaths.h"

#include <fcntl.h>
#include <vector>

// Clears the source's owner_, so one count is given back once.
FolderHandles::Handle::Handle(Handle&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), folder_(other.folder_), fd_(other.fd_) {}

FolderHandles::Handle::~Handle() {
    if (owner_) owner_->release(folder_);
}

FolderHandles::FolderHandles(const FolderTree& tree, std::size_t keep) : tree_(tree), keep_(keep) {}

FolderHandles::Handle FolderHandles::get(NodeId folder) {
    std::unique_lock lock(mutex_);
    if (auto it = open_.find(folder); it != open_.end()) {
        ++it->second.users;
        return Handle(this, folder, it->second.fd.get());
    }
    lock.unlock();
    // Opened outside the lock: on slow storage an open is a round trip. Two threads may
    // open the same folder at once; the second keeps the first one's handle.
    UniqueFd fd;
    std::string name;
    const NodeId parent = tree_.parent(folder);
    if (parent == NoNode) {
        FileNames::appendEncoded(name, tree_.name(folder));
        fd.reset(openat(AT_FDCWD, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    } else {
        // Keeps the parent open until openat has used dir. Its release locks mutex_, so this scope
        // must end before the lock is retaken.
        const Handle up = get(parent);
        const int dir = locate(folder, up, name);
        fd.reset(openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    }
    lock.lock();
    // A failed open is stored too, so later calls get -1 without retrying while the entry stays.
    auto [it, fresh] = open_.try_emplace(folder);
    if (fresh) {
        it->second.fd = std::move(fd);
        order_.push_back(folder);
    }
    // Counted before trim(), which could otherwise close this very entry.
    ++it->second.users;
    const int handle = it->second.fd.get();
    trim();
    return Handle(this, folder, handle);
}

int FolderHandles::locate(NodeId entry, const Handle& folder, std::string& name) const {
    name.clear();
    if (folder.fd() >= 0) {
        FileNames::appendEncoded(name, tree_.name(entry));
        return folder.fd();
    }
    FileNames::appendEncoded(name, FileNames::view(nodePath(tree_, entry)));
    return AT_FDCWD;
}

void FolderHandles::release(NodeId folder) {
    std::lock_guard lock(mutex_);
    if (auto it = open_.find(folder); it != open_.end()) --it->second.users;
    trim();
}

// Closes the oldest handles nobody holds while more than keep_ are open.
void FolderHandles::trim() {
    // Each entry is tried once at most, so the loop ends even when all are held. With keep_ 2 and
    // order A, B, C, a held A moves to the back and an idle B is closed, leaving C, A.
    for (std::size_t tries = order_.size(); open_.size() > keep_ && tries > 0; --tries) {
        const NodeId oldest = order_.front();
        order_.pop_front();
        auto it = open_.find(oldest);
        if (it->second.users == 0)
            open_.erase(it);
        else
            order_.push_back(oldest);
    }
}
