/*
 * Orders, trims and quotes names, and turns relative paths into absolute ones. The QStringView
 * comparison hands its views to the UTF-16 one, so both give the same order, and absolutePath
 * joins folder and path through withTrailingDelimiter.
 */
#include "base/NameRules.h"

#include "base/FileNames.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
inline char16_t foldAscii(char16_t c) {
    // Folding upwards puts '_' (95) after the letters: "a_" sorts after "AB", as 95 > 66.
    return c >= u'a' && c <= u'z' ? c - 32 : c;
}
} // namespace

int compareText(std::u16string_view a, std::u16string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = foldAscii(a[i]), y = foldAscii(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compareText(QStringView a, QStringView b) {
    return compareText(FileNames::view(a), FileNames::view(b));
}

QString trimText(QStringView text) {
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first).toString();
}

QString quoted(const QString& text) {
    QString s = FileNames::displayName(text);
    s.replace(QStringLiteral("'"), QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

QString withTrailingDelimiter(const QString& path) {
    return path.endsWith(PathDelimiter) ? path : path + PathDelimiter;
}

QString absolutePath(const QString& path) {
    if (path.startsWith(PathDelimiter)) return path;
    std::string folder(PATH_MAX, '\0');
    while (!getcwd(folder.data(), folder.size())) {
        // ERANGE means the buffer was too small, so it doubles; another error leaves the path
        // relative.
        if (errno != ERANGE) return path;
        folder.resize(folder.size() * 2);
    }
    // getcwd fills only the front of the buffer; the cut at its null drops the rest.
    folder.resize(std::strlen(folder.c_str()));
    return withTrailingDelimiter(FileNames::decode(folder)) + path;
}
