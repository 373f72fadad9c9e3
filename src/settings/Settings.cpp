/*
 * Carries the kept state between memory and an INI file, and keeps folder histories short and free
 * of repeats. Loading hands each single value's present content to the reader as the default, so a
 * missing entry changes nothing. Saving starts from the file as it stands, replaces the entries it
 * knows and writes the result in one last step. The two directions must spell sections and keys
 * alike, or a saved value reads back as missing.
 */
#include "Settings.h"

#include "AppData.h"
#include "IniFile.h"
#include "base/NameRules.h"

void addToHistory(QStringList& history, const QString& folder) {
    // The index moves on only when nothing was removed, because a removal shifts the next entry
    // into place i. The folder must not be a reference into the list itself, since it is still
    // needed after the removals.
    for (qsizetype i = 0; i < history.size();)
        if (sameText(history[i], folder))
            history.removeAt(i);
        else
            ++i;
    history.prepend(folder);
    // A full list of 16 that gains a new folder holds 17 here and loses its oldest, at the end.
    while (history.size() > HistoryLimit)
        history.removeLast();
}

namespace {

const QString WindowSection = QStringLiteral("Window");
const QString OptionsSection = QStringLiteral("Options");
const QString LastSection = QStringLiteral("Last");
const QString SelectionSection = QStringLiteral("Selection");
const QString RemoteSection = QStringLiteral("Remote");
const QString ToolsSection = QStringLiteral("Tools");

// A folder field's history section and its key in the "Last" section share one name.
void loadFolder(const IniFile& ini, const QString& name, FolderField& field) {
    // Cuts at the first "=" only, so "Item0=/data/a=b" gives the folder "/data/a=b".
    for (const QString& entry : ini.readSectionValues(name))
        field.history.append(entry.mid(entry.indexOf(u'=') + 1)); // key names do not matter
    field.text = ini.readString(LastSection, name, field.text);
}

void saveFolder(IniFile& ini, const QString& name, const FolderField& field) {
    // Erased first, so that the entries of a longer earlier list never survive.
    ini.eraseSection(name);
    for (qsizetype i = 0; i < field.history.size(); ++i)
        ini.writeString(name, QStringLiteral("Item") + QString::number(i), field.history[i]);
    ini.writeString(LastSection, name, field.text);
}

} // namespace

void Settings::load(const QString& iniPath) {
    const IniFile ini(iniPath);
    windowPos.setX(ini.readInteger(WindowSection, QStringLiteral("Left"), windowPos.x()));
    windowPos.setY(ini.readInteger(WindowSection, QStringLiteral("Top"), windowPos.y()));
    windowSize.setWidth(
        ini.readInteger(WindowSection, QStringLiteral("Width"), windowSize.width()));
    windowSize.setHeight(
        ini.readInteger(WindowSection, QStringLiteral("Height"), windowSize.height()));
    treePanel = ini.readInteger(WindowSection, QStringLiteral("TreePanel"), treePanel);
    logHeight = ini.readInteger(WindowSection, QStringLiteral("LogHeight"), logHeight);
    maximized = ini.readBool(WindowSection, QStringLiteral("Maximized"), maximized);
    createReport = ini.readBool(OptionsSection, QStringLiteral("Report"), createReport);
    loadFolder(ini, QStringLiteral("Folder1"), folder1);
    loadFolder(ini, QStringLiteral("Folder2"), folder2);
    // The mode travels as a number, and the present mode is turned into one to serve as the
    // default.
    selection.mode = selectionModeFromInt(
        ini.readInteger(SelectionSection, QStringLiteral("Mode"), toInt(selection.mode)));
    selection.extensions =
        ini.readString(SelectionSection, QStringLiteral("Extensions"), selection.extensions);
    selection.skipHidden =
        ini.readBool(SelectionSection, QStringLiteral("SkipHidden"), selection.skipHidden);
    selection.fromDisk =
        ini.readBool(SelectionSection, QStringLiteral("FromDisk"), selection.fromDisk);
    selection.everyFolder =
        ini.readBool(SelectionSection, QStringLiteral("EveryFolder"), selection.everyFolder);
    // Names the run does not know are left out rather than refusing the whole list.
    unsigned fields = 0;
    // With no entry, the present fields are written out as a list and parsed back, which keeps
    // them. An entry "mode,bogus" sets the bits of mode alone, as an unknown name adds 0.
    for (const QString& name : ini.readString(SelectionSection, QStringLiteral("Compare"),
                                              FieldNames::list(selection.fields.fields))
                                   .split(u','))
        fields |= FieldNames::parse(name).value_or(0);
    selection.fields.fields = fields;
    // Text that is no duration gives a tolerance of 0, not the earlier one; only a missing entry
    // keeps what was set.
    selection.fields.mtimeToleranceNs =
        FieldNames::parseDuration(
            ini.readString(SelectionSection, QStringLiteral("MtimeTolerance"),
                           FieldNames::durationText(selection.fields.mtimeToleranceNs)))
            .value_or(0);
    sshCommand = ini.readString(RemoteSection, QStringLiteral("Ssh"), sshCommand);
    remotePairview = ini.readString(RemoteSection, QStringLiteral("Pairview"), remotePairview);
    remoteDigest = ini.readString(RemoteSection, QStringLiteral("Digest"), remoteDigest);
    // Has no counterpart in save: the entry outlives a save because the file's own content is the
    // starting point there.
    compareCommand = ini.readString(ToolsSection, QStringLiteral("Compare"), compareCommand);
}

void Settings::save(const QString& iniPath) const {
    // A folder that cannot be made shows as the failed write below.
    ensureFolder(iniPath.left(iniPath.lastIndexOf(u'/') + 1));
    // Reading the old file first is what keeps its comments and the entries that are not written
    // below.
    IniFile ini(iniPath);
    ini.writeInteger(WindowSection, QStringLiteral("Left"), windowPos.x());
    ini.writeInteger(WindowSection, QStringLiteral("Top"), windowPos.y());
    // A default QSize is invalid, so until a size is set the whole group is skipped, and the
    // file's earlier panel, log height and maximised state stay as they are.
    if (windowSize.isValid()) {
        ini.writeInteger(WindowSection, QStringLiteral("Width"), windowSize.width());
        ini.writeInteger(WindowSection, QStringLiteral("Height"), windowSize.height());
        ini.writeInteger(WindowSection, QStringLiteral("TreePanel"), treePanel);
        ini.writeInteger(WindowSection, QStringLiteral("LogHeight"), logHeight);
        ini.writeBool(WindowSection, QStringLiteral("Maximized"), maximized);
    }
    ini.writeBool(OptionsSection, QStringLiteral("Report"), createReport);
    saveFolder(ini, QStringLiteral("Folder1"), folder1);
    saveFolder(ini, QStringLiteral("Folder2"), folder2);
    ini.writeInteger(SelectionSection, QStringLiteral("Mode"), toInt(selection.mode));
    ini.writeString(SelectionSection, QStringLiteral("Extensions"), selection.extensions);
    ini.writeBool(SelectionSection, QStringLiteral("SkipHidden"), selection.skipHidden);
    ini.writeBool(SelectionSection, QStringLiteral("FromDisk"), selection.fromDisk);
    ini.writeBool(SelectionSection, QStringLiteral("EveryFolder"), selection.everyFolder);
    // Only once asked for: a file that never compared fields does not begin to name them.
    const QString none = QStringLiteral("\x01");
    // A missing entry reads back as the marker given as default. An entry that exists is rewritten
    // even when nothing is set any more; otherwise switching the fields off would leave the old
    // list in force at the next load.
    const auto writeOnceSet = [&](const QString& key, const QString& value, bool set) {
        if (set || ini.readString(SelectionSection, key, none) != none)
            ini.writeString(SelectionSection, key, value);
    };
    writeOnceSet(QStringLiteral("Compare"), FieldNames::list(selection.fields.fields),
                 selection.fields.any());
    writeOnceSet(QStringLiteral("MtimeTolerance"),
                 FieldNames::durationText(selection.fields.mtimeToleranceNs),
                 selection.fields.mtimeToleranceNs != 0);
    // Only what was set: a file that never named a far side does not begin to.
    if (sshCommand.isEmpty() && remotePairview.isEmpty() && remoteDigest.isEmpty()) {
        // Clearing the last of the three values must also remove what an earlier save wrote, or it
        // would come back.
        ini.eraseSection(RemoteSection);
    } else {
        // One value that is set brings the whole group along, with the others written empty.
        ini.writeString(RemoteSection, QStringLiteral("Ssh"), sshCommand);
        ini.writeString(RemoteSection, QStringLiteral("Pairview"), remotePairview);
        ini.writeString(RemoteSection, QStringLiteral("Digest"), remoteDigest);
    }
    // Up to here the changes exist only in memory; this call alone touches the file and may fail.
    ini.save();
}
