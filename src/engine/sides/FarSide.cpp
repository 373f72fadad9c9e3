#include "FarSide.h"

#include "base/NameRules.h"
#include "engine/manifest/ManifestFormat.h"
#include "engine/stream/LevelsAhead.h"
#include "engine/stream/ManifestSort.h"
#include "remote/FarStream.h"

namespace {
// How often a run that waits for a far side pumps its driver's events.
constexpr int PumpIntervalMs = 20;
} // namespace

// The far command's output as it arrives, into a reader (and a sort, streamed).
class FarSide::Stream {
public:
    Stream(const FarSide& side, const ScanFilter& filter, std::stop_token stop, bool streamed)
        : sort(streamed ? std::make_unique<ManifestSort>(source(side.text())) : nullptr),
          reader(source(side.text()), side.text(), filter, sort.get()),
          stream(
              side.place_, farCommand(side.place_, side.options_, side.selection_),
              std::string(Manifest::Greeting),
              [this](std::string_view piece) { reader.feed(piece); }, std::move(stop),
              side.options_.namedWhere) {}

    static QString source(const QString& text) {
        return QStringLiteral("The manifest from %1").arg(quoted(text));
    }
    // ssh's or the far program's trouble comes before a cut-off manifest.
    void finish() {
        stream.finish();
        reader.finish();
    }

    std::unique_ptr<ManifestSort> sort; // a streamed side's entries
    ManifestReader reader;              // fed on the stream's thread until the stream has ended
    FarStream stream;                   // after the reader: it ends before the reader goes
};

FarSide::FarSide(QString text, int number, FarLocation place, FarOptions options,
                 Selection selection)
    : RunSide(std::move(text), number), place_(std::move(place)), options_(std::move(options)),
      selection_(std::move(selection)) {}

FarSide::~FarSide() = default;

void FarSide::start(const ScanFilter& filter, RunWait& wait, bool streamed) {
    drop();
    arrived_ = false;
    stream_ = std::make_unique<Stream>(*this, filter, wait.token(), streamed);
}

bool FarSide::came(RunWait& wait) {
    while (!stream_->stream.waitFor(PumpIntervalMs))
        if (!wait.pump()) return false; // the stop has stopped the stream
    return wait.running();
}

void FarSide::arrive(LeftOut& leftOut) {
    info_ = stream_->reader.info();
    stream_.reset(); // what it yields is taken: its reader's memory goes now
    leftOut = info_.leftOut;
    arrived_ = true;
}

bool FarSide::build(FolderTree& tree, const ScanFilter& filter, RunWait& wait, LeftOut& leftOut) {
    (void)filter;
    if (!came(wait)) return false;
    stream_->finish();
    tree = stream_->reader.takeTree();
    arrive(leftOut);
    return true;
}

bool FarSide::prepare(const ScanFilter& filter, RunWait& wait, LeftOut& leftOut) {
    (void)filter;
    if (!came(wait)) return false;
    stream_->finish();
    sorted_ =
        stream_->sort->levels(stream_->reader.info().digest.value_or(DigestKind::Sha256), wait);
    if (!sorted_) return false;
    arrive(leftOut);
    return true;
}

std::optional<DigestKind> FarSide::digest() const {
    if (!arrived_) return std::nullopt;
    return info_.digest.value_or(DigestKind::Sha256);
}

std::unique_ptr<LevelSource> FarSide::levels(const ScanFilter& filter, DigestKind digest,
                                             RunWait& wait, LeftOut& leftOut) {
    (void)filter, (void)digest, (void)leftOut;
    return std::make_unique<LevelsAhead>(std::move(sorted_), wait);
}

void FarSide::drop() {
    stream_.reset();
    sorted_.reset();
}

QString FarSide::arrival() const {
    if (!arrived_) return {};
    const std::optional<DigestKind> digest = info_.digest;
    return QStringLiteral("Folder %1 is the folder %2 on %3, through ssh, %4")
        .arg(number())
        .arg(quoted(place_.path.isEmpty() ? QStringLiteral("~") : place_.path), place_.host,
             digest ? digestName(*digest) : QStringLiteral("no digest"));
}

QString FarSide::readClaim(WeakestMethod& walked, WeakestMethod& other, bool aborted) const {
    (void)walked, (void)other, (void)aborted;
    return info_.read ? readMethodText(*info_.read) : QString();
}
