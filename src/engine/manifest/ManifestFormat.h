#pragma once

#include "engine/reading/FileRoutines.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The manifest's text: a BSD mtree file in the dialect libarchive writes, with Pairview's
// own facts in comment lines that other readers skip:
//
//   #mtree
//   # pairview-manifest 1
//   # digest sha256                       (or xxh128)
//   # selection all                       (or "include LIST", "exclude LIST")
//   # skip-hidden no                      (or yes)
//   # written 2026-12-14T10:02:31Z
//   . type=dir
//   ./a\040b type=file size=3 sha256digest=...
//   ./locked type=dir
//   # unreadable ./locked 13              (the folder could not be listed: errno)
//   ./secret type=file
//   # unreadable ./secret 13              (the file could not be read: no size, no digest)
//   # xattr ./c user.k =v                 (with --compare: fields in lines before their
//   ./c type=file ... mode=0644 nlink=1    entry's, see fields/ManifestFields.h)
//   # read disk                           (written with --from-disk: how files were read,
//                                          at worst: disk, cache-dropped or memory)
//   # end 4                               (entry lines written, "." included)
//
// Names and values carry a backslash and three octal digits for every byte outside
// 0x21-0x7E and for \ # = * ? [, so any name comes back byte for byte.
namespace Manifest {

inline constexpr std::string_view Signature = "#mtree";
// Written before the signature for a reader at the other end of a pipe (a far side),
// which skips whatever comes before it.
inline constexpr std::string_view Greeting = "PAIRVIEW-MANIFEST 1";
inline constexpr int Format = 1;
// Lines longer than this are refused, so that input cannot take unbounded memory.
inline constexpr std::size_t MaxLineLength = 1 << 20;

inline constexpr std::string_view HeaderComment = "# pairview-manifest ";
inline constexpr std::string_view DigestComment = "# digest ";
inline constexpr std::string_view SelectionComment = "# selection ";
inline constexpr std::string_view SkipHiddenComment = "# skip-hidden ";
// "all" when every folder was scanned and the list selected files only; absent otherwise.
inline constexpr std::string_view FoldersComment = "# folders ";
inline constexpr std::string_view WrittenComment = "# written ";
inline constexpr std::string_view UnreadableComment = "# unreadable ";
inline constexpr std::string_view LeftOutComment = "# left-out "; // folders, then files
inline constexpr std::string_view ReadComment = "# read ";
inline constexpr std::string_view EndComment = "# end ";
// The fields beyond contents that the entries' keywords record ("mode,owner,mtime,links").
inline constexpr std::string_view FieldsComment = "# fields ";

// The words of the read comment for ReadMethod's Disk, CacheDropped and MaybeMemory.
std::string_view readMethodKeyword(ReadMethod method);
std::optional<ReadMethod> readMethodFromKeyword(std::string_view keyword);

void appendEscaped(std::string& out, std::string_view bytes);
// Octal escapes, and the C-style ones other writers use (\n \t \s \\ ...). False on a
// backslash that starts no escape.
bool unescape(std::string_view text, std::string& out);

} // namespace Manifest
