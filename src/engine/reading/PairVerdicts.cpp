#include "engine/reading/PairVerdicts.h"

#include "base/Error.h"
#include "base/FileNames.h"
#include "engine/manifest/ManifestFacts.h"
#include "engine/stream/Level.h"

#include <algorithm>
#include <optional>

PairVerdicts::PairVerdicts(const FolderTree& walked, const FolderTree& other, RunWait& wait,
                           std::atomic<std::uint64_t>& walkedBytes,
                           std::atomic<std::uint64_t>& otherBytes, WeakestMethod* methods)
    : walked_(&walked), other_(&other), wait_(wait), walkedBytes_(walkedBytes),
      otherBytes_(otherBytes), stop_(wait.token()), walkedHandles_(std::in_place, walked),
      otherHandles_(std::in_place, other), walkedFacts_(walked.facts()), otherFacts_(other.facts()),
      queue_(std::max<std::size_t>(256, 8 * std::size_t{requestsInFlight()}), wait),
      methods_(methods), quickReads_(!methods && timesFromThisClock(walked.text(walked.root())) &&
                                     timesFromThisClock(other.text(other.root()))),
      ringReads_(quickReads_ && ringReadsWanted()) {
    if (const ManifestFacts* facts = walkedFacts_ ? walkedFacts_ : otherFacts_)
        digest_ = facts->kind();
    strategy_ = digest_ ? Strategy::Digest : ringReads_ ? Strategy::Ring : Strategy::Plain;
}

PairVerdicts::PairVerdicts(const Folders& folders, RunWait& wait,
                           std::atomic<std::uint64_t>& bytes1, std::atomic<std::uint64_t>& bytes2,
                           WeakestMethod* methods)
    : walked_(nullptr), other_(nullptr), wait_(wait), walkedBytes_(bytes1), otherBytes_(bytes2),
      stop_(wait.token()), digest_(folders.digest),
      queue_(std::max<std::size_t>(256, 8 * std::size_t{requestsInFlight()}), wait),
      methods_(methods), quickReads_(!methods && timesFromThisClock(folders.folder1) &&
                                     timesFromThisClock(folders.folder2)),
      ringReads_(quickReads_ && ringReadsWanted()) {
    strategy_ = digest_ ? Strategy::Digest : ringReads_ ? Strategy::Ring : Strategy::Plain;
}

std::uint64_t PairVerdicts::folderKey(bool first, const Slot& s) const {
    if (const Level* level = first ? s.level1 : s.level2)
        return reinterpret_cast<std::uintptr_t>(level);
    return (first ? walked_ : other_)->parent(first ? s.walked : s.other);
}

int PairVerdicts::locate(bool first, const Slot& s,
                         const std::optional<FolderHandles::Handle>& handle, std::string& name) {
    if (const Level* level = first ? s.level1 : s.level2) {
        name.clear();
        FileNames::appendEncoded(name, level->name(first ? s.walked : s.other));
        return level->folder ? level->folder->get() : -1;
    }
    return (first ? *walkedHandles_ : *otherHandles_)
        .locate(first ? s.walked : s.other, *handle, name);
}

void PairVerdicts::hold(bool first, const Slot& s, std::optional<FolderHandles::Handle>& handle) {
    handle.reset(); // released before the next is taken: the handles stay bounded
    if (!(first ? s.level1 : s.level2))
        handle.emplace((first ? *walkedHandles_ : *otherHandles_).get(folderKey(first, s)));
}

bool PairVerdicts::regularPair(const Slot& s) const {
    if (s.level1) return s.level1->entries[s.walked].regular && s.level2->entries[s.other].regular;
    return walked_->listedRegular(s.walked) && other_->listedRegular(s.other);
}

void PairVerdicts::factsOf(bool first, const Slot& s, EntryFacts& facts) const {
    if (const Level* level = first ? s.level1 : s.level2)
        level->factsOf(first ? s.walked : s.other, digestLength(*digest_), facts);
    else
        (first ? walkedFacts_ : otherFacts_)->get(first ? s.walked : s.other, facts);
}

FolderHandles::Handle PairVerdicts::folderOf(bool walkedSide, NodeId node, std::string& name,
                                             int& dir) {
    const FolderTree& tree = walkedSide ? *walked_ : *other_;
    FolderHandles& handles = walkedSide ? *walkedHandles_ : *otherHandles_;
    FolderHandles::Handle folder = handles.get(tree.parent(node));
    dir = handles.locate(node, folder, name);
    return folder;
}

qint64 PairVerdicts::sizeOf(bool walkedSide, NodeId node) {
    if (const ManifestFacts* known = walkedSide ? walkedFacts_ : otherFacts_)
        return static_cast<qint64>(known->size(node));
    std::string name;
    int dir = -1;
    const FolderHandles::Handle folder = folderOf(walkedSide, node, name, dir);
    return fileSizeOf(dir, name.c_str());
}

FileComparer::Result PairVerdicts::compareByDigest(Worker& w, Slot& s) {
    using Result = FileComparer::Result;
    // A manifest's facts as they stand; a scanned side's read and hashed here.
    const auto factsOf = [&](bool walkedSide, EntryFacts& facts) -> std::optional<Result> {
        const Level* level = walkedSide ? s.level1 : s.level2;
        const Result unreadable = walkedSide ? Result::CannotOpenFirst : Result::CannotOpenSecond;
        if (level ? !level->folder : (walkedSide ? walkedFacts_ : otherFacts_) != nullptr) {
            // A file its writer could not read: the manifest holds no digest for it.
            const std::uint32_t row = walkedSide ? s.walked : s.other;
            if (const int error = level ? level->entries[row].error
                                        : (walkedSide ? walked_ : other_)->listError(row)) {
                s.error = error;
                return unreadable;
            }
            this->factsOf(walkedSide, s, facts);
            return std::nullopt;
        }
        if (!w.reader) w.reader = std::make_unique<EntryFactsReader>(*digest_, methods_ != nullptr);
        std::string& name = walkedSide ? w.name1 : w.name2;
        std::optional<FolderHandles::Handle> folder;
        hold(walkedSide, s, folder);
        const int dir = locate(walkedSide, s, folder, name);
        const std::uint64_t before = w.reader->bytesRead();
        const auto read = w.reader->read(dir, name.c_str(), facts, s.error, stop_);
        const std::uint64_t bytes = w.reader->bytesRead() - before;
        (walkedSide ? walkedBytes_ : otherBytes_).fetch_add(bytes, std::memory_order_relaxed);
        (walkedSide ? s.bytes1 : s.bytes2) += bytes;
        if (methods_) methods_[walkedSide ? 0 : 1].meet(w.reader->method());
        switch (read) {
        case EntryFactsReader::Result::Ok:
            return std::nullopt;
        case EntryFactsReader::Result::CannotOpen:
        case EntryFactsReader::Result::CannotRead:
            return unreadable;
        case EntryFactsReader::Result::Cancelled:
            break;
        }
        return Result::Different;
    };
    if (const auto settled = factsOf(true, w.facts1)) return *settled;
    if (const auto settled = factsOf(false, w.facts2)) return *settled;
    return sameFacts(w.facts1, w.facts2, digestLength(*digest_)) ? Result::Same : Result::Different;
}

PairVerdicts::~PairVerdicts() {
    if (queue_.waiting() != 0) wait_.stop();
    if (!pool_) return;
    pool_->stop(); // returns once no worker is inside the work, which looks at the pool
    pool_.reset();
}

void PairVerdicts::add(NodeId walked, NodeId other) {
    Slot& s = queue_.back();
    s.walked = walked;
    s.other = other;
    s.level1 = s.level2 = nullptr;
    s.bytes1 = s.bytes2 = 0;
    queue_.add();
}

void PairVerdicts::addFrom(const Level& level1, std::uint32_t row1, const Level& level2,
                           std::uint32_t row2) {
    Slot& s = queue_.back();
    s.walked = row1;
    s.other = row2;
    s.level1 = &level1;
    s.level2 = &level2;
    s.bytes1 = s.bytes2 = 0;
    queue_.add();
}

void PairVerdicts::flush() {
    if (!queue_.newSinceLastLook()) return;
    if (!pool_) {
        workers_.reserve(requestsInFlight());
        for (unsigned i = 0; i < requestsInFlight(); ++i)
            workers_.emplace_back(methods_ != nullptr);
        // Hashing keeps a core busy per worker. Comparing small pairs from a hot cache is
        // work in the kernel that four workers share well; more contend there and in the
        // hand-offs, for more CPU and no less time (measured on 15 cores).
        const unsigned hot = std::clamp(IoPool::perCore() / 2, 2u, 4u);
        pool_ =
            std::make_unique<IoPool>(requestsInFlight(), stop_, digest_ ? IoPool::perCore() : hot);
        pool_->start([this](unsigned worker) { return work(worker); });
    } else {
        pool_->wake();
    }
}

bool PairVerdicts::work(unsigned index) {
    // A run of pairs at once, a share of those waiting so that every working worker gets
    // some: the pairs of one folder follow each other, so its handles are taken once.
    std::uint64_t first = 0, end = 0;
    if (!queue_.claim(first, end, stop_, [this](std::uint64_t waiting) {
            return std::min<std::uint64_t>(waiting / (2 * std::max(1u, pool_->working())),
                                           ClaimMost);
        }))
        return false;
    Worker& w = workers_[index];
    switch (strategy_) {
    case Strategy::Digest:
        for (std::uint64_t i = first; i < end && !stop_.stop_requested(); ++i) {
            Slot& s = queue_.at(i);
            s.result = compareByDigest(w, s);
            queue_.done(i);
        }
        return true;
    case Strategy::Ring:
        if (!w.ringTried) {
            w.ringTried = true;
            // The first workers to claim get the rings, whichever the pool woke first.
            if (ringsMade_.fetch_add(1, std::memory_order_relaxed) < RingWorkers)
                w.ring = RingReads::make(2 * ClaimMost, WorkerBlock);
        }
        break;
    case Strategy::Plain:
        break;
    }
    compareContents(w, first, end);
    return true;
}

void PairVerdicts::compareContents(Worker& w, std::uint64_t first, std::uint64_t end) {
    // A tree's folder handles stay held from one claim to the next: the next pairs are
    // mostly in the same folders, and each take and release of a handle is a lock that
    // every worker shares. A level's key is its address, which a later level may reuse.
    auto &h1 = w.held1, &h2 = w.held2;
    std::uint64_t &folder1 = w.folder1, &folder2 = w.folder2;
    if (!walked_) folder1 = folder2 = NoNode;
    for (std::uint64_t i = first; i < end && !stop_.stop_requested(); ++i) {
        Slot& s = queue_.at(i);
        const std::uint64_t f1 = folderKey(true, s), f2 = folderKey(false, s);
        if (f1 != folder1 || f2 != folder2) {
            // While a tree's folders' handles are held; a level holds its own until its
            // verdicts are taken, so a claim's pairs go to the ring at once.
            if (walked_) readBatch(w);
            if (f1 != folder1) hold(true, s, h1);
            if (f2 != folder2) hold(false, s, h2);
            folder1 = f1;
            folder2 = f2;
        }
        const int dir1 = locate(true, s, h1, w.name1);
        const int dir2 = locate(false, s, h2, w.name2);
        const bool regular = quickReads_ && regularPair(s);
        if (regular && w.ring) {
            w.ring->add(dir1, w.name1);
            w.ring->add(dir2, w.name2);
            w.batch.push_back(i);
            continue;
        }
        s.result = w.comparer.compare(dir1, w.name1.c_str(), dir2, w.name2.c_str(), s.error,
                                      &s.large, stop_, regular);
        readFieldsOf(w.comparer, s, dir1, w.name1.c_str(), dir2, w.name2.c_str());
        if (methods_) {
            methods_[0].meet(w.comparer.method1());
            methods_[1].meet(w.comparer.method2());
        }
        finish(w, s);
        w.finished.push_back(i);
    }
    readBatch(w);
    publish(w);
}

void PairVerdicts::readFieldsOf(const FileComparer& comparer, Slot& s, int dir1, const char* name1,
                                int dir2, const char* name2) const {
    using Result = FileComparer::Result;
    s.fieldsRead = fields_ != 0 && (s.result == Result::Same || s.result == Result::Different ||
                                    s.result == Result::Large);
    if (!s.fieldsRead) return;
    const auto read = [&](int side, int dir, const char* name, EntryFields& out) {
        const struct statx* status = comparer.statusAfterRead(side);
        if (!status) return readEntryFields(dir, name, fields_, out);
        out = {};
        fieldsFromStatus(*status, out);
        readFieldsBeyondStatus(dir, name, fields_, out);
    };
    read(0, dir1, name1, s.fields1);
    read(1, dir2, name2, s.fields2);
}

// A pair's bytes are counted before its verdict can be taken: the pass that takes its last
// verdict reports every byte read. Once for a claim's pairs: each count is a line of memory
// that the other workers and the run's thread share.
void PairVerdicts::publish(Worker& w) {
    const FileComparer::BytesRead& now = w.comparer.bytesRead();
    if (now.first != w.counted.first)
        walkedBytes_.fetch_add(now.first - w.counted.first, std::memory_order_relaxed);
    if (now.second != w.counted.second)
        otherBytes_.fetch_add(now.second - w.counted.second, std::memory_order_relaxed);
    w.counted = now;
    for (const std::uint64_t i : w.finished)
        queue_.done(i);
    w.finished.clear();
}

void PairVerdicts::finish(Worker& w, Slot& s) {
    const FileComparer::BytesRead& now = w.comparer.bytesRead();
    s.bytes1 = now.first - w.given.first;
    s.bytes2 = now.second - w.given.second;
    w.given = now;
}

void PairVerdicts::readBatch(Worker& w) {
    if (w.batch.empty()) return;
    RingReads& ring = *w.ring;
    if (FileComparer::beforeFirstRead)
        for (unsigned k = 0; k < ring.size(); k += 2)
            FileComparer::beforeFirstRead(ring.name(k).c_str());
    const bool ran = !stop_.stop_requested() && ring.run(stop_);
    for (std::size_t k = 0; k < w.batch.size() && !stop_.stop_requested(); ++k) {
        const auto f1 = static_cast<unsigned>(2 * k), f2 = f1 + 1;
        Slot& s = queue_.at(w.batch[k]);
        std::optional<FileComparer::Result> verdict;
        if (ran && ring.result(f1) >= 0 && ring.result(f2) >= 0) {
            const auto read = [&](unsigned f) {
                return FileComparer::FirstRead{ring.dir(f), ring.name(f).c_str(), ring.data(f),
                                               static_cast<std::uint64_t>(ring.result(f))};
            };
            verdict = w.comparer.afterFirstReads(read(f1), read(f2));
        }
        // A failure, or a file that the quick way cannot settle: the full way says why.
        if (!verdict)
            verdict = w.comparer.compare(ring.dir(f1), ring.name(f1).c_str(), ring.dir(f2),
                                         ring.name(f2).c_str(), s.error, &s.large, stop_);
        s.result = *verdict;
        readFieldsOf(w.comparer, s, ring.dir(f1), ring.name(f1).c_str(), ring.dir(f2),
                     ring.name(f2).c_str());
        finish(w, s);
        w.finished.push_back(w.batch[k]);
    }
    w.batch.clear();
    ring.clear();
    if (!ran) w.ring.reset(); // the plain way from now on
}

bool PairVerdicts::take(NodeId walked, NodeId other, Verdict& verdict) {
    // Checked in every build: a verdict paired with other files would be reported on them.
    if (const Slot* s = queue_.peekOldest(); !s || s->walked != walked || s->other != other)
        throw PairviewError(QStringLiteral("Internal error: a file comparison lost its pair."));
    Slot* s = queue_.oldest();
    if (!s) return false;
    verdict.result = s->result;
    verdict.error = s->error;
    verdict.large = std::move(s->large);
    verdict.fieldsRead = s->fieldsRead;
    verdict.bytes1 = s->bytes1;
    verdict.bytes2 = s->bytes2;
    if (s->fieldsRead) { // swapped: the slot keeps the room the verdict's had
        std::swap(verdict.fields1, s->fields1);
        std::swap(verdict.fields2, s->fields2);
    }
    queue_.pop();
    return true;
}

bool PairVerdicts::plain(const Slot& s) {
    return s.error == 0 &&
           (s.result == FileComparer::Result::Same || s.result == FileComparer::Result::Different);
}

std::optional<bool> PairVerdicts::oldestPlain() {
    const Slot* s = queue_.oldestIfDone();
    if (!s) return std::nullopt;
    return plain(*s);
}

bool PairVerdicts::takePlain(NodeId& walked, NodeId& other, bool& same) {
    const Slot* s = queue_.oldestIfDone();
    if (!s || !plain(*s)) return false;
    walked = s->walked;
    other = s->other;
    same = s->result == FileComparer::Result::Same;
    queue_.pop();
    return true;
}
