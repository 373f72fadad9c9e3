#include "FolderSide.h"

#include "base/Error.h"
#include "base/FileNames.h"
#include "base/NameRules.h"
#include "engine/stream/Level.h"

void checkFolderText(QString& folder) {
    folder = trimText(folder);
    if (!directoryExists(folder))
        throw PairviewError(QStringLiteral("Folder %1 doesn't exist.").arg(quoted(folder)));
    // A folder that cannot be listed would compare as an empty one.
    if (const int error = folderListError(folder))
        throw PairviewError(cannotReadFolderMessage(quoted(folder), error));
}

bool FolderSide::build(FolderTree& tree, const ScanFilter& filter, RunWait& wait,
                       LeftOut& leftOut) {
    tree.addRoot(text());
    FolderScanner scanner(wait, filter);
    scanner.scanFolder(text(), tree, tree.root());
    leftOut = scanner.leftOut(1);
    if (!wait.running()) return false;
    if (const int error = tree.listError(tree.root()))
        throw PairviewError(cannotReadFolderMessage(quoted(text()), error));
    return true;
}

std::unique_ptr<LevelSource> FolderSide::levels(const ScanFilter& filter, DigestKind digest,
                                                RunWait& wait, LeftOut& leftOut) {
    (void)digest;
    return FolderScanner::levels(text(), wait, filter, leftOut);
}

QString FolderSide::readClaim(WeakestMethod& walked, WeakestMethod& other, bool aborted) const {
    // The weakest way its files were read here; a folder none of whose files was read is
    // as good as its file system allows, unless an abort kept it from being read.
    walked.meet(other.get());
    if (walked.get() != ReadMethod::None) return readMethodText(walked.get());
    if (aborted) return QString();
    return readMethodText(bestReadMethod(text()));
}
