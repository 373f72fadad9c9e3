#include "TempFile.h"

#include "Error.h"
#include "FileNames.h"
#include "NameRules.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

UniqueFd openTempFile() {
    const char* dir = std::getenv("TMPDIR");
    const std::string folder = dir && *dir ? dir : "/tmp";
    UniqueFd fd(open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!fd.valid() && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string name = folder + "/pairview-XXXXXX";
        fd.reset(mkostemp(name.data(), O_CLOEXEC));
        if (fd.valid()) unlink(name.c_str());
    }
    if (!fd.valid()) {
        const int error = errno;
        throw PairviewError(QStringLiteral("Cannot make a temporary file in %1. %2")
                                .arg(quoted(FileNames::decode(folder)), systemErrorText(error)));
    }
    return fd;
}
