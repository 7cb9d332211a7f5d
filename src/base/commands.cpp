// The command table, the menus, accelerator table 128 and the tool bars as data.
#include "base/commands.h"

#include <algorithm>

namespace velkor {

using namespace cmd;

// The prompt holds the status-bar text first and, after the first '\n', the tool tip. With no
// newline, find gives npos and substr keeps the whole prompt. Example: "建立新文档\n新建" gives "建立新文档".
std::string CommandSpec::statusPrompt() const {
    return prompt.substr(0, prompt.find('\n'));
}

// Returns the part after the first newline. It is empty when the prompt has no newline, as for
// ID_FILE_MRU_FILE1 ("打开该文档") or the empty prompt of ID_RECOLOUR.
std::string CommandSpec::toolTip() const {
    const auto newline = prompt.find('\n');
    return newline == std::string::npos ? std::string() : prompt.substr(newline + 1);
}

// Built once, on the first call, as a function-local static and returned by reference, so the
// pointers FindCommand hands out stay valid for the rest of the program. Entries that give only
// id, text and prompt take CommandSpec's defaults for the remaining fields. Menu texts carry their
// accelerator hint after a tab, which item() copies into the menus and PlainMenuText strips.
const std::vector<CommandSpec>& Commands() {
    using enum Availability;
    // The framework's commands carry its usual Chinese prompts; the program's
    // own carry the prompts of its string table.
    static const std::vector<CommandSpec> table = {
        {ID_FILE_NEW, "新建(&N)\tCtrl+N", "建立新文档\n新建"},
        {ID_FILE_OPEN, "打开(&O)...\tCtrl+O", "打开一个现有文档\n打开"},
        {ID_FILE_CLOSE, "关闭(&C)", "关闭活动文档\n关闭"},
        {ID_FILE_SAVE, "保存(&S)\tCtrl+S", "保存活动文档\n保存"},
        {ID_FILE_SAVE_AS, "另存为(&A)...", "用新名称保存活动文档\n另存为"},
        {ID_FILE_PRINT, "打印(&P)...\tCtrl+P", "打印活动文档\n打印"},
        {ID_FILE_PRINT_PREVIEW, "打印预览(&V)", "显示整页\n打印预览"},
        {ID_FILE_PRINT_SETUP, "打印设置(&R)...", "改变打印机及打印选项\n打印设置"},
        {ID_FILE_MRU_FILE1, "最近文件", "打开该文档"},
        {ID_APP_EXIT, "退出(&X)", "退出应用程序;提示保存文档\n退出"},
        {ID_WIZARD, "Velkor Wizard 向导\tCtrl+W",
         "Velkor Wizard 汇编代码自动生成向导\nVelkor Wizard 汇编代码自动生成向导", Works},
        {ID_DOS_PROMPT, "MS-DOS环境", "激活MS DOS命令行模式\n激活MS DOS命令行模式", Works},

        {ID_EDIT_UNDO, "撤消(&U)\tCtrl+Z", "撤消最后一步操作\n撤消"},
        {ID_EDIT_REDO, "重做(&R)\tCtrl+Y", "重新执行先前已撤消的操作\n重新执行"},
        {ID_EDIT_CUT, "剪切(&T)\tCtrl+X", "剪切被选对象并将其置于剪贴板上\n剪切"},
        {ID_EDIT_COPY, "复制(&C)\tCtrl+C", "复制被选对象并将其置于剪贴板上\n复制"},
        {ID_EDIT_PASTE, "粘贴(&P)\tCtrl+V", "插入剪贴板内容\n粘贴"},
        {ID_EDIT_SELECT_ALL, "全选(&L)\tCtrl+A", "选择整个文档\n全选"},
        {ID_EDIT_FIND, "查找(&F)...\tCtrl+F", "查找指定的正文\n查找"},
        {ID_EDIT_REPEAT, "查找下一个(&I)\tF3", "重复上一步操作\n重复"},
        {ID_EDIT_REPLACE, "替换(&E)\tCtrl+H", "用不同的正文替换指定的正文\n替换"},

        {ID_VIEW_TOOLBAR, "工具栏(&T)", "显示或隐藏工具栏\n显隐工具栏", Works, true},
        {ID_EXECUTE_TOOLBAR, "执行工具条", "显示或隐藏执行工具条\n显隐执行工具条", Works, true},
        {ID_HELP_TOOLBAR, "帮助工具条", "显示或隐藏帮助工具条\n显隐帮助工具条", Works, true},
        {ID_VIEW_STATUS_BAR, "状态栏(&S)", "显示或隐藏状态栏\n显隐状态栏", Works, true},
        {ID_ASM_HELP, "Asm指令帮助(&A)",
         "在Output窗口中显示Asm指令帮助\n在Output窗口中显示Asm指令帮助", Works, true},
        {ID_DEBUG_HELP, "Debug指令帮助(&D)",
         "在Output窗口中显示Debug指令帮助\n在Output窗口中显示Debug指令帮助", Works, true},
        {ID_VERSION_INFO, "版本信息(&V)", "在Output窗口中显示版本信息\n在Output窗口中显示版本信息",
         Works, true},
        {ID_ASCII_TABLE, "ASCII码表(&I)\tCtrl+I", "查看ASCII码表\n查看ASCII码表"},
        {ID_VIEW_WORKSPACE, "&Workspace\tAlt+W",
         "显示或隐藏 Workspace窗口\n显示或隐藏 Workspace窗口", Works, true},
        {ID_VIEW_OUTPUT, "&Output\tAlt+O", "显示或隐藏 Output窗口\n显示或隐藏 Output窗口", Works,
         true},
        {ID_REFRESH_SYMBOLS, "刷新定位列表",
         "刷新定位变量、过程及标号的列表\n刷新定位变量、过程及标号的列表"},
        {ID_FULL_SCREEN, "全屏显示(&F)", "切换全屏显示模式\n切换全屏显示模式", Works, true},

        {ID_ASSEMBLE, "汇编源程序(&A)\tCtrl+M",
         "对源程序汇编生成目标文件\n对源程序汇编生成目标文件", Works},
        {ID_LINK, "链接目标码(&L)\tCtrl+L",
         "链接目标文件生成可执行程序\n链接目标文件生成可执行程序", Works},
        {ID_DEBUG, "调试程序(&D)\tCtrl+D", "使用Debug命令调试程序\n使用Debug命令调试程序", Works},
        {ID_RUN, "运行程序(&E)\tCtrl+E", "运行最终的可执行程序\n运行最终的可执行程序", Works},

        {ID_BASE_FONT, "基本字体(&F)", "设置编辑器缺省的字体\n设置编辑器缺省的字体"},
        {ID_COLOUR_SCHEME, "语法着色(&C)\tCtrl+R", "定制你的语法着色方案\n定制你的语法着色方案",
         Works},
        {ID_RECOLOUR, "重新着色(&R)", ""},
        {ID_OPTIONS, "基本环境设置(&O)\tCtrl+B", "Velkor的基本设置\nVelkor的基本设置", Works},

        {ID_WINDOW_NEW, "新建窗口(&N)", "为活动文档打开另一个窗口\n新建窗口"},
        {ID_WINDOW_CASCADE, "层叠(&C)", "以重叠方式排列窗口\n层叠窗口"},
        {ID_WINDOW_TILE_HORZ, "横向平铺(&T)", "以非重叠的平铺方式排列窗口\n平铺窗口"},
        {ID_WINDOW_TILE_VERT, "纵向平铺(&T)", "以非重叠的平铺方式排列窗口\n平铺窗口"},
        {ID_WINDOW_ARRANGE, "排列图标(&A)", "将图标排列在窗口底部\n排列图标"},

        {ID_APP_ABOUT, "关于 Velkor(&A)...", "显示程序信息、版本号和版权\n关于", Works},

        {ID_CANCEL_EDIT_CNTR, "", "", NoHandler},
        {ID_NEXT_PANE, "", "切换到下一个窗格\n下一窗格", NoHandler},
        {ID_PREV_PANE, "", "切换回前一个窗格\n前一窗格", NoHandler},
        {ID_OLE_EDIT_PROPERTIES, "", "", NoHandler},
    };
    // The same vector on every call; callers must not expect a copy they could change.
    return table;
}

// A linear search over the table in declaration order. The first entry with the id wins, and null
// comes back for any id the table lacks, so callers must check before dereferencing.
const CommandSpec* FindCommand(int id) {
    const auto& table = Commands();
    const auto found =
        std::find_if(table.begin(), table.end(), [id](const CommandSpec& c) { return c.id == id; });
    // The pointer refers into the static table, never to a temporary.
    return found == table.end() ? nullptr : &*found;
}

namespace {

// An item given no text takes the command's menu text from the table, including its
// "\tCtrl+N"-style hint. An id missing from the table leaves the text empty. An explicit text
// always wins, as the bar menus below use to show shorter or different labels.
MenuEntry item(int id, std::string text = {}) {
    if (text.empty())
        if (const CommandSpec* definition = FindCommand(id))
            text = definition->text;
    return {MenuEntry::Command, id, std::move(text), {}};
}

// A separator carries id 0, no text and no children.
MenuEntry separator() {
    return {MenuEntry::Separator, 0, {}, {}};
}

// Popups have id 0; only their text and children matter.
MenuEntry popup(std::string text, std::vector<MenuEntry> children) {
    return {MenuEntry::Popup, 0, std::move(text), std::move(children)};
}

// Shared by both frame menus. The list is returned by value because each caller appends its own
// tail: the main-frame menu adds Options, the document menu adds Full screen.
std::vector<MenuEntry> viewEntriesUpToRefresh() {
    return {item(ID_VIEW_TOOLBAR),
            item(ID_VIEW_STATUS_BAR),
            separator(),
            item(ID_ASM_HELP),
            item(ID_DEBUG_HELP),
            item(ID_VERSION_INFO),
            item(ID_ASCII_TABLE),
            separator(),
            item(ID_VIEW_WORKSPACE),
            item(ID_VIEW_OUTPUT),
            separator(),
            item(ID_REFRESH_SYMBOLS)};
}

// Both the main-frame and the document menus use this same Help popup.
MenuEntry helpPopup() {
    return popup("帮助(&H)", {item(ID_VERSION_INFO), separator(), item(ID_APP_ABOUT)});
}

// Has only the File, View and Help popups, and its File popup lacks Close, Save, Save As, Print
// and Print Preview. Options here shows "基本设置(&O)" instead of the table's "基本环境设置(&O)", so the
// Ctrl+B hint has to be written out again.
std::vector<MenuEntry> mainFrameMenu() {
    auto view = viewEntriesUpToRefresh();
    view.push_back(separator());
    view.push_back(item(ID_OPTIONS, "基本设置(&O)\tCtrl+B"));
    return {
        popup("文件(&F)",
              {item(ID_FILE_NEW), item(ID_FILE_OPEN), separator(), item(ID_WIZARD), separator(),
               item(ID_FILE_PRINT_SETUP), separator(), item(ID_FILE_MRU_FILE1), separator(),
               item(ID_DOS_PROMPT), item(ID_APP_EXIT)}),
        popup("查看(&V)", std::move(view)),
        helpPopup(),
    };
}

// Holds all seven popups, with the edit, build, settings and window commands. Its View popup ends
// with Full screen where the main-frame menu ends with Options.
std::vector<MenuEntry> documentMenu() {
    auto view = viewEntriesUpToRefresh();
    view.push_back(separator());
    view.push_back(item(ID_FULL_SCREEN));
    return {
        popup("文件(&F)", {item(ID_FILE_NEW), item(ID_FILE_OPEN), item(ID_FILE_CLOSE),
                           item(ID_FILE_SAVE), item(ID_FILE_SAVE_AS), separator(), item(ID_WIZARD),
                           separator(), item(ID_FILE_PRINT), item(ID_FILE_PRINT_PREVIEW),
                           item(ID_FILE_PRINT_SETUP), separator(), item(ID_FILE_MRU_FILE1),
                           separator(), item(ID_DOS_PROMPT), item(ID_APP_EXIT)}),
        popup("编辑(&E)",
              {item(ID_EDIT_UNDO), item(ID_EDIT_REDO), separator(), item(ID_EDIT_CUT),
               item(ID_EDIT_COPY), item(ID_EDIT_PASTE), item(ID_EDIT_SELECT_ALL), separator(),
               item(ID_EDIT_FIND), item(ID_EDIT_REPEAT), item(ID_EDIT_REPLACE)}),
        popup("查看(&V)", std::move(view)),
        popup("汇编(&R)", {item(ID_ASSEMBLE), item(ID_LINK), item(ID_DEBUG), item(ID_RUN)}),
        popup("设置(&O)",
              {item(ID_BASE_FONT), item(ID_COLOUR_SCHEME), item(ID_RECOLOUR), item(ID_OPTIONS)}),
        popup("窗口(&W)", {item(ID_WINDOW_NEW), item(ID_WINDOW_CASCADE), item(ID_WINDOW_TILE_HORZ),
                           item(ID_WINDOW_TILE_VERT), separator(), item(ID_WINDOW_ARRANGE)}),
        helpPopup(),
    };
}

// The Workspace bar's own menu: its visibility and the navigation list.
std::vector<MenuEntry> workspaceBarMenu() {
    // ID_VIEW_WORKSPACE appears here as "隐藏(&H)", so the same command that toggles the bar reads
    // as Hide inside the bar's own menu.
    return {popup("Workspace",
                  {item(ID_REFRESH_SYMBOLS), separator(), item(ID_VIEW_WORKSPACE, "隐藏(&H)")})};
}

// The Output bar's menu: the three information texts, then its visibility.
std::vector<MenuEntry> outputBarMenu() {
    // The explicit texts put '&' before the first letter and carry no accelerator hints.
    // ID_VERSION_INFO is relabelled with a name that differs from the View menu's "版本信息(&V)".
    return {
        popup("Output", {item(ID_ASM_HELP, "&Asm指令帮助"), item(ID_DEBUG_HELP, "&Debug指令帮助"),
                         item(ID_VERSION_INFO, "&Drammel版本信息"), separator(),
                         item(ID_VIEW_OUTPUT, "隐藏(&H)")})};
}

// The bar and status items get short explicit labels without hints. Workspace and Output keep
// their table texts, so they still show their Alt+W and Alt+O hints.
std::vector<MenuEntry> barsMenu() {
    return {
        popup("&ToolBars",
              {item(ID_VIEW_TOOLBAR, "常用工具条"), item(ID_EXECUTE_TOOLBAR, "执行工具条"),
               item(ID_HELP_TOOLBAR, "帮助工具条"), separator(), item(ID_VIEW_STATUS_BAR, "状态条"),
               separator(), item(ID_VIEW_WORKSPACE), item(ID_VIEW_OUTPUT)})};
}

} // namespace

// All five menus are built together on the first call, whichever resource was asked for, and live
// as statics afterwards. An unknown resource gets the empty list rather than null, so callers can
// always iterate the result.
const std::vector<MenuEntry>& Menu(int resource) {
    static const std::vector<MenuEntry> main = mainFrameMenu();
    static const std::vector<MenuEntry> document = documentMenu();
    static const std::vector<MenuEntry> workspace = workspaceBarMenu();
    static const std::vector<MenuEntry> output = outputBarMenu();
    static const std::vector<MenuEntry> bars = barsMenu();
    static const std::vector<MenuEntry> none;
    switch (resource) {
    case menu::kMainFrame:
        return main;
    case menu::kDocument:
        return document;
    case menu::kWorkspaceBar:
        return workspace;
    case menu::kOutputBar:
        return output;
    case menu::kBars:
        return bars;
    default:
        return none;
    }
}

// Several keys may lead to one command: Ctrl+Z and Alt+Backspace both undo, and Shift+Del,
// Ctrl+Ins and Shift+Ins repeat cut, copy and paste. Esc, F6, Shift+F6 and Alt+Return reach
// commands marked NoHandler in the table. Ctrl+T reaches ID_RECOLOUR although that command's menu
// text shows no hint.
const std::vector<Accelerator>& AcceleratorTable() {
    static const std::vector<Accelerator> table = {
        {"Ctrl+A", ID_EDIT_SELECT_ALL},
        {"Ctrl+B", ID_OPTIONS},
        {"Ctrl+C", ID_EDIT_COPY},
        {"Ctrl+D", ID_DEBUG},
        {"Ctrl+E", ID_RUN},
        {"Ctrl+F", ID_EDIT_FIND},
        {"Ctrl+H", ID_EDIT_REPLACE},
        {"Ctrl+I", ID_ASCII_TABLE},
        {"Ctrl+L", ID_LINK},
        {"Ctrl+M", ID_ASSEMBLE},
        {"Ctrl+N", ID_FILE_NEW},
        {"Ctrl+O", ID_FILE_OPEN},
        {"Ctrl+P", ID_FILE_PRINT},
        {"Ctrl+R", ID_COLOUR_SCHEME},
        {"Ctrl+S", ID_FILE_SAVE},
        {"Ctrl+T", ID_RECOLOUR},
        {"Ctrl+V", ID_EDIT_PASTE},
        {"Ctrl+W", ID_WIZARD},
        {"Ctrl+X", ID_EDIT_CUT},
        {"Ctrl+Y", ID_EDIT_REDO},
        {"Ctrl+Z", ID_EDIT_UNDO},
        {"Alt+Backspace", ID_EDIT_UNDO},
        {"Shift+Del", ID_EDIT_CUT},
        {"Ctrl+Ins", ID_EDIT_COPY},
        {"Shift+Ins", ID_EDIT_PASTE},
        {"Esc", ID_CANCEL_EDIT_CNTR},
        {"F3", ID_EDIT_REPEAT},
        {"F6", ID_NEXT_PANE},
        {"Shift+F6", ID_PREV_PANE},
        {"Alt+Return", ID_OLE_EDIT_PROPERTIES},
    };
    return table;
}

// The zeros split each list into groups of buttons, just as separator() gives id 0 in the menus.
// The order of ids is the order of the buttons on the bar.
const std::vector<int>& ToolBarButtons(int resource) {
    static const std::vector<int> standard = {ID_FILE_NEW,
                                              ID_FILE_OPEN,
                                              ID_FILE_SAVE,
                                              0,
                                              ID_EDIT_CUT,
                                              ID_EDIT_COPY,
                                              ID_EDIT_PASTE,
                                              0,
                                              ID_EDIT_UNDO,
                                              ID_EDIT_REDO,
                                              0,
                                              ID_FILE_PRINT,
                                              0,
                                              ID_APP_ABOUT};
    // The execute bar mixes the settings, bar-visibility, DOS-prompt and build commands in one
    // row.
    static const std::vector<int> execute = {ID_BASE_FONT,
                                             ID_COLOUR_SCHEME,
                                             ID_OPTIONS,
                                             0,
                                             ID_VIEW_WORKSPACE,
                                             ID_VIEW_OUTPUT,
                                             ID_FULL_SCREEN,
                                             0,
                                             ID_DOS_PROMPT,
                                             0,
                                             ID_ASSEMBLE,
                                             ID_LINK,
                                             0,
                                             ID_DEBUG,
                                             ID_RUN};
    // The help bar groups the wizard, the three Output texts, the symbol refresh and the ASCII
    // table.
    static const std::vector<int> help = {ID_WIZARD,       0, ID_ASM_HELP,        ID_DEBUG_HELP,
                                          ID_VERSION_INFO, 0, ID_REFRESH_SYMBOLS, 0,
                                          ID_ASCII_TABLE};
    // A subset of the execute bar: the Workspace, Output and Full screen toggles, then assemble,
    // link, debug and run.
    static const std::vector<int> fullScreen = {
        ID_VIEW_WORKSPACE, ID_VIEW_OUTPUT, ID_FULL_SCREEN, 0, ID_ASSEMBLE, ID_LINK, 0,
        ID_DEBUG,          ID_RUN};
    // Unknown resources get this empty list, never null.
    static const std::vector<int> none;
    switch (resource) {
    case toolbar::kStandard:
        return standard;
    case toolbar::kExecute:
        return execute;
    case toolbar::kHelp:
        return help;
    case toolbar::kFullScreen:
        return fullScreen;
    default:
        return none;
    }
}

// Each known bar has a fixed Chinese title; any other resource gives an empty string.
std::string ToolBarTitle(int resource) {
    switch (resource) {
    case toolbar::kStandard:
        return "常用工具条";
    case toolbar::kExecute:
        return "执行工具条";
    case toolbar::kHelp:
        return "帮助工具条";
    case toolbar::kFullScreen:
        return "全屏工具条";
    default:
        return {};
    }
}

// The text is cut at the first tab to drop the accelerator hint, then every '&' is removed.
// Example: "打开(&O)...\tCtrl+O" becomes "打开(O)...", and "&Workspace\tAlt+W" becomes "Workspace". A
// doubled "&&" also vanishes entirely.
std::string PlainMenuText(const std::string& text) {
    std::string plain = text.substr(0, text.find('\t'));
    std::erase(plain, '&');
    return plain;
}

} // namespace velkor
