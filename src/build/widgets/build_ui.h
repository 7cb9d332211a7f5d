// The build and run commands as the windows use them: assemble, link and run
// the program of an editor view (in a DOS screen window of the IDE or in
// DOSBox), and open a DOS prompt (DOSBox). While a tool runs the
// window keeps painting but takes no input, so no second build starts.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace velkor {

class BuildPrompts;
class CBrannockView;
class CommandActions;
class OutputModel;
struct BuildSource;

class BuildUi {
public:
    // `window` owns the message boxes; the tools are looked for in `installFolder`.
    BuildUi(QWidget* window, OutputModel& output, std::string installFolder);

    void assemble(CBrannockView& view);             // 32777
    void link(CBrannockView& view);                 // 32787
    void run(CBrannockView& view);                  // 32779
    void debug(CBrannockView& view);                // 32793: in a console window
    void dosPrompt(const std::string& workingPath); // 32796

    // True while a tool runs (the build commands are disabled meanwhile).
    bool busy() const { return m_busy; }

    // Called after each assembly of a view, its messages in the Output window.
    void setAfterAssemble(std::function<void(CBrannockView&)> done) {
        m_afterAssemble = std::move(done);
    }

    // Where the run command runs programs (kRunInMachine, kRunInDosBox), asked at each run;
    // unset: the built-in machine.
    void setRunTarget(std::function<int()> runTarget) { m_runTarget = std::move(runTarget); }

    // Where DOSBox is, when not on the PATH (empty: the PATH).
    void setDosBoxLocation(std::string path) { m_dosBox = std::move(path); }

private:
    using BuildCommand = void (*)(const BuildSource&, OutputModel&, BuildPrompts&,
                                  const std::function<void()>&);
    void runTool(CBrannockView& view, BuildCommand command);
    void startDosBox(const std::string& workingPath, const std::string& dosCommand);
    void runInMachine(const std::string& workingPath, const std::string& buildName);

    QWidget* m_window;
    OutputModel& m_output;
    std::string m_installFolder;
    std::string m_dosBox;
    std::function<void(CBrannockView&)> m_afterAssemble;
    std::function<int()> m_runTarget;
    bool m_busy = false;
};

// Binds assemble (32777), link (32787), debug (32793), run (32779) and the DOS
// prompt (32796): the first four act on the active editor view and need one;
// all wait while a tool runs. `workingPath` answers the settings' working
// folder; `showDebugHelp` puts the DEBUG command summary into the Output window
// before the debugger starts.
void InstallBuildCommands(CommandActions& actions, BuildUi& ui,
                          std::function<CBrannockView*()> activeView,
                          std::function<std::string()> workingPath,
                          std::function<void()> showDebugHelp);

} // namespace velkor
