// Message boxes, waiting, the DOS screen window and DOSBox start for the build commands.
#include "build/widgets/build_ui.h"

#include "base/widgets/command_actions.h"
#include "build/build_commands.h"
#include "build/debug_launch.h"
#include "build/dosbox_launcher.h"
#include "build/widgets/debug_console.h"
#include "dosscreen/widgets/dos_screen_window.h"
#include "editor/widgets/editor_view.h"
#include "settings/app_settings.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

namespace velkor {

namespace {

class BoxPrompts final : public BuildPrompts {
public:
    explicit BoxPrompts(QWidget* window) : m_window(window) {}
    void warning(const std::string& caption, const std::string& text) override {
        QMessageBox::warning(m_window, QString::fromStdString(caption),
                             QString::fromStdString(text));
    }

private:
    QWidget* m_window;
};

// Sets a flag for the duration of a command.
class BusyScope {
public:
    explicit BusyScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyScope() { m_flag = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_flag;
};

void keepPainting() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BuildSource sourceOf(CBrannockView& view, const std::string& installFolder) {
    return {view.text(), view.buildName(), view.controller().settings().m_strWorkingPath,
            installFolder};
}

} // namespace

BuildUi::BuildUi(QWidget* window, OutputModel& output, std::string installFolder)
    : m_window(window), m_output(output), m_installFolder(std::move(installFolder)) {}

void BuildUi::assemble(CBrannockView& view) {
    if (m_busy)
        return;
    runTool(view, Assemble);
    if (m_afterAssemble)
        m_afterAssemble(view);
}

void BuildUi::link(CBrannockView& view) {
    runTool(view, Link);
}

void BuildUi::runTool(CBrannockView& view, BuildCommand command) {
    if (m_busy)
        return;
    BusyScope busy(m_busy);
    BoxPrompts prompts(m_window);
    command(sourceOf(view, m_installFolder), m_output, prompts, keepPainting);
}

void BuildUi::run(CBrannockView& view) {
    const std::string& workingPath = view.controller().settings().m_strWorkingPath;
    if (m_runTarget && m_runTarget() == kRunInDosBox)
        startDosBox(workingPath, view.buildName() + ".exe");
    else
        runInMachine(workingPath, view.buildName());
}

// As DOSBox does, the program is run as the last link left it: a missing one is reported in
// the window, which opens all the same.
void BuildUi::runInMachine(const std::string& workingPath, const std::string& buildName) {
    const std::string folder = WorkingFolder(workingPath);
    const std::string program = buildName + ".exe";
    auto* window = new DosScreenWindow(m_window, QString::fromStdString(program).toUpper());
    window->start(FindDosFile(folder, program), folder);
    window->show();
    window->activateWindow();
}

void BuildUi::debug(CBrannockView& view) {
    const DebugLaunch launch = DebugProgram(
        m_installFolder, view.controller().settings().m_strWorkingPath, view.buildName());
    auto* console = new DebugConsole(m_window);
    if (!console->start(launch)) {
        delete console;
        QMessageBox::warning(m_window, QStringLiteral("Debug"),
                             QString::fromStdString(DebuggerMissingText(launch.program)));
        return;
    }
    console->show();
}

void BuildUi::dosPrompt(const std::string& workingPath) {
    startDosBox(workingPath, {});
}

void BuildUi::startDosBox(const std::string& workingPath, const std::string& dosCommand) {
    const std::optional<std::string> dosBox = FindDosBox(m_dosBox);
    const std::string folder = WorkingFolder(workingPath);
    if (!dosBox || !StartDosBox(DosBoxInFolder(*dosBox, folder, dosCommand), folder))
        QMessageBox::warning(m_window, QStringLiteral("DOSBox"),
                             QString::fromStdString(DosBoxMissingText()));
}

void InstallBuildCommands(CommandActions& actions, BuildUi& ui,
                          std::function<CBrannockView*()> activeView,
                          std::function<std::string()> workingPath,
                          std::function<void()> showDebugHelp) {
    const auto onView = [&ui, activeView](void (BuildUi::*command)(CBrannockView&)) {
        return [&ui, activeView, command] {
            if (CBrannockView* view = activeView())
                (ui.*command)(*view);
        };
    };
    const auto viewState = [&ui, activeView] {
        return CommandState{activeView() != nullptr && !ui.busy(), std::nullopt};
    };
    actions.setHandler(cmd::ID_ASSEMBLE, onView(&BuildUi::assemble));
    actions.setHandler(cmd::ID_LINK, onView(&BuildUi::link));
    actions.setHandler(cmd::ID_RUN, onView(&BuildUi::run));
    actions.setHandler(cmd::ID_DEBUG, [&ui, activeView, showDebugHelp] {
        if (CBrannockView* view = activeView()) {
            if (showDebugHelp)
                showDebugHelp();
            ui.debug(*view);
        }
    });
    actions.setHandler(cmd::ID_DOS_PROMPT, [&ui, workingPath] { ui.dosPrompt(workingPath()); });
    for (int id : {cmd::ID_ASSEMBLE, cmd::ID_LINK, cmd::ID_DEBUG, cmd::ID_RUN})
        actions.setUpdater(id, viewState);
    actions.setUpdater(cmd::ID_DOS_PROMPT, [&ui] {
        return CommandState{!ui.busy(), std::nullopt};
    });
}

} // namespace velkor
