#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

// File names on Linux are bytes. They are shown as UTF-16 text; a byte that is not
// part of valid UTF-8 becomes the lone surrogate U+DC80..U+DCFF and turns back into
// the same byte, so every name can be shown, compared and opened again.
namespace FileNames {

void appendDecoded(std::u16string& out, std::string_view bytes);
QString decode(std::string_view bytes);

void appendEncoded(std::string& out, std::u16string_view text);
QByteArray encode(QStringView text);

// A name as it is shown in the log, the report and on the command line: one line, and
// two different names never look alike. A backslash is doubled; line breaks, tabs and
// other control characters, line and paragraph separators, and the bytes kept from a name
// that was not UTF-8 get a visible escape: \n \r \t, \x01 \x7F (controls), \xFF (such a
// byte), \u0085 \u2028 (the rest). Every other character stands for itself.
QString displayName(QStringView text);
// True for a code unit that displayName escapes because it would break a line or hide
// what it is: controls, separators, lone surrogates (not the backslash).
bool breaksDisplay(char16_t u);

inline std::u16string_view view(QStringView s) {
    return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())};
}
inline QStringView qview(std::u16string_view s) {
    return QStringView(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace FileNames
