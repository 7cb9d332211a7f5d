// The debugging mode: actions, docks, the run loop on a timer and the editor's marks.
#include "debugmode/widgets/debug_mode.h"

#include "base/qt_text.h"
#include "debugmode/widgets/debug_docks.h"
#include "editor/text_control.h"
#include "editor/widgets/editor_view.h"
#include "editor/widgets/scintilla_text_control.h"

#include <QAction>
#include <QDateTime>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>

#include <fstream>
#include <iterator>
#include <set>

namespace velkor {

namespace {

using debugsession::StopKind;

constexpr int kScreenRefreshMs = 100; // while the program runs
constexpr int kKeyWaitMs = 20;        // between looks at a program waiting for a key
constexpr auto kSliceTime = std::chrono::milliseconds(12);

std::filesystem::file_time_type fileTime(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::last_write_time(path, ignored);
}

} // namespace

DebugMode::DebugMode(QMainWindow* window, DebugModeHooks hooks, DebugPrompts& prompts)
    : QObject(window), m_window(window), m_hooks(std::move(hooks)), m_prompts(prompts),
      m_sliceTimer(new QTimer(this)), m_animateTimer(new QTimer(this)) {
    m_sliceTimer->setInterval(0);
    connect(m_sliceTimer, &QTimer::timeout, this, &DebugMode::slice);
    connect(m_animateTimer, &QTimer::timeout, this, &DebugMode::animateTick);
    createActions();
    createDocks();
    setAnimateSpeed(4);
}

DebugMode::~DebugMode() = default;

void DebugMode::createActions() {
    struct ActionRow {
        Command command;
        const char* text;
        const char* tip;
        QList<QKeySequence> keys;
        const char* button; // the tool bar's short text
    };
    const ActionRow rows[] = {
        {EnterMode, "调试模式(&V)", "进入可视化调试模式：寄存器、内存、变量和程序屏幕", {}, "调试"},
        {StartContinue,
         "开始/继续调试(&S)",
         "先汇编链接改动过的源程序，再运行到下一个断点",
         {QKeySequence(Qt::Key_F5)},
         "继续"},
        {StopDebugging,
         "停止调试(&T)",
         "结束被调试的程序并退出调试模式",
         {QKeySequence(Qt::SHIFT | Qt::Key_F5)},
         "停止"},
        {Pause,
         "暂停(&P)",
         "让正在运行的程序停下",
         {QKeySequence(Qt::Key_F12), QKeySequence(Qt::Key_Pause)},
         "暂停"},
        {ToggleBreakpoint,
         "设置/取消断点(&B)",
         "在光标所在行设置或取消断点",
         {QKeySequence(Qt::Key_F9)},
         "断点"},
        {StepOver,
         "单步跳过(&O)",
         "执行一行；CALL、INT、LOOP 整个执行完",
         {QKeySequence(Qt::Key_F10)},
         "跳过"},
        {StepInto,
         "单步进入(&I)",
         "执行一行；进入被调用的过程",
         {QKeySequence(Qt::Key_F11)},
         "进入"},
        {StepOut,
         "单步跳出(&U)",
         "运行到当前过程返回",
         {QKeySequence(Qt::SHIFT | Qt::Key_F11)},
         "跳出"},
        {RunToCursor,
         "运行到光标处(&C)",
         "运行到光标所在行",
         {QKeySequence(Qt::CTRL | Qt::Key_F10)},
         "到光标"},
        {StepBack,
         "后退一步(&K)",
         "撤销上一步：寄存器、内存和屏幕都回到之前",
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F11)},
         "后退"},
        {Restart,
         "重新开始(&R)",
         "从头重新运行程序",
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5)},
         "重新开始"},
        {Animate,
         "动画单步(&A)",
         "按设定的速度一步一步自动执行，再按一次停止",
         {QKeySequence(Qt::CTRL | Qt::Key_F11)},
         "动画"},
    };
    for (const ActionRow& row : rows) {
        auto* action = new QAction(qs(row.text), this);
        action->setShortcuts(row.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        QString tip = qs(row.tip);
        if (!row.keys.isEmpty())
            tip +=
                QStringLiteral("（%1）").arg(row.keys.front().toString(QKeySequence::NativeText));
        action->setToolTip(tip);
        action->setStatusTip(qs(row.tip));
        action->setIconText(qs(row.button));
        m_window->addAction(action);
        m_actions[row.command] = action;
    }
    m_actions[Animate]->setCheckable(true);

    connect(m_actions[EnterMode], &QAction::triggered, this, [this] { enter(); });
    connect(m_actions[StartContinue], &QAction::triggered, this,
            [this] { run(RunKind::Continue); });
    connect(m_actions[StopDebugging], &QAction::triggered, this, [this] { leave(); });
    connect(m_actions[Pause], &QAction::triggered, this, [this] {
        if (m_controller.running())
            m_controller.pause();
        m_actions[Animate]->setChecked(false);
    });
    connect(m_actions[ToggleBreakpoint], &QAction::triggered, this,
            [this] { toggleBreakpointAtCaret(); });
    connect(m_actions[StepOver], &QAction::triggered, this, [this] { run(RunKind::StepOver); });
    connect(m_actions[StepInto], &QAction::triggered, this, [this] { run(RunKind::StepInto); });
    connect(m_actions[StepOut], &QAction::triggered, this, [this] { run(RunKind::StepOut); });
    connect(m_actions[RunToCursor], &QAction::triggered, this, [this] {
        CBrannockView* view = m_hooks.activeView();
        if (view == nullptr)
            return;
        TextControl& text = view->textControl();
        run(RunKind::RunToLine, text.lineFromChar(text.selection().cpMin) + 1, fileNameOf(*view));
    });
    connect(m_actions[StepBack], &QAction::triggered, this, [this] {
        if (!m_controller.loaded() || m_controller.running())
            return;
        stopped(m_controller.stepBack());
    });
    connect(m_actions[Restart], &QAction::triggered, this, [this] {
        if (m_view && m_controller.loaded() && !m_controller.running() && startProgram(*m_view))
            setStatus(QStringLiteral("程序已从头开始。"));
    });
    connect(m_actions[Animate], &QAction::toggled, this, [this](bool on) {
        if (on)
            m_animateTimer->start();
        else
            m_animateTimer->stop();
    });

    m_toolBar = new QToolBar(QStringLiteral("调试"), m_window);
    m_toolBar->setObjectName(QStringLiteral("DebugToolBar"));
    m_toolBar->setAccessibleName(QStringLiteral("调试工具栏"));
    for (const Command command :
         {EnterMode, StartContinue, Pause, StopDebugging, Restart, ToggleBreakpoint, StepOver,
          StepInto, StepOut, RunToCursor, StepBack, Animate})
        m_toolBar->addAction(m_actions[command]);
    auto* speedLabel = new QLabel(QStringLiteral(" 速度："), m_toolBar);
    m_speed = new QSpinBox(m_toolBar);
    m_speed->setRange(0, 50);
    m_speed->setValue(4);
    m_speed->setSpecialValueText(QStringLiteral("全速"));
    m_speed->setSuffix(QStringLiteral(" 步/秒"));
    m_speed->setAccessibleName(QStringLiteral("动画速度（每秒步数，0 为全速）"));
    m_speed->setToolTip(m_speed->accessibleName());
    speedLabel->setBuddy(m_speed);
    connect(m_speed, &QSpinBox::valueChanged, this, &DebugMode::setAnimateSpeed);
    m_toolBar->addWidget(speedLabel);
    m_toolBar->addWidget(m_speed);
    m_window->addToolBarBreak(Qt::TopToolBarArea);
    m_window->addToolBar(Qt::TopToolBarArea, m_toolBar);
}

void DebugMode::addToMenu(QMenu* menu) {
    menu->addSeparator();
    QMenu* debugging = menu->addMenu(QStringLiteral("可视化调试(&V)"));
    for (const Command command : {EnterMode, StartContinue, Pause, StopDebugging, Restart})
        debugging->addAction(m_actions[command]);
    debugging->addSeparator();
    for (const Command command :
         {ToggleBreakpoint, StepOver, StepInto, StepOut, RunToCursor, StepBack, Animate})
        debugging->addAction(m_actions[command]);
    debugging->addSeparator();
    QMenu* windows = debugging->addMenu(QStringLiteral("调试窗口(&W)"));
    for (QDockWidget* dock : m_docks)
        for (QAction* action : dock->actions())
            windows->addAction(action);
}

void DebugMode::createDocks() {
    const auto edited = [this] { refresh(); };
    m_registers = new RegistersPane(nullptr, m_controller, edited);
    m_memory = new MemoryPane(nullptr, m_controller, edited);
    m_stack = new StackPane(nullptr, m_controller, edited);
    m_variables = new VariablesPane(nullptr, m_controller, edited);
    m_disassembly = new DisassemblyPane(nullptr, m_controller, edited);
    m_screen = new ScreenPane(nullptr, m_controller, edited);
    m_console = new ConsolePane(nullptr, m_controller, edited);
    m_breakpoints = new BreakpointsPane(nullptr, m_controller, [this] {
        for (const auto& followed : m_followed)
            showBreakpoints(*followed.first);
        refresh();
    });
    m_screen->setOnBreak([this] { m_actions[Pause]->trigger(); });
    struct Place {
        DebugPane* pane;
        const char* title;
        const char* name;
        Qt::DockWidgetArea area;
    };
    const Place places[kDockCount] = {
        {m_registers, "寄存器", "DebugRegisters", Qt::RightDockWidgetArea},
        {m_memory, "内存", "DebugMemory", Qt::BottomDockWidgetArea},
        {m_stack, "堆栈", "DebugStack", Qt::RightDockWidgetArea},
        {m_variables, "变量", "DebugVariables", Qt::RightDockWidgetArea},
        {m_disassembly, "反汇编", "DebugDisassembly", Qt::RightDockWidgetArea},
        {m_screen, "程序屏幕", "DebugScreen", Qt::BottomDockWidgetArea},
        {m_console, "命令行", "DebugConsole", Qt::BottomDockWidgetArea},
        {m_breakpoints, "断点", "DebugBreakpoints", Qt::RightDockWidgetArea},
    };
    for (int i = 0; i < kDockCount; ++i) {
        const Place& place = places[i];
        auto* dock = new QDockWidget(qs(place.title), m_window);
        dock->setObjectName(QString::fromLatin1(place.name));
        dock->setAccessibleName(qs(place.title));
        dock->setWidget(place.pane);
        place.pane->setAccessibleName(qs(place.title));
        m_window->addDockWidget(place.area, dock);
        dock->hide();
        // Alt+1 ... Alt+8: the dock shown and the focus in it.
        auto* focus = new QAction(QStringLiteral("转到“%1”窗口").arg(qs(place.title)), dock);
        focus->setShortcut(QKeySequence(Qt::ALT | static_cast<Qt::Key>(Qt::Key_1 + i)));
        focus->setShortcutContext(Qt::WindowShortcut);
        m_window->addAction(focus);
        DebugPane* pane = place.pane;
        connect(focus, &QAction::triggered, this, [dock, pane] {
            dock->show();
            dock->raise();
            pane->focusTarget()->setFocus(Qt::ShortcutFocusReason);
        });
        dock->addAction(focus);
        m_docks[static_cast<std::size_t>(i)] = dock;
    }
    m_window->tabifyDockWidget(m_docks[2], m_docks[3]); // 堆栈, 变量
    m_window->tabifyDockWidget(m_docks[2], m_docks[7]); // 堆栈, 断点
    m_window->tabifyDockWidget(m_docks[1], m_docks[6]); // 内存, 命令行
    m_window->tabifyDockWidget(m_docks[1], m_docks[5]); // 内存, 程序屏幕
}

void DebugMode::setAnimateSpeed(int stepsPerSecond) {
    m_animateTimer->setInterval(stepsPerSecond > 0 ? 1000 / stepsPerSecond : 0);
    if (m_speed && m_speed->value() != stepsPerSecond)
        m_speed->setValue(stepsPerSecond);
}

void DebugMode::setStatus(const QString& text) {
    m_status = text;
    if (m_hooks.showStatus)
        m_hooks.showStatus(text);
}

// ---- Entering, building, loading ----------------------------------------------------------

void DebugMode::enter() {
    if (!m_active) {
        m_active = true;
        for (QDockWidget* dock : m_docks)
            dock->show();
        m_docks[5]->raise(); // the program's screen in front of memory
        m_docks[2]->raise();
        m_window->resizeDocks({m_docks[0]}, {400}, Qt::Horizontal);
        m_window->resizeDocks({m_docks[1]}, {300}, Qt::Vertical);
    }
    // Breakpoints set by a click in any open document's margin are heard from now on.
    for (CBrannockView* other : m_window->findChildren<CBrannockView*>())
        follow(*other);
    if (CBrannockView* view = m_hooks.activeView()) {
        follow(*view);
        view->showDebugMargin(true);
    }
    if (!m_controller.loaded())
        setStatus(QStringLiteral("调试模式：F5 开始，F10 单步跳过，F11 单步进入，F9 设置断点。"));
}

void DebugMode::leave() {
    m_actions[Animate]->setChecked(false);
    m_sliceTimer->stop();
    m_controller.stop();
    for (const auto& followed : m_followed)
        followed.first->setDebugLine(std::nullopt);
    for (QDockWidget* dock : m_docks)
        dock->hide();
    m_active = false;
    m_sourceEdited = false;
    setStatus(QStringLiteral("调试已停止。"));
}

std::string DebugMode::sourceNameOf(CBrannockView& view) const {
    return view.buildName() + ".ASM";
}

std::string DebugMode::fileNameOf(CBrannockView& view) const {
    const QString title = view.windowTitle();
    return &view == m_view || title.isEmpty() ? sourceNameOf(view) : title.toStdString();
}

std::filesystem::path DebugMode::programOf(CBrannockView& view) const {
    return FindDosFile(m_hooks.workingFolder(view), view.buildName() + ".exe");
}

bool DebugMode::needsBuild(CBrannockView& view) const {
    const auto built = m_builtText.find(&view);
    std::error_code ignored;
    return built == m_builtText.end() || built->second != view.text() ||
           !std::filesystem::exists(programOf(view), ignored);
}

bool DebugMode::startProgram(CBrannockView& view) {
    m_sliceTimer->stop();
    if (needsBuild(view)) {
        // The build commands report their errors in the Output window; whether they made new
        // files says whether they succeeded.
        const std::filesystem::path program = programOf(view);
        const std::filesystem::path object =
            std::filesystem::path(m_hooks.workingFolder(view)) / (view.buildName() + ".obj");
        const auto objectBefore = fileTime(object);
        const auto programBefore = fileTime(program);
        setStatus(QStringLiteral("正在汇编和链接……"));
        m_hooks.assemble(view);
        if (fileTime(object) == objectBefore || !std::filesystem::exists(object)) {
            setStatus(QStringLiteral("汇编没有成功，无法调试：请看 Output 窗口中的错误。"));
            return false;
        }
        m_hooks.link(view);
        if (fileTime(programOf(view)) == programBefore ||
            !std::filesystem::exists(programOf(view))) {
            setStatus(QStringLiteral("链接没有成功，无法调试：请看 Output 窗口中的错误。"));
            return false;
        }
        m_builtText[&view] = view.text();
    }
    if (m_view != &view) {
        if (m_view)
            m_view->setDebugLine(std::nullopt);
        m_view = &view;
    }
    // Every open document's breakpoints: an INCLUDE file's are placed through the line map.
    follow(view);
    for (CBrannockView* other : m_window->findChildren<CBrannockView*>())
        follow(*other);
    m_controller.stop();
    // The markers' lines as they are now, placed on the new program.
    for (const auto& followed : m_followed)
        giveBreakpoints(*followed.first);
    std::string error;
    const std::filesystem::path program = programOf(view);
    if (!m_controller.start(program, m_hooks.workingFolder(view), sourceNameOf(view), error)) {
        setStatus(qs(error));
        m_disassembly->setNote(qs(error));
        return false;
    }
    m_programTime = fileTime(program);
    m_sourceEdited = false;
    for (const auto& followed : m_followed)
        syncBreakpoints(*followed.first);
    m_disassembly->setNote(qs(m_controller.notice()));
    refresh();
    setStatus(m_controller.notice().empty() ? QStringLiteral("程序已载入，停在第一条指令。")
                                            : qs(m_controller.notice()));
    return true;
}

// ---- Running --------------------------------------------------------------------------------

void DebugMode::follow(CBrannockView& view) {
    if (!m_followed.emplace(&view, std::string()).second)
        return;
    connect(&view, &QObject::destroyed, this, [this, key = &view] {
        m_builtText.erase(key);
        m_followed.erase(key);
    });
    connect(&view, &CBrannockView::textEdited, this, &DebugMode::sourceEdited);
    connect(&view, &CBrannockView::breakpointsChanged, this,
            [this, key = &view] { syncBreakpoints(*key); });
}

void DebugMode::run(RunKind kind, int line, const std::string& file) {
    if (m_controller.running() || m_asking)
        return;
    enter();
    CBrannockView* view = m_hooks.activeView();
    // F5 also rebuilds a source edited since (the steps go on with the program as it is).
    const bool edited = kind == RunKind::Continue && m_view && needsBuild(*m_view);
    if (!m_controller.loaded() || m_controller.finished() || edited) {
        CBrannockView* target = m_controller.loaded() && m_view ? m_view.data() : view;
        if (target == nullptr) {
            setStatus(QStringLiteral("请先打开要调试的源程序。"));
            return;
        }
        const bool fresh = !m_controller.loaded();
        if (!startProgram(*target))
            return;
        // Starting with a step stops at the program's first instruction.
        if (fresh && kind != RunKind::Continue && kind != RunKind::RunToLine)
            return;
    }
    if (rebuiltAfterDiskChange())
        return;
    if (fileTime(m_controller.program()) != m_programTime)
        setStatus(QStringLiteral("注意：程序文件已在磁盘上改变，调试的仍是载入时的程序；"
                                 "按 Ctrl+Shift+F5 重新开始。"));
    for (const auto& followed : m_followed)
        followed.first->setDebugLine(std::nullopt);
    m_controller.begin(kind, line, file);
    slice(); // a step is usually done within its first slice
    if (m_controller.running())
        m_sliceTimer->start();
}

void DebugMode::slice() {
    const std::optional<debugsession::StopEvent> event = m_controller.runSlice(kSliceTime);
    if (!event) {
        if (!m_controller.running()) {
            m_sliceTimer->stop();
            return;
        }
        // A program that waits for a key is asked again now and then, not in a busy loop.
        m_sliceTimer->setInterval(m_controller.waitingForKey() ? kKeyWaitMs : 0);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now - m_lastScreenRefresh >= kScreenRefreshMs) {
            m_lastScreenRefresh = now;
            m_screen->refresh();
            setStatus(m_controller.waitingForKey()
                          ? QStringLiteral("程序在等待按键：请在“程序屏幕”窗口（Alt+6）中按键。")
                          : QStringLiteral("程序正在运行……按 F12 暂停。"));
        }
        return;
    }
    m_sliceTimer->stop();
    stopped(*event);
}

void DebugMode::stopped(const debugsession::StopEvent& event) {
    if (event.kind != StopKind::StepDone)
        m_actions[Animate]->setChecked(false);
    refresh();
    QString text = qs(m_controller.stopText(event));
    if (!m_controller.hasLines() && m_view && !m_view->breakpointLines().empty())
        text += QStringLiteral("（程序没有调试信息，源程序行上的断点不起作用。）");
    setStatus(text);
}

void DebugMode::animateTick() {
    if (m_controller.running() || m_asking)
        return;
    if (m_controller.loaded() && m_controller.finished()) {
        m_actions[Animate]->setChecked(false);
        return;
    }
    run(RunKind::StepInto);
}

void DebugMode::refresh() {
    if (m_view) {
        const bool stands = !m_sourceEdited && m_controller.loaded() && !m_controller.running() &&
                            !m_controller.finished();
        bool shown = false;
        for (const auto& [followed, name] : m_followed) {
            const std::optional<int> line = m_controller.currentLineIn(fileNameOf(*followed));
            followed->setDebugLine(stands && line ? std::optional<int>(*line - 1) : std::nullopt);
            shown = shown || line;
        }
        // Code without a source line is shown by address.
        if (m_controller.loaded() && !shown && m_active)
            m_docks[4]->raise();
    }
    if (!m_active)
        return;
    for (DebugPane* pane : std::initializer_list<DebugPane*>{
             m_registers, m_memory, m_stack, m_variables, m_disassembly, m_screen, m_breakpoints})
        pane->refresh();
}

// ---- Breakpoints and edits ------------------------------------------------------------------

void DebugMode::toggleBreakpointAtCaret() {
    CBrannockView* view = m_hooks.activeView();
    if (view == nullptr)
        return;
    follow(*view);
    TextControl& text = view->textControl();
    view->toggleBreakpoint(text.lineFromChar(text.selection().cpMin)); // syncs by its signal
}

void DebugMode::syncBreakpoints(CBrannockView& view) {
    // While the text differs from the program's, lines do not match the code: the markers
    // follow the text and are placed at the next build.
    if (&view == m_view && m_sourceEdited)
        return;
    const std::vector<MovedBreakpoint> moved = giveBreakpoints(view);
    showBreakpoints(view);
    m_breakpoints->refresh();
    if (moved.empty())
        return;
    QStringList notes;
    for (const MovedBreakpoint& move : moved)
        notes
            << QStringLiteral("第 %1 行没有代码，断点移到了第 %2 行。").arg(move.from).arg(move.to);
    setStatus(notes.join(QLatin1Char(' ')));
}

std::vector<MovedBreakpoint> DebugMode::giveBreakpoints(CBrannockView& view) {
    const std::string name = fileNameOf(view);
    std::string& given = m_followed[&view];
    if (!given.empty() && given != name)
        m_controller.setBreakpointLines(given, {}); // now kept under the new name
    given = name;
    std::set<int> lines;
    for (const int line : view.breakpointLines())
        lines.insert(line + 1);
    return m_controller.setBreakpointLines(name, lines);
}

void DebugMode::showBreakpoints(CBrannockView& view) {
    std::vector<int> lines, disabled;
    for (const int line : m_controller.breakpointLines(fileNameOf(view)))
        lines.push_back(line - 1);
    for (const int line : m_controller.disabledBreakpointLines(fileNameOf(view)))
        disabled.push_back(line - 1);
    if (lines != view.breakpointLines() || disabled != view.disabledBreakpointLines())
        view.setBreakpointLines(lines, disabled);
}

void DebugMode::sourceEdited() {
    if (!m_active || !m_controller.loaded() || m_sourceEdited || !m_view ||
        m_builtText[m_view] == m_view->text())
        return;
    m_sourceEdited = true;
    m_view->setDebugLine(std::nullopt); // no arrow on a line that no longer matches
    // Asked after the edit has finished.
    QTimer::singleShot(0, this, &DebugMode::askRebuild);
}

bool DebugMode::rebuiltAfterDiskChange() {
    if (!m_view || m_sourceEdited)
        return false; // the edit's question covers it
    const std::vector<std::filesystem::path> newer = m_controller.sourcesNewerThanProgram();
    auto latest = std::filesystem::file_time_type::min();
    for (const std::filesystem::path& file : newer)
        latest = std::max(latest, fileTime(file));
    if (newer.empty() || latest <= m_diskChangeAsked)
        return false;
    m_diskChangeAsked = latest;
    // The rebuild writes the editor's text over the assembled source: a different version on
    // disk is kept beside it first.
    std::filesystem::path keep, keepFrom;
    std::vector<std::string> names;
    for (const std::filesystem::path& file : newer) {
        names.push_back(file.filename().string());
        if (QString::fromStdString(file.filename().string())
                .compare(qs(sourceNameOf(*m_view)), Qt::CaseInsensitive) != 0)
            continue;
        std::ifstream in(file, std::ios::binary);
        const std::string onDisk{std::istreambuf_iterator<char>(in), {}};
        if (onDisk != m_view->text()) {
            keepFrom = file;
            keep = std::filesystem::path(file).replace_extension(".bak");
        }
    }
    m_actions[Animate]->setChecked(false);
    m_asking = true;
    const bool rebuild =
        m_prompts.rebuildAfterDiskChange(DiskChangeText(names, keep.filename().string()));
    m_asking = false;
    m_builtText.erase(m_view); // the next F5 builds again, though the editor's text is the same
    if (!rebuild) {
        setStatus(QStringLiteral("磁盘上的源程序已改变：仍调试原来的程序，行标记可能对不上。"
                                 "按 F5 重新汇编并从头调试。"));
        return false;
    }
    std::error_code error;
    if (!keep.empty() &&
        !std::filesystem::copy_file(keepFrom, keep,
                                    std::filesystem::copy_options::overwrite_existing, error)) {
        setStatus(QStringLiteral("无法把磁盘上的源程序另存为 %1（%2）：没有重新汇编。")
                      .arg(qs(keep.filename().string()), qs(error.message())));
        return true;
    }
    if (startProgram(*m_view))
        setStatus(keep.empty() ? QStringLiteral("已重新汇编、链接，程序从头开始。")
                               : QStringLiteral("已重新汇编、链接，程序从头开始；磁盘上被改写的"
                                                "源程序另存为 %1。")
                                     .arg(qs(keep.filename().string())));
    return true;
}

void DebugMode::askRebuild() {
    if (!m_view || m_asking)
        return;
    m_actions[Animate]->setChecked(false);
    if (m_controller.running())
        m_controller.pause();
    m_asking = true;
    const bool rebuild = m_prompts.rebuildAfterEdit();
    m_asking = false;
    if (rebuild) {
        m_sliceTimer->stop();
        if (startProgram(*m_view))
            setStatus(QStringLiteral("已重新汇编、链接，程序从头开始。"));
    } else {
        setStatus(QStringLiteral("源程序已修改：当前行标记已隐藏。按 F5 重新汇编并从头调试。"));
    }
}

} // namespace velkor

namespace velkor {

bool MessageBoxDebugPrompts::rebuildAfterEdit() {
    return QMessageBox::question(m_window, qs(kRebuildCaption), qs(kRebuildText),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

bool MessageBoxDebugPrompts::rebuildAfterDiskChange(const std::string& text) {
    return QMessageBox::question(m_window, qs(kRebuildCaption), qs(text),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

} // namespace velkor
