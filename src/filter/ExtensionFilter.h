#pragma once

#include <QStringList>
#include <functional>
#include <string_view>

// Selection modes: the item index of the mode radio group.
enum SelectionMode { NoMode = -1, AllFiles = 0, Inclusion = 1, Exclusion = 2 };
int clampMode(int mode);

// From the last dot, backslash or colon: the part from a final dot on, else empty.
QString extensionOf(QStringView name);
bool extensionInList(QStringView extension, const QStringList& list);

// Parses the list, trims its items, writes the normalised text back through writeBack,
// then checks every item; fails with "Extension list is empty." or "Invalid extension: ".
void checkExtensions(const QString& text, const std::function<void(const QString&)>& writeBack);
// Checks the list only under Inclusion or Exclusion; every failure reads "Selection is invalid.".
void validateSelection(int mode, const QString& text,
                       const std::function<void(const QString&)>& writeBack);

// The filter of one run: the list is parsed once, since it cannot change during a run.
class ExtensionFilter {
public:
    ExtensionFilter(int mode, const QString& text);
    bool isSelected(std::u16string_view name) const;

private:
    int mode_;
    QStringList list_;
};
