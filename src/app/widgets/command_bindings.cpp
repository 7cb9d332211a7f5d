// Command handlers that join the main window to the dialogs and the toolchain.
#include "app/widgets/command_bindings.h"

#include "app/widgets/brannock_app.h"
#include "build/build_commands.h"
#include "build/tool_folder.h"
#include "build/widgets/build_ui.h"
#include "colourdlg/widgets/colour_scheme_dialog.h"
#include "debugmode/widgets/debug_mode.h"
#include "dressing/widgets/about_box.h"
#include "editor/widgets/editor_view.h"
#include "mainwnd/widgets/main_frame.h"
#include "options/widgets/options_sheet.h"
#include "wizard/widgets/wizard_dialog.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

namespace velkor {

void BindDialogAndToolCommands(CMainFrame& frame, CBrannockApp& documents) {
    CommandActions& actions = frame.actions();
    auto activeView = [&frame] { return frame.activeView(); };
    auto whenView = [activeView] { return CommandState{activeView() != nullptr, std::nullopt}; };

    actions.setHandler(cmd::ID_WIZARD, [&frame, &documents] {
        RunProgramWizard(
            &frame, &frame.navigation(), frame.frameSettings().m_settings,
            [&documents](const std::string& path) { documents.OpenDocumentFile(path); });
    });

    actions.setHandler(cmd::ID_OPTIONS, [&frame] {
        RunOptionsSheet(&frame, frame.frameSettings(),
                        [&frame](const AppSettings& settings, bool caseChanged) {
                            // Only the active editor is told; others keep their copies.
                            if (CBrannockView* view = frame.activeView()) {
                                view->reloadSettings(EditorSettingsFrom(settings));
                                if (caseChanged)
                                    view->recolourAll();
                            }
                        });
    });

    actions.setHandler(cmd::ID_COLOUR_SCHEME, [&frame] {
        CBrannockView* view = frame.activeView();
        if (view == nullptr)
            return;
        ColourScheme& scheme = view->controller().colourScheme();
        if (RunColourSchemeDialog(&frame, scheme))
            view->recolourAll();
        // Written back whether the dialog ended with OK or Cancel.
        scheme.StoreAll();
    });
    actions.setUpdater(cmd::ID_COLOUR_SCHEME, whenView);

    actions.setHandler(cmd::ID_APP_ABOUT, [&frame] { ShowAboutBox(&frame); });

    // Lives as long as the main window; the tools sit beside the program or,
    // installed, in its private tool folder.
    auto* build = new BuildUi(&frame, frame.output(),
                              ToolFolder(QCoreApplication::applicationDirPath().toStdString()));
    QObject::connect(&frame, &QObject::destroyed, [build] { delete build; });
    build->setRunTarget([&frame] { return frame.settings().m_nRunTarget; });
    build->setAfterAssemble([&frame](CBrannockView& view) {
        frame.ShowSourceMarks(view, view.controller().settings().m_strWorkingPath);
    });
    InstallBuildCommands(
        actions, *build, activeView, [&frame] { return frame.settings().m_strWorkingPath; },
        [&frame] { frame.ShowDebugHelp(); });

    // The visual debugging mode: its commands at the end of the 汇编 menu (filled again with
    // each menu bar) and its own tool bar; the build commands above assemble and link for it.
    auto* prompts = new MessageBoxDebugPrompts(&frame);
    QObject::connect(&frame, &QObject::destroyed, [prompts] { delete prompts; });
    auto* debugging =
        new DebugMode(&frame,
                      {activeView, [build](CBrannockView& view) { build->assemble(view); },
                       [build](CBrannockView& view) { build->link(view); },
                       [](CBrannockView& view) {
                           return WorkingFolder(view.controller().settings().m_strWorkingPath);
                       },
                       [&frame](const QString& text) { frame.statusBar()->showMessage(text); }},
                      *prompts);
    const auto addDebugMenu = [&frame, debugging](QMenuBar* bar) {
        QAction* assemble = frame.actions().action(cmd::ID_ASSEMBLE);
        for (QAction* entry : bar->actions())
            if (QMenu* popup = entry->menu(); popup && popup->actions().contains(assemble))
                debugging->addToMenu(popup);
    };
    QObject::connect(&frame, &CMainFrame::menuBarFilled, debugging, addDebugMenu);
    addDebugMenu(frame.menuBar());
    actions.updateStates();
}

} // namespace velkor
