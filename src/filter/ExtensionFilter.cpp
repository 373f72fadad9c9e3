#include "ExtensionFilter.h"

#include "CommaList.h"
#include "base/Error.h"
#include "base/NameRules.h"

#include <algorithm>

int clampMode(int mode) {
    return std::clamp(mode, int(NoMode), int(Exclusion));
}

namespace {
QStringView extensionView(QStringView name) {
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name[i];
        if (c == u'.') return name.mid(i);
        if (c == u'\\' || c == u':') break;
    }
    return {};
}
} // namespace

QString extensionOf(QStringView name) {
    return extensionView(name).toString();
}

bool extensionInList(QStringView extension, const QStringList& list) {
    for (const QString& item : list)
        if (sameText(extension, item)) return true;
    return false;
}

void checkExtensions(const QString& text, const std::function<void(const QString&)>& writeBack) {
    QStringList items = readCommaList(text);
    if (items.isEmpty()) throw PairviewError(QStringLiteral("Extension list is empty."));
    for (QString& item : items)
        item = trimText(item);
    writeBack(writeCommaList(items));
    for (const QString& item : items) {
        bool valid = !item.isEmpty() && item[0] == u'.';
        for (qsizetype i = 1; valid && i < item.size(); ++i)
            valid = item[i] != u'.' && item[i] != u'*' && item[i] != u'?';
        if (!valid) throw PairviewError(QStringLiteral("Invalid extension: ") + item);
    }
}

void validateSelection(int mode, const QString& text,
                       const std::function<void(const QString&)>& writeBack) {
    if (mode <= 0) return;
    try {
        checkExtensions(text, writeBack);
    } catch (const PairviewError&) {
        throw PairviewError(QStringLiteral("Selection is invalid."));
    }
}

ExtensionFilter::ExtensionFilter(int mode, const QString& text) : mode_(mode) {
    if (mode_ == Inclusion || mode_ == Exclusion) list_ = readCommaList(text);
}

bool ExtensionFilter::isSelected(std::u16string_view name) const {
    if (mode_ != Inclusion && mode_ != Exclusion) return true;
    const bool listed =
        extensionInList(extensionView(QStringView(name.data(), qsizetype(name.size()))), list_);
    return mode_ == Inclusion ? listed : !listed;
}
