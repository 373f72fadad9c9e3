#pragma once

#include "app/FolderTreeModel.h"
#include "app/ProgressText.h"
#include "app/TreeViewPair.h"
#include "engine/FolderTree.h"
#include "engine/RunHooks.h"
#include "settings/Settings.h"
#include "ui_MainWindow.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FolderScanner;
class MainLayout;
class QMimeData;
class SelectionDialog;
class QComboBox;
class QLabel;
class QTreeView;

// The main window: its lifecycle, simple commands and the compare run.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The run
    void processOrAbort();
    void runCompare();
    void updateActions();
    bool canClose();
    void addLog(const QString& message);
    void showTrees(bool show);
    void buildFolderTrees();
    bool compareNodes(FolderTree& walked, NodeId node, FolderTree& other, NodeId otherNode,
                      QStringList& findings, int rootLength);
    void writeReport(bool identical, const QStringList& findings1, const QStringList& findings2);

    // Simple commands
    void showAbout();
    void exitProgram();
    void editSelection();
    void browseFolder(QComboBox* combo);
    void openLabelFolder(QLabel* label);
    void openFolder(const QString& path);

    FolderTree& tree1() { return tree1_; }
    FolderTree& tree2() { return tree2_; }
    FolderTreeModel& model1() { return model1_; }
    FolderTreeModel& model2() { return model2_; }
    TreeViewPair& treePair() { return *treePair_; }
    bool runInProgress() const { return inRun_; }
    // Tests and the benchmark look in at every pump of a run.
    void setPumpHook(std::function<void()> hook) { pumpHook_ = std::move(hook); }
    // The benchmark times the phases of a run.
    void setPhaseHook(std::function<void(const char*)> hook) { phaseHook_ = std::move(hook); }

    bool running_ = false;
    QString reportFileName_;
    int treePanelHeight_ = 0;
    std::uint32_t startTick_ = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onCreate();
    static std::optional<QString> droppedFolder(const QMimeData* data);
    // Settings and history: the window copies the record into its controls and back.
    Settings currentSettings() const;
    void showSettings(const Settings& settings);
    void loadSettings();
    void saveSettings();
    void addToHistory(QComboBox* combo);
    void onFirstShow();
    void onDestroy();
    void onExpanded(FolderTreeModel& model, const QModelIndex& index);
    void onCollapsed(QTreeView* view, FolderTreeModel& model, const QModelIndex& index);
    void buildTree(QComboBox* combo, QTreeView* view, FolderTreeModel& model,
                   FolderScanner& scanner);
    RunHooks runHooks();
    void clearTrees();
    void runPump();
    void phase(const char* name);
    void showProgress();
    void showExamined();
    void pressDefaultButton();
    void startAnimation(bool play);
    void closingSteps();

    QString iniFileName_;
    SelectionDialog* selectionDialog_ = nullptr; // made by the constructor, a child of the window
    TreeViewPair* treePair_ = nullptr;
    FolderTree tree1_, tree2_;
    FolderTreeModel model1_, model2_;
    bool shown_ = false;
    QPoint startFrame_;            // where the frame belongs once the window manager has framed it
    bool inRun_ = false;           // a run is on its way, aborted or not
    bool compareIsCancel_ = false; // BtnCompare answers Esc instead of Enter
    QElapsedTimer pumpClock_;
    ProgressText::Phase phase_ = ProgressText::Phase::Scan1;
    std::uint64_t phaseEntries_ = 0;
    QTimer animationTimer_;
    int animationFrame_ = 0;
    std::unique_ptr<MainLayout> layout_;
    int splitRoom_ = 0, splitPanel_ = 0; // the panel's share was set for this much room
    QSize normalSize_;                   // width and height with the trees hidden, not maximised
    int normalPanel_ = 0;                // what the trees add to that height
    std::function<void()> pumpHook_;
    std::function<void(const char*)> phaseHook_;
    Ui::MainWindow ui_;
};
