/*
 * Checks, compares and describes the filter settings. Both checking functions go through
 * trimmedItems, which rewrites the caller's text, and firstProblem, which finds the first item
 * that breaks a rule; they differ in the message they throw. Comparison and description read the
 * list again without changing it.
 */
#include "Selection.h"

#include "CommaList.h"
#include "base/Error.h"
#include "base/NameRules.h"

#include <algorithm>

// The clamp keeps the cast within the enumerators: -5 becomes NoChoice and 7 becomes Exclusion.
SelectionMode selectionModeFromInt(int value) {
    return static_cast<SelectionMode>(
        std::clamp(value, toInt(SelectionMode::NoChoice), toInt(SelectionMode::Exclusion)));
}

namespace {

// The first item of a list that breaks a rule, and why, in the user's words.
struct ListProblem {
    QString item;   // as trimmed; empty for an empty list
    QString reason; // empty when the list is valid
};

ListProblem firstProblem(const QStringList& items) {
    if (items.isEmpty()) return {{}, QStringLiteral("The extension list is empty.")};
    for (qsizetype n = 0; n < items.size(); ++n) {
        const QString& item = items[n];
        // Tested before the item's first character is read, since an empty item has none. The
        // position shown counts from 1.
        if (item.isEmpty())
            return {item,
                    QStringLiteral("Item %1 is empty: two commas in a row, or one at the end.")
                        .arg(n + 1)};
        if (item[0] != u'.')
            return {item, QStringLiteral("%1 does not begin with a dot.").arg(quoted(item))};
        // Starts behind the leading dot, so another dot is a second one: ".tar.gz" fails at index
        // 4, while ".gz" passes.
        for (qsizetype i = 1; i < item.size(); ++i) {
            if (item[i] == u'.')
                return {item, QStringLiteral("%1 has a second dot: an extension is the part from "
                                             "the last dot on.")
                                  .arg(quoted(item))};
            if (item[i] == u'*' || item[i] == u'?')
                return {item, QStringLiteral("%1 holds %2: list extensions themselves, without "
                                             "wildcards.")
                                  .arg(quoted(item), quoted(QString(item[i])))};
        }
    }
    return {};
}

// Works on the caller's text in place, so the rewritten list stays there even when a later check
// throws.
QStringList trimmedItems(QString& text) {
    QStringList items = readCommaList(text);
    if (items.isEmpty()) return items; // the text stays as it is
    for (QString& item : items)
        item = trimText(item);
    text = writeCommaList(items);
    return items;
}

} // namespace

void checkExtensions(QString& text) {
    const QStringList items = trimmedItems(text);
    // Caught before firstProblem, whose own wording for an empty list is therefore seen only
    // through validateSelection.
    if (items.isEmpty()) throw PairviewError(QStringLiteral("Extension list is empty."));
    // The reason, not the item, tells whether there is a problem: an empty item is a fault too,
    // and the message then ends after the colon.
    if (const ListProblem p = firstProblem(items); !p.reason.isEmpty())
        throw PairviewError(QStringLiteral("Invalid extension: ") + p.item);
}

void validateSelection(Selection& selection) {
    if (!usesExtensions(selection.mode)) return;
    if (const ListProblem p = firstProblem(trimmedItems(selection.extensions)); !p.reason.isEmpty())
        throw PairviewError(QStringLiteral("Selection is invalid.\n") + p.reason);
}

namespace {
// The list's items in one order and one case, for comparing.
QStringList sortedItems(const QString& text) {
    QStringList items;
    // Upper case, sorting and dropping repeats bring equal sets to one form: ".txt,.md" and
    // ".MD,.TXT,.md" both become .MD, .TXT.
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
    // When either mode ignores the list, the two agree only if both do. NoChoice and AllFiles thus
    // count as the same, whatever their extension text or folder choice.
    if (!listA || !listB) return listA == listB;
    return a.mode == b.mode && a.everyFolder == b.everyFolder &&
           sortedItems(a.extensions) == sortedItems(b.extensions);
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
    if (usesExtensions(selection.mode) && selection.everyFolder)
        text += QStringLiteral("; every folder scanned");
    if (selection.skipHidden) text += QStringLiteral("; hidden entries skipped");
    if (selection.fields.any())
        text += QStringLiteral("; ") + FieldNames::list(selection.fields.fields) +
                QStringLiteral(" compared too");
    return text;
}
