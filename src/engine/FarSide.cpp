/*
 * Runs the far side of a comparison: the constructor starts the far command, whose output the
 * stream's callback feeds to the reader. A caller pumps in wait() until the stream has ended, then
 * takes either the tree or, for a streamed side, the sorted levels.
 */
#include "FarSide.h"

#include "ManifestFormat.h"
#include "base/NameRules.h"
#include "stream/ManifestSort.h"

namespace {
// How often a run that waits for a far side pumps its driver's events.
constexpr int PumpIntervalMs = 20;

QString sourceOf(const QString& rootText) {
    return QStringLiteral("The manifest from %1").arg(quoted(rootText));
}
} // namespace

// The initializers run in the members' declared order: the stream comes last, as its callback
// feeds reader_, which already holds the pointer to sort_.
FarSide::FarSide(const FarLocation& far, const QString& rootText, const FarOptions& options,
                 const Selection& selection, const ScanFilter& filter, std::stop_token stop,
                 bool streamed)
    : far_(far), sort_(streamed ? std::make_unique<ManifestSort>(sourceOf(rootText)) : nullptr),
      reader_(sourceOf(rootText), rootText, filter, sort_.get()),
      stream_(
          far, farCommand(far, options, selection), std::string(Manifest::Greeting),
          [this](std::string_view piece) { reader_.feed(piece); }, std::move(stop),
          options.namedWhere) {}

bool FarSide::wait(RunWait& wait) {
    while (!stream_.waitFor(PumpIntervalMs))
        if (!wait.pump()) return false; // the stop has stopped the stream
    return wait.running();
}

// Defined here, where ManifestSort is a complete type, as the unique_ptr needs to delete it.
FarSide::~FarSide() = default;

// Needs a side built with streamed set; otherwise sort_ is null.
std::unique_ptr<LevelSource> FarSide::takeLevels(RunWait& wait) {
    stream_.finish();
    reader_.finish();
    return sort_->levels(reader_.info().digest.value_or(DigestKind::Sha256), wait);
}

FolderTree FarSide::takeTree() {
    stream_.finish(); // ssh's or the far program's trouble comes before a cut-off manifest
    reader_.finish();
    return reader_.takeTree();
}

QString FarSide::description(int side) const {
    const std::optional<DigestKind> digest = reader_.info().digest;
    // The three texts go in with one arg call, so a "%3" within a path stays as it is.
    return QStringLiteral("Folder %1 is the folder %2 on %3, through ssh, %4")
        .arg(side)
        .arg(quoted(far_.path.isEmpty() ? QStringLiteral("~") : far_.path), far_.host,
             digest ? digestName(*digest) : QStringLiteral("no digest"));
}
