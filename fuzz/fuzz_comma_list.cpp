// Reading any text and writing the items back gives a text that reads as the same items.
#include "filter/CommaList.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList items = readCommaList(text);
    if (readCommaList(writeCommaList(items)) != items) std::abort();
    return 0;
}
