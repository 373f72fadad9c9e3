/*
 * Builds a run's request from a selection, keeping both the filter made from it and the selection
 * itself.
 */
#include "engine/run/RunRequest.h"

CompareRequest compareRequest(QString folder1, QString folder2, const Selection& selection) {
    CompareRequest request{std::move(folder1), std::move(folder2), scanFilterFor(selection)};
    request.fromDisk = selection.fromDisk;
    request.selection = selection;
    request.fields = selection.fields;
    return request;
}
