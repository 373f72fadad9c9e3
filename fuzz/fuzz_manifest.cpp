// Any input is read without harm, and where the input is cut into pieces does not
// change what comes out: the same tree, or the same trouble.
#include "base/Error.h"
#include "engine/manifest/ManifestReader.h"

#include <QStringList>
#include <cstdint>
#include <cstdlib>

namespace {

QStringList outcome(std::string_view text, std::size_t piece) {
    ManifestReader reader(QStringLiteral("Manifest 'f'"), QStringLiteral("f"));
    try {
        for (std::size_t at = 0; at < text.size(); at += piece)
            reader.feed(text.substr(at, piece));
        reader.finish();
    } catch (const PairviewError& e) {
        return {e.message()};
    }
    const FolderTree tree = reader.takeTree();
    QStringList names;
    for (NodeId n = 0; n < tree.size(); ++n)
        names << QString::number(tree.parent(n)) + u' ' + tree.text(n);
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const QStringList whole = outcome(text, std::max<std::size_t>(size, 1));
    const std::size_t piece = size ? 1 + data[0] % 13 : 1;
    if (outcome(text, piece) != whole) std::abort();
    return 0;
}
