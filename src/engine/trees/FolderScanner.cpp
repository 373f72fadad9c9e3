#include "engine/trees/FolderScanner.h"

#include "base/FileNames.h"
#include "base/NameRules.h"
#include "base/UniqueFd.h"
#include "engine/reading/IoPool.h"
#include "engine/run/RunWait.h"
#include "engine/stream/Level.h"
#include "filter/ExtensionFilter.h"
#include "filter/Selection.h"

#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

namespace {
// Listed entries not yet in a tree, both trees together: bounds the memory ahead of the
// run's thread. A folder the run's thread waits for is listed whatever the count.
constexpr std::int64_t MaxAheadEntries = 1 << 16;
constexpr std::int64_t MaxAheadFolders = 2048;
// The run's thread pumps after each folder it adds, and within a large one this often.
constexpr std::uint32_t PumpEvery = 1024;
// Listers kept at work while they compute where a walk compares as they list (a streamed
// run's, or pass 1 begun during a scan): they keep ahead of it, and more take the cores of
// its pair workers and of the run's thread (measured: more time, and long stretches
// between the window's pumps). A scan on its own has one per core.
constexpr unsigned WalkPaceListers = 2;
} // namespace

// One folder to list. Made by the worker that listed its parent; its listing is kept
// until the run's thread has added it to the tree. Owned by the worker that claimed it
// until state says Done, then by the run's thread; prev, next, urgent and inLine belong to
// the Lister's lock.
struct FolderScanner::Job {
    enum : int { Pending, Claimed, Done };
    struct Listed {
        std::uint32_t start;
        std::uint16_t length;
        std::uint8_t glyph;
        bool regular : 1; // a regular file by the listing's word
        bool link : 1;    // a symbolic link kept as one (ScanFilter::keepLinks)
    };
    Job* parent = nullptr;
    std::string name; // raw bytes; the root's is its path
    std::atomic<int> state{Pending};
    Job *prev = nullptr, *next = nullptr; // in a waiting list while pending
    bool urgent = false;
    // In the pending line, also once claimed from it, until its subfolders take its place.
    bool inLine = false;

    UniqueFd fd;                          // open while subfolders still have to open relative to it
    std::shared_ptr<const UniqueFd> kept; // for a level's files: the folder as listed
    std::atomic<std::uint32_t> opensLeft{0};
    dev_t device = 0;
    ino_t inode = 0;
    bool listed = false; // opened and not a cycle: the node gets its children
    int listError = 0;   // why it could not be listed
    LeftOut leftOut;     // entries of this folder that the filter turned away
    std::u16string names;
    std::vector<Listed> entries;               // sorted: folders first, then by name
    std::vector<std::unique_ptr<Job>> folders; // the folder entries' jobs, in entry order

    // Its listing is taken: the memory goes too (an assignment of {} would keep it).
    void forgetListing() {
        std::vector<Listed>().swap(entries);
        std::u16string().swap(names);
    }
};

// The run's thread's place in one tree: the folders on the depth-first path.
struct FolderScanner::Cursor {
    struct Frame {
        Job* job;
        NodeId folder;
        std::size_t next = 0;
        bool added = false;
    };
    FolderTree* tree;
    std::unique_ptr<Job> root;
    std::vector<Frame> stack;
    LeftOut leftOut; // of the folders added so far
    bool done = false;
    bool reported = false;
};

// The workers' side: lists claimed folders, queues their subfolders.
class FolderScanner::Lister {
public:
    // keepHandles: each listed folder keeps a handle of its own for its files (levels).
    Lister(const ScanFilter& filter, RunWait& wait, bool keepHandles = false,
           std::int64_t aheadFolders = MaxAheadFolders, std::int64_t aheadEntries = MaxAheadEntries)
        : filter_(filter), wait_(wait), stop_(wait.token()), keepHandles_(keepHandles),
          maxAheadFolders_(aheadFolders), maxAheadEntries_(aheadEntries) {}
    void above(std::vector<FolderId> folders) { above_ = std::move(folders); }
    void only(std::vector<std::u16string> names) {
        only_ = std::unordered_set<std::u16string>(names.begin(), names.end());
        someOnly_ = true;
    }

    void push(Job* job) {
        std::lock_guard lock(mutex_);
        link(pending_, job);
        job->inLine = true;
    }
    // The run's thread needs this folder next: it goes first, past the bound.
    void hurry(Job* job) {
        {
            std::lock_guard lock(mutex_);
            if (job->urgent || job->state.load() != Job::Pending) return;
            unlink(pending_, job);
            job->inLine = false;
            job->urgent = true;
            link(urgent_, job);
        }
        if (pool_) pool_->wake();
    }
    void consumed(std::size_t entries) {
        aheadEntries_.fetch_sub(static_cast<std::int64_t>(entries), std::memory_order_relaxed);
        aheadFolders_.fetch_sub(1, std::memory_order_relaxed);
        // Room again for a good part of the bound: workers that stopped at it look again.
        // A wake per folder taken would cost the run's thread more than the listing.
        if (held_.load(std::memory_order_relaxed) && halfFree() && pool_) {
            held_.store(false, std::memory_order_relaxed);
            pool_->wake();
        }
    }
    void start(IoPool& pool) {
        pool_ = &pool;
        pool.start([this](unsigned) { return work(); });
    }

private:
    static void link(Job*& head, Job* job) {
        job->prev = nullptr;
        job->next = head;
        if (head) head->prev = job;
        head = job;
    }
    static void linkAfter(Job* at, Job* job) {
        job->prev = at;
        job->next = at->next;
        if (at->next) at->next->prev = job;
        at->next = job;
    }
    static void unlink(Job*& head, Job* job) {
        if (job->prev)
            job->prev->next = job->next;
        else
            head = job->next;
        if (job->next) job->next->prev = job->prev;
        job->prev = job->next = nullptr;
    }
    bool halfFree() const {
        return 2 * aheadEntries_.load(std::memory_order_relaxed) <= maxAheadEntries_ &&
               2 * aheadFolders_.load(std::memory_order_relaxed) <= maxAheadFolders_;
    }
    bool bounded() const {
        return aheadEntries_.load(std::memory_order_relaxed) >= maxAheadEntries_ ||
               aheadFolders_.load(std::memory_order_relaxed) >= maxAheadFolders_;
    }
    Job* claim() {
        std::lock_guard lock(mutex_);
        Job* job = urgent_;
        Job* first = pending_; // past the jobs claimed from the line, a few at most
        while (first && first->state.load(std::memory_order_relaxed) != Job::Pending)
            first = first->next;
        if (job) {
            unlink(urgent_, job);
        } else if (first && !bounded()) {
            job = first; // stays in line until its subfolders take its place
        } else if (first) {
            held_.store(true, std::memory_order_relaxed);
        }
        if (job) job->state.store(Job::Claimed, std::memory_order_relaxed);
        return job;
    }
    bool work() {
        if (stop_.stop_requested()) return false;
        Job* job = claim();
        if (!job) return false;
        list(*job);
        if (keepHandles_ && job->listed)
            job->kept = std::make_shared<const UniqueFd>(fcntl(job->fd.get(), F_DUPFD_CLOEXEC, 0));
        // Subfolders take the folder's place in line, the first one first: the line stays
        // in the order the run's thread will want the folders, depth first, however many
        // workers list at once (else they fill the bound with folders wanted later, and
        // the run's thread waits for each folder it wants). A folder hurried out of line
        // is wanted now: its subfolders come first.
        const std::size_t subfolders = job->folders.size();
        job->opensLeft.store(static_cast<std::uint32_t>(subfolders), std::memory_order_relaxed);
        if (subfolders == 0) job->fd.reset();
        {
            std::lock_guard lock(mutex_);
            for (std::size_t i = subfolders; i-- > 0;) {
                Job* sub = job->folders[i].get();
                if (job->inLine)
                    linkAfter(job, sub);
                else
                    link(pending_, sub);
                sub->inLine = true;
            }
            if (job->inLine) unlink(pending_, job);
            job->inLine = false;
        }
        aheadEntries_.fetch_add(static_cast<std::int64_t>(job->entries.size()),
                                std::memory_order_relaxed);
        aheadFolders_.fetch_add(1, std::memory_order_relaxed);
        // The parent's handle closes once its last subfolder is open.
        Job* parent = job->parent;
        if (parent && parent->opensLeft.fetch_sub(1, std::memory_order_acq_rel) == 1)
            parent->fd.reset();
        // The job is the run's now. Sequentially consistent with the run's thread's look
        // (RunWait::until).
        job->state.store(Job::Done, std::memory_order_seq_cst);
        wait_.notify();
        if (subfolders > 1) pool_->wake();
        return true;
    }
    bool takes(std::u16string_view name, bool folder) const {
        if (filter_.skipHidden && !name.empty() && name[0] == u'.') return false;
        return !filter_.isSelected || filter_.isSelected(name, folder);
    }
    // Opens and reads one folder completely, sorted; subfolders get jobs of their own.
    void list(Job& job) {
        if (job.listError) return; // known before: a root that names no folder
        const int dir = job.parent ? job.parent->fd.get() : AT_FDCWD;
        job.fd.reset(openat(dir, job.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
        struct stat st;
        if (!job.fd.valid() || fstat(job.fd.get(), &st) != 0) {
            job.listError = errno; // no children, and the reason for the pass
            job.fd.reset();
            return;
        }
        job.device = st.st_dev;
        job.inode = st.st_ino;
        bool cycle = false;
        for (const Job* up = job.parent; up; up = up->parent)
            cycle = cycle || (up->device == st.st_dev && up->inode == st.st_ino);
        for (const FolderId& up : above_)
            cycle = cycle || (up.device == st.st_dev && up.inode == st.st_ino);
        if (cycle) { // a link back to a folder on the way down
            job.fd.reset();
            return;
        }
        job.listed = true;
        constexpr std::size_t BufferSize = 64 * 1024;
        thread_local const std::unique_ptr<char[]> buffer =
            std::make_unique_for_overwrite<char[]>(BufferSize);
        std::string bytes; // raw names of the taken folders, for their jobs
        std::vector<std::uint32_t> byteStart;
        for (;;) {
            if (stop_.stop_requested()) return;
            const ssize_t n = getdents64(job.fd.get(), buffer.get(), BufferSize);
            if (n < 0) { // half a listing is no listing: the folder is marked, not compared
                job.listError = errno;
                job.listed = false;
                job.entries.clear();
                job.names.clear();
                job.leftOut = {};
                return;
            }
            if (n == 0) break;
            for (ssize_t pos = 0; pos < n;) {
                auto* d = reinterpret_cast<dirent64*>(buffer.get() + pos);
                pos += d->d_reclen;
                const std::string_view name(d->d_name);
                if (name == "." || name == "..") continue;
                const auto start = static_cast<std::uint32_t>(job.names.size());
                FileNames::appendDecoded(job.names, name);
                const std::u16string_view text(job.names.data() + start, job.names.size() - start);
                // The kind is known before the filter is asked, so that what it leaves out
                // is counted as folders and files.
                bool folder = d->d_type == DT_DIR;
                bool link = filter_.keepLinks && d->d_type == DT_LNK;
                if ((d->d_type == DT_LNK && !link) || d->d_type == DT_UNKNOWN) {
                    struct stat target;
                    const int flags = filter_.keepLinks ? AT_SYMLINK_NOFOLLOW : 0;
                    const bool found = fstatat(job.fd.get(), d->d_name, &target, flags) == 0;
                    folder = found && S_ISDIR(target.st_mode);
                    link = found && S_ISLNK(target.st_mode);
                }
                if (someOnly_ && !job.parent && (!folder || !only_.count(std::u16string(text)))) {
                    job.names.resize(start); // not this walk's: neither taken nor left out
                    continue;
                }
                if (!takes(text, folder)) {
                    ++(folder ? job.leftOut.folders : job.leftOut.files);
                    job.names.resize(start);
                    continue;
                }
                job.entries.push_back({start, static_cast<std::uint16_t>(text.size()),
                                       folder ? ClosedFolderGlyph : FileGlyph, d->d_type == DT_REG,
                                       link});
                byteStart.push_back(static_cast<std::uint32_t>(bytes.size()));
                if (folder) bytes.append(name);
            }
        }
        // Sort positions, then carry the raw names of the folders along.
        std::vector<std::uint32_t> order(job.entries.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        const auto nameOf = [&job](const Job::Listed& e) {
            return std::u16string_view(job.names.data() + e.start, e.length);
        };
        std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
            const Job::Listed &a = job.entries[x], &b = job.entries[y];
            return siblingBefore(a.glyph, nameOf(a), b.glyph, nameOf(b));
        });
        std::vector<Job::Listed> sorted;
        sorted.reserve(order.size());
        for (std::uint32_t i : order) {
            sorted.push_back(job.entries[i]);
            if (job.entries[i].glyph == FileGlyph) continue;
            auto sub = std::make_unique<Job>();
            sub->parent = &job;
            const std::uint32_t from = byteStart[i];
            const std::uint32_t to = i + 1 < byteStart.size()
                                         ? byteStart[i + 1]
                                         : static_cast<std::uint32_t>(bytes.size());
            sub->name.assign(bytes, from, to - from);
            job.folders.push_back(std::move(sub));
        }
        job.entries = std::move(sorted);
    }

    const ScanFilter& filter_;
    RunWait& wait_;
    const std::stop_token stop_;
    const bool keepHandles_;
    const std::int64_t maxAheadFolders_, maxAheadEntries_;
    std::vector<FolderId> above_;             // on the way down to the root, when it is not the top
    std::unordered_set<std::u16string> only_; // the root's folders walked, with someOnly_
    bool someOnly_ = false;
    IoPool* pool_ = nullptr; // set before the workers start
    std::mutex mutex_;       // guards both waiting lists and their jobs' links
    Job* pending_ = nullptr;
    Job* urgent_ = nullptr;
    std::atomic<bool> held_{false}; // a worker found work but the bound stopped it
    std::atomic<std::int64_t> aheadEntries_{0}, aheadFolders_{0};
};

std::unique_ptr<FolderScanner::Job> FolderScanner::rootJob(const QString& path) {
    auto job = std::make_unique<Job>();
    const QByteArray bytes = FileNames::encode(path);
    job->name.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (bytes.contains('\0')) job->listError = ENOENT; // cut at the NUL it would be another
    return job;
}

FolderScanner::FolderScanner(RunWait& wait, const ScanFilter& filter)
    : wait_(wait), filter_(filter) {}

FolderScanner::~FolderScanner() = default;

void FolderScanner::scanFolder(const QString& path, FolderTree& tree, NodeId parent) {
    std::vector<Cursor> cursors(1);
    cursors[0].tree = &tree;
    cursors[0].root = rootJob(path);
    cursors[0].stack.push_back({cursors[0].root.get(), parent});
    scan(cursors, nullptr);
    leftOut_[0] = cursors[0].leftOut;
}

bool FolderScanner::scanFolders(const QString& path1, FolderTree& tree1, const QString& path2,
                                FolderTree& tree2, const std::function<void(int tree)>& built,
                                const ScanCompanion* companion) {
    std::vector<Cursor> cursors(2);
    const QString* paths[2] = {&path1, &path2};
    FolderTree* trees[2] = {&tree1, &tree2};
    for (int i = 0; i < 2; ++i) {
        Cursor& c = cursors[i];
        c.tree = trees[i];
        c.root = rootJob(*paths[i]);
        c.stack.push_back({c.root.get(), c.tree->root()});
    }
    const bool done = scan(cursors, built, companion);
    leftOut_[0] = cursors[0].leftOut;
    leftOut_[1] = cursors[1].leftOut;
    return done;
}

bool FolderScanner::scan(std::vector<Cursor>& cursors, const std::function<void(int tree)>& built,
                         const ScanCompanion* companion) {
    RunWait& wait = wait_;
    Lister lister(filter_, wait);
    for (Cursor& c : cursors)
        lister.push(c.root.get());
    IoPool pool(requestsInFlight(), wait.token(), companion ? WalkPaceListers : IoPool::perCore());
    // Declared after the jobs' owners: the workers stop before any job goes. A scan that
    // ends with folders still to list ended early: the run stops, and the workers with it.
    const auto finish = qScopeGuard([&] {
        if (!std::all_of(cursors.begin(), cursors.end(), [](const Cursor& c) { return c.done; }))
            wait.stop();
        pool.stop();
    });
    lister.start(pool);

    std::uint32_t sincePump = 0;
    const auto pump = [&] {
        sincePump = 0;
        return wait.pump();
    };
    // Adds the next folder that is ready to one tree, in depth-first order: false when none
    // is (waiting names the job it waits for, if any) or the run stopped.
    const auto advance = [&](std::size_t index, Job*& waiting) -> bool {
        Cursor& c = cursors[index];
        waiting = nullptr;
        while (!c.stack.empty()) {
            Cursor::Frame& top = c.stack.back();
            Job& job = *top.job;
            if (!top.added) {
                if (job.state.load(std::memory_order_seq_cst) != Job::Done) {
                    lister.hurry(&job);
                    waiting = &job;
                    return false;
                }
                FolderTree& tree = *c.tree;
                if (job.listError) tree.setListError(top.folder, job.listError);
                if (job.listed) tree.beginChildren(top.folder);
                c.leftOut += job.leftOut;
                for (const Job::Listed& e : job.entries) {
                    tree.addChild(top.folder,
                                  std::u16string_view(job.names.data() + e.start, e.length),
                                  e.glyph, e.regular, e.link);
                    if (++sincePump >= PumpEvery && !pump()) return false;
                }
                lister.consumed(job.entries.size());
                top.added = true;
                job.forgetListing();
                if (companion) {
                    companion->listed(static_cast<int>(index) + 1, top.folder);
                    companion->step();
                }
                return pump();
            }
            if (top.next < job.folders.size()) {
                Job* sub = job.folders[top.next].get();
                const NodeId folder =
                    c.tree->child(top.folder, static_cast<std::uint32_t>(top.next));
                ++top.next;
                c.stack.push_back({sub, folder});
                continue;
            }
            job.folders.clear(); // all listed and added: no worker holds them
            c.stack.pop_back();
        }
        c.done = true;
        return false;
    };

    while (wait.running()) {
        // The trees grow a folder at a time each, side by side: a companion that walks
        // both finds its folder pairs listed soon after each other.
        Job* waitingFor[2] = {nullptr, nullptr};
        for (bool added = true; added;) {
            added = false;
            for (std::size_t i = 0; i < cursors.size(); ++i)
                if (!cursors[i].done && advance(i, waitingFor[i])) added = true;
        }
        if (!wait.running()) break;
        // Trees are reported in their order, however they finished.
        for (std::size_t i = 0; i < cursors.size() && cursors[i].done && wait.running(); ++i)
            if (!cursors[i].reported) {
                cursors[i].reported = true;
                if (built) built(static_cast<int>(i + 1));
            }
        if (std::all_of(cursors.begin(), cursors.end(), [](const Cursor& c) { return c.reported; }))
            return true;
        wait.until([&] {
            for (Job* job : waitingFor)
                if (job && job->state.load(std::memory_order_seq_cst) == Job::Done) return true;
            return companion && companion->ready();
        });
        // What the companion takes meanwhile may keep the loop from any listing for long.
        if (companion) {
            companion->step();
            if (!pump()) break;
        }
    }
    return false;
}

// A folder's levels in the walk's order: the run's thread takes each listing when its turn
// comes, as a scan adds it to a tree, and forgets it.
class FolderScanner::Levels : public LevelSource {
public:
    // Few folders ahead: each holds a handle until the walk is done with its files, and
    // the walk plans ahead of itself too. Listing goes at the walk's pace, so two workers
    // list while they compute: each folder taken wakes the pool, and a wake of many
    // workers for one folder costs more than the listing.
    static constexpr std::int64_t AheadFolders = 64, AheadEntries = 1 << 14;

    Levels(const QString& path, RunWait& wait, const ScanFilter& filter, LeftOut& left,
           std::vector<FolderId> above, std::vector<std::u16string> only)
        : wait_(wait), left_(left), lister_(filter, wait, true, AheadFolders, AheadEntries),
          root_(rootJob(path)), pool_(requestsInFlight(), wait.token(), WalkPaceListers) {
        lister_.above(std::move(above));
        if (!only.empty()) lister_.only(std::move(only));
        lister_.push(root_.get());
        stack_.push_back({root_.get(), NoNode});
        lister_.start(pool_);
    }
    ~Levels() override {
        if (!stack_.empty()) wait_.stop(); // left early: the workers go with the run
        pool_.stop();
    }

    bool next(Level& level) override {
        level.clear();
        while (!stack_.empty()) {
            Cursor::Frame& top = stack_.back();
            Job& job = *top.job;
            if (!top.added) {
                if (job.state.load(std::memory_order_seq_cst) != Job::Done) {
                    lister_.hurry(&job);
                    if (!wait_.until([&job] {
                            return job.state.load(std::memory_order_seq_cst) == Job::Done;
                        }))
                        return false;
                }
                level.listError = job.listError;
                level.folder = std::move(job.kept);
                level.names = std::move(job.names);
                level.entries.reserve(job.entries.size());
                for (const Job::Listed& e : job.entries) {
                    Level::Entry entry;
                    entry.nameStart = e.start;
                    entry.nameLength = e.length;
                    entry.glyph = e.glyph;
                    entry.regular = e.regular;
                    entry.link = e.link;
                    level.entries.push_back(entry);
                }
                left_ += job.leftOut;
                lister_.consumed(job.entries.size());
                job.forgetListing();
                top.added = true;
                return true;
            }
            if (top.next < job.folders.size()) {
                Job* sub = job.folders[top.next++].get();
                stack_.push_back({sub, NoNode});
                continue;
            }
            job.folders.clear(); // all listed and taken: no worker holds them
            stack_.pop_back();
        }
        return false;
    }

private:
    RunWait& wait_;
    LeftOut& left_;
    Lister lister_;
    std::unique_ptr<Job> root_;
    std::vector<Cursor::Frame> stack_;
    IoPool pool_; // last: the workers stop before anything they use goes
};

std::unique_ptr<LevelSource> FolderScanner::levels(const QString& path, RunWait& wait,
                                                   const ScanFilter& filter, LeftOut& left,
                                                   std::vector<FolderId> above,
                                                   std::vector<std::u16string> only) {
    return std::make_unique<Levels>(path, wait, filter, left, std::move(above), std::move(only));
}

ScanFilter scanFilterFor(const Selection& selection) {
    ScanFilter filter;
    filter.skipHidden = selection.skipHidden;
    // Without a list every name takes part: the scan need not ask.
    if (usesExtensions(selection.mode))
        filter.isSelected = [f = std::make_shared<ExtensionFilter>(selection),
                             everyFolder = selection.everyFolder](std::u16string_view name,
                                                                  bool folder) {
            return (folder && everyFolder) || f->isSelected(name);
        };
    return filter;
}
