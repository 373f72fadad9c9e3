/*
 * Decides from a name's extension, dot included, whether a run takes it, by looking it up in the
 * list parsed at construction.
 */
#include "ExtensionFilter.h"

#include "CommaList.h"
#include "base/NameRules.h"

namespace {
QStringView extensionView(QStringView name) {
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name[i];
        // The view points into name and lasts no longer than it does: "a.tar.gz" gives ".gz",
        // "a.b\c" gives nothing.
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

ExtensionFilter::ExtensionFilter(const Selection& selection) : mode_(selection.mode) {
    if (usesExtensions(mode_)) list_ = readCommaList(selection.extensions);
}

bool ExtensionFilter::isSelected(std::u16string_view name) const {
    if (!usesExtensions(mode_)) return true;
    const bool listed =
        extensionInList(extensionView(QStringView(name.data(), qsizetype(name.size()))), list_);
    // A name without an extension has an empty one, which matches only an empty item.
    return mode_ == SelectionMode::Inclusion ? listed : !listed;
}
