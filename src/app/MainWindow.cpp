#include "app/MainWindow.h"

#include "app/ButtonAction.h"
#include "app/EventHook.h"
#include "app/FarSideDialog.h"
#include "app/FolderDrop.h"
#include "app/Glyphs.h"
#include "app/LogSaving.h"
#include "app/MainLayout.h"
#include "app/ManifestSaving.h"
#include "app/ProgressText.h"
#include "app/SelectionDialog.h"
#include "app/SplitHandle.h"
#include "app/SummaryHeader.h"
#include "app/VerdictLine.h"
#include "base/Error.h"
#include "base/ErrorText.h"
#include "base/FileNames.h"
#include "base/NameRules.h"
#include "engine/reading/FileRoutines.h"
#include "engine/run/CompareRun.h"
#include "engine/run/RunLog.h"
#include "engine/run/RunRequest.h"
#include "platform/LocaleFormats.h"
#include "platform/MessageBoxes.h"
#include "platform/ShellOpen.h"
#include "platform/Sound.h"
#include "platform/TickCount.h"
#include "report/HtmlReport.h"
#include "report/RunReport.h"
#include "settings/AppData.h"
#include "ui_MainWindow.h"

#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QWindow>
#include <unistd.h>

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent), model2_(2), ui_(std::make_unique<Ui::MainWindow>()) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(Glyphs::programPicture(32)));
    ui_->Image1->setPixmap(Glyphs::programPicture(32));
    verdictLine_ = new VerdictLine(this);
    selectionNote_ = new ElidedLabel(this);
    selectionNote_->setObjectName(QStringLiteral("Label4"));
    selectionNote_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    splitHandle_ = new SplitHandle(this);
    layout_ = new MainLayout(this, *ui_, verdictLine_, selectionNote_, splitHandle_);
    connect(splitHandle_, &SplitHandle::dragStarted, this,
            [this] { dragStartLog_ = layout_->logHeight(); });
    connect(splitHandle_, &SplitHandle::dragged, this, [this](int dy) {
        layout_->setLogHeight(std::min(dragStartLog_ - dy, layout_->logRoom(height())));
        keepNormalSize();
    });
    resize(layout_->sizeHint()); // the design, trees included, until the first show
    // The band is white whatever the desktop's palette: its text must stay dark on it.
    // A palette rather than a style sheet, so that the desktop's font reaches it too.
    QPalette band = ui_->Shape1->palette();
    band.setColor(QPalette::Window, Qt::white);
    ui_->Shape1->setPalette(band);
    ui_->Shape1->setAutoFillBackground(true);
    QPalette heading = ui_->Label3->palette();
    heading.setColor(QPalette::WindowText, Qt::black);
    ui_->Label3->setPalette(heading);
    for (QComboBox* combo : {ui_->edFolder1, ui_->edFolder2}) {
        new FolderDrop(combo);
        // Folder names differ by case on Linux: the box never completes or matches the
        // text typed to an entry that differs only in case.
        if (QCompleter* completer = combo->completer())
            completer->setCaseSensitivity(Qt::CaseSensitive);
    }
    ui_->Shape1->lower();
    ui_->Label3->raise();
    QPalette memo = ui_->Memo1->palette();
    memo.setColor(QPalette::Base, palette().color(QPalette::Window));
    ui_->Memo1->setPalette(memo);
    // The keys move through the log too, to a finding line that Enter follows.
    ui_->Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    // Long roots and names lose their middle, not their end: two folders stay apart.
    for (QTreeView* view : {ui_->TreeView1, ui_->TreeView2}) {
        view->setTextElideMode(Qt::ElideMiddle);
        view->setHeader(new SummaryHeader(view));
        view->setHeaderHidden(true);
    }
    ui_->TreeView1->setModel(&model1_);
    ui_->TreeView2->setModel(&model2_);
    // Hot tracking: the first tree highlights the node under the pointer, the second does not.
    ui_->TreeView1->viewport()->setAttribute(Qt::WA_Hover, true);
    ui_->TreeView2->viewport()->setAttribute(Qt::WA_Hover, false);
    for (auto [view, model] :
         {std::pair{ui_->TreeView1, &model1_}, std::pair{ui_->TreeView2, &model2_}}) {
        QTreeView* v = view;
        FolderTreeModel* m = model;
        connect(v, &QTreeView::expanded, this,
                [this, m](const QModelIndex& i) { treeExpanded(*m, i); });
        connect(v, &QTreeView::collapsed, this,
                [this, v, m](const QModelIndex& i) { treeCollapsed(v, *m, i); });
    }
    treePair_ = new TreeViewPair(this, ui_->TreeView1, &model1_, ui_->TreeView2, &model2_);
    treePair_->setLog([this](const QString& line) { addLog(line); });
    treePair_->setSaveManifest(
        [this](const QString& folder) { runGuarded(this, [&] { saveManifest(folder); }); });

    ui_->edFolder1->lineEdit()->setPlaceholderText(QStringLiteral("Enter or select folder 1"));
    ui_->edFolder2->lineEdit()->setPlaceholderText(QStringLiteral("Enter or select folder 2"));
    folderKeys_ =
        std::make_unique<EventHook>([this](QObject* w, QEvent* e) { return folderBoxKey(w, e); });
    EventHook* folderKeys = folderKeys_.get();
    for (QComboBox* combo : {ui_->edFolder1, ui_->edFolder2}) {
        // The text box inside takes the focus: it is what a screen reader names.
        combo->lineEdit()->setAccessibleName(combo->accessibleName());
        combo->setPlaceholderText(
            combo->lineEdit()->placeholderText()); // keeps a new first item unselected
        folderKeys->watch(combo);
        folderKeys->watch(combo->lineEdit());
    }
    folderLinks_ = std::make_unique<EventHook>(
        [this](QObject* w, QEvent* e) { return folderLabelEvent(qobject_cast<QLabel*>(w), e); });
    folderLinks_->watch(ui_->Label1);
    folderLinks_->watch(ui_->Label2);
    logLines_ =
        std::make_unique<EventHook>([this](QObject* w, QEvent* e) { return logEvent(w, e); });
    logLines_->watch(ui_->Memo1);
    logLines_->watch(ui_->Memo1->viewport());
    // The log's menu: the editor's own commands, and one that keeps the log in a file.
    actSaveLog_ = new QAction(QStringLiteral("Save log..."), this);
    actSaveLog_->setObjectName(QStringLiteral("ActSaveLog"));
    connect(actSaveLog_, &QAction::triggered, this,
            [this] { runGuarded(this, [this] { saveLog(this, *ui_->Memo1); }); });
    extendMenu(
        ui_->Memo1, [this](const QPoint& at) { return ui_->Memo1->createStandardContextMenu(at); },
        actSaveLog_);
    // The folder boxes' menus: how a folder on another machine is reached.
    actFarSides_ = new QAction(QStringLiteral("Far sides..."), this);
    actFarSides_->setObjectName(QStringLiteral("ActFarSides"));
    connect(actFarSides_, &QAction::triggered, this,
            [this] { runGuarded(this, [this] { editFarSides(); }); });
    for (QComboBox* combo : {ui_->edFolder1, ui_->edFolder2}) {
        QLineEdit* edit = combo->lineEdit();
        extendMenu(
            edit, [edit](const QPoint&) { return edit->createStandardContextMenu(); },
            actFarSides_);
    }
    for (QPushButton* b : {ui_->BtnCompare, ui_->BtnSelection, ui_->BtnAbout, ui_->BtnExit,
                           ui_->BtnFolder1, ui_->BtnFolder2})
        b->setAutoDefault(true); // a focused button takes Enter itself
    ui_->BtnCompare->setDefault(true);

    bindButtonToAction(ui_->BtnCompare, ui_->ActCompare);
    bindButtonToAction(ui_->BtnSelection, ui_->ActSelection);
    bindButtonToAction(ui_->BtnAbout, ui_->ActAbout);
    bindButtonToAction(ui_->BtnExit, ui_->ActExit);
    const auto guarded = [this](auto body) {
        return [this, body] { runGuarded(this, [&] { (this->*body)(); }); };
    };
    connect(ui_->ActCompare, &QAction::triggered, this, guarded(&MainWindow::processOrAbort));
    connect(ui_->ActSelection, &QAction::triggered, this, guarded(&MainWindow::editSelection));
    connect(ui_->ActAbout, &QAction::triggered, this, guarded(&MainWindow::showAbout));
    connect(ui_->ActExit, &QAction::triggered, this, guarded(&MainWindow::exitProgram));
    connect(ui_->BtnFolder1, &QPushButton::clicked, this,
            [this] { runGuarded(this, [this] { browseFolder(ui_->edFolder1); }); });
    connect(ui_->BtnFolder2, &QPushButton::clicked, this,
            [this] { runGuarded(this, [this] { browseFolder(ui_->edFolder2); }); });

    // The idle moment: the event loop is about to wait for more events.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &MainWindow::updateActions);

    animationTimer_.setInterval(100);
    connect(&animationTimer_, &QTimer::timeout, this, [this] {
        const auto& frames = Glyphs::findAnimation();
        animationFrame_ = (animationFrame_ + 1) % static_cast<int>(frames.size());
        ui_->Animate1->setPixmap(frames[static_cast<std::size_t>(animationFrame_)]);
    });
    ui_->Animate1->setPixmap(Glyphs::findAnimation().front());
    setFilePaths();
    farOptions_.namedWhere = FarSideDialog::whereOffered();
    // The selection dialog comes right after the window and lives as long.
    selectionDialog_ = new SelectionDialog(this);
    connect(selectionDialog_, &SelectionDialog::changed, this, &MainWindow::showSelection);
    showSelection();
}

MainWindow::~MainWindow() {
    deleteReportFile();
}

int MainWindow::treePanelHeight() const {
    return layout_->panel();
}

void MainWindow::setFilePaths() {
    QApplication::setApplicationDisplayName(windowTitle());
    runGuarded(this, [this] {
        iniFileName_ = appDataFolder() + iniFileNameFor(QCoreApplication::applicationFilePath());
        reportFileName_ = appDataFolder() + QStringLiteral("PairviewReport.html");
    });
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        prepareFirstShow();
    }
}

void MainWindow::prepareFirstShow() {
    clearTrees();
    ui_->Memo1->clear();
    ui_->Memo1->appendPlainText(QStringLiteral("Welcome to ") + windowTitle() +
                                QStringLiteral("!"));
    ui_->Memo1->appendPlainText(
        QStringLiteral("Choose two folders and press Process to see whether they are identical."));
    ui_->Memo1->appendPlainText(
        QStringLiteral("Differences are listed here and shown in bold in the folder trees."));
    runGuarded(this, [this] { loadSettings(); });
    showTrees(false);
    // Shown without the trees: the window gives up their room until a run shows them.
    treesRoom_ = false;
    resize(width(), height() - layout_->panel());
    keepOnScreen();
    updateActions();
    ui_->edFolder1->setFocus(); // the first control in the tab order: typing a path works at once
    // The window manager frames the window only once it is shown. Until then Qt takes
    // the position for the client area's, and the title bar lands above it: higher at
    // every start. The first exposure, with the frame known, puts the frame in its place.
    if (QWindow* w = windowHandle()) {
        startFrame_ = pos();
        frameHook_ = std::make_unique<EventHook>([this, w](QObject*, QEvent* e) {
            if (e->type() == QEvent::Expose && w->isExposed()) placeFrame(w);
            return false;
        });
        frameHook_->watch(w);
    }
    // Before the window is mapped: it comes up maximised, not normal and then maximised.
    if (maximizeAtStart_) setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::extendMenu(QWidget* control, std::function<QMenu*(const QPoint&)> standard,
                            QAction* action) {
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this,
            [control, standard = std::move(standard), action](const QPoint& at) {
                const std::unique_ptr<QMenu> menu(standard(at));
                menu->addSeparator();
                menu->addAction(action);
                // A scroll area reports the place in its viewport.
                auto* area = qobject_cast<QAbstractScrollArea*>(control);
                menu->exec((area ? area->viewport() : control)->mapToGlobal(at));
            });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!canClose()) {
        event->ignore();
        return;
    }
    // FormClose: a settings file that cannot be written keeps the window open.
    if (!runGuarded(this, [this] { saveSettings(); })) {
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::deleteReportFile() {
    if (!reportFileName_.isEmpty()) unlink(FileNames::encode(reportFileName_).constData());
}

void MainWindow::openFolders(const QStringList& folders) {
    if (folders.size() > 0) ui_->edFolder1->setEditText(folders[0]);
    if (folders.size() > 1) ui_->edFolder2->setEditText(folders[1]);
    updateActions();
    if (folders.size() > 1) QTimer::singleShot(0, ui_->ActCompare, &QAction::trigger);
}

void MainWindow::processOrAbort() {
    if (running_) {
        running_ = false; // the abort request; the run's loops see it and stop
        return;
    }
    if (inRun_) return; // an aborted run is still unwinding: start nothing inside it
    try {
        runCompare();
    } catch (...) {
        if (QComboBox* box = std::exchange(faultyBox_, nullptr)) {
            updateActions(); // the idle form, a moment early: the box takes the focus
            box->setFocus();
            box->lineEdit()->selectAll();
        }
        throw;
    }
}

void MainWindow::runCompare() {
    selectionDialog_->validateSelection();
    // The folders as typed, before anything moves the focus: a folder box that loses it
    // may put a history entry in place of its text.
    CompareRequest request =
        compareRequest(ui_->edFolder1->currentText(), ui_->edFolder2->currentText(),
                       selectionDialog_->selection());
    request.far = farOptions_;
    request.compareWhileListing = true;
    running_ = true;
    inRun_ = true;
    auto closing = qScopeGuard([this] { closingSteps(); });
    prepareWindow();
    std::optional<CompareRun> run; // released before the closing steps, findings and all
    run.emplace(std::move(request), runHooks(run));
    if (!checkAndScan(*run)) return; // aborted: both trees empty
    const CompareResult& result = run->compare();
    showRunTrees(*run);
    mapFindingLines(result);
    logResult(result); // first: a report that cannot be written leaves the verdict in view
    if (ui_->cbCreateReport->isChecked()) writeReport(*run);
}

void MainWindow::prepareWindow() {
    ui_->Memo1->clear();
    findingLines_.clear();
    verdictLine_->clearVerdict();
    if (ui_->TreeView1->isVisibleTo(this)) showTrees(false);
    addLog(RunLog::started());
    ui_->ProgressBar1->setRange(0, ProgressText::barMaximum(ui_->cbCreateReport->isChecked()));
    stepsDone_ = 0;
    ui_->ProgressBar1->setValue(0);
    ui_->ProgressBar1->setFormat(QString());
    ui_->ProgressBar1->setToolTip(QString());
    enterRunForm();
}

void MainWindow::enterRunForm() {
    ui_->BtnCompare->setFocus();
    // The emptied log and hidden trees are painted before the run holds the thread; all
    // events, so that a click already queued is not kept for after the run.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    ui_->ActCompare->setText(QStringLiteral("&Abort"));
    compareIsCancel_ = true;
    ui_->BtnCompare->setDefault(false);
    updateActions();
    startAnimation(true);
    // The run's form (Abort, progress bar, animation) is painted before the first step.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    startTick_ = steadyTickMs();
    pumpClock_.restart();
}

void MainWindow::leaveRunForm() {
    startAnimation(false);
    ui_->ActCompare->setText(QStringLiteral("&Process"));
    compareIsCancel_ = false;
    ui_->BtnCompare->setDefault(true);
    inRun_ = false;
}

void MainWindow::saveManifest(const QString& folder) {
    if (inRun_) return;
    const std::optional<QString> file = askManifestFile(this, folder);
    if (!file) return;
    running_ = true;
    inRun_ = true;
    auto closing = qScopeGuard([this] {
        if (!std::exchange(running_, false)) playEventSound(Sound::Warning); // aborted
        leaveRunForm();
    });
    ui_->ProgressBar1->setRange(0, 1);
    ui_->ProgressBar1->setValue(0);
    ui_->ProgressBar1->setToolTip(QString());
    ui_->ProgressBar1->setFormat(ProgressText::running(ProgressText::Phase::Manifest, 0, {}));
    enterRunForm();
    RunHooks hooks;
    hooks.running = [this] { return running_; };
    hooks.pump = [this] {
        if (pumpHook_) pumpHook_();
        if (!pumpClock_.due()) return;
        // The manifest's reading holds the thread: here the window paints and Esc is
        // pressed; all events, so that the key is not kept for after the writing.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        pumpClock_.restart();
    };
    writeManifestFile(*file, folder, selectionDialog_->selection(), std::move(hooks),
                      [this](std::uint64_t entries) {
                          ui_->ProgressBar1->setFormat(
                              ProgressText::running(ProgressText::Phase::Manifest, entries, {}));
                      });
}

RunHooks MainWindow::runHooks(const std::optional<CompareRun>& run) {
    RunHooks hooks;
    hooks.running = [this] { return running_; };
    hooks.pump = [this, &run] { runPump(*run); };
    hooks.log = [this](const QString& text) { addLog(text); };
    hooks.step = [this, &run](RunStep step) { runStep(*run, step); };
    return hooks;
}

// The folder fields show the checked texts (see runStep), or as far as a failed check got.
bool MainWindow::checkAndScan(CompareRun& run) {
    clearTrees();
    try {
        return run.scan();
    } catch (const PairviewError& error) {
        showFolderTexts(run);
        // Logged as well as shown; the box at fault takes the focus, its text selected.
        addLog(withFullStop(error.message()));
        // Focused once the run has ended: it is disabled while it lasts.
        faultyBox_ = run.failedFolder() == 1   ? ui_->edFolder1
                     : run.failedFolder() == 2 ? ui_->edFolder2
                                               : nullptr;
        throw;
    } catch (...) {
        showFolderTexts(run);
        throw;
    }
}

void MainWindow::runPump(const CompareRun& run) {
    if (pumpHook_) pumpHook_();
    if (pumpClock_.due()) {
        showProgress(run);
        // The run holds the thread: here the window paints, and Abort is clicked. All
        // events: one that excludes input would leave the click for after the run.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        pumpClock_.restart();
    }
}

void MainWindow::runStep(const CompareRun& run, RunStep step) {
    if (stepHook_) stepHook_(step);
    switch (step) {
    case RunStep::Scan:
        showFolderTexts(run); // trimmed by the check
        setPhase(run, ProgressText::Phase::Scan);
        break;
    case RunStep::Tree1Built:
        addToHistory(ui_->edFolder1);
        advanceProgress();
        break;
    case RunStep::Tree2Built:
        addToHistory(ui_->edFolder2);
        advanceProgress();
        break;
    case RunStep::Pass1Done:
    case RunStep::Pass2Done:
        advanceProgress();
        break;
    case RunStep::Pass1:
        setPhase(run, ProgressText::Phase::Pass1);
        break;
    case RunStep::Pass2:
        setPhase(run, ProgressText::Phase::Pass2);
        break;
    }
}

void MainWindow::setPhase(const CompareRun& run, ProgressText::Phase phase) {
    phase_ = phase;
    phaseClock_.start();
    estimate_.restart();
    showProgress(run);
}

void MainWindow::showProgress(const CompareRun& run) {
    const CompareRun::Progress progress = run.progress();
    estimate_.update(progress.done, progress.total, phaseClock_.elapsed());
    const QString text = ProgressText::running(phase_, run.entriesDone(), estimate_.text());
    // The bar is narrow at the designed width: what does not fit gives way, the phase
    // first, then the time left; the whole text stays in the tooltip.
    const int room = ui_->ProgressBar1->contentsRect().width() - 4;
    QString shown = text;
    for (const QString& shorter : {estimate_.text(), estimate_.percentText()})
        if (ui_->ProgressBar1->fontMetrics().horizontalAdvance(shown) > room && !shorter.isEmpty())
            shown = shorter;
    ui_->ProgressBar1->setFormat(shown);
    const bool passing =
        phase_ == ProgressText::Phase::Pass1 || phase_ == ProgressText::Phase::Pass2;
    if (passing && estimate_.fraction()) {
        ui_->ProgressBar1->setValue(ProgressText::barPosition(stepsDone_, *estimate_.fraction()));
        ui_->ProgressBar1->setToolTip(text + u'\n' +
                                      ProgressText::details(run.entriesDone(), run.bytesRead()));
    }
}

void MainWindow::showExamined(const CompareResult& result) {
    const Selection selection = selectionDialog_->selection();
    model1_.setSummary(ProgressText::examined(result.counts1, selection));
    model2_.setSummary(ProgressText::examined(result.counts2, selection));
    ui_->TreeView1->setHeaderHidden(false);
    ui_->TreeView2->setHeaderHidden(false);
}

void MainWindow::showFolderTexts(const CompareRun& run) {
    ui_->edFolder1->setEditText(run.folder1());
    ui_->edFolder2->setEditText(run.folder2());
}

void MainWindow::advanceProgress() {
    ui_->ProgressBar1->setValue(ProgressText::barPosition(++stepsDone_));
}

void MainWindow::clearTrees() {
    model1_.setTree(FolderTree());
    model2_.setTree(FolderTree());
}

// The models take the run's trees; each root stands open when it has children.
void MainWindow::showRunTrees(CompareRun& run) {
    for (auto [view, model, tree] : {std::tuple{ui_->TreeView1, &model1_, &run.tree1()},
                                     std::tuple{ui_->TreeView2, &model2_, &run.tree2()}}) {
        model->setTree(std::move(*tree));
        const NodeId root = model->tree().root();
        if (root != NoNode && model->tree().childCount(root) > 0)
            view->expand(model->indexOf(root));
    }
    treePair_->markFindings(run.result());
    treePair_->showWayToFindings();
    showExamined(run.result());
    showTrees(true);
}

void MainWindow::writeReport(const CompareRun& run) {
    setPhase(run, ProgressText::Phase::Report);
    const QStringList pieces =
        reportPieces(reportInputFor(run, selectionDialog_->selection(), startTick_));
    if (reportFileName_.isEmpty())
        throw PairviewError(QStringLiteral("A call to an OS function failed"));
    // The settings folder may not exist yet: nothing has been saved on this account.
    ensureFolder(reportFileName_.left(reportFileName_.lastIndexOf(PathDelimiter) + 1));
    writeReportFile(reportFileName_, pieces, [this] { advanceProgress(); });
    openWithDesktop(reportFileName_, this, [this](const QString& why) { addLog(why); });
}

void MainWindow::logResult(const CompareResult& result) {
    addLog(result.resultLine());
    verdictLine_->showVerdict(result.outcome(), VerdictLine::textFor(result));
    layout_->activate();
    // The log, shorter by the verdict's line, keeps its last line in view.
    QScrollBar* bar = ui_->Memo1->verticalScrollBar();
    bar->setValue(bar->maximum());
    playEventSound(result.outcome() == CompareResult::Outcome::Identical ? Sound::Information
                                                                         : Sound::Warning);
}

void MainWindow::closingSteps() {
    if (running_) {
        running_ = false;
    } else {
        addLog(RunLog::aborted());
        playEventSound(Sound::Warning);
    }
    leaveRunForm();
}

void MainWindow::updateActions() {
    ui_->ActCompare->setEnabled(!ui_->edFolder1->currentText().isEmpty() &&
                                !ui_->edFolder2->currentText().isEmpty());
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->edFolder1, ui_->BtnFolder1,
                                                      ui_->edFolder2, ui_->BtnFolder2})
        w->setEnabled(!running_);
    ui_->Animate1->setVisible(running_);
    ui_->ProgressBar1->setVisible(running_);
    ui_->cbCreateReport->setVisible(!running_);
    for (QAction* a : {ui_->ActSelection, ui_->ActAbout, ui_->ActExit})
        a->setEnabled(!running_);
}

bool MainWindow::canClose() {
    const bool canClose = !running_;
    if (!canClose) playEventSound(Sound::Error);
    return canClose;
}

void MainWindow::addLog(const QString& message) {
    ui_->Memo1->appendPlainText(u'[' + LocaleFormats::longTime(QTime::currentTime()) +
                                QStringLiteral("] ") + message);
}

void MainWindow::startAnimation(bool play) {
    if (play) {
        animationFrame_ = 0;
        ui_->Animate1->setPixmap(Glyphs::findAnimation().front());
        animationTimer_.start();
    } else {
        animationTimer_.stop();
    }
}

void MainWindow::treeExpanded(FolderTreeModel& model, const QModelIndex& index) {
    // Expand-all (the * key) reports files too; only a node with children opens.
    const NodeId node = model.nodeOf(index);
    if (model.tree().childCount(node) > 0) model.setGlyph(node, OpenFolderGlyph);
}

void MainWindow::treeCollapsed(QTreeView* view, FolderTreeModel& model, const QModelIndex& index) {
    const NodeId node = model.nodeOf(index);
    // The root can never be collapsed: there is no veto, so it is opened again at once.
    if (model.tree().parent(node) == NoNode)
        view->expand(index);
    else
        model.setGlyph(node, ClosedFolderGlyph);
}

void MainWindow::pressDefaultButton() {
    if (!compareIsCancel_ && ui_->BtnCompare->isEnabled()) ui_->BtnCompare->click();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        pressDefaultButton();
        return;
    }
    if (key == Qt::Key_Escape && compareIsCancel_) {
        ui_->BtnCompare->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The folder boxes do not take Enter: the window does, while no list is open.
bool MainWindow::folderBoxKey(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    for (QComboBox* combo : {ui_->edFolder1, ui_->edFolder2})
        if ((watched == combo || watched == combo->lineEdit()) && !combo->view()->isVisible()) {
            pressDefaultButton();
            return true;
        }
    return false;
}

// The findings were logged in the order of the result's lists, each on a line of its own.
void MainWindow::mapFindingLines(const CompareResult& result) {
    findingLines_.clear();
    const QTextDocument* log = ui_->Memo1->document();
    QTextBlock block = log->begin();
    for (int pass = 1; pass <= 2; ++pass) {
        for (const Finding& f : pass == 1 ? result.findings1 : result.findings2) {
            const std::pair<int, NodeId> entry =
                f.node != NoNode ? std::pair{pass, f.node} : std::pair{3 - pass, f.otherNode};
            const QString line = QStringLiteral("] ") + f.text;
            for (QTextBlock b = block; b.isValid(); b = b.next())
                if (b.text().endsWith(line)) {
                    findingLines_.insert(b.blockNumber(), entry);
                    block = b.next();
                    break;
                }
        }
    }
}

bool MainWindow::showLineEntry(int block) {
    const auto it = findingLines_.constFind(block);
    if (it == findingLines_.constEnd()) return false;
    treePair_->showEntry(it->first, it->second);
    return true;
}

bool MainWindow::logEvent(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && watched == ui_->Memo1->viewport()) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        return showLineEntry(ui_->Memo1->cursorForPosition(at).blockNumber());
    }
    if (event->type() == QEvent::KeyPress && watched == ui_->Memo1) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier)
            return showLineEntry(ui_->Memo1->textCursor().blockNumber()); // else Process
    }
    return false;
}
