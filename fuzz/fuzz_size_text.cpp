// Every size has a text: a number, one blank and a unit; small sizes are whole bytes.
#include "engine/reading/FileRoutines.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(qint64)) return 0;
    qint64 bytes;
    std::memcpy(&bytes, data, sizeof bytes);
    const QString text = formatFileSize(bytes);
    const QString unit = text.section(u' ', -1);
    if (unit != "B" && unit != "KB" && unit != "MB" && unit != "GB") std::abort();
    if (bytes < 1000 && text != QString::number(bytes) + QStringLiteral(" B")) std::abort();
    if (text.count(u' ') != 1) std::abort();
    return 0;
}
