#include "Selection.h"

#include "CommaList.h"
#include "base/Error.h"
#include "base/NameRules.h"

#include <algorithm>

SelectionMode selectionModeFromInt(int value) {
    return static_cast<SelectionMode>(
        std::clamp(value, toInt(SelectionMode::NoChoice), toInt(SelectionMode::Exclusion)));
}

void checkExtensions(QString& text) {
    QStringList items = readCommaList(text);
    if (items.isEmpty()) throw PairviewError(QStringLiteral("Extension list is empty."));
    for (QString& item : items)
        item = trimText(item);
    text = writeCommaList(items);
    for (const QString& item : items) {
        bool valid = !item.isEmpty() && item[0] == u'.';
        for (qsizetype i = 1; valid && i < item.size(); ++i)
            valid = item[i] != u'.' && item[i] != u'*' && item[i] != u'?';
        if (!valid) throw PairviewError(QStringLiteral("Invalid extension: ") + item);
    }
}

void validateSelection(Selection& selection) {
    if (!usesExtensions(selection.mode)) return;
    try {
        checkExtensions(selection.extensions);
    } catch (const PairviewError&) {
        throw PairviewError(QStringLiteral("Selection is invalid."));
    }
}

namespace {
// The list's items in one order and one case, for comparing.
QStringList sortedItems(const QString& text) {
    QStringList items;
    for (const QString& item : readCommaList(text))
        items << trimText(item).toUpper();
    items.sort();
    items.removeDuplicates();
    return items;
}
} // namespace

bool sameEntries(const Selection& a, const Selection& b) {
    if (a.skipHidden != b.skipHidden) return false;
    const bool listA = usesExtensions(a.mode), listB = usesExtensions(b.mode);
    if (!listA || !listB) return listA == listB;
    return a.mode == b.mode && sortedItems(a.extensions) == sortedItems(b.extensions);
}

QString describeSelection(const Selection& selection) {
    QString text;
    const QString extensions = readCommaList(selection.extensions).join(QStringLiteral(", "));
    if (selection.mode == SelectionMode::Inclusion)
        text = QStringLiteral("Only ") + extensions;
    else if (selection.mode == SelectionMode::Exclusion)
        text = QStringLiteral("All but ") + extensions;
    else
        text = QStringLiteral("All files");
    if (selection.skipHidden) text += QStringLiteral("; hidden entries skipped");
    return text;
}
