/*
 * Splits a large file pair into block-aligned ranges, compares each range on its own and joins the
 * outcomes into one verdict. askFor records which files the asking rank has open, rangesOf cuts
 * the size, and compareRange opens the files again by path and reads its range. combineRanges then
 * reduces the ends to one, which verdictOf turns into a result at the rank whose descriptors are
 * still open. The write and read methods carry these values between ranks by position, so a write
 * and its read must handle the same fields in the same order.
 */
#include "mpi/Ranges.h"

#include "base/FileNames.h"
#include "base/UniqueFd.h"
#include "mpi/Wire.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A side's file at its path, if it is still the one the asking rank has open.
UniqueFd openSame(const QString& path, std::uint64_t device, std::uint64_t inode, int& error) {
    // error is set only where open or fstat fails. An invalid descriptor with error untouched
    // means that another file is now at the path; compareRange passes in 0 and tells the two cases
    // apart by it.
    UniqueFd fd(open(FileNames::encode(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        error = errno;
        return fd;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
        error = errno;
        return UniqueFd();
    }
    if (static_cast<std::uint64_t>(st.st_dev) != device ||
        static_cast<std::uint64_t>(st.st_ino) != inode)
        return UniqueFd(); // replaced since: error stays 0
    return fd;
}

} // namespace

void RangeAsk::write(WireOut& out) const {
    out.number(size);
    for (int i = 0; i < 2; ++i) {
        out.text(paths[i]);
        out.number(devices[i]);
        out.number(inodes[i]);
    }
}

RangeAsk RangeAsk::read(WireIn& in) {
    RangeAsk a;
    a.size = in.number();
    for (int i = 0; i < 2; ++i) {
        a.paths[i] = in.text();
        a.devices[i] = in.number();
        a.inodes[i] = in.number();
    }
    return a;
}

void RangeTask::write(WireOut& out) const {
    out.number(split);
    out.number(part);
    out.number(from);
    out.number(to);
    ask.write(out);
}

RangeTask RangeTask::read(WireIn& in) {
    RangeTask t;
    t.split = in.number();
    t.part = static_cast<std::uint32_t>(in.number());
    t.from = in.number();
    t.to = in.number();
    t.ask = RangeAsk::read(in);
    return t;
}

void RangeEnd::write(WireOut& out) const {
    out.number(kind);
    // Two flags in one number: only short1 gives 1, only short2 gives 2, both give 3.
    out.number((short1 ? 1 : 0) | (short2 ? 2 : 0));
    out.signedNumber(error);
    out.number(bytes1);
    out.number(bytes2);
}

RangeEnd RangeEnd::read(WireIn& in) {
    RangeEnd e;
    // A number beyond the last kind becomes Failed2, so the value stays within the enum.
    e.kind = static_cast<Kind>(std::min<std::uint64_t>(in.number(), Failed2));
    const std::uint64_t shorts = in.number();
    e.short1 = shorts & 1;
    e.short2 = shorts & 2;
    e.error = static_cast<int>(in.signedNumber());
    e.bytes1 = in.number();
    e.bytes2 = in.number();
    return e;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> rangesOf(std::uint64_t size, int ranks) {
    const std::uint64_t block = FileComparer::BlockSize;
    // Rounded up, so that a partial last block counts as one. A size of 0 gives no blocks, and the
    // clamp below still makes one range, from 0 to 0.
    const std::uint64_t blocks = (size + block - 1) / block;
    const std::uint64_t least = RangesFrom / 2 / block;
    // With least at 64 blocks and 4 ranks, 200 blocks give 3 parts and 1000 blocks give 4. The
    // inner max keeps the upper bound from falling below the lower one, which std::clamp requires.
    const std::uint64_t parts =
        std::clamp<std::uint64_t>(blocks / std::max<std::uint64_t>(least, 1), 1,
                                  static_cast<std::uint64_t>(std::max(ranks, 1)));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    // Each range begins where the one before it ends, as both use the same rounded product: 10
    // blocks in 3 parts are cut at blocks 0, 3, 6 and 10. min() brings the end down to size where
    // the last block is partial.
    for (std::uint64_t i = 0; i < parts; ++i)
        ranges.emplace_back(std::min(size, blocks * i / parts * block),
                            std::min(size, blocks * (i + 1) / parts * block));
    return ranges;
}

std::optional<RangeEnd> compareRange(const RangeTask& task, const std::function<bool()>& running) {
    RangeEnd end;
    UniqueFd fds[2];
    for (int i = 0; i < 2; ++i) {
        int error = 0;
        fds[i] = openSame(task.ask.paths[i], task.ask.devices[i], task.ask.inodes[i], error);
        if (fds[i].valid()) continue;
        // Not there to be read, or another file now: changed since the asking rank opened it.
        end.kind = !error ? RangeEnd::Short : i == 0 ? RangeEnd::Failed1 : RangeEnd::Failed2;
        (i == 0 ? end.short1 : end.short2) = !error;
        end.error = error;
        return end;
    }
    const UniqueFd &fd1 = fds[0], &fd2 = fds[1];
    for (const int fd : {fd1.get(), fd2.get()})
        posix_fadvise(fd, static_cast<off_t>(task.from), static_cast<off_t>(task.to - task.from),
                      POSIX_FADV_SEQUENTIAL);
    const AlignedBuffer buffer1 = makeAlignedBuffer(FileComparer::BlockSize);
    const AlignedBuffer buffer2 = makeAlignedBuffer(FileComparer::BlockSize);
    for (std::uint64_t offset = task.from; offset < task.to; offset += FileComparer::BlockSize) {
        if (!running()) return std::nullopt;
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(task.to - offset, FileComparer::BlockSize));
        const ReadEnd end1 = readBlock(fd1.get(), buffer1.get(), want, offset);
        // Kept at once, before the second read can overwrite errno.
        const int error1 = errno;
        const ReadEnd end2 = readBlock(fd2.get(), buffer2.get(), want, offset);
        const int error2 = errno;
        // A block counts for a side only when it was read in full, and before the contents are
        // compared, so a differing block is part of the bytes.
        if (end1 == ReadEnd::Full) end.bytes1 += want;
        if (end2 == ReadEnd::Full) end.bytes2 += want;
        // A failed read outranks a short one on the other side, and the first file's failure
        // outranks the second's.
        if (end1 == ReadEnd::Failed || end2 == ReadEnd::Failed) {
            const bool first = end1 == ReadEnd::Failed;
            end.kind = first ? RangeEnd::Failed1 : RangeEnd::Failed2;
            end.error = first ? error1 : error2;
            return end;
        }
        if (end1 != ReadEnd::Full || end2 != ReadEnd::Full) {
            end.kind = RangeEnd::Short;
            end.short1 = end1 != ReadEnd::Full;
            end.short2 = end2 != ReadEnd::Full;
            return end;
        }
        if (std::memcmp(buffer1.get(), buffer2.get(), want) != 0) {
            end.kind = RangeEnd::Different;
            return end;
        }
    }
    return end;
}

// Ends of Same 16/16, Different 4/4 and Same 16/16 give Different with 20/20 bytes. An empty list
// gives Same with no bytes.
RangeEnd combineRanges(const std::vector<RangeEnd>& parts) {
    RangeEnd whole;
    for (const RangeEnd& part : parts) {
        whole.bytes1 += part.bytes1;
        whole.bytes2 += part.bytes2;
        if (part.kind == RangeEnd::Same) continue;
        whole.kind = part.kind;
        whole.short1 = part.short1;
        whole.short2 = part.short2;
        whole.error = part.error;
        break;
    }
    return whole;
}

// error is written only for the two failures, which are returned without going through
// unlessChanged().
FileComparer::Result verdictOf(const FileComparer::Pair& pair, const RangeEnd& end, int& error) {
    using Result = FileComparer::Result;
    switch (end.kind) {
    case RangeEnd::Same:
        return FileComparer::unlessChanged(pair, Result::Same, false, false);
    case RangeEnd::Different:
        return FileComparer::unlessChanged(pair, Result::Different, false, false);
    case RangeEnd::Short:
        return FileComparer::unlessChanged(pair, Result::Different, end.short1, end.short2);
    case RangeEnd::Failed1:
        error = end.error;
        return Result::CannotOpenFirst;
    case RangeEnd::Failed2:
        error = end.error;
        return Result::CannotOpenSecond;
    }
    return Result::Different;
}

RangeAsk askFor(const FileComparer::Pair& pair, QString path1, QString path2) {
    RangeAsk a;
    a.paths[0] = std::move(path1);
    a.paths[1] = std::move(path2);
    a.size = pair.size;
    // The numbers come from the open descriptors, not from the paths, which may lead to other
    // files by now; openSame checks against them.
    const int fds[2] = {pair.fd1.get(), pair.fd2.get()};
    for (int i = 0; i < 2; ++i) {
        struct stat st {};
        if (fstat(fds[i], &st) != 0) continue;
        a.devices[i] = static_cast<std::uint64_t>(st.st_dev);
        a.inodes[i] = static_cast<std::uint64_t>(st.st_ino);
    }
    return a;
}
