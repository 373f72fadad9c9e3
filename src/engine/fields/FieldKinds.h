#pragma once

#include "engine/run/Finding.h"

#include <QString>

// The words of the findings about fields, for the places that count or name them.
namespace FieldKinds {
inline constexpr int Count = int(Finding::Kind::HolesDiffer) - int(Finding::Kind::ModeDiffers) + 1;
inline int index(Finding::Kind kind) {
    return int(kind) - int(Finding::Kind::ModeDiffers);
}
inline Finding::Kind kindAt(int index) {
    return Finding::Kind(int(Finding::Kind::ModeDiffers) + index);
}
// "mode", "owner", "modification time", ...: what differs, as "3 differ in mode" says it.
QString words(Finding::Kind kind);
// "mode-differs", ...: the kind's name in --json.
const char* name(Finding::Kind kind);
} // namespace FieldKinds
