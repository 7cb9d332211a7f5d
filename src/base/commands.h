// The command table of the main window: every command once (number, menu text,
// status-bar prompt and tool tip, whether it works yet), the menus built from
// it (128 without a document, 129 with one, the bar menus 137, 138 and 144),
// accelerator table 128 and the four tool bars. Widgets create one action per
// command from this table and only refer to it when they fill menus and bars.
#pragma once

#include <string>
#include <vector>

namespace velkor {

// Command numbers, named as the framework and the resource script name them.
namespace cmd {
inline constexpr int ID_CANCEL_EDIT_CNTR = 32768;
inline constexpr int ID_VIEW_WORKSPACE = 32771;
inline constexpr int ID_VIEW_OUTPUT = 32772;
inline constexpr int ID_BASE_FONT = 32774;
inline constexpr int ID_RECOLOUR = 32775;
inline constexpr int ID_COLOUR_SCHEME = 32776;
inline constexpr int ID_ASSEMBLE = 32777;
inline constexpr int ID_RUN = 32779;
inline constexpr int ID_LINK = 32787;
inline constexpr int ID_DEBUG = 32793;
inline constexpr int ID_WIZARD = 32795;
inline constexpr int ID_DOS_PROMPT = 32796;
inline constexpr int ID_ASM_HELP = 32797;
inline constexpr int ID_DEBUG_HELP = 32798;
inline constexpr int ID_VERSION_INFO = 32799;
inline constexpr int ID_OPTIONS = 32802;
inline constexpr int ID_REFRESH_SYMBOLS = 32803;
inline constexpr int ID_FULL_SCREEN = 32804;
inline constexpr int ID_ASCII_TABLE = 32827;
inline constexpr int ID_EXECUTE_TOOLBAR = 144;
inline constexpr int ID_HELP_TOOLBAR = 158;
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 57604;
inline constexpr int ID_FILE_PRINT_SETUP = 57606;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr int ID_FILE_MRU_FILE1 = 57616;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_FIND = 57636;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_REPEAT = 57640;
inline constexpr int ID_EDIT_REPLACE = 57641;
inline constexpr int ID_EDIT_SELECT_ALL = 57642;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_EDIT_REDO = 57644;
inline constexpr int ID_WINDOW_NEW = 57648;
inline constexpr int ID_WINDOW_ARRANGE = 57649;
inline constexpr int ID_WINDOW_CASCADE = 57650;
inline constexpr int ID_WINDOW_TILE_HORZ = 57651;
inline constexpr int ID_WINDOW_TILE_VERT = 57652;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;
inline constexpr int ID_OLE_EDIT_PROPERTIES = 57860;
inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;
} // namespace cmd

enum class Availability {
    Works,     // handled by this program
    NoHandler, // only an accelerator names it and nothing handles it
};

struct CommandSpec {
    int id = 0;
    std::string text;   // menu text; after "\t" the accelerator as the menu shows it
    std::string prompt; // status-bar prompt, "\n", tool tip; empty when none
    Availability availability = Availability::Works;
    bool checkable = false;

    std::string statusPrompt() const; // the part before "\n"
    std::string toolTip() const;      // the part after "\n"
};

const std::vector<CommandSpec>& Commands();
// Null when the number names no command.
const CommandSpec* FindCommand(int id);

// One menu: popups hold entries; an entry is a command (with the text this
// menu shows, which may differ from the command's own), a separator or a popup.
struct MenuEntry {
    enum Kind { Command, Separator, Popup } kind = Command;
    int id = 0;
    std::string text;
    std::vector<MenuEntry> children; // Popup only
};

namespace menu {
inline constexpr int kMainFrame = 128; // no document open
inline constexpr int kDocument = 129;  // a document open
inline constexpr int kWorkspaceBar = 137;
inline constexpr int kOutputBar = 138;
inline constexpr int kBars = 144;
} // namespace menu

// The popups of a menu bar (128, 129) or the one popup of a context menu
// (137, 138, 144). Empty for other numbers.
const std::vector<MenuEntry>& Menu(int resource);

struct Accelerator {
    std::string keys; // portable key sequence text ("Ctrl+N", "Shift+Del", "Alt+Return")
    int id = 0;
};

const std::vector<Accelerator>& AcceleratorTable();

// Tool bars by resource: 128 standard, 144 execute, 158 help, 145 full screen.
// 0 stands for a separator.
namespace toolbar {
inline constexpr int kStandard = 128;
inline constexpr int kExecute = 144;
inline constexpr int kHelp = 158;
inline constexpr int kFullScreen = 145;
inline constexpr int kButtonSize = 19;
} // namespace toolbar

const std::vector<int>& ToolBarButtons(int resource);
// The bar names as menu 144 shows them.
std::string ToolBarTitle(int resource);

// The text of a menu entry without its accelerator part and without "&".
std::string PlainMenuText(const std::string& text);

} // namespace velkor
