// The main window: creation, layout, commands, Output and focus rules.
#include "mainwnd/widgets/main_frame.h"
#include "base/qt_text.h"

#include "base/version.h"
#include "base/widgets/folder_picker.h"
#include "base/widgets/pictures.h"
#include "editor/widgets/editor_view.h"
#include "mainwnd/information_texts.h"
#include "mainwnd/widgets/ascii_table_dialog.h"
#include "mainwnd/widgets/child_frame.h"
#include "mainwnd/widgets/mdi_client.h"
#include "mainwnd/widgets/output_bar.h"
#include "navigation/widgets/class_tree_view.h"
#include "navigation/widgets/file_tree_view.h"
#include "settings/profile.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velkor {

using namespace cmd;

namespace {

QString frameTitle() {
    return QStringLiteral("Velkor汇编语言可视化集成开发工具----") +
           QString::fromUtf8(kVersionLabel);
}
constexpr const char* kStateKey = "State";
constexpr const char* kWindowListProperty = "velkorWindowList";
constexpr const char* kStatusBarKey = "StatusBar";
constexpr int kStateVersion = 1;
constexpr int kCommandStateIntervalMs = 250;
constexpr std::array<int, 3> kToolBarResources = {toolbar::kStandard, toolbar::kExecute,
                                                  toolbar::kHelp};

} // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent), m_frameSettings(*this) {
    setObjectName("MainFrame");
    QScreen* screen = QGuiApplication::primaryScreen();
    m_screenWidth = screen ? screen->geometry().width() : 1024;
    m_frameSettings.LoadAtCreation();

    setWindowTitle(frameTitle());
    setWindowIcon(ApplicationIcon());
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    m_actions = std::make_unique<CommandActions>(this);

    m_mdiClient = new CMdiClient(this);
    m_mdiClient->SetBackgroundBitmap(MdiBackgroundTile());
    setCentralWidget(m_mdiClient);
    connect(m_mdiClient, &CMdiClient::doubleClicked, this,
            [this] { m_actions->action(ID_WIZARD)->trigger(); });
    connect(m_mdiClient, &QMdiArea::subWindowActivated, this, &CMainFrame::onSubWindowActivated,
            Qt::QueuedConnection);
    // Keys of the window outside the command table: Ctrl+F6 and Ctrl+Shift+F6
    // go round the documents, F4 and Shift+F4 walk the latest assembly's messages.
    const auto windowKey = [this](QKeySequence keys, std::function<void()> step) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, std::move(step));
        addAction(action);
    };
    windowKey(QKeySequence(Qt::CTRL | Qt::Key_F6),
              [this] { m_mdiClient->activateNextSubWindow(); });
    windowKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6),
              [this] { m_mdiClient->activatePreviousSubWindow(); });
    windowKey(QKeySequence(Qt::Key_F4), [this] { GoToNextMessage(); });
    windowKey(QKeySequence(Qt::SHIFT | Qt::Key_F4), [this] { GoToPreviousMessage(); });

    createToolBars();
    createStatusBar();
    createWorkspaceBar();
    createOutputBar();
    ShowVersionInfo();
    installCommands();
    updateMenuBar();
    LoadBarState();

    auto* stateTimer = new QTimer(this);
    connect(stateTimer, &QTimer::timeout, m_actions.get(), &CommandActions::updateStates);
    stateTimer->start(kCommandStateIntervalMs);
    m_actions->updateStates();
}

CMainFrame::~CMainFrame() {
    // The documents, the trees and the Output list refer to the models held
    // here: they go before the models do.
    delete m_mdiClient;
    delete m_workspaceBar;
    delete m_outputBar;
}

QToolBar* CMainFrame::toolBar(int resource) const {
    for (std::size_t i = 0; i < kToolBarResources.size(); ++i)
        if (kToolBarResources[i] == resource)
            return m_toolBars[i];
    return nullptr;
}

void CMainFrame::createToolBars() {
    for (std::size_t i = 0; i < kToolBarResources.size(); ++i) {
        auto* bar = new QToolBar(qs(ToolBarTitle(kToolBarResources[i])), this);
        bar->setObjectName(QStringLiteral("ToolBar%1").arg(kToolBarResources[i]));
        bar->setIconSize(QSize(toolbar::kButtonSize, toolbar::kButtonSize));
        m_actions->fillToolBar(bar, kToolBarResources[i]);
        m_toolBars[i] = bar;
    }
    dockToolBarsInOneRow();
}

// The three tool bars share the first row at the top, in the order 128, 144, 158.
void CMainFrame::dockToolBarsInOneRow() {
    for (QToolBar* bar : m_toolBars) {
        removeToolBar(bar);
        addToolBar(Qt::TopToolBarArea, bar);
        bar->show();
    }
}

void CMainFrame::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    m_panes[0] = new QLabel(QStringLiteral("就绪"), bar);
    bar->addWidget(m_panes[0], 1);
    for (int pane = 1; pane <= 4; ++pane) {
        m_panes[pane] = new QLabel(bar);
        m_panes[pane]->setMinimumWidth(100);
        bar->addPermanentWidget(m_panes[pane]);
    }
    // The key indicators: the platform offers no portable way to read the
    // lock keys, so they show their names grayed.
    const char* indicators[] = {"CAP", "NUM", "SCRL"};
    for (int pane = 5; pane < kStatusPanes; ++pane) {
        m_panes[pane] = new QLabel(QString::fromLatin1(indicators[pane - 5]), bar);
        m_panes[pane]->setEnabled(false);
        bar->addPermanentWidget(m_panes[pane]);
    }
}

void CMainFrame::createWorkspaceBar() {
    m_workspaceBar = new QDockWidget(QStringLiteral("Workspace"), this);
    m_workspaceBar->setObjectName(QStringLiteral("Bar%1").arg(kWorkspaceBarId));
    auto* tabs = new QTabWidget(m_workspaceBar);
    tabs->setTabPosition(QTabWidget::South);
    tabs->setIconSize(QSize(16, 16));
    m_pClassView = new CTreeViewClass(m_navigation, tabs);
    m_pFileView = new CTreeViewFile(tabs);
    tabs->addTab(m_pClassView, QIcon(WorkspaceTabImage(0)), QStringLiteral("定位"));
    tabs->addTab(m_pFileView, QIcon(WorkspaceTabImage(1)), QStringLiteral("文件"));
    m_workspaceBar->setWidget(tabs);
    m_pClassView->setGoToDefinition([this](const std::string& symbol) { goToDefinition(symbol); });
    addDockWidget(Qt::LeftDockWidgetArea, m_workspaceBar);

    QMenu* menu = m_actions->createPopupMenu(menu::kWorkspaceBar, this);
    m_workspaceBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_workspaceBar, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(m_workspaceBar->mapToGlobal(at)); });
}

void CMainFrame::createOutputBar() {
    m_outputBar = new COutputBar(m_output, m_screenWidth, this);
    addDockWidget(Qt::BottomDockWidgetArea, m_outputBar);
    connect(m_outputBar->list(), &COutputList::clicked, this, &CMainFrame::onOutputClicked);

    QMenu* menu = m_actions->createPopupMenu(menu::kOutputBar, this);
    m_outputBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_outputBar, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(m_outputBar->mapToGlobal(at)); });
}

void CMainFrame::installCommands() {
    CommandActions& a = *m_actions;
    a.setBeforeCommand([this] { m_frameSettings.BeforeCommand(); });

    auto toggles = [&](int id, QWidget* bar) {
        a.setHandler(id, [bar] { bar->setVisible(bar->isHidden()); });
        a.setUpdater(id, [bar] { return CommandState{true, !bar->isHidden()}; });
    };
    toggles(ID_VIEW_TOOLBAR, m_toolBars[0]);
    toggles(ID_EXECUTE_TOOLBAR, m_toolBars[1]);
    toggles(ID_HELP_TOOLBAR, m_toolBars[2]);
    toggles(ID_VIEW_STATUS_BAR, statusBar());
    toggles(ID_VIEW_WORKSPACE, m_workspaceBar);
    toggles(ID_VIEW_OUTPUT, m_outputBar);

    auto informationText = [&](int id, OutputText which, void (CMainFrame::*showText)()) {
        a.setHandler(id, [this, showText] { (this->*showText)(); });
        a.setUpdater(id, [this, which] {
            return CommandState{true, m_output.m_nOutputText == which};
        });
    };
    informationText(ID_ASM_HELP, OT_PROGRAMMING_HELP, &CMainFrame::ShowProgrammingHelp);
    informationText(ID_DEBUG_HELP, OT_DEBUG_HELP, &CMainFrame::ShowDebugHelp);
    informationText(ID_VERSION_INFO, OT_VERSION, &CMainFrame::ShowVersionInfo);

    a.setHandler(ID_FULL_SCREEN, [this] { toggleFullScreen(); });
    a.setUpdater(ID_FULL_SCREEN, [this] { return CommandState{true, m_fullScreen.active()}; });
    a.setHandler(ID_ASCII_TABLE, [this] { showAsciiTable(); });
    a.setHandler(ID_APP_EXIT, [this] { close(); });
    a.setHandler(ID_FILE_PRINT_SETUP, [this] {
        if (CBrannockView* view = activeView()) {
            view->printSetup();
            return;
        }
        static QPrinter printer(QPrinter::HighResolution);
        QPageSetupDialog(&printer, this).exec();
    });
    installEditCommands();
    installWindowCommands();
}

// Commands the active editor carries out; without one they are disabled.
void CMainFrame::installEditCommands() {
    CommandActions& a = *m_actions;
    auto viewCommand = [&](int id, void (CBrannockView::*slot)(),
                           std::function<bool(CBrannockView&)> enabled = {}) {
        a.setHandler(id, [this, slot] {
            if (CBrannockView* view = activeView())
                (view->*slot)();
        });
        a.setUpdater(id, [this, enabled] {
            CBrannockView* view = activeView();
            return CommandState{view && (!enabled || enabled(*view)), std::nullopt};
        });
    };
    viewCommand(ID_EDIT_UNDO, &CBrannockView::undo, [](CBrannockView& v) { return v.canUndo(); });
    viewCommand(ID_EDIT_REDO, &CBrannockView::redo, [](CBrannockView& v) { return v.canRedo(); });
    viewCommand(ID_EDIT_CUT, &CBrannockView::cut,
                [](CBrannockView& v) { return v.hasSelection(); });
    viewCommand(ID_EDIT_COPY, &CBrannockView::copy,
                [](CBrannockView& v) { return v.hasSelection(); });
    viewCommand(ID_EDIT_PASTE, &CBrannockView::paste);
    viewCommand(ID_EDIT_SELECT_ALL, &CBrannockView::selectAll);
    viewCommand(ID_EDIT_FIND, &CBrannockView::find);
    viewCommand(ID_EDIT_REPEAT, &CBrannockView::findNext);
    viewCommand(ID_EDIT_REPLACE, &CBrannockView::replace);
    viewCommand(ID_FILE_PRINT, &CBrannockView::print);
    viewCommand(ID_FILE_PRINT_PREVIEW, &CBrannockView::printPreview);
    viewCommand(ID_RECOLOUR, &CBrannockView::recolourAll);
    viewCommand(ID_REFRESH_SYMBOLS, &CBrannockView::refreshSymbolList);
    viewCommand(ID_BASE_FONT, &CBrannockView::chooseBaseFont);
}

void CMainFrame::installWindowCommands() {
    CommandActions& a = *m_actions;
    auto hasChildren = [this] { return CommandState{!children().isEmpty(), std::nullopt}; };
    a.setHandler(ID_WINDOW_CASCADE, [this] { m_mdiClient->cascadeSubWindows(); });
    a.setUpdater(ID_WINDOW_CASCADE, hasChildren);
    // Horizontal tiling stacks the windows from top to bottom, vertical puts
    // them side by side.
    auto tile = [this](bool stacked) {
        const QList<CChildFrame*> frames = children();
        if (frames.isEmpty())
            return;
        const QRect area = m_mdiClient->viewport()->rect();
        const int count = static_cast<int>(frames.size());
        for (int i = 0; i < count; ++i) {
            CChildFrame* frame = frames[i];
            frame->showNormal();
            if (stacked)
                frame->setGeometry(0, area.height() * i / count, area.width(),
                                   area.height() / count);
            else
                frame->setGeometry(area.width() * i / count, 0, area.width() / count,
                                   area.height());
        }
    };
    a.setHandler(ID_WINDOW_TILE_HORZ, [tile] { tile(true); });
    a.setUpdater(ID_WINDOW_TILE_HORZ, hasChildren);
    a.setHandler(ID_WINDOW_TILE_VERT, [tile] { tile(false); });
    a.setUpdater(ID_WINDOW_TILE_VERT, hasChildren);
    a.setHandler(ID_WINDOW_ARRANGE, [this] {
        // Minimised windows line up along the bottom edge.
        int x = 0;
        const int bottom = m_mdiClient->viewport()->height();
        for (CChildFrame* frame : children()) {
            if (!frame->isMinimized())
                continue;
            frame->move(x, bottom - frame->height());
            x += frame->width();
        }
    });
    a.setUpdater(ID_WINDOW_ARRANGE, hasChildren);
}

void CMainFrame::updateMenuBar() {
    const int wanted = children().isEmpty() ? menu::kMainFrame : menu::kDocument;
    if (wanted == m_shownMenu)
        return;
    for (QAction* entry : menuBar()->actions())
        if (QMenu* popup = entry->menu())
            popup->deleteLater();
    m_actions->fillMenuBar(menuBar(), wanted);
    m_shownMenu = wanted;
    // The popup that holds the arrangement commands also lists the documents.
    for (QAction* entry : menuBar()->actions()) {
        QMenu* popup = entry->menu();
        if (!popup)
            continue;
        for (QAction* item : popup->actions())
            if (item->data().toInt() == ID_WINDOW_CASCADE) {
                connect(popup, &QMenu::aboutToShow, this, [this, popup] { fillWindowList(popup); });
                break;
            }
    }
    emit menuBarFilled(menuBar());
    m_actions->updateStates();
}

// The open documents at the end of the Window menu, numbered, the active one checked.
void CMainFrame::fillWindowList(QMenu* menu) {
    for (QAction* old : menu->actions())
        if (old->property(kWindowListProperty).isValid()) {
            menu->removeAction(old);
            old->deleteLater();
        }
    const QList<CChildFrame*> frames = children();
    if (frames.isEmpty())
        return;
    menu->addSeparator()->setProperty(kWindowListProperty, true);
    CChildFrame* active = activeChild();
    for (int i = 0; i < frames.size(); ++i) {
        CChildFrame* frame = frames[i];
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QString::number(i + 1);
        QAction* entry = menu->addAction(QStringLiteral("%1 %2").arg(number, frame->windowTitle()));
        entry->setProperty(kWindowListProperty, true);
        entry->setCheckable(true);
        entry->setChecked(frame == active);
        connect(entry, &QAction::triggered, this, [this, guarded = QPointer<CChildFrame>(frame)] {
            if (guarded)
                m_mdiClient->setActiveSubWindow(guarded);
        });
    }
}

// The active document's title joins the window's, as the document fills the area.
void CMainFrame::updateTitle() {
    CChildFrame* child = activeChild();
    setWindowTitle(child && !child->isHidden()
                       ? QStringLiteral("%1 - [%2]").arg(frameTitle(), child->windowTitle())
                       : frameTitle());
}

void CMainFrame::addChild(CChildFrame* child) {
    CBrannockView* view = child->view();
    view->setNavigationTree(&m_navigation);
    connect(view, &CBrannockView::statusPaneChanged, this,
            [this, view](int pane, const QString& text) {
                if (view == activeView() && pane >= 1 && pane <= 4)
                    m_panes[static_cast<std::size_t>(pane)]->setText(text);
            });
    connect(child, &QWidget::windowTitleChanged, this, &CMainFrame::updateTitle);
    m_mdiClient->addSubWindow(child);
    markDocument(child, false); // an included file opened after the assembly
    child->ActivateFrame();
    m_mdiClient->setActiveSubWindow(child);
    updateMenuBar();
}

CChildFrame* CMainFrame::activeChild() const {
    return qobject_cast<CChildFrame*>(m_mdiClient->currentSubWindow());
}

CBrannockView* CMainFrame::activeView() const {
    CChildFrame* child = activeChild();
    return child ? child->view() : nullptr;
}

QList<CChildFrame*> CMainFrame::children() const {
    QList<CChildFrame*> frames;
    for (QMdiSubWindow* window : m_mdiClient->subWindowList())
        if (auto* frame = qobject_cast<CChildFrame*>(window); frame && !frame->isHidden())
            frames.append(frame);
    return frames;
}

// Runs after the document area has settled, so that a window being closed no
// longer counts.
void CMainFrame::onSubWindowActivated(QMdiSubWindow*) {
    updateMenuBar();
    CChildFrame* child = activeChild();
    if (child && child->isHidden())
        child = nullptr;
    updateTitle();
    switch (m_activeChild.activated(child, static_cast<int>(children().size()))) {
    case FocusEffect::ShowHelpAndRefreshSymbols:
        if (child != m_keepOutputFor)
            ShowProgrammingHelp();
        if (CBrannockView* view = child->view()) {
            view->refreshSymbolList();
            view->controller().selectionChanged(); // the status panes show this view
        }
        break;
    case FocusEffect::ShowVersionAndResetTree:
        ShowVersionInfo();
        m_navigation.ResetSymbols();
        for (int pane = 1; pane <= 4; ++pane)
            m_panes[static_cast<std::size_t>(pane)]->clear();
        break;
    case FocusEffect::None:
        break;
    }
    m_keepOutputFor = nullptr;
    m_actions->updateStates();
}

void CMainFrame::SetOutputColumns(std::string heading0, std::string heading1, bool swap) {
    m_output.SetOutputColumns(std::move(heading0), std::move(heading1), swap);
}

int CMainFrame::AddOutputLine(const OutputLine& row, bool atTop) {
    return m_output.AddOutputLine(&row, atTop);
}

void CMainFrame::ShowProgrammingHelp() {
    ShowInformationText(m_output, OT_PROGRAMMING_HELP, m_screenWidth);
}

void CMainFrame::ShowDebugHelp() {
    ShowInformationText(m_output, OT_DEBUG_HELP, m_screenWidth);
}

void CMainFrame::ShowVersionInfo() {
    ShowInformationText(m_output, OT_VERSION, m_screenWidth);
}

void CMainFrame::ShowSourceMarks(CBrannockView& assembled, const std::string& workingFolder) {
    m_sourceMarks.reset(MarksFromOutput(m_output.rows()));
    m_marksRows = m_output.rows();
    m_marksFolder = workingFolder;
    for (CChildFrame* child : children()) {
        if (CBrannockView* view = child->view())
            view->clearSourceMarks();
        markDocument(child, child->view() == &assembled);
    }
}

void CMainFrame::markDocument(CChildFrame* child, bool assembled) {
    CBrannockView* view = child->view();
    if (!view)
        return;
    const std::vector<SourceMark>& marks = m_sourceMarks.marks();
    const std::string path = child->document().filePath();
    for (std::size_t id = 0; id < marks.size(); ++id)
        if (MarkBelongsTo(marks[id], assembled, path, m_marksFolder))
            view->addSourceMark(static_cast<int>(id), marks[id]);
}

void CMainFrame::GoToNextMessage() {
    goToSourceMark(m_sourceMarks.next());
}

void CMainFrame::GoToPreviousMessage() {
    goToSourceMark(m_sourceMarks.previous());
}

// The message's row is selected in the Output window; its line, where it is
// now, in the document that holds it, when that is open.
void CMainFrame::goToSourceMark(std::optional<int> id) {
    if (!id)
        return;
    const SourceMark& mark = m_sourceMarks.marks()[static_cast<std::size_t>(*id)];
    // The Output window may show something else by now (a help text).
    COutputList* list = m_outputBar->list();
    if (m_output.rows() == m_marksRows)
        if (QTreeWidgetItem* row = list->topLevelItem(mark.outputRow)) {
            list->setCurrentItem(row);
            list->scrollToItem(row);
        }
    for (CChildFrame* child : children()) {
        CBrannockView* view = child->view();
        if (!view || !view->sourceMarkLine(*id))
            continue;
        if (child != activeChild()) {
            m_keepOutputFor = child;
            m_mdiClient->setActiveSubWindow(child);
        }
        view->goToSourceMark(*id);
        view->setFocus();
        return;
    }
}

void CMainFrame::onOutputClicked() {
    // A message of the latest assembly leads to its line where it is now, in
    // whichever open document holds it.
    const std::optional<int> row = m_outputBar->list()->selectedRow();
    if (row && m_output.rows() == m_marksRows)
        if (const std::optional<int> id = m_sourceMarks.rowChosen(*row))
            for (CChildFrame* frame : children())
                if (frame->view() && frame->view()->sourceMarkLine(*id)) {
                    goToSourceMark(id);
                    return;
                }
    CChildFrame* child = activeChild();
    const OutputClick click = DecideOutputClick(m_output, m_outputBar->list()->selectedRow(),
                                                child != nullptr, child && child->view());
    switch (click.action) {
    case OutputClickAction::Nothing:
        break;
    case OutputClickAction::ReportNoView:
        QMessageBox::warning(m_outputBar->list(), kNoViewCaption, qs(NoViewMessage()));
        break;
    case OutputClickAction::SendToEditor:
        child->view()->selectSourceLine(qs(click.texts.column0));
        break;
    }
}

void CMainFrame::goToDefinition(const std::string& symbol) {
    if (CBrannockView* view = activeView())
        view->goToDefinition(qs(symbol), &m_navigation);
}

void CMainFrame::LoadBarState() {
    const auto profile = OpenProfile();
    profile->beginGroup(kLayoutGroup);
    const QByteArray state = profile->value(kStateKey).toByteArray();
    const bool statusBarShown = profile->value(kStatusBarKey, true).toBool();
    profile->endGroup();
    if (state.isEmpty() || !restoreState(state, kStateVersion)) {
        const BarSize workspace = WorkspaceBarDefaultSize(m_screenWidth);
        const BarSize output = OutputBarDefaultSize(m_screenWidth);
        resizeDocks({m_workspaceBar}, {workspace.width}, Qt::Horizontal);
        resizeDocks({m_outputBar}, {output.height}, Qt::Vertical);
    }
    statusBar()->setVisible(statusBarShown);
    dockToolBarsInOneRow();
}

void CMainFrame::SaveBarState() {
    // Without the tool bars, so that they always start in their row.
    std::array<bool, 3> shown{};
    for (std::size_t i = 0; i < m_toolBars.size(); ++i) {
        shown[i] = !m_toolBars[i]->isHidden();
        removeToolBar(m_toolBars[i]);
    }
    const QByteArray state = saveState(kStateVersion);
    dockToolBarsInOneRow();
    for (std::size_t i = 0; i < m_toolBars.size(); ++i)
        m_toolBars[i]->setVisible(shown[i]);

    const auto profile = OpenProfile();
    profile->beginGroup(kLayoutGroup);
    profile->setValue(kStateKey, state);
    profile->setValue(kStatusBarKey, !statusBar()->isHidden());
    profile->endGroup();
    profile->sync();
}

void CMainFrame::saveOnClose() {
    if (m_fullScreen.active())
        toggleFullScreen();
    SaveBarState();
    MainFrameSettings::WriteInstallPath(
        QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdString());
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The documents are asked first; the layout is written only once closing is certain.
    m_mdiClient->closeAllSubWindows();
    if (!children().isEmpty()) {
        event->ignore();
        return;
    }
    saveOnClose();
    event->accept();
}

std::optional<std::string> CMainFrame::askWorkingFolder(const std::string& prompt,
                                                        const std::string& startFolder) {
    CFolderPicker picker(this, qs(prompt));
    picker.SetStartFolder(qs(startFolder));
    if (!picker.Browse())
        return std::nullopt;
    return picker.GetFolder().toStdString();
}

QMenu* CMainFrame::createPopupMenu() {
    return m_actions->createPopupMenu(menu::kBars, this);
}

// Menu 144 comes up over the docking areas and the bars, not over a button.
void CMainFrame::contextMenuEvent(QContextMenuEvent* event) {
    if (qobject_cast<QToolButton*>(childAt(event->pos()))) {
        event->ignore();
        return;
    }
    QMainWindow::contextMenuEvent(event);
}

void CMainFrame::toggleFullScreen() {
    const FullScreenSwitch change = m_fullScreen.toggle(m_frameSettings.m_settings.m_bHideAll != 0);
    QList<QWidget*> bars = {statusBar(), m_toolBars[0], m_toolBars[1], m_toolBars[2]};
    if (change.dockBarsToo)
        bars << m_workspaceBar << m_outputBar;
    if (change.entering) {
        for (QWidget* bar : bars)
            bar->hide();
        m_normalState = windowState();
        m_normalGeometry = saveGeometry();
        menuBar()->hide();
        showFullScreen();
        auto* floating = new QWidget(this, Qt::Tool);
        floating->setObjectName("FullScreenBar");
        floating->setWindowTitle(qs(ToolBarTitle(toolbar::kFullScreen)));
        auto* layout = new QVBoxLayout(floating);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QToolBar(floating);
        bar->setIconSize(QSize(toolbar::kButtonSize, toolbar::kButtonSize));
        bar->setMovable(false);
        m_actions->fillToolBar(bar, toolbar::kFullScreen);
        layout->addWidget(bar);
        floating->move(m_screenWidth - kFullScreenBarOffset, 0);
        floating->show();
        m_pFullScreenBar = floating;
    } else {
        delete m_pFullScreenBar;
        m_pFullScreenBar = nullptr;
        for (QWidget* bar : bars)
            bar->show();
        menuBar()->show();
        setWindowState(m_normalState);
        if (!(m_normalState & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            restoreGeometry(m_normalGeometry);
    }
}

void CMainFrame::showAsciiTable() {
    CAsciiTableDialog dialog;
    dialog.exec();
}

} // namespace velkor
