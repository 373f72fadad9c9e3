#include "ExtensionFilter.h"

#include "CommaList.h"
#include "engine/Error.h"
#include "engine/NameRules.h"

#include <algorithm>

int ClampMode(int mode) {
    return std::clamp(mode, int(NoMode), int(Exclusion));
}

namespace {
QStringView extensionOf(QStringView name) {
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name[i];
        if (c == u'.') return name.mid(i);
        if (c == u'\\' || c == u':') break;
    }
    return {};
}
} // namespace

QString ExtractFileExt(QStringView name) {
    return extensionOf(name).toString();
}

bool ExtensionInList(QStringView extension, const QStringList& list) {
    for (const QString& item : list)
        if (SameText(extension, item)) return true;
    return false;
}

void CheckExtensions(const QString& text, const std::function<void(const QString&)>& writeBack) {
    QStringList items = ReadCommaList(text);
    if (items.isEmpty()) throw PairviewError(QStringLiteral("Extension list is empty."));
    for (QString& item : items)
        item = Trim(item);
    writeBack(WriteCommaList(items));
    for (const QString& item : items) {
        bool valid = !item.isEmpty() && item[0] == u'.';
        for (qsizetype i = 1; valid && i < item.size(); ++i)
            valid = item[i] != u'.' && item[i] != u'*' && item[i] != u'?';
        if (!valid) throw PairviewError(QStringLiteral("Invalid extension: ") + item);
    }
}

void ValidateSelection(int mode, const QString& text,
                       const std::function<void(const QString&)>& writeBack) {
    if (mode <= 0) return;
    try {
        CheckExtensions(text, writeBack);
    } catch (const PairviewError&) {
        throw PairviewError(QStringLiteral("Selection is invalid."));
    }
}

ExtensionFilter::ExtensionFilter(int mode, const QString& text) : mode_(mode) {
    if (mode_ == Inclusion || mode_ == Exclusion) list_ = ReadCommaList(text);
}

bool ExtensionFilter::IsSelected(std::u16string_view name) const {
    if (mode_ != Inclusion && mode_ != Exclusion) return true;
    const bool listed =
        ExtensionInList(extensionOf(QStringView(name.data(), qsizetype(name.size()))), list_);
    return mode_ == Inclusion ? listed : !listed;
}
