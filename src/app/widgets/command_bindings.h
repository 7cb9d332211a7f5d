// Binds the commands whose dialogs and tools live outside the main window:
// the program wizard, options, colour scheme, About box, and the build and
// run commands, each to the active editor view where it needs one.
#pragma once

namespace velkor {

class CBrannockApp;
class CMainFrame;

// Call once, after the main window and the application object exist.
void BindDialogAndToolCommands(CMainFrame& frame, CBrannockApp& documents);

} // namespace velkor
