#include "app/MainWindow.h"

#include "app/ButtonAction.h"
#include "app/Glyphs.h"
#include "app/MainLayout.h"
#include "app/ProgressText.h"
#include "app/ScreenPlacement.h"
#include "app/SelectionDialog.h"
#include "base/Error.h"
#include "base/FileNames.h"
#include "base/NameRules.h"
#include "engine/CompareRun.h"
#include "engine/FileRoutines.h"
#include "engine/RunLog.h"
#include "engine/RunRequest.h"
#include "platform/FolderPicker.h"
#include "platform/LocaleFormats.h"
#include "platform/MessageBoxes.h"
#include "platform/ShellOpen.h"
#include "platform/Sound.h"
#include "platform/TickCount.h"
#include "report/HtmlReport.h"
#include "settings/AppData.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QWindow>
#include <sys/stat.h>
#include <unistd.h>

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

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    ui_.setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(Glyphs::programPicture(32)));
    ui_.Image1->setPixmap(Glyphs::programPicture(32));
    layout_ = std::make_unique<MainLayout>(ui_);
    fitToFont();
    // The band is white whatever the desktop's palette: its text must stay dark on it.
    // A palette rather than a style sheet, so that the desktop's font reaches it too.
    QPalette band = ui_.Shape1->palette();
    band.setColor(QPalette::Window, Qt::white);
    ui_.Shape1->setPalette(band);
    ui_.Shape1->setAutoFillBackground(true);
    QPalette heading = ui_.Label3->palette();
    heading.setColor(QPalette::WindowText, Qt::black);
    ui_.Label3->setPalette(heading);
    for (QComboBox* combo : {ui_.edFolder1, ui_.edFolder2}) {
        combo->setAcceptDrops(true);
        combo->lineEdit()->setAcceptDrops(true);
        // Folder names differ by case on Linux: the box never completes or matches the
        // text typed to an entry that differs only in case.
        if (QCompleter* completer = combo->completer())
            completer->setCaseSensitivity(Qt::CaseSensitive);
    }
    ui_.Shape1->lower();
    ui_.Label3->raise();
    QPalette memo = ui_.Memo1->palette();
    memo.setColor(QPalette::Base, palette().color(QPalette::Window));
    ui_.Memo1->setPalette(memo);

    ui_.TreeView1->setModel(&model1_);
    ui_.TreeView2->setModel(&model2_);
    // Hot tracking: the first tree highlights the node under the pointer, the second does not.
    ui_.TreeView1->viewport()->setAttribute(Qt::WA_Hover, true);
    ui_.TreeView2->viewport()->setAttribute(Qt::WA_Hover, false);
    for (auto [view, model] :
         {std::pair{ui_.TreeView1, &model1_}, std::pair{ui_.TreeView2, &model2_}}) {
        QTreeView* v = view;
        FolderTreeModel* m = model;
        connect(v, &QTreeView::expanded, this,
                [this, m](const QModelIndex& i) { onExpanded(*m, i); });
        connect(v, &QTreeView::collapsed, this,
                [this, v, m](const QModelIndex& i) { onCollapsed(v, *m, i); });
    }
    treePair_ = new TreeViewPair(this, ui_.TreeView1, &model1_, ui_.TreeView2, &model2_);

    ui_.edFolder1->lineEdit()->setPlaceholderText(QStringLiteral("Enter or select folder 1"));
    ui_.edFolder2->lineEdit()->setPlaceholderText(QStringLiteral("Enter or select folder 2"));
    for (QComboBox* combo : {ui_.edFolder1, ui_.edFolder2}) {
        combo->setPlaceholderText(
            combo->lineEdit()->placeholderText()); // keeps a new first item unselected
        combo->installEventFilter(this);
        combo->lineEdit()->installEventFilter(this);
    }
    for (QLabel* label : {ui_.Label1, ui_.Label2})
        label->installEventFilter(this);
    for (QPushButton* b : {ui_.BtnCompare, ui_.BtnSelection, ui_.BtnAbout, ui_.BtnExit,
                           ui_.BtnFolder1, ui_.BtnFolder2})
        b->setAutoDefault(true); // a focused button takes Enter itself
    ui_.BtnCompare->setDefault(true);

    bindButtonToAction(ui_.BtnCompare, ui_.ActCompare);
    bindButtonToAction(ui_.BtnSelection, ui_.ActSelection);
    bindButtonToAction(ui_.BtnAbout, ui_.ActAbout);
    bindButtonToAction(ui_.BtnExit, ui_.ActExit);
    const auto guarded = [this](auto body) {
        return [this, body] { runGuarded(this, [&] { (this->*body)(); }); };
    };
    connect(ui_.ActCompare, &QAction::triggered, this, guarded(&MainWindow::processOrAbort));
    connect(ui_.ActSelection, &QAction::triggered, this, guarded(&MainWindow::editSelection));
    connect(ui_.ActAbout, &QAction::triggered, this, guarded(&MainWindow::showAbout));
    connect(ui_.ActExit, &QAction::triggered, this, guarded(&MainWindow::exitProgram));
    connect(ui_.BtnFolder1, &QPushButton::clicked, this,
            [this] { runGuarded(this, [this] { browseFolder(ui_.edFolder1); }); });
    connect(ui_.BtnFolder2, &QPushButton::clicked, this,
            [this] { runGuarded(this, [this] { browseFolder(ui_.edFolder2); }); });

    // The idle moment: the event loop is about to wait for more events.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &MainWindow::updateActions);

    animationTimer_.setInterval(100);
    connect(&animationTimer_, &QTimer::timeout, this, [this] {
        const auto& frames = Glyphs::findAnimation();
        animationFrame_ = (animationFrame_ + 1) % static_cast<int>(frames.size());
        ui_.Animate1->setPixmap(frames[static_cast<std::size_t>(animationFrame_)]);
    });
    ui_.Animate1->setPixmap(Glyphs::findAnimation().front());
    onCreate();
    // The selection dialog comes right after the window and lives as long.
    selectionDialog_ = new SelectionDialog(this);
}

MainWindow::~MainWindow() {
    onDestroy();
}

// ---------------------------------------------------------------- lifecycle

void MainWindow::onCreate() {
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
        onFirstShow();
    }
}

void MainWindow::onFirstShow() {
    treePanelHeight_ = ui_.Memo1->y() - ui_.TreeView1->y();
    splitRoom_ = height() - layout_->chrome();
    splitPanel_ = treePanelHeight_;
    clearTrees();
    ui_.Memo1->clear();
    ui_.Memo1->appendPlainText(QStringLiteral("Welcome to ") + windowTitle() + QStringLiteral("!"));
    ui_.Memo1->appendPlainText(
        QStringLiteral("Choose two folders and press Process to see whether they are identical."));
    ui_.Memo1->appendPlainText(
        QStringLiteral("Differences are listed here and shown in bold in the folder trees."));
    runGuarded(this, [this] { loadSettings(); });
    showTrees(false);
    updateActions();
    ui_.edFolder1->setFocus(); // the first control in the tab order: typing a path works at once
    // The window manager frames the window only once it is shown. Until then Qt takes
    // the position for the client area's, and the title bar lands above it: higher at
    // every start. The first exposure, with the frame known, puts the frame in its place.
    if (QWindow* w = windowHandle()) {
        startFrame_ = pos();
        w->installEventFilter(this);
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!shown_) return; // the form keeps its designed places until the first show
    const bool trees = ui_.TreeView1->isVisibleTo(this);
    const int room = height() - layout_->chrome(); // the trees' panel and the log
    const int minPanel = layout_->designPanel(), minLog = layout_->designLog();
    if (trees && room != splitRoom_) {
        // The user resized: the trees take two thirds of the change, the log the rest.
        treePanelHeight_ = std::clamp(splitPanel_ + (room - splitRoom_) * 2 / 3, minPanel,
                                      std::max(minPanel, room - minLog));
        splitRoom_ = room;
        splitPanel_ = treePanelHeight_;
    }
    layout_->arrange(size(), trees ? std::min(treePanelHeight_, std::max(0, room - minLog)) : 0);
    if (!isMaximized() && !isFullScreen()) {
        normalSize_ = QSize(width(), height() - (trees ? treePanelHeight_ : 0));
        normalPanel_ = treePanelHeight_;
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && layout_) fitToFont();
}

// The controls take the room that their captions need in the window's font (the
// desktop's); the window grows or shrinks by what the rows around the trees and the
// log changed, and the panel and the log keep their heights.
void MainWindow::fitToFont() {
    const int chrome = layout_->chrome();
    layout_->fit();
    if (!shown_) {
        // Until the first show the window stands at its design, trees included.
        setMinimumSize(layout_->designSize());
        resize(layout_->designSize());
        layout_->arrange(layout_->designSize(), layout_->designPanel());
        return;
    }
    setMinimumSizeFor(ui_.TreeView1->isVisibleTo(this));
    if (!isMaximized() && !isFullScreen())
        resize(std::max(width(), layout_->designSize().width()),
               height() + layout_->chrome() - chrome);
    QResizeEvent same(size(), size());
    resizeEvent(&same);
}

void MainWindow::setMinimumSizeFor(bool trees) {
    setMinimumSize(layout_->designSize().width(),
                   layout_->chrome() + layout_->designLog() + (trees ? layout_->designPanel() : 0));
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

void MainWindow::onDestroy() {
    if (!reportFileName_.isEmpty()) unlink(FileNames::encode(reportFileName_).constData());
}

// ---------------------------------------------------------------- the run

void MainWindow::openFolders(const QStringList& folders) {
    if (folders.size() > 0) ui_.edFolder1->setEditText(folders[0]);
    if (folders.size() > 1) ui_.edFolder2->setEditText(folders[1]);
    updateActions();
    if (folders.size() > 1) QTimer::singleShot(0, ui_.ActCompare, &QAction::trigger);
}

void MainWindow::processOrAbort() {
    if (running_) {
        running_ = false; // the abort request; the run's loops see it and stop
        return;
    }
    if (inRun_) return; // an aborted run is still unwinding: start nothing inside it
    runCompare();
}

void MainWindow::runCompare() {
    selectionDialog_->validateSelection();
    // The folders as typed, before anything moves the focus: a folder box that loses it
    // may put a history entry in place of its text.
    CompareRequest request = compareRequest(
        ui_.edFolder1->currentText(), ui_.edFolder2->currentText(), selectionDialog_->selection());
    running_ = true;
    inRun_ = true;
    auto closing = qScopeGuard([this] { closingSteps(); });
    prepareWindow();
    std::optional<CompareRun> run; // released before the closing steps, findings and all
    run.emplace(std::move(request), runHooks(run));
    if (!checkAndScan(*run)) return; // aborted: both trees empty
    const CompareResult& result = run->compare();
    showRunTrees(*run);
    if (ui_.cbCreateReport->isChecked()) writeReport(*run);
    logResult(result);
}

void MainWindow::prepareWindow() {
    ui_.Memo1->clear();
    if (ui_.TreeView1->isVisibleTo(this)) showTrees(false);
    addLog(RunLog::started());
    ui_.ProgressBar1->setRange(0, ui_.cbCreateReport->isChecked() ? 5 : 4);
    ui_.ProgressBar1->setValue(0);
    ui_.ProgressBar1->setFormat(QString());
    ui_.BtnCompare->setFocus();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    ui_.ActCompare->setText(QStringLiteral("&Abort"));
    compareIsCancel_ = true;
    ui_.BtnCompare->setDefault(false);
    updateActions();
    startAnimation(true);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    startTick_ = steadyTickMs();
    pumpClock_.restart();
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
    } catch (...) {
        showFolderTexts(run);
        throw;
    }
}

void MainWindow::runPump(const CompareRun& run) {
    if (pumpHook_) pumpHook_();
    if (pumpClock_.due()) {
        showProgress(run);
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
        addToHistory(ui_.edFolder1);
        advanceProgress();
        break;
    case RunStep::Tree2Built:
        addToHistory(ui_.edFolder2);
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
    showProgress(run);
}

void MainWindow::showProgress(const CompareRun& run) {
    ui_.ProgressBar1->setFormat(ProgressText::running(phase_, run.entriesDone(), run.bytesRead()));
}

void MainWindow::showExamined(const CompareResult& result) {
    const Selection selection = selectionDialog_->selection();
    model1_.setSummary(ProgressText::examined(result.counts1, selection));
    model2_.setSummary(ProgressText::examined(result.counts2, selection));
    ui_.TreeView1->setHeaderHidden(false);
    ui_.TreeView2->setHeaderHidden(false);
}

void MainWindow::showFolderTexts(const CompareRun& run) {
    ui_.edFolder1->setEditText(run.folder1());
    ui_.edFolder2->setEditText(run.folder2());
}

void MainWindow::advanceProgress() {
    ui_.ProgressBar1->setValue(ui_.ProgressBar1->value() + 1);
}

void MainWindow::clearTrees() {
    model1_.setTree(FolderTree());
    model2_.setTree(FolderTree());
}

// The models take the run's trees; each root stands open when it has children.
void MainWindow::showRunTrees(CompareRun& run) {
    for (auto [view, model, tree] : {std::tuple{ui_.TreeView1, &model1_, &run.tree1()},
                                     std::tuple{ui_.TreeView2, &model2_, &run.tree2()}}) {
        model->setTree(std::move(*tree));
        const NodeId root = model->tree().root();
        if (root != NoNode && model->tree().childCount(root) > 0)
            view->expand(model->indexOf(root));
    }
    treePair_->showWayToFindings();
    showExamined(run.result());
    showTrees(true);
}

void MainWindow::writeReport(const CompareRun& run) {
    setPhase(run, ProgressText::Phase::Report);
    const QStringList findings1 = run.result().texts1(), findings2 = run.result().texts2();
    ReportInput input;
    input.identical = run.result().identical;
    input.incomplete = run.result().outcome() == CompareResult::Outcome::Incomplete;
    input.findings1 = &findings1;
    input.findings2 = &findings2;
    input.folder1 = run.folder1();
    input.folder2 = run.folder2();
    input.startTick = startTick_;
    const QStringList pieces = reportPieces(input);
    if (reportFileName_.isEmpty())
        throw PairviewError(QStringLiteral("A call to an OS function failed"));
    writeReportFile(reportFileName_, pieces, [this] { advanceProgress(); });
    openWithDesktop(reportFileName_);
}

void MainWindow::logResult(const CompareResult& result) {
    addLog(result.resultLine());
    playEventSound(result.outcome() == CompareResult::Outcome::Identical ? Sound::Information
                                                                         : Sound::Warning);
}

void MainWindow::closingSteps() {
    startAnimation(false);
    if (running_) {
        running_ = false;
    } else {
        addLog(RunLog::aborted());
        playEventSound(Sound::Warning);
    }
    ui_.ActCompare->setText(QStringLiteral("&Process"));
    compareIsCancel_ = false;
    ui_.BtnCompare->setDefault(true);
    inRun_ = false;
}

void MainWindow::updateActions() {
    ui_.ActCompare->setEnabled(!ui_.edFolder1->currentText().isEmpty() &&
                               !ui_.edFolder2->currentText().isEmpty());
    for (QWidget* w : std::initializer_list<QWidget*>{ui_.edFolder1, ui_.BtnFolder1, ui_.edFolder2,
                                                      ui_.BtnFolder2})
        w->setEnabled(!running_);
    ui_.Animate1->setVisible(running_);
    ui_.ProgressBar1->setVisible(running_);
    ui_.cbCreateReport->setVisible(!running_);
    for (QAction* a : {ui_.ActSelection, ui_.ActAbout, ui_.ActExit})
        a->setEnabled(!running_);
}

bool MainWindow::canClose() {
    const bool canClose = !running_;
    if (!canClose) playEventSound(Sound::Error);
    return canClose;
}

void MainWindow::addLog(const QString& message) {
    ui_.Memo1->appendPlainText(u'[' + LocaleFormats::longTime(QTime::currentTime()) +
                               QStringLiteral("] ") + message);
}

void MainWindow::showTrees(bool show) {
    ui_.TreeView1->setVisible(show);
    ui_.TreeView2->setVisible(show);
    const int delta = show ? treePanelHeight_ : -treePanelHeight_;
    const bool screenSized = isMaximized() || isFullScreen();
    const QSize target = screenSized ? size() : QSize(width(), height() + delta);
    QRect frame = frameGeometry();
    // Set before the size changes: the trees keep their height, the log its own.
    splitRoom_ = target.height() - layout_->chrome();
    splitPanel_ = treePanelHeight_;
    setMinimumSizeFor(show);
    if (screenSized) {
        // The screen sets the size: the trees share it with the log.
        QResizeEvent same(size(), size());
        resizeEvent(&same);
        return;
    }
    resize(target);
    frame.setHeight(frame.height() + delta);
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens())
        screens.append(s->geometry());
    const QPoint place = placeOnScreen(frame, screens);
    if (place != frame.topLeft()) move(place);
}

void MainWindow::startAnimation(bool play) {
    if (play) {
        animationFrame_ = 0;
        ui_.Animate1->setPixmap(Glyphs::findAnimation().front());
        animationTimer_.start();
    } else {
        animationTimer_.stop();
    }
}

void MainWindow::onExpanded(FolderTreeModel& model, const QModelIndex& index) {
    // Expand-all (the * key) reports files too; only a node with children opens.
    const NodeId node = model.nodeOf(index);
    if (model.tree().childCount(node) > 0) model.setGlyph(node, OpenFolderGlyph);
}

void MainWindow::onCollapsed(QTreeView* view, FolderTreeModel& model, const QModelIndex& index) {
    const NodeId node = model.nodeOf(index);
    // The root can never be collapsed: there is no veto, so it is opened again at once.
    if (model.tree().parent(node) == NoNode)
        view->expand(index);
    else
        model.setGlyph(node, ClosedFolderGlyph);
}

// ---------------------------------------------------------------- keyboard

void MainWindow::pressDefaultButton() {
    if (!compareIsCancel_ && ui_.BtnCompare->isEnabled()) ui_.BtnCompare->click();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        pressDefaultButton();
        return;
    }
    if (key == Qt::Key_Escape && compareIsCancel_) {
        ui_.BtnCompare->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The one local folder that a drag carries, or nothing.
std::optional<QString> MainWindow::droppedFolder(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
    const QUrl url = data->urls().first();
    if (!url.isLocalFile()) return std::nullopt;
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(PathDelimiter))
        path.chop(1);
    if (!directoryExists(path)) return std::nullopt;
    return path;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Text dragged along stays the line edit's; a dragged file or folder is ours.
    const auto carriesUrls = [event] {
        return static_cast<QDropEvent*>(event)->mimeData()->hasUrls();
    };
    const bool isDrag = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                        event->type() == QEvent::Drop;
    if (QComboBox* box = !(isDrag && carriesUrls())             ? nullptr
                         : watched == ui_.edFolder1->lineEdit() ? ui_.edFolder1
                         : watched == ui_.edFolder2->lineEdit() ? ui_.edFolder2
                                                                : nullptr) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (droppedFolder(drag->mimeData()) && box->isEnabled())
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (const auto folder = droppedFolder(drop->mimeData()); folder && box->isEnabled()) {
                box->setEditText(*folder);
                drop->acceptProposedAction();
            }
            return true;
        }
        default:
            break;
        }
    }
    if (watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        QWindow* w = windowHandle();
        w->removeEventFilter(this);
        const QMargins frame = w->frameMargins();
        if (w->framePosition() != startFrame_)
            w->setPosition(startFrame_ + QPoint(frame.left(), frame.top()));
    }
    if (event->type() == QEvent::KeyPress) {
        auto* combo =
            qobject_cast<QComboBox*>(watched == ui_.edFolder1->lineEdit()   ? ui_.edFolder1
                                     : watched == ui_.edFolder2->lineEdit() ? ui_.edFolder2
                                                                            : watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (combo && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
            !combo->view()->isVisible()) {
            pressDefaultButton(); // the folder field does not take Enter; the window does
            return true;
        }
    }
    if (auto* label = qobject_cast<QLabel*>(watched);
        label && (label == ui_.Label1 || label == ui_.Label2)) {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                runGuarded(this, [&] { openLabelFolder(label); });
            return true;
        case QEvent::Enter: {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, palette().color(QPalette::Link));
            label->setPalette(p);
            break;
        }
        case QEvent::Leave:
            label->setPalette(QPalette());
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- settings

void MainWindow::addToHistory(QComboBox* combo) {
    QStringList items = itemsOf(combo);
    ::addToHistory(items, combo->currentText());
    setItems(combo, items);
}

Settings MainWindow::currentSettings() const {
    Settings settings;
    // The frame's place as the window manager reports it: what a restart restores.
    settings.windowPos = windowHandle() ? windowHandle()->framePosition() : pos();
    settings.windowSize = normalSize_;
    settings.treePanel = normalPanel_;
    settings.createReport = ui_.cbCreateReport->isChecked();
    settings.folder1 = {itemsOf(ui_.edFolder1), ui_.edFolder1->currentText()};
    settings.folder2 = {itemsOf(ui_.edFolder2), ui_.edFolder2->currentText()};
    settings.selection = selectionDialog_->selection();
    return settings;
}

void MainWindow::showSettings(const Settings& settings) {
    move(settings.windowPos);
    // A size from the file, within what the form needs and what the screen holds; the
    // trees are still shown here and are hidden right after.
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
    const int minHeight = layout_->chrome() + layout_->designLog();
    const int width = std::clamp(settings.windowSize.width(), layout_->designSize().width(),
                                 std::max(layout_->designSize().width(), screen.width()));
    const int height =
        std::clamp(settings.windowSize.height(), minHeight, std::max(minHeight, screen.height()));
    treePanelHeight_ = std::clamp(settings.treePanel, layout_->designPanel(),
                                  std::max(layout_->designPanel(), screen.height() - height));
    splitRoom_ = height + treePanelHeight_ - layout_->chrome();
    splitPanel_ = treePanelHeight_;
    resize(width, height + treePanelHeight_);
    ui_.cbCreateReport->setChecked(settings.createReport);
    for (auto [combo, field] : {std::pair{ui_.edFolder1, &settings.folder1},
                                std::pair{ui_.edFolder2, &settings.folder2}}) {
        setItems(combo, field->history);
        combo->setEditText(field->text);
    }
    selectionDialog_->setSelection(settings.selection);
}

void MainWindow::loadSettings() {
    if (iniFileName_.isEmpty()) return;
    Settings settings = currentSettings();
    settings.load(iniFileName_);
    showSettings(settings);
}

void MainWindow::saveSettings() {
    if (iniFileName_.isEmpty()) return; // no settings folder is known: write nothing anywhere
    currentSettings().save(iniFileName_);
}

// ---------------------------------------------------------------- simple commands

void MainWindow::showAbout() {
    showInformationBox(this, QStringLiteral("About"),
                       QStringLiteral("Pairview\nversion 1.0\n\n"
                                      "Tells whether two folder structures are identical.\n") +
                           QLatin1String(MakerMailAddress) +
                           QStringLiteral("\nMade by the Pairview authors, wherever they live."));
}

void MainWindow::exitProgram() {
    close();
}

void MainWindow::editSelection() {
    selectionDialog_->exec();
}

void MainWindow::browseFolder(QComboBox* combo) {
    const QString start = directoryExists(combo->currentText()) ? combo->currentText() : QString();
    if (const auto chosen = pickFolder(this, QStringLiteral("Select folder to compare."), start))
        combo->setEditText(*chosen);
}

void MainWindow::openLabelFolder(QLabel* label) {
    const QString text = (label == ui_.Label1 ? ui_.edFolder1 : ui_.edFolder2)->currentText();
    if (directoryExists(text))
        openFolder(text);
    else
        playEventSound(Sound::Error);
}

void MainWindow::openFolder(const QString& path) {
    openWithDesktop(path);
}
