#pragma once

#include "app/ElidedLabel.h"
#include "app/FolderTreeModel.h"
#include "app/ProgressText.h"
#include "app/TreeViewPair.h"
#include "engine/run/ProgressEstimate.h"
#include "engine/run/PumpClock.h"
#include "engine/run/RunHooks.h"
#include "engine/trees/FolderTree.h"
#include "remote/FarCommand.h"
#include "settings/Settings.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class MainWindow;
}
class CompareRun;
struct CompareResult;
class EventHook;
class MainLayout;
class VerdictLine;
class QWindow;
class SelectionDialog;
class SplitHandle;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTreeView;

// The main window: its lifecycle, simple commands and the compare run.
//
// Its controls, by object name (the names that users' tools see):
//   Shape1        the white band at the top          Label3      the heading on the band
//   Bevel1        the etched line under the band     Image1      the program picture
//   Label1/2      "Folder &1:"/"Folder &2:", links that open the folder
//   Label4        right of Label2: the selection in force (made in code, an ElidedLabel)
//   edFolder1/2   the folder boxes with their histories
//   BtnFolder1/2  "...": browse for a folder
//   TreeView1/2   the two folder trees, shown after a run
//   Memo1         the log; above it after a run, VerdictLine: the verdict and the counts
//   cbCreateReport  "Create &report"; during a run Animate1 (the search animation) and
//                 ProgressBar1 stand in its place
//   BtnCompare, BtnSelection, BtnAbout, BtnExit  the commands of ActCompare,
//                 ActSelection, ActAbout and ActExit
// MainLayout places them; the form (MainWindow.ui) gives their designed places.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Folders given from outside (the command line, a file manager) go into the folder
    // fields; with two, the run starts as if Process were pressed.
    void openFolders(const QStringList& folders);
    // The Process command: starts a run, or asks the run under way to stop.
    void processOrAbort();
    // The enabling rules, applied at every idle moment.
    void updateActions();

    // Simple commands
    void showAbout();
    void exitProgram();
    void editSelection();
    // The selection in force, in a few words, where it can be seen before a run.
    void showSelection();
    void browseFolder(QComboBox* combo);
    // The dialog that sets how far sides are reached.
    void editFarSides();
    void openLabelFolder(QLabel* label);
    void openFolder(const QString& path);

    const FolderTree& tree1() const { return model1_.tree(); }
    const FolderTree& tree2() const { return model2_.tree(); }
    FolderTreeModel& model1() { return model1_; }
    FolderTreeModel& model2() { return model2_; }
    TreeViewPair& treePair() { return *treePair_; }
    // A run is under way and no abort was asked for.
    bool isRunning() const { return running_; }
    // A run is on its way, aborted or not.
    bool runInProgress() const { return inRun_; }
    const QString& reportFileName() const { return reportFileName_; }
    // What the trees add to the window's height when a run shows them.
    int treePanelHeight() const;
    // Tests and the benchmark look in at every pump of a run, and at its steps.
    void setPumpHook(std::function<void()> hook) { pumpHook_ = std::move(hook); }
    void setStepHook(std::function<void(RunStep)> hook) { stepHook_ = std::move(hook); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setFilePaths();
    // Settings and history: the window copies the record into its controls and back.
    Settings currentSettings() const;
    void showSettings(const Settings& settings);
    void loadSettings();
    void saveSettings();
    void addToHistory(QComboBox* combo);
    void prepareFirstShow();
    void deleteReportFile();
    void treeExpanded(FolderTreeModel& model, const QModelIndex& index);
    void treeCollapsed(QTreeView* view, FolderTreeModel& model, const QModelIndex& index);
    void pressDefaultButton();
    void startAnimation(bool play);
    bool canClose();
    void addLog(const QString& message);
    void showTrees(bool show);
    QSize roomOnScreen() const;
    void keepNormalSize();
    // A control's own context menu with one of the window's commands below it.
    void extendMenu(QWidget* control, std::function<QMenu*(const QPoint&)> standard,
                    QAction* action);
    void keepOnScreen();
    void placeFrame(QWindow* window);
    bool folderBoxKey(QObject* watched, QEvent* event);
    bool folderLabelEvent(QLabel* label, QEvent* event);
    // The log's finding lines lead to their entries: double click or Enter.
    void mapFindingLines(const CompareResult& result);
    bool logEvent(QObject* watched, QEvent* event);
    bool showLineEntry(int block);

    // The run, step by step
    void runCompare();
    void prepareWindow();
    RunHooks runHooks(const std::optional<CompareRun>& run);
    bool checkAndScan(CompareRun& run);
    void runPump(const CompareRun& run);
    void runStep(const CompareRun& run, RunStep step);
    void showFolderTexts(const CompareRun& run);
    void advanceProgress();
    void setPhase(const CompareRun& run, ProgressText::Phase phase);
    void showProgress(const CompareRun& run);
    void showExamined(const CompareResult& result);
    void clearTrees();
    void showRunTrees(CompareRun& run);
    void writeReport(const CompareRun& run);
    void logResult(const CompareResult& result);
    void closingSteps();
    // The Process command becomes Abort (Esc), the progress bar stands in for the report
    // box, and back: for a run and for saving a manifest.
    void enterRunForm();
    void leaveRunForm();
    // "Save manifest..." of a tree's root, shown as a run is and aborted as one is; an
    // abort leaves no file.
    void saveManifest(const QString& folder);

    QString iniFileName_;
    // How a far side ([USER@]HOST:PATH) is reached: from the settings file and the Far
    // sides dialog.
    FarOptions farOptions_;
    bool running_ = false; // a run is under way and no abort was asked for
    QString reportFileName_;
    std::uint32_t startTick_ = 0;
    SelectionDialog* selectionDialog_ = nullptr; // made by the constructor, a child of the window
    TreeViewPair* treePair_ = nullptr;
    FolderTreeModel model1_, model2_;
    bool shown_ = false;
    QPoint startFrame_;            // where the frame belongs once the window manager has framed it
    QPoint readPlace_;             // the frame's place as the settings file held it
    bool inRun_ = false;           // a run is on its way, aborted or not
    bool compareIsCancel_ = false; // BtnCompare answers Esc instead of Enter
    PumpClock pumpClock_;
    ProgressText::Phase phase_ = ProgressText::Phase::Scan;
    int stepsDone_ = 0;        // of the run's steps that move the progress bar on
    QElapsedTimer phaseClock_; // since the phase under way began
    ProgressEstimate estimate_;
    QTimer animationTimer_;
    int animationFrame_ = 0;
    MainLayout* layout_ = nullptr; // the window's layout, owned by the window
    VerdictLine* verdictLine_ = nullptr;
    ElidedLabel* selectionNote_ = nullptr; // the selection in force, beside the folder labels
    SplitHandle* splitHandle_ = nullptr;   // between the trees and the log
    QAction* actSaveLog_ = nullptr;        // "Save log..." in the log's menu
    QAction* actFarSides_ = nullptr;       // "Far sides..." in the folder boxes' menus
    int dragStartLog_ = 0;                 // the log's height when the handle's drag began
    bool maximizeAtStart_ = false;         // the window was maximised when it last closed
    bool treesRoom_ = true;                // the window's height holds the trees' panel
    // The window's event filters, one per job; members, so that they go before the
    // controls they watch: the folder boxes' Enter, the folder labels' link behaviour,
    // and, until the first exposure, putting the frame in its place.
    std::unique_ptr<EventHook> folderKeys_, folderLinks_, frameHook_, logLines_;
    // The log's finding lines by block number: the tree (1 or 2) and the entry.
    QHash<int, std::pair<int, NodeId>> findingLines_;
    QComboBox* faultyBox_ = nullptr; // the folder box whose folder ended the run
    QSize normalSize_;               // width and height with the trees hidden, not maximised
    int normalPanel_ = 0;            // what the trees add to that height
    int normalLog_ = 0;              // the log's height beside the trees
    std::function<void()> pumpHook_;
    std::function<void(RunStep)> stepHook_;
    std::unique_ptr<Ui::MainWindow> ui_; // the form's controls, which the window owns
};
