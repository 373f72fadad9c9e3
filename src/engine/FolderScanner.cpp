/*
 * Walks a folder depth first with a stack of open folders instead of recursion, and fills a
 * FolderTree with the names the filter takes. Entering a folder opens it, refuses a link cycle,
 * and lists it whole into sorted children; the walk then reads those children back from the tree
 * to find the next folder to enter. The name buffers are shared by all levels, so a listing must
 * be in the tree before the next one begins. The hooks are pumped throughout, and a stop leaves
 * the tree partly filled.
 */
#include "FolderScanner.h"

#include "base/FileNames.h"
#include "base/NameRules.h"
#include "base/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

// A folder on the path from the root to where the walk stands. Its handle stays open because its
// subfolders are opened relative to it.
struct FolderScanner::Frame {
    NodeId folder;
    UniqueFd fd;
    dev_t device;
    ino_t inode;
    // Index of the next child to visit.
    std::uint32_t next = 0;
};

FolderScanner::FolderScanner(const RunHooks& hooks, const ScanFilter& filter)
    : hooks_(hooks), filter_(filter), direntBuffer_(64 * 1024) {}

// Applies to folders as well as files, so a refused folder is never entered. With skipHidden,
// ".git" is refused before isSelected is asked; with no isSelected, all other names are taken.
bool FolderScanner::takes(std::u16string_view name) const {
    if (filter_.skipHidden && !name.empty() && name[0] == u'.') return false;
    return !filter_.isSelected || filter_.isSelected(name);
}

// Reads one folder completely, adds the entries it takes as sorted children, and
// pumps once per listed entry (a folder's own pump comes after its scan).
bool FolderScanner::listFolder(FolderTree& tree, Frame& frame) {
    listed_.clear();
    names_.clear();
    bool going = true;
    for (;;) {
        ssize_t n = getdents64(frame.fd.get(), direntBuffer_.data(), direntBuffer_.size());
        if (n < 0) { // half a listing is no listing: the folder is marked, not compared
            tree.setListError(frame.folder, errno);
            listed_.clear();
            break;
        }
        if (n == 0) break;
        for (ssize_t pos = 0; pos < n && going;) {
            auto* d = reinterpret_cast<dirent64*>(direntBuffer_.data() + pos);
            pos += d->d_reclen;
            std::string_view raw(d->d_name);
            bool pumpNow = true;
            if (raw != "." && raw != "..") {
                // Entries keep an offset into names_, not a view, since the buffer may move as it
                // grows.
                const auto start = static_cast<std::uint32_t>(names_.size());
                FileNames::appendDecoded(names_, raw);
                std::u16string_view name(names_.data() + start, names_.size() - start);
                if (takes(name)) {
                    bool folder = d->d_type == DT_DIR;
                    // The listing does not settle these types, so stat follows the link: a link to
                    // a folder counts as a folder, a dangling one as a file.
                    if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
                        struct stat st;
                        folder =
                            fstatat(frame.fd.get(), d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
                    }
                    listed_.push_back({start, static_cast<std::uint16_t>(name.size()),
                                       folder ? ClosedFolderGlyph : FileGlyph});
                    pumpNow = !folder;
                } else {
                    // Drops the refused name from the shared buffer.
                    names_.resize(start);
                }
            }
            if (pumpNow) {
                hooks_.pump();
                going = hooks_.running();
            }
        }
        // Stopped: the folder gets no children at all rather than some of them.
        if (!going) return false;
    }
    const auto nameOf = [this](const Listed& e) {
        return std::u16string_view(names_.data() + e.start, e.length);
    };
    // Groups by glyph first, then orders by name within each group.
    std::sort(listed_.begin(), listed_.end(), [&](const Listed& a, const Listed& b) {
        if (a.glyph != b.glyph) return a.glyph < b.glyph;
        int c = compareText(nameOf(a), nameOf(b));
        return c != 0 ? c < 0
                      : nameOf(a) < nameOf(b); // ties: a fixed order, whatever the listing's
    });
    tree.beginChildren(frame.folder);
    for (const Listed& e : listed_)
        tree.addChild(frame.folder, nameOf(e), e.glyph);
    return true;
}

void FolderScanner::scanFolder(const QString& path, FolderTree& tree, NodeId parent) {
    std::vector<Frame> stack;
    const auto enter = [&](int dirFd, const char* name, NodeId folder) {
        UniqueFd fd(openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
        struct stat st;
        if (!fd.valid() || fstat(fd.get(), &st) != 0) {
            tree.setListError(folder, errno); // no children, and the reason for the pass
            return false;
        }
        // Only the open ancestors are compared, so a folder reached through two separate links is
        // listed twice, while a link back to an ancestor ends there with no children and no error.
        for (const Frame& f : stack)
            if (f.device == st.st_dev && f.inode == st.st_ino) return false; // a link cycle
        stack.push_back(Frame{folder, std::move(fd), st.st_dev, st.st_ino});
        return listFolder(tree, stack.back());
    };
    const QByteArray rootBytes = FileNames::encode(path);
    if (rootBytes.contains('\0')) { // no such folder; cut at the NUL it would be another
        tree.setListError(parent, ENOENT);
        return;
    }
    if (!enter(AT_FDCWD, rootBytes.constData(), parent)) return;
    while (!stack.empty() && hooks_.running()) {
        Frame& top = stack.back();
        if (top.next < tree.childCount(top.folder)) {
            // Advanced before the child is entered, so the walk resumes at the next sibling: with
            // children 0 and 1, next is already 1 when folder 0 is popped.
            const NodeId child = tree.child(top.folder, top.next++);
            if (tree.isFile(child)) continue; // pumped while listed
            nameBytes_.clear();
            FileNames::appendEncoded(nameBytes_, tree.name(child));
            // Entering pushes onto the stack, which may move the frames and leave top dangling;
            // top is not used after that.
            const int dirFd = top.fd.get();
            // A folder that was not entered never gets popped, so its pump happens here.
            if (!enter(dirFd, nameBytes_.c_str(), child)) hooks_.pump();
        } else {
            stack.pop_back();
            hooks_.pump();
        }
    }
}
