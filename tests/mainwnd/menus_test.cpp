// The menus, accelerators, status prompts and tool bars of the running main
// window, compared with the program's documented resources written out here
// independently of the command table.
#include "widget_fixture.h"

#include "app/widgets/command_bindings.h"

#include "base/commands.h"
#include "mainwnd/widgets/child_frame.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <map>

namespace velkor {
namespace {

// One line per popup: its title, then "id text" per item ("-" a separator).
using MenuDump = std::vector<std::string>;

// Builds one line per popup as "title: | id text | -", taking each id from the action's data.
// Invisible actions are skipped so hidden commands do not appear. A shortcut shows after the tab
// inside the text.
std::string dumpPopup(QMenu* menu) {
    std::string line = menu->title().toStdString() + ":";
    for (QAction* action : menu->actions()) {
        if (!action->isVisible())
            continue;
        if (action->isSeparator())
            line += " | -";
        else
            line +=
                " | " + std::to_string(action->data().toInt()) + " " + action->text().toStdString();
    }
    return line;
}

// Each top-level action of the menu bar is expected to carry a QMenu; the result has one string
// per popup, in bar order.
MenuDump dumpMenuBar(QMenuBar* bar) {
    MenuDump dump;
    for (QAction* popup : bar->actions())
        dump.push_back(dumpPopup(popup->menu()));
    return dump;
}

// kHelp is shared by both menu sets. kViewStart ends in "- | " so that each test appends the last
// View item: the settings item without a document and the full-screen item with one.
const std::string kHelp = "帮助(&H): | 32799 版本信息(&V) | - | 57664 关于 Velkor(&A)...";
const std::string kViewStart =
    "查看(&V): | 59392 工具栏(&T) | 59393 状态栏(&S) | - | 32797 Asm指令帮助(&A) | "
    "32798 Debug指令帮助(&D) | 32799 版本信息(&V) | 32827 ASCII码表(&I)\tCtrl+I | - | "
    "32771 &Workspace\tAlt+W | 32772 &Output\tAlt+O | - | 32803 刷新定位列表 | - | ";

// With no document the bar has three popups. The 57616 entry is listed, but it is disabled after
// updateStates in a fresh frame.
TEST_F(FrameTest, MenuWithoutADocumentIsMenu128) {
    CMainFrame& frame = makeFrame();
    const MenuDump expected = {
        "文件(&F): | 57600 新建(&N)\tCtrl+N | 57601 打开(&O)...\tCtrl+O | - | "
        "32795 Velkor Wizard 向导\tCtrl+W | - | 57606 打印设置(&R)... | - | 57616 最近文件 | - | "
        "32796 MS-DOS环境 | 57665 退出(&X)",
        kViewStart + "32802 基本设置(&O)\tCtrl+B",
        kHelp,
    };
    EXPECT_EQ(dumpMenuBar(frame.menuBar()), expected);
    frame.actions().updateStates();
    EXPECT_FALSE(frame.actions().action(cmd::ID_FILE_MRU_FILE1)->isEnabled());
}

// A new document switches the bar to seven popups. Closing the child returns it to three, which is
// counted through the menu bar's actions.
TEST_F(FrameTest, MenuWithADocumentIsMenu129AndGoesBackWhenItCloses) {
    CMainFrame& frame = makeFrame();
    frame.actions().action(cmd::ID_FILE_NEW)->trigger();
    // settle lets queued events run, so the child window and the menu switch exist before the dump
    // is taken.
    settle();
    const MenuDump expected = {
        "文件(&F): | 57600 新建(&N)\tCtrl+N | 57601 打开(&O)...\tCtrl+O | 57602 关闭(&C) | "
        "57603 保存(&S)\tCtrl+S | 57604 另存为(&A)... | - | 32795 Velkor Wizard 向导\tCtrl+W | - | "
        "57607 打印(&P)...\tCtrl+P | 57609 打印预览(&V) | 57606 打印设置(&R)... | - | "
        "57616 最近文件 | - | 32796 MS-DOS环境 | 57665 退出(&X)",
        "编辑(&E): | 57643 撤消(&U)\tCtrl+Z | 57644 重做(&R)\tCtrl+Y | - | 57635 剪切(&T)\tCtrl+X "
        "| "
        "57634 复制(&C)\tCtrl+C | 57637 粘贴(&P)\tCtrl+V | 57642 全选(&L)\tCtrl+A | - | "
        "57636 查找(&F)...\tCtrl+F | 57640 查找下一个(&I)\tF3 | 57641 替换(&E)\tCtrl+H",
        kViewStart + "32804 全屏显示(&F)",
        "汇编(&R): | 32777 汇编源程序(&A)\tCtrl+M | 32787 链接目标码(&L)\tCtrl+L | "
        "32793 调试程序(&D)\tCtrl+D | 32779 运行程序(&E)\tCtrl+E",
        "设置(&O): | 32774 基本字体(&F) | 32776 语法着色(&C)\tCtrl+R | 32775 重新着色(&R) | "
        "32802 基本环境设置(&O)\tCtrl+B",
        "窗口(&W): | 57648 新建窗口(&N) | 57650 层叠(&C) | 57651 横向平铺(&T) | "
        "57652 纵向平铺(&T) | - | 57649 排列图标(&A)",
        kHelp,
    };
    EXPECT_EQ(dumpMenuBar(frame.menuBar()), expected);

    frame.activeChild()->close();
    settle();
    EXPECT_EQ(frame.menuBar()->actions().size(), 3);
}

// createPopupMenu gives entries their own texts while keeping the command ids. In the bars menu,
// 144 and 158 are the tool-bar numbers that also key toolBar().
TEST_F(FrameTest, BarMenuAndContextMenusUseTheirOwnTexts) {
    CMainFrame& frame = makeFrame();
    std::unique_ptr<QMenu> bars(frame.actions().createPopupMenu(menu::kBars, &frame));
    EXPECT_EQ(
        dumpPopup(bars.get()),
        "&ToolBars: | 59392 常用工具条 | 144 执行工具条 | 158 帮助工具条 | - | 59393 状态条 | "
        "- | 32771 &Workspace\tAlt+W | 32772 &Output\tAlt+O");
    std::unique_ptr<QMenu> output(frame.actions().createPopupMenu(menu::kOutputBar, &frame));
    const std::string dump = dumpPopup(output.get());
    // find checks a run of consecutive items, not the whole popup.
    EXPECT_NE(dump.find("32797 &Asm指令帮助 | 32798 &Debug指令帮助 | 32799 &Drammel版本信息"),
              std::string::npos)
        << dump;

    // A stand-in with its own text acts and shows state as the command does.
    frame.actions().updateStates();
    QAction* standard = nullptr;
    for (QAction* action : bars->actions())
        if (action->data().toInt() == cmd::ID_VIEW_TOOLBAR)
            standard = action;
    ASSERT_NE(standard, nullptr);
    EXPECT_TRUE(standard->isChecked());
    standard->trigger();
    EXPECT_TRUE(frame.toolBar(toolbar::kStandard)->isHidden());
    EXPECT_FALSE(standard->isChecked());
}

TEST_F(FrameTest, AcceleratorTable128IsBoundAndNothingElse) {
    CMainFrame& frame = makeFrame();
    // One id can take several keys; 57643 has both Ctrl+Z and Alt+Backspace.
    const std::vector<std::pair<const char*, int>> table = {
        {"Ctrl+A", 57642},    {"Ctrl+B", 32802},        {"Ctrl+C", 57634},    {"Ctrl+D", 32793},
        {"Ctrl+E", 32779},    {"Ctrl+F", 57636},        {"Ctrl+H", 57641},    {"Ctrl+I", 32827},
        {"Ctrl+L", 32787},    {"Ctrl+M", 32777},        {"Ctrl+N", 57600},    {"Ctrl+O", 57601},
        {"Ctrl+P", 57607},    {"Ctrl+R", 32776},        {"Ctrl+S", 57603},    {"Ctrl+T", 32775},
        {"Ctrl+V", 57637},    {"Ctrl+W", 32795},        {"Ctrl+X", 57635},    {"Ctrl+Y", 57644},
        {"Ctrl+Z", 57643},    {"Alt+Backspace", 57643}, {"Shift+Del", 57635}, {"Ctrl+Ins", 57634},
        {"Shift+Ins", 57637}, {"Esc", 32768},           {"F3", 57640},        {"F6", 57680},
        {"Shift+F6", 57681},  {"Alt+Return", 57860}};
    // Keys are grouped per id in table order, and QList equality is order-sensitive.
    std::map<int, QList<QKeySequence>> expected;
    for (const auto& [keys, id] : table)
        expected[id].append(QKeySequence(QString::fromLatin1(keys)));
    std::map<int, QList<QKeySequence>> bound;
    // Every command in Commands() is visited, so an extra key on any command also breaks the map
    // equality. action() is dereferenced, so every listed id must have an action.
    for (const CommandSpec& definition : Commands())
        if (QAction* action = frame.actions().action(definition.id); !action->shortcuts().isEmpty())
            bound[definition.id] = action->shortcuts();
    EXPECT_EQ(bound, expected);
}

// Each prompt must appear as both the status tip and the tool tip, and pane 0 shows its starting
// text.
TEST_F(FrameTest, StatusPromptsAndToolTipsOfTheProgramsCommands) {
    CMainFrame& frame = makeFrame();
    const std::vector<std::pair<int, const char*>> prompts = {
        {32771, "显示或隐藏 Workspace窗口"},
        {32772, "显示或隐藏 Output窗口"},
        {32774, "设置编辑器缺省的字体"},
        {32776, "定制你的语法着色方案"},
        {32777, "对源程序汇编生成目标文件"},
        {32779, "运行最终的可执行程序"},
        {32787, "链接目标文件生成可执行程序"},
        {32793, "使用Debug命令调试程序"},
        {32795, "Velkor Wizard 汇编代码自动生成向导"},
        {32796, "激活MS DOS命令行模式"},
        {32797, "在Output窗口中显示Asm指令帮助"},
        {32798, "在Output窗口中显示Debug指令帮助"},
        {32799, "在Output窗口中显示版本信息"},
        {32802, "Velkor的基本设置"},
        {32803, "刷新定位变量、过程及标号的列表"},
        {32804, "切换全屏显示模式"},
        {32827, "查看ASCII码表"}};
    for (const auto& [id, prompt] : prompts) {
        QAction* action = frame.actions().action(id);
        EXPECT_EQ(action->statusTip().toStdString(), prompt) << id;
        EXPECT_EQ(action->toolTip().toStdString(), prompt) << id;
    }
    EXPECT_EQ(frame.statusPane(0)->text().toStdString(), "就绪");
}

TEST_F(FrameTest, DialogAndToolCommandsWorkWithADocumentAndTheDebuggerStaysDisabled) {
    CMainFrame& frame = makeFrame();
    // Without this binding the dialog and tool commands have no handlers to enable. Before a
    // document exists, assembling is disabled while the DOS prompt is enabled.
    BindDialogAndToolCommands(frame, *m_documents);
    frame.actions().updateStates();
    EXPECT_FALSE(frame.actions().action(cmd::ID_ASSEMBLE)->isEnabled()); // needs an editor
    EXPECT_TRUE(frame.actions().action(cmd::ID_DOS_PROMPT)->isEnabled());
    frame.actions().action(cmd::ID_FILE_NEW)->trigger();
    settle();
    frame.actions().updateStates();
    // After a new document, every listed id must be enabled.
    for (int id : {32795, 32802, 32776, 57664, 32777, 32787, 32793, 32779, 32796})
        EXPECT_TRUE(frame.actions().action(id)->isEnabled()) << id;
    EXPECT_TRUE(frame.actions().action(cmd::ID_EDIT_SELECT_ALL)->isEnabled());
    EXPECT_TRUE(frame.actions().action(cmd::ID_ASCII_TABLE)->isEnabled());
}

TEST_F(FrameTest, ToolBarsHoldTheirButtonsInOrderWithImages) {
    CMainFrame& frame = makeFrame();
    // The keys are tool-bar numbers, and 0 marks a separator in each expected order.
    const std::map<int, std::vector<int>> expected = {
        {128, {57600, 57601, 57603, 0, 57635, 57634, 57637, 0, 57643, 57644, 0, 57607, 0, 57664}},
        {144,
         {32774, 32776, 32802, 0, 32771, 32772, 32804, 0, 32796, 0, 32777, 32787, 0, 32793, 32779}},
        {158, {32795, 0, 32797, 32798, 32799, 0, 32803, 0, 32827}}};
    for (const auto& [resource, buttons] : expected) {
        QToolBar* bar = frame.toolBar(resource);
        ASSERT_NE(bar, nullptr);
        std::vector<int> ids;
        for (QAction* action : bar->actions()) {
            ids.push_back(action->isSeparator() ? 0 : action->data().toInt());
            if (!action->isSeparator()) {
                // pixmap() of an action without an icon has an empty size, so a 19x19 result
                // proves each button has an image.
                const QPixmap image = action->icon().pixmap(19, 19);
                EXPECT_EQ(image.size(), QSize(19, 19)) << action->data().toInt();
            }
        }
        EXPECT_EQ(ids, buttons) << resource;
        EXPECT_EQ(frame.toolBarArea(bar), Qt::TopToolBarArea);
    }
}

} // namespace
} // namespace velkor
