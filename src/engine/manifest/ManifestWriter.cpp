#include "engine/manifest/ManifestWriter.h"

#include "base/Error.h"
#include "base/FileNames.h"
#include "base/NameRules.h"
#include "engine/fields/FileSystemFields.h"
#include "engine/fields/ManifestFields.h"
#include "engine/manifest/ManifestFormat.h"
#include "engine/reading/EntryFactsQueue.h"
#include "engine/reading/FileRoutines.h"
#include "engine/run/RunWait.h"
#include "engine/sides/FolderSide.h"
#include "engine/trees/TreePaths.h"
#include "filter/ExtensionFilter.h"

#include <QDateTime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t FlushAt = 64 << 10;

void appendNumber(std::string& out, std::uint64_t n) {
    out += std::to_string(n);
}

std::string headerText(const ManifestRequest& r, const FileSystemFields& root) {
    std::string h;
    if (r.greeting) h.append(Manifest::Greeting).push_back('\n');
    h.append(Manifest::Signature).push_back('\n');
    h.append(Manifest::HeaderComment).append(std::to_string(Manifest::Format)).push_back('\n');
    h.append(Manifest::DigestComment).append(digestOption(r.digest)).push_back('\n');
    h.append(Manifest::SelectionComment);
    switch (r.selection.mode) {
    case SelectionMode::Inclusion:
    case SelectionMode::Exclusion: {
        h.append(r.selection.mode == SelectionMode::Inclusion ? "include " : "exclude ");
        const QByteArray list = r.selection.extensions.toUtf8();
        Manifest::appendEscaped(h, std::string_view(list.constData(), std::size_t(list.size())));
        break;
    }
    default:
        h.append("all");
    }
    h.push_back('\n');
    // Written only when set: a manifest without it reads as it always did.
    if (usesExtensions(r.selection.mode) && r.selection.everyFolder)
        h.append(Manifest::FoldersComment).append("all").push_back('\n');
    h.append(Manifest::SkipHiddenComment)
        .append(r.selection.skipHidden ? "yes" : "no")
        .push_back('\n');
    // What the entries record beyond contents, when asked: mtree's keywords for them.
    if (const unsigned fields = r.selection.fields.fields & ManifestFields)
        h.append(Manifest::FieldsComment)
            .append(FieldNames::list(fields).toStdString())
            .push_back('\n');
    if (root.lacking) {
        h.append(Manifest::CannotGiveComment);
        Manifest::appendNotGiven(h, root.lacking, root.reason);
        h.push_back('\n');
    }
    if ((r.selection.fields.fields & MtimeField) && root.timeUnitNs > 1)
        h.append(Manifest::TimeUnitComment)
            .append(FieldNames::durationText(root.timeUnitNs).toStdString())
            .push_back('\n');
    h.append(Manifest::WrittenComment)
        .append(QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString())
        .push_back('\n');
    return h;
}

} // namespace

void appendEntryName(std::string& out, std::u16string_view name) {
    std::string bytes;
    FileNames::appendEncoded(bytes, name);
    Manifest::appendEscaped(out, bytes);
}

void appendEntryFacts(std::string& out, const EntryFacts& f, DigestKind digest) {
    out.append(" type=").append(entryTypeKeyword(f.type));
    if (f.type == EntryType::File) {
        out.append(" size=");
        appendNumber(out, f.size);
        out.push_back(' ');
        out.append(digestKeyword(digest)).push_back('=');
        out.append(digestHex(f.digest, digestLength(digest)));
    } else if (f.type == EntryType::Link) {
        out.append(" link=");
        Manifest::appendEscaped(out, f.linkTarget);
    }
    out.push_back('\n');
}

ManifestWriter::ManifestWriter(ManifestRequest request, RunHooks hooks)
    : request_(std::move(request)), hooks_(std::move(hooks)) {
    if (!hooks_.running) hooks_.running = [] { return true; };
    if (!hooks_.pump) hooks_.pump = [] {};
}

bool ManifestWriter::write(const Sink& sink) {
    checkFolderText(request_.folder);
    ScanFilter filter = scanFilterFor(request_.selection);
    const unsigned fields = request_.selection.fields.fields & ManifestFields;
    filter.keepLinks = fields & LinksField; // recorded as links, not as what they lead to
    RunWait wait(hooks_);                   // the one stop of the scan and the hashing
    FolderTree tree;
    tree.addRoot(request_.folder);
    LeftOut leftOut;
    {
        FolderScanner scanner(wait, filter);
        scanner.scanFolder(request_.folder, tree, tree.root());
        leftOut = scanner.leftOut(1);
    }
    if (!wait.running()) return false;
    if (const int error = tree.listError(tree.root()))
        throw PairviewError(cannotReadFolderMessage(quoted(request_.folder), error));

    // Files in the order they are written, handed to the workers ahead of the writing.
    std::vector<NodeId> files;
    for (NodeId n = 1; n < tree.size(); ++n)
        if (tree.isFile(n)) files.push_back(n);
    // Node ids follow the scan, not the written order: the written order is the walk below.
    std::vector<NodeId> order;
    order.reserve(files.size());
    {
        std::vector<std::pair<NodeId, std::uint32_t>> stack{{tree.root(), 0}};
        while (!stack.empty()) {
            auto& [folder, row] = stack.back();
            if (row == tree.childCount(folder)) {
                stack.pop_back();
                continue;
            }
            const NodeId child = tree.child(folder, row++);
            if (tree.isFile(child) && !tree.isLink(child))
                order.push_back(child);
            else
                stack.emplace_back(child, 0);
        }
    }
    files.clear();

    WeakestMethod method;
    EntryFactsQueue queue(tree, request_.digest, wait, request_.fromDisk ? &method : nullptr);
    std::size_t added = 0;
    const auto refill = [&] {
        while (added < order.size() && !queue.full())
            queue.add(order[added++]);
        queue.flush();
    };
    refill();

    // What the folder's file system cannot give at all is said once, in the header.
    FileSystemsMet systems(fields);
    const FileSystemFields& rootSystem =
        systems.root(FileNames::encode(request_.folder).toStdString());
    const unsigned readable = fields & ~rootSystem.lacking;
    std::string out = headerText(request_, rootSystem);
    const auto flush = [&](bool always) {
        if (out.size() >= FlushAt || (always && !out.empty())) {
            sink(out);
            out.clear();
        }
    };
    std::size_t lineStart = out.size();
    out.append(". type=dir\n");
    entries_ = 1;
    // The path of the folder being written, escaped, grows and shrinks with the walk.
    std::string path = ".";
    struct Frame {
        NodeId folder;
        std::uint32_t row;
        std::size_t pathLength;
    };
    std::vector<Frame> stack{{tree.root(), 0, path.size()}};
    EntryFactsQueue::Taken taken;
    std::uint32_t sincePump = 0;
    // The fields asked of the entry whose line was just written, read afresh, at its end;
    // those of comment lines go before it, from lineStart. What could not be read is said
    // there too, so that a run reading the manifest does not take it for none.
    EntryFields read;
    std::map<std::pair<dev_t, ino_t>, std::uint64_t> groups; // hard-link groups, numbered
    std::string comments;
    const auto endLine = [&](NodeId node) {
        if (!fields) return;
        out.pop_back(); // its newline
        const QByteArray where = FileNames::encode(nodePath(tree, node));
        // The top folder is followed, as the scan follows it.
        const unsigned asked = node == tree.root() ? readable & ~LinksField : readable;
        readEntryFields(AT_FDCWD, where.constData(), asked, read);
        GivenFields given;
        given.fields = read;
        given.recorded = asked;
        const auto notGiven = [&given](unsigned which, int error) {
            if (!which) return;
            if (!given.notGiven) given.notGivenError = error;
            given.notGiven |= which;
        };
        if (!read.ok) {
            notGiven(asked, read.error);
        } else {
            notGiven(read.failed, read.fieldError);
            if (!read.isLink()) { // something mounted below that keeps less
                const FileSystemFields& there =
                    systems.at(read.dev, [&where] { return where.toStdString(); });
                notGiven(there.lacking & asked, there.reason);
            }
        }
        appendFieldKeywords(out, read, asked & ~given.notGiven);
        out.push_back('\n');
        given.fields.ino = 0;
        if (read.ok && (asked & HardLinksField) && read.nlink > 1 && !read.isFolder())
            given.fields.ino = static_cast<ino_t>(
                groups.try_emplace({read.dev, read.ino}, groups.size() + 1).first->second);
        if (read.ok && (asked & ~given.notGiven & HolesField) && read.maybeSparse()) {
            given.sparse = readDataLayout(AT_FDCWD, where.constData(), given.layout);
            if (!given.sparse) notGiven(HolesField, errno);
        }
        given.recorded &= ~given.notGiven;
        if (given.recorded & AclField) nameAclEntries(given);
        comments.clear();
        appendGivenComments(comments, path, given);
        out.insert(lineStart, comments);
    };
    endLine(tree.root());
    // The entry just written could not be read: errno.
    const auto unreadable = [&](int error) {
        out.append(Manifest::UnreadableComment).append(path).push_back(' ');
        appendNumber(out, static_cast<std::uint64_t>(error));
        out.push_back('\n');
    };
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.row == tree.childCount(top.folder)) {
            stack.pop_back();
            if (!stack.empty()) path.resize(stack.back().pathLength);
            continue;
        }
        const NodeId child = tree.child(top.folder, top.row++);
        path.resize(top.pathLength);
        path.push_back('/');
        appendEntryName(path, tree.name(child));
        if (path.size() > Manifest::MaxLineLength / 2)
            throw PairviewError(QStringLiteral("The path %1 is too long for a manifest.")
                                    .arg(quoted(nodePath(tree, child))));
        lineStart = out.size();
        out.append(path);
        ++entries_;
        if (!tree.isFile(child)) {
            out.append(" type=dir\n");
            endLine(child);
            if (const int error = tree.listError(child)) unreadable(error);
            stack.push_back({child, 0, path.size()});
        } else if (tree.isLink(child)) { // kept as a link: its target, read now
            EntryFacts link;
            link.type = EntryType::Link;
            const QByteArray where = FileNames::encode(nodePath(tree, child));
            readEntryFields(AT_FDCWD, where.constData(), LinksField, read);
            if (!read.ok || (read.failed & LinksField)) { // a run could not read it either
                out.append(" type=file\n");
                unreadable(read.ok ? read.fieldError : read.error);
            } else {
                link.linkTarget = read.linkTarget;
                appendEntryFacts(out, link, request_.digest);
                endLine(child);
            }
        } else {
            if (!queue.take(child, taken)) return false;
            refill();
            switch (taken.result) {
            case EntryFactsReader::Result::Ok:
                appendEntryFacts(out, taken.facts, request_.digest);
                endLine(child);
                break;
            case EntryFactsReader::Result::CannotOpen:
            case EntryFactsReader::Result::CannotRead:
                // What a run would find: a file whose content is unknown, and why.
                out.append(" type=file\n");
                unreadable(taken.error);
                break;
            case EntryFactsReader::Result::Cancelled:
                return false;
            }
        }
        flush(false);
        if (++sincePump >= 256) {
            sincePump = 0;
            if (!wait.pump()) return false;
        }
    }
    bytesRead_ = queue.bytesRead();
    if (request_.fromDisk) {
        // As a run says of a folder none of whose files it read: what its file system allows.
        const ReadMethod worst =
            method.get() == ReadMethod::None ? bestReadMethod(request_.folder) : method.get();
        out.append(Manifest::ReadComment).append(Manifest::readMethodKeyword(worst));
        out.push_back('\n');
    }
    if (leftOut.any()) { // what the selection left out, for a reader's account of the run
        out.append(Manifest::LeftOutComment);
        appendNumber(out, leftOut.folders);
        out.push_back(' ');
        appendNumber(out, leftOut.files);
        out.push_back('\n');
    }
    out.append(Manifest::EndComment);
    appendNumber(out, entries_);
    out.push_back('\n');
    flush(true);
    return true;
}
