#pragma once

#include <QString>
#include <string_view>

// The name comparison: a-z fold to A-Z, then code unit by code unit; a prefix sorts
// first. No other letter is folded and the locale plays no part.
int CompareText(std::u16string_view a, std::u16string_view b);
int CompareText(QStringView a, QStringView b);
inline bool SameText(QStringView a, QStringView b) {
    return CompareText(a, b) == 0;
}

// Removes leading and trailing code units up to U+0020.
QString Trim(QStringView text);
// Between single quotes, each inner single quote doubled.
QString QuotedStr(const QString& text);

inline constexpr QChar PathDelimiter = u'/';
QString IncludeTrailingPathDelimiter(const QString& path);
