// The command table's own consistency: every menu and tool-bar entry names a
// command, commands of features still to come are exactly the pending ones,
// and no key is bound to two commands.
#include "base/commands.h"
#include "mainwnd/ascii_chart.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace velkor {
namespace {

void collect(const std::vector<MenuEntry>& entries, std::set<int>& ids) {
    for (const MenuEntry& entry : entries) {
        if (entry.kind == MenuEntry::Command)
            ids.insert(entry.id);
        collect(entry.children, ids);
    }
}

TEST(CommandTable, EveryMenuToolBarAndAcceleratorEntryNamesACommand) {
    std::set<int> ids;
    for (int resource :
         {menu::kMainFrame, menu::kDocument, menu::kWorkspaceBar, menu::kOutputBar, menu::kBars})
        collect(Menu(resource), ids);
    for (int bar : {toolbar::kStandard, toolbar::kExecute, toolbar::kHelp, toolbar::kFullScreen})
        for (int id : ToolBarButtons(bar))
            if (id != 0)
                ids.insert(id);
    for (const Accelerator& accelerator : AcceleratorTable())
        ids.insert(accelerator.id);
    for (int id : ids)
        EXPECT_NE(FindCommand(id), nullptr) << id;
}

TEST(CommandTable, NoKeyIsBoundTwiceAndMenuAcceleratorsAreBound) {
    std::map<std::string, int> keys;
    for (const Accelerator& accelerator : AcceleratorTable())
        EXPECT_TRUE(keys.emplace(accelerator.keys, accelerator.id).second) << accelerator.keys;
    // Each "Ctrl+X" a menu text shows is in the table for that command
    // ("Alt+W" and "Alt+O" are shown only: Alt with a letter opens the menus).
    for (const CommandSpec& definition : Commands()) {
        const auto tab = definition.text.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string shown = definition.text.substr(tab + 1);
        if (shown.rfind("Alt+", 0) == 0)
            continue;
        ASSERT_TRUE(keys.count(shown)) << definition.text;
        EXPECT_EQ(keys[shown], definition.id) << definition.text;
    }
}

TEST(CommandTable, PromptsSplitIntoStatusTextAndToolTip) {
    const CommandSpec* definition = FindCommand(cmd::ID_REFRESH_SYMBOLS);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->statusPrompt(), "刷新定位变量、过程及标号的列表");
    EXPECT_EQ(definition->toolTip(), "刷新定位变量、过程及标号的列表");
    EXPECT_EQ(FindCommand(cmd::ID_FILE_MRU_FILE1)->toolTip(), "");
    EXPECT_EQ(PlainMenuText("ASCII码表(&I)\tCtrl+I"), "ASCII码表(I)");
}

TEST(AsciiChart, ControlCodesCarryCaretNotationAndNames) {
    struct Case {
        int code;
        const char* hex;
        const char* glyph;
        const char* ctrl;
        const char* name;
    };
    const Case cases[] = {{0, "00", " ", "^@", "NUL"},  {7, "07", "•", "^G", "BEL"},
                          {27, "1B", "←", "^[", "ESC"}, {31, "1F", "▼", "^_", "US"},
                          {32, "20", "sp", "", ""},     {65, "41", "A", "", ""},
                          {126, "7E", "~", "", ""},     {127, "7F", "⌂", "", ""}};
    for (const Case& c : cases) {
        const AsciiEntry entry = AsciiChartEntry(c.code);
        EXPECT_EQ(entry.dec, std::to_string(c.code));
        EXPECT_EQ(entry.hex, c.hex);
        EXPECT_EQ(entry.glyph, c.glyph) << c.code;
        EXPECT_EQ(entry.ctrl, c.ctrl);
        EXPECT_EQ(entry.name, c.name);
    }
}

} // namespace
} // namespace velkor
