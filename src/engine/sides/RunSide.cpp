#include "RunSide.h"

#include "FarSide.h"
#include "FolderSide.h"
#include "ManifestSide.h"
#include "base/FileNames.h"
#include "base/NameRules.h"
#include "remote/FarOperand.h"

std::unique_ptr<RunSide> RunSide::of(QString& text, int number, const FarOptions& far,
                                     const Selection& selection) {
    text = trimText(text);
    // A far side checks its own folder, with the same texts.
    if (std::optional<FarLocation> place = parseFarOperand(text))
        return std::make_unique<FarSide>(text, number, *place, far, selection);
    if (isManifestFile(text)) return std::make_unique<ManifestSide>(text, number);
    checkFolderText(text);
    return std::make_unique<FolderSide>(text, number);
}

QStringList RunSide::lines(const Selection& selection) const {
    (void)selection;
    return {};
}

void RunSide::narrow(ScanFilter& filter, const Selection& selection) const {
    (void)selection;
    // Links stay links only where every manifest side records them as links: against one
    // that followed them, what they lead to is compared.
    if (const ManifestInfo* info = account(); info && info->pairview && !recordsLinks())
        filter.keepLinks = false;
}

void RunSide::start(const ScanFilter& filter, RunWait& wait, bool streamed) {
    (void)filter, (void)wait, (void)streamed;
}

void RunSide::survey(const std::function<bool()>& goOn, const QByteArray& kept) {
    (void)goOn, (void)kept;
}

bool RunSide::prepare(const ScanFilter& filter, RunWait& wait, LeftOut& leftOut) {
    (void)filter, (void)wait, (void)leftOut;
    return true;
}

QStringList RunSide::identity() const {
    return {QStringLiteral("folder %1: %2").arg(number_).arg(absolutePath(text_))};
}

bool RunSide::recordsLinks() const {
    const ManifestInfo* info = account();
    return info && info->pairview && (info->fields.value_or(0) & LinksField);
}

FieldCheck::Side RunSide::fieldSide() const {
    // A manifest that Pairview wrote says what it records; another's lines tell.
    const ManifestInfo* info = account();
    if (!info) return {text_, false};
    return {text_,
            false,
            info->pairview ? std::optional<unsigned>(info->fields.value_or(0)) : std::nullopt,
            info->cannotGive,
            info->cannotGiveError,
            info->timeUnitNs,
            info->root};
}
