// Any file loads without harm, and every value written to it reads back unchanged.
#include "base/FileNames.h"
#include "settings/IniFile.h"

#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString path = QStringLiteral("/tmp/pairview-fuzz-%1.ini").arg(getpid());
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    IniFile ini(path);
    ini.readInteger(QStringLiteral("Selection"), QStringLiteral("Mode"), 0);
    ini.readSectionValues(QStringLiteral("Folder1"));
    // The input, read as a name would be, is the value to keep.
    const QString value =
        FileNames::decode(bytes.substr(0, std::min<std::size_t>(bytes.size(), 4096)));
    ini.writeString(QStringLiteral("Last"), QStringLiteral("Folder1"), value);
    try {
        ini.save();
    } catch (...) {
        return 0;
    }
    if (IniFile(path).readString(QStringLiteral("last"), QStringLiteral("FOLDER1"), QString()) !=
        value)
        std::abort();
    return 0;
}
