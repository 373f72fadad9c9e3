#pragma once

#include "Selection.h"

#include <QStringList>
#include <string_view>

// From the last dot, backslash or colon: the part from a final dot on, else empty.
QString extensionOf(QStringView name);
bool extensionInList(QStringView extension, const QStringList& list);

// The filter of one run: the list is parsed once, since it cannot change during a run.
// Skip-hidden is the scan's business; this answers for a name only.
class ExtensionFilter {
public:
    explicit ExtensionFilter(const Selection& selection);
    bool isSelected(std::u16string_view name) const;

private:
    SelectionMode mode_;
    QStringList list_;
};
