#include "RunRequest.h"

#include "filter/ExtensionFilter.h"

CompareRequest compareRequest(QString folder1, QString folder2, const Selection& selection) {
    CompareRequest request{std::move(folder1), std::move(folder2), {}};
    request.filter.skipHidden = selection.skipHidden;
    // Without a list every name takes part: the scan need not ask.
    if (usesExtensions(selection.mode))
        request.filter.isSelected = [filter =
                                         ExtensionFilter(selection)](std::u16string_view name) {
            return filter.isSelected(name);
        };
    return request;
}
