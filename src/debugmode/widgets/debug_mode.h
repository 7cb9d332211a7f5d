// DebugMode: the IDE's debugging mode over a DebugController. Entered from the 汇编 menu or the
// 调试 tool bar (or F5); it assembles and links the active source when its text changed since
// the last build, loads the program with its debug file, shows the docks (寄存器, 内存, 堆栈,
// 变量, 反汇编, 程序屏幕, 命令行) and marks the current line and the breakpoints in the editor.
// Runs go in slices on a timer, so the window keeps working while the program runs and Pause
// (or Ctrl+Break in the program screen) stops it. Animate steps on a timer at the chosen speed.
#pragma once

#include "debugmode/debug_controller.h"
#include "debugmode/debug_prompts.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

class QAction;
class QDockWidget;
class QMainWindow;
class QMenu;
class QSpinBox;
class QTimer;
class QToolBar;
class QWidget;

namespace velkor {

class BreakpointsPane;
class CBrannockView;
class ConsolePane;
class DebugPane;
class DisassemblyPane;
class MemoryPane;
class RegistersPane;
class ScreenPane;
class StackPane;
class VariablesPane;

// The mode's questions as message boxes owned by the window.
class MessageBoxDebugPrompts final : public DebugPrompts {
public:
    explicit MessageBoxDebugPrompts(QWidget* window) : m_window(window) {}
    bool rebuildAfterEdit() override;
    bool rebuildAfterDiskChange(const std::string& text) override;

private:
    QWidget* m_window;
};

struct DebugModeHooks {
    std::function<CBrannockView*()> activeView;
    // The build commands on a view (their messages go to the Output window).
    std::function<void(CBrannockView&)> assemble;
    std::function<void(CBrannockView&)> link;
    // The working folder of a view's builds, with its trailing separator.
    std::function<std::string(CBrannockView&)> workingFolder;
    // A line for the status bar.
    std::function<void(const QString&)> showStatus;
};

class DebugMode final : public QObject {
    Q_OBJECT

public:
    enum Command {
        EnterMode,
        StartContinue,    // F5
        StopDebugging,    // Shift+F5
        Pause,            // F12, Pause
        ToggleBreakpoint, // F9
        StepOver,         // F10
        StepInto,         // F11
        StepOut,          // Shift+F11
        RunToCursor,      // Ctrl+F10
        StepBack,         // Ctrl+Shift+F11
        Restart,          // Ctrl+Shift+F5
        Animate,          // Ctrl+F11
        kCommandCount
    };

    DebugMode(QMainWindow* window, DebugModeHooks hooks, DebugPrompts& prompts);
    ~DebugMode() override;

    QAction* action(Command command) const { return m_actions[command]; }
    QToolBar* toolBar() const { return m_toolBar; }
    // Adds the mode's commands to a menu (the 汇编 popup).
    void addToMenu(QMenu* menu);

    bool active() const { return m_active; }
    DebugController& controller() { return m_controller; }
    CBrannockView* view() const { return m_view; }
    const QString& status() const { return m_status; }
    // Steps a second while animating; 0: as fast as it goes.
    void setAnimateSpeed(int stepsPerSecond);

    RegistersPane* registersPane() const { return m_registers; }
    MemoryPane* memoryPane() const { return m_memory; }
    StackPane* stackPane() const { return m_stack; }
    VariablesPane* variablesPane() const { return m_variables; }
    DisassemblyPane* disassemblyPane() const { return m_disassembly; }
    ScreenPane* screenPane() const { return m_screen; }
    ConsolePane* consolePane() const { return m_console; }
    BreakpointsPane* breakpointsPane() const { return m_breakpoints; }
    QDockWidget* dock(int index) const { return m_docks[static_cast<std::size_t>(index)]; }
    static constexpr int kDockCount = 8;

    // Every dock and the editor's marks shown again from the machine.
    void refresh();

private:
    void createActions();
    void createDocks();
    void enter();
    void leave();
    // Builds when needed and loads the program; false with the reason shown.
    bool startProgram(CBrannockView& view);
    bool needsBuild(CBrannockView& view) const;
    void run(RunKind kind, int line = 0, const std::string& file = {});
    void slice();
    void stopped(const debugsession::StopEvent& event);
    void toggleBreakpointAtCaret();
    void syncBreakpoints(CBrannockView& view);
    // Gives the controller the view's markers; what it moved.
    std::vector<MovedBreakpoint> giveBreakpoints(CBrannockView& view);
    // The view's markers as the controller holds its breakpoints (moved ones, disabled ones).
    void showBreakpoints(CBrannockView& view);
    // Hears the view's breakpoints (and, for the debugged source, its edits) from now on.
    void follow(CBrannockView& view);
    void sourceEdited();
    void askRebuild();
    // Sources rewritten on disk since the program was built: asks once for each change to
    // rebuild and start again. True when it did (the command that asked is not run).
    bool rebuiltAfterDiskChange();
    void animateTick();
    void setStatus(const QString& text);
    std::filesystem::path programOf(CBrannockView& view) const;
    std::string sourceNameOf(CBrannockView& view) const;
    // The file a view's breakpoints and arrow belong to: the assembled source for the debugged
    // view, the document's own file name for the others (INCLUDE files).
    std::string fileNameOf(CBrannockView& view) const;

    QMainWindow* m_window;
    DebugModeHooks m_hooks;
    DebugPrompts& m_prompts;
    DebugController m_controller;

    std::array<QAction*, kCommandCount> m_actions{};
    QToolBar* m_toolBar = nullptr;
    QSpinBox* m_speed = nullptr;
    std::array<QDockWidget*, kDockCount> m_docks{};
    RegistersPane* m_registers = nullptr;
    MemoryPane* m_memory = nullptr;
    StackPane* m_stack = nullptr;
    VariablesPane* m_variables = nullptr;
    DisassemblyPane* m_disassembly = nullptr;
    ScreenPane* m_screen = nullptr;
    ConsolePane* m_console = nullptr;
    BreakpointsPane* m_breakpoints = nullptr;

    QTimer* m_sliceTimer;
    QTimer* m_animateTimer;
    bool m_active = false;
    bool m_sourceEdited = false; // the debugged text changed since it was built
    bool m_asking = false;
    QPointer<CBrannockView> m_view;
    std::map<const CBrannockView*, std::string> m_builtText; // the text each view was built from
    // Views whose breakpoints are heard, with the file name their breakpoints were last given
    // under (a view's name changes when it becomes the debugged one).
    std::map<CBrannockView*, std::string> m_followed;
    std::filesystem::file_time_type m_programTime; // the program's file when loaded
    // The latest change asked about.
    std::filesystem::file_time_type m_diskChangeAsked = std::filesystem::file_time_type::min();
    qint64 m_lastScreenRefresh = 0;
    QString m_status;
};

} // namespace velkor
