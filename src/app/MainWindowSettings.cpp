// The main window's settings: the record copied into the controls and back.
#include "app/FarSideDialog.h"
#include "app/MainLayout.h"
#include "app/MainWindow.h"
#include "app/ScreenPlacement.h"
#include "app/SelectionDialog.h"
#include "ui_MainWindow.h"

#include <QComboBox>
#include <QScreen>
#include <QWindow>

namespace {

QStringList itemsOf(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

// Replaces a folder field's drop-down list and keeps its text as it was.
void setItems(QComboBox* combo, const QStringList& items) {
    const QString text = combo->currentText();
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

} // namespace

void MainWindow::addToHistory(QComboBox* combo) {
    QStringList items = itemsOf(combo);
    ::addToHistory(items, combo->currentText());
    setItems(combo, items);
}

Settings MainWindow::currentSettings() const {
    Settings settings;
    // The frame's place as the window manager reports it: what a restart restores.
    settings.windowPos =
        placeToStore(windowHandle() ? windowHandle()->framePosition() : pos(), readPlace_);
    settings.windowSize = normalSize_;
    settings.treePanel = normalPanel_;
    settings.logHeight = normalLog_;
    settings.maximized = isMaximized();
    settings.createReport = ui_->cbCreateReport->isChecked();
    settings.folder1 = {itemsOf(ui_->edFolder1), ui_->edFolder1->currentText()};
    settings.folder2 = {itemsOf(ui_->edFolder2), ui_->edFolder2->currentText()};
    settings.selection = selectionDialog_->selection();
    settings.sshCommand = farOptions_.ssh;
    settings.remotePairview = farOptions_.remotePairview;
    settings.remoteDigest = farOptions_.digest;
    return settings;
}

void MainWindow::showSettings(const Settings& settings) {
    readPlace_ = settings.windowPos;
    move(settings.windowPos);
    // A size from the file, within what the form needs and what the screen holds; the
    // trees are still shown here and are hidden right after.
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    const int minHeight = layout_->chrome() + layout_->designLog();
    const int width = std::clamp(settings.windowSize.width(), layout_->designSize().width(),
                                 std::max(layout_->designSize().width(), screen.width()));
    const int height =
        std::clamp(settings.windowSize.height(), minHeight, std::max(minHeight, screen.height()));
    // The trees may have given the log some of their panel, not the window's least height.
    const int leastPanel =
        std::max(layout_->designPanel() / 2,
                 layout_->chrome() + layout_->designLog() + layout_->designPanel() - height);
    const int panel =
        std::clamp(settings.treePanel, leastPanel, std::max(leastPanel, screen.height() - height));
    layout_->setPanel(panel);
    layout_->setLogHeight(settings.logHeight);
    resize(width, height + panel);
    // What the first run adds back: the log's height may just have made another panel of it.
    layout_->setPanel(panel);
    maximizeAtStart_ = settings.maximized;
    ui_->cbCreateReport->setChecked(settings.createReport);
    for (auto [combo, field] : {std::pair{ui_->edFolder1, &settings.folder1},
                                std::pair{ui_->edFolder2, &settings.folder2}}) {
        setItems(combo, field->history);
        combo->setEditText(field->text);
    }
    selectionDialog_->setSelection(settings.selection);
    farOptions_ = {settings.sshCommand, settings.remotePairview, settings.remoteDigest,
                   FarSideDialog::whereOffered()};
}

void MainWindow::loadSettings() {
    if (iniFileName_.isEmpty()) return;
    Settings settings = currentSettings();
    settings.load(iniFileName_);
    showSettings(settings);
    treePair_->setCompareCommand(settings.compareCommand, iniFileName_);
    treePair_->setFarOptions(farOptions_);
}

void MainWindow::saveSettings() {
    if (iniFileName_.isEmpty()) return; // no settings folder is known: write nothing anywhere
    currentSettings().save(iniFileName_);
}
