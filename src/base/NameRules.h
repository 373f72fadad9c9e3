#pragma once

#include <QString>
#include <string_view>

// The name comparison: a-z fold to A-Z, then code unit by code unit; a prefix sorts
// first. No other letter is folded and the locale plays no part.
int compareText(std::u16string_view a, std::u16string_view b);
int compareText(QStringView a, QStringView b);
inline bool sameText(QStringView a, QStringView b) {
    return compareText(a, b) == 0;
}

// Removes leading and trailing code units up to U+0020.
QString trimText(QStringView text);
// Between single quotes, each inner single quote doubled; the text shown as a display name.
QString quoted(const QString& text);

inline constexpr QChar PathDelimiter = u'/';
QString withTrailingDelimiter(const QString& path);
// The path as it stands when it begins with the delimiter, else below the working
// folder (as the system resolves it when opening); unchanged when that is unknown.
QString absolutePath(const QString& path);
