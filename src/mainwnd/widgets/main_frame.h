// CMainFrame: the main window. It builds the menus, the three tool bars and
// the status bar from the command table, hosts the Workspace bar (navigation
// and file trees) and the Output bar around the document area, keeps the
// settings copy and the Output window's model, restores the bar layout at
// start and saves it at close, and carries the window-wide commands (bars,
// information texts, full screen, ASCII table). Documents are opened by the
// application, which adds their frames with addChild().
#pragma once

#include "base/output_model.h"
#include "base/widgets/command_actions.h"
#include "editor/source_marks.h"
#include "mainwnd/frame_rules.h"
#include "navigation/navigation_model.h"
#include "settings/app_settings.h"

#include <QMainWindow>

#include <array>
#include <memory>

class QLabel;
class QMenu;
class QMenuBar;
class QMdiSubWindow;
class QToolBar;

namespace velkor {

class CAsciiTableDialog;
class CBrannockView;
class CChildFrame;
class CMdiClient;
class COutputBar;
class CTreeViewClass;
class CTreeViewFile;

class CMainFrame final : public QMainWindow, public WorkingFolderAsker {
    Q_OBJECT

public:
    static constexpr int kWorkspaceBarId = 32771;
    static constexpr const char* kLayoutGroup = "General";
    static constexpr int kStatusPanes = 8;

    // Creation: settings, bars, trees, the version history, the saved layout.
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    CommandActions& actions() { return *m_actions; }
    MainFrameSettings& frameSettings() { return m_frameSettings; }
    const AppSettings& settings() const { return m_frameSettings.m_settings; }
    OutputModel& output() { return m_output; }
    NavigationModel& navigation() { return m_navigation; }
    CMdiClient* mdiClient() const { return m_mdiClient; }
    COutputBar* outputBar() const { return m_outputBar; }
    QDockWidget* workspaceBar() const { return m_workspaceBar; }
    QToolBar* toolBar(int resource) const;
    QLabel* statusPane(int index) const { return m_panes[static_cast<std::size_t>(index)]; }

    CTreeViewClass* m_pClassView = nullptr;
    CTreeViewFile* m_pFileView = nullptr;

    // Shows a document's frame in the document area, maximised and active.
    void addChild(CChildFrame* child);
    CChildFrame* activeChild() const;
    CBrannockView* activeView() const;
    QList<CChildFrame*> children() const;

    // The Output window's writers.
    void SetOutputColumns(std::string heading0, std::string heading1, bool swap);
    int AddOutputLine(const OutputLine& row, bool atTop);
    void ShowProgrammingHelp();
    void ShowDebugHelp();
    void ShowVersionInfo();

    // After `assembled` was assembled in `workingFolder`: the messages now in
    // the Output window become marks on their lines, in the assembled document
    // and in the open files it includes; the marks of the last assembly go.
    void ShowSourceMarks(CBrannockView& assembled, const std::string& workingFolder);
    // F4 and Shift+F4: the next or previous message's line, its row selected.
    void GoToNextMessage();
    void GoToPreviousMessage();

    // The screen width the texts and bar sizes depend on.
    int screenWidth() const { return m_screenWidth; }

    // The bar layout under "General" (tool bars excluded: they always start in their row).
    void LoadBarState();
    void SaveBarState();

    std::optional<std::string> askWorkingFolder(const std::string& prompt,
                                                const std::string& startFolder) override;

    // Everything the close handler writes, without closing (also used by tests).
    void saveOnClose();

    bool isFullScreenMode() const { return m_fullScreen.active(); }
    QWidget* fullScreenBar() const { return m_pFullScreenBar; }

signals:
    // The menu bar was filled again (a document opened or the last one closed): other parts
    // add their entries to it.
    void menuBarFilled(QMenuBar* bar);

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QMenu* createPopupMenu() override;

private:
    void createToolBars();
    void createStatusBar();
    void createWorkspaceBar();
    void createOutputBar();
    void dockToolBarsInOneRow();
    void installCommands();
    void installEditCommands();
    void installWindowCommands();
    void onSubWindowActivated(QMdiSubWindow* window);
    void onOutputClicked();
    void goToDefinition(const std::string& symbol);
    void toggleFullScreen();
    void showAsciiTable();
    void updateMenuBar();
    void fillWindowList(QMenu* menu);
    void markDocument(CChildFrame* child, bool assembled);
    void goToSourceMark(std::optional<int> id);
    void updateTitle();

    std::unique_ptr<CommandActions> m_actions;
    MainFrameSettings m_frameSettings;
    OutputModel m_output;
    NavigationModel m_navigation;
    SourceMarkList m_sourceMarks;
    std::string m_marksFolder;           // the working folder of the assembly that made the marks
    std::vector<OutputLine> m_marksRows; // the Output rows the marks were made from
    // A document brought forward to show a message keeps the messages in the
    // Output window (instead of the programming help).
    CChildFrame* m_keepOutputFor = nullptr;
    int m_screenWidth = 0;

    std::array<QToolBar*, 3> m_toolBars{};
    std::array<QLabel*, kStatusPanes> m_panes{};
    COutputBar* m_outputBar = nullptr;
    QDockWidget* m_workspaceBar = nullptr;
    CMdiClient* m_mdiClient = nullptr;
    ActiveChildTracker m_activeChild;
    int m_shownMenu = 0;

    FullScreenMode m_fullScreen;
    Qt::WindowStates m_normalState;
    QByteArray m_normalGeometry;
    QWidget* m_pFullScreenBar = nullptr;
};

} // namespace velkor
