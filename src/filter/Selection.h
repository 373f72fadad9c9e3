#pragma once

#include "filter/FieldRequest.h"

#include <QString>

// Which entries a run takes: every entry, only those with a listed extension, or all
// but those. NoChoice is the state with no mode button selected; it acts as AllFiles.
// The values are the mode's integer form in the settings file.
enum class SelectionMode { NoChoice = -1, AllFiles = 0, Inclusion = 1, Exclusion = 2 };

// A stored integer as a mode: below -1 reads as NoChoice, above 2 as Exclusion.
SelectionMode selectionModeFromInt(int value);
inline int toInt(SelectionMode mode) {
    return static_cast<int>(mode);
}
// Inclusion and Exclusion read and check the extension list; the others ignore it.
inline bool usesExtensions(SelectionMode mode) {
    return mode == SelectionMode::Inclusion || mode == SelectionMode::Exclusion;
}

// The filter settings as one value: what the selection dialog edits and the settings
// file keeps. The extension text is kept as typed; it is a comma list. fromDisk filters
// nothing: it asks for file contents from the storage, not from the cache. everyFolder
// lets the list select files only: every folder is scanned, whatever its name.
struct Selection {
    SelectionMode mode = SelectionMode::AllFiles;
    QString extensions;
    bool skipHidden = false;
    bool fromDisk = false;
    bool everyFolder = false;
    FieldRequest fields = {}; // compared beyond names, kinds and contents; none by default

    bool operator==(const Selection&) const = default;
};

// True when both take the same entries: the same mode, hidden switch and, where the mode
// uses it, the same extensions (in either case, in any order) and folder choice.
bool sameEntries(const Selection& a, const Selection& b);

// Reads the list, trims its items and writes the normalised text back into text, then
// checks every item; fails with "Extension list is empty." (text unchanged) or
// "Invalid extension: <item>" (text already normalised).
void checkExtensions(QString& text);
// Checks the list only when the mode uses it; every failure reads "Selection is invalid.",
// with a second line that names the first item at fault and the rule it breaks. The
// extension text may have been normalised when it fails.
void validateSelection(Selection& selection);

// The selection in a few words, for whoever reads a run's result: "All files",
// "Only .txt, .md", "All but .bak", with "; every folder scanned" when the list selects
// files only, "; hidden entries skipped" when they are, and "; mode, owner compared too"
// when fields are asked for.
QString describeSelection(const Selection& selection);
