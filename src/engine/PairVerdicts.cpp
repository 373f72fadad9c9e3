#include "PairVerdicts.h"

#include "ManifestFacts.h"
#include "base/Error.h"

#include <algorithm>
#include <optional>

PairVerdicts::PairVerdicts(const FolderTree& walked, const FolderTree& other, RunWait& wait,
                           std::atomic<std::uint64_t>& walkedBytes,
                           std::atomic<std::uint64_t>& otherBytes, WeakestMethod* methods)
    : walked_(walked), other_(other), wait_(wait), walkedBytes_(walkedBytes),
      otherBytes_(otherBytes), stop_(wait.token()), walkedHandles_(walked), otherHandles_(other),
      walkedFacts_(walked.facts()), otherFacts_(other.facts()),
      capacity_(std::max<std::size_t>(256, 8 * std::size_t{requestsInFlight()})),
      slots_(std::make_unique<Slot[]>(capacity_)), methods_(methods),
      quickReads_(!methods && timesFromThisClock(walked.text(walked.root())) &&
                  timesFromThisClock(other.text(other.root()))),
      ringReads_(quickReads_ && ringReadsWanted()) {
    if (const ManifestFacts* facts = walkedFacts_ ? walkedFacts_ : otherFacts_)
        digest_ = facts->kind();
}

FolderHandles::Handle PairVerdicts::folderOf(bool walkedSide, NodeId node, std::string& name,
                                             int& dir) {
    const FolderTree& tree = walkedSide ? walked_ : other_;
    FolderHandles& handles = walkedSide ? walkedHandles_ : otherHandles_;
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
        const NodeId node = walkedSide ? s.walked : s.other;
        const Result unreadable = walkedSide ? Result::CannotOpenFirst : Result::CannotOpenSecond;
        if (const ManifestFacts* known = walkedSide ? walkedFacts_ : otherFacts_) {
            // A file its writer could not read: the manifest holds no digest for it.
            if (const int error = (walkedSide ? walked_ : other_).listError(node)) {
                s.error = error;
                return unreadable;
            }
            known->get(node, facts);
            return std::nullopt;
        }
        if (!w.reader) w.reader = std::make_unique<EntryFactsReader>(*digest_, methods_ != nullptr);
        std::string& name = walkedSide ? w.name1 : w.name2;
        int dir = -1;
        const FolderHandles::Handle folder = folderOf(walkedSide, node, name, dir);
        const std::uint64_t before = w.reader->bytesRead();
        const auto read = w.reader->read(dir, name.c_str(), facts, s.error, stop_);
        (walkedSide ? walkedBytes_ : otherBytes_)
            .fetch_add(w.reader->bytesRead() - before, std::memory_order_relaxed);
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
    // Pairs not yet taken mean that the run is being left early: without the stop, the workers
    // would go on with comparisons nobody collects.
    if (added_.load(std::memory_order_relaxed) != taken_) wait_.stop();
    if (!pool_) return;
    pool_->stop(); // returns once no worker is inside the work, which looks at the pool
    pool_.reset();
}

void PairVerdicts::add(NodeId walked, NodeId other) {
    const std::uint64_t i = added_.load(std::memory_order_relaxed);
    Slot& s = slots_[i % capacity_];
    s.walked = walked;
    s.other = other;
    s.state.store(Free, std::memory_order_relaxed);
    added_.store(i + 1, std::memory_order_release);
}

void PairVerdicts::flush() {
    const std::uint64_t added = added_.load(std::memory_order_relaxed);
    if (added == flushed_) return;
    flushed_ = added;
    // The workers start with the first pairs, so an object that gets none costs no threads.
    // workers_ is complete before the pool starts, because each thread uses the element at its own
    // index without a lock.
    if (!pool_) {
        workers_.reserve(requestsInFlight());
        for (unsigned i = 0; i < requestsInFlight(); ++i)
            workers_.emplace_back(methods_ != nullptr);
        pool_ = std::make_unique<IoPool>(requestsInFlight(), stop_);
        pool_->start([this](unsigned worker) { return work(worker); });
    } else {
        pool_->wake();
    }
}

bool PairVerdicts::work(unsigned index) {
    // A run of pairs at once, a share of those waiting so that every working worker gets
    // some: the pairs of one folder follow each other, so its handles are taken once.
    std::uint64_t first = claimed_.load(std::memory_order_relaxed), end = 0;
    do {
        const std::uint64_t added = added_.load(std::memory_order_acquire);
        if (stop_.stop_requested() || first >= added) return false;
        const std::uint64_t share = (added - first) / (2 * std::max(1u, pool_->working()));
        end = first + std::clamp<std::uint64_t>(share, 1, ClaimMost);
    } while (!claimed_.compare_exchange_weak(first, end, std::memory_order_acq_rel));
    Worker& w = workers_[index];
    const FileComparer::BytesRead before = w.comparer.bytesRead();
    if (ringReads_ && !digest_ && !w.ringTried && index < RingWorkers) {
        w.ringTried = true;
        w.ring = RingReads::make(2 * ClaimMost, WorkerBlock);
    }
    std::optional<FolderHandles::Handle> h1, h2;
    NodeId folder1 = NoNode, folder2 = NoNode;
    for (std::uint64_t i = first; i < end && !stop_.stop_requested(); ++i) {
        Slot& s = slots_[i % capacity_];
        if (digest_) {
            s.result = compareByDigest(w, s);
            publish(i);
            continue;
        }
        const NodeId f1 = walked_.parent(s.walked), f2 = other_.parent(s.other);
        if (f1 != folder1 || f2 != folder2) {
            readBatch(w); // while its folders' handles are held
            if (f1 != folder1) {
                h1.reset(); // released before the next is taken: the handles stay bounded
                h1.emplace(walkedHandles_.get(f1));
                folder1 = f1;
            }
            if (f2 != folder2) {
                h2.reset();
                h2.emplace(otherHandles_.get(f2));
                folder2 = f2;
            }
        }
        const int dir1 = walkedHandles_.locate(s.walked, *h1, w.name1);
        const int dir2 = otherHandles_.locate(s.other, *h2, w.name2);
        const bool regular =
            quickReads_ && walked_.listedRegular(s.walked) && other_.listedRegular(s.other);
        if (regular && w.ring) {
            w.ring->add(dir1, w.name1);
            w.ring->add(dir2, w.name2);
            w.batch.push_back(i);
            continue;
        }
        s.result = w.comparer.compare(dir1, w.name1.c_str(), dir2, w.name2.c_str(), s.error,
                                      &s.large, stop_, regular);
        if (methods_) {
            methods_[0].meet(w.comparer.method1());
            methods_[1].meet(w.comparer.method2());
        }
        publish(i);
    }
    readBatch(w);
    walkedBytes_.fetch_add(w.comparer.bytesRead().first - before.first, std::memory_order_relaxed);
    otherBytes_.fetch_add(w.comparer.bytesRead().second - before.second, std::memory_order_relaxed);
    return true;
}

// Runs the reads queued in the ring in one go, then tries to settle each pair from what they
// brought. Batch and ring are emptied together, so that the entry numbers 2k and 2k + 1 start from
// 0 again next time.
void PairVerdicts::readBatch(Worker& w) {
    if (w.batch.empty()) return;
    RingReads& ring = *w.ring;
    if (FileComparer::beforeFirstRead)
        for (unsigned k = 0; k < ring.size(); k += 2)
            FileComparer::beforeFirstRead(ring.name(k).c_str());
    const bool ran = !stop_.stop_requested() && ring.run(stop_);
    for (std::size_t k = 0; k < w.batch.size() && !stop_.stop_requested(); ++k) {
        const auto f1 = static_cast<unsigned>(2 * k), f2 = f1 + 1;
        Slot& s = slots_[w.batch[k] % capacity_];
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
        publish(w.batch[k]);
    }
    w.batch.clear();
    ring.clear();
    if (!ran) w.ring.reset(); // the plain way from now on
}

void PairVerdicts::publish(std::uint64_t i) {
    // Sequentially consistent with the store of wakeAt_ and the look at state in take():
    // either this sees the pair that the run's thread waits for, or that thread sees this
    // verdict before it sleeps.
    slots_[i % capacity_].state.store(Done, std::memory_order_seq_cst);
    // With wakeAt_ at 40, verdict 39 stays silent while 40 or a later one wakes the run's thread.
    if (i >= wakeAt_.load(std::memory_order_seq_cst)) wait_.notify();
}

// Pairs are taken in the order they were added, and must have been flushed first. False means that
// the wait ended without a verdict because of a stop; taken_ then stays where it is.
bool PairVerdicts::take(NodeId walked, NodeId other, Verdict& verdict) {
    Slot& s = slots_[taken_ % capacity_];
    // Checked in every build: a verdict paired with other files would be reported on them.
    if (taken_ == added_.load(std::memory_order_relaxed) || s.walked != walked || s.other != other)
        throw PairviewError(QStringLiteral("Internal error: a file comparison lost its pair."));
    const auto done = [this](std::uint64_t i) {
        return slots_[i % capacity_].state.load(std::memory_order_seq_cst) == Done;
    };
    if (!done(taken_)) {
        // Woken for a batch of verdicts, not for each: a wake costs a switch of threads,
        // dearer than comparing a small pair. Out of order, the batch's last pair may be
        // done before the oldest; then the wait is for the oldest.
        std::uint64_t target =
            std::min(added_.load(std::memory_order_relaxed) - 1, taken_ + WakeBatch);
        wakeAt_.store(target, std::memory_order_seq_cst);
        const bool ready = wait_.until([&] {
            if (done(taken_)) return true;
            // The target is done but the oldest is not, so the oldest becomes the target. It is
            // looked at again after the store, because a worker that finished it just before may
            // have read the old wakeAt_ and sent no notice.
            if (target != taken_ && done(target)) {
                target = taken_;
                wakeAt_.store(target, std::memory_order_seq_cst);
                return done(taken_);
            }
            return false;
        });
        if (!ready) return false;
    }
    verdict.result = s.result;
    verdict.error = s.error;
    // Moved out before taken_ rises, for the slot may then be filled with another pair.
    verdict.large = std::move(s.large);
    ++taken_;
    return true;
}
