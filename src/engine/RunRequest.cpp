#include "RunRequest.h"

#include "ManifestWriter.h"

CompareRequest compareRequest(QString folder1, QString folder2, const Selection& selection) {
    return {std::move(folder1), std::move(folder2), scanFilterFor(selection), selection};
}
