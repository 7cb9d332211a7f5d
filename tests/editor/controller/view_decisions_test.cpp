// The view's own decisions: status texts, jumps to lines and definitions,
// the symbol list, settings refresh, base font and help key.
#include "base/source_file.h"
#include "editor_fixture.h"
#include "settings/app_settings.h"

#include <QDir>

#include <filesystem>
#include <unistd.h>

using namespace velkor;
using namespace velkor::testing;

// View only renames the fixture, so these tests group under their own suite name.
class View : public EditorFixture {};

TEST_F(View, StatusPanesCountFromZero) {
    open("mov ax,bx\r\nnop");
    caretAt(0);
    control->setSelection(5, 9);
    EXPECT_EQ(host.panes[1], "Line = 0");
    EXPECT_EQ(host.panes[2], "Column = 9");
    EXPECT_EQ(host.panes[3], "Min = 5");
    EXPECT_EQ(host.panes[4], "Max = 9");
    caretAt(12);
    EXPECT_EQ(host.panes[1], "Line = 1");
    EXPECT_EQ(host.panes[2], "Column = 1");
}

// column0 is an Output row's text, and expected is the selection it should produce.
struct LineJump {
    const char* column0;
    CharRange expected;
};

class SelectSourceLine : public EditorFixture, public ::testing::WithParamInterface<LineJump> {};

TEST_P(SelectSourceLine, SelectsTheWholeLineNamedByTheLastParentheses) {
    open("line1\r\nline two\r\nline3");
    caretAt(1);
    controller->SelectSourceLine(GetParam().column0);
    EXPECT_EQ(control->selection(), GetParam().expected) << GetParam().column0;
}

INSTANTIATE_TEST_SUITE_P(Rows, SelectSourceLine,
                         ::testing::Values(LineJump{"prog.asm(2): error A2009:", {7, 15}},
                                           LineJump{"(1): x (3):", {17, 22}},
                                           LineJump{"no number", {0, 5}}, // the caret's line
                                           LineJump{"(99)", {1, 1}},      // no such line
                                           LineJump{"", {1, 1}}));

// Offsets: the first line and its CRLF take 0..13, "  jmp START:" takes 14..25 with the CRLF at
// 26..27, and the tab sits at 28. So 29..35 is "START:" on the third line, past the tab. The use
// after jmp and the later repeat on the last line are not chosen.
TEST_F(View, GoToDefinitionFindsTheLineWhereTheSymbolComesFirst) {
    open("code segment\r\n  jmp START:\r\n\tSTART: mov ax,bx\r\nSTART: nop");
    controller->GoToDefinition("START:", host.tree);
    EXPECT_EQ(control->selection(), (CharRange{29, 35}));
}

// The tree holds "start:", but the text only has "START:". The lookup fails, so the stale entry is
// removed from Labels and the caret stays at 3.
TEST_F(View, GoToDefinitionDropsAStaleSymbol) {
    open("START: nop\r\n");
    host.tree.ResetSymbols();
    host.tree.AddSymbol(SK_LABEL, "start:", 0);
    host.tree.select(NavigationSelection{NavigationModel::Labels, 0});
    caretAt(3);
    controller->GoToDefinition("start:", host.tree); // case matters
    EXPECT_TRUE(host.tree.groups()[NavigationModel::Labels].items.empty());
    EXPECT_EQ(control->selection(), (CharRange{3, 3}));
}

// open itself fills the tree, with one word per group from the three lines.
TEST_F(View, SymbolListIsRebuiltFromEveryLine) {
    open("buf db 1\r\nmain proc\r\nnext: ret");
    EXPECT_EQ(names(NavigationModel::Variables), std::vector<std::string>{"buf"});
    EXPECT_EQ(names(NavigationModel::Procedures), std::vector<std::string>{"main"});
    EXPECT_EQ(names(NavigationModel::Labels), std::vector<std::string>{"next:"});
    EXPECT_TRUE(host.tree.groups()[2].expanded);
    host.hasFrame = false;
    // With no frame the host returns no tree, so the previous list stays as it was.
    controller->RefreshSymbolList(); // without a main frame nothing happens
    EXPECT_EQ(names(NavigationModel::Labels), std::vector<std::string>{"next:"});
}

// The folder name carries the process id, so concurrent runs do not share it. Both spellings are
// created before ReloadSettings, and the path is read before remove_all. Where file names ignore
// case, the lower-case existing spelling is kept; otherwise the stored "WORK/" is.
TEST_F(View, SettingsRefreshCopiesTheEditingFieldsAndKeepsTheFolderItNames) {
    open("");
    AppSettings app;
    // A folder name of lower-case letters only, so that only WORK differs.
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("velkorcase" + std::to_string(::getpid()));
    app.m_strWorkingPath = (base / "WORK").string() + "/";
    const std::string lowered = (base / "work").string() + "/";
    app.m_nAutoSpace1 = 8;
    app.m_nConstUpper = 1;
    app.m_nUndoNum = 7;
    // Where case matters, WORK and work are two folders: the one stored is
    // used even when the other exists.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(app.m_strWorkingPath)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(lowered)));
    controller->ReloadSettings(EditorSettingsFrom(app));
    EXPECT_EQ(controller->settings().m_strWorkingPath,
              kFileNamesIgnoreCase ? lowered : app.m_strWorkingPath);
    std::filesystem::remove_all(base);
    EXPECT_EQ(controller->settings().assists.m_nAutoSpace1, 8);
    EXPECT_EQ(controller->settings().caseSettings.m_nConstUpper, 1);
    EXPECT_EQ(controller->settings().m_nUndoNum, 7u);
    // With m_nAutoSpace1 at 8, typing "lbl " leaves the caret at column 8 rather than 4.
    type("lbl ");
    EXPECT_EQ(column(), 8);
}

// A size of 120 gives heightTwips 240. Weight 600 is not bold and 700 is.
TEST_F(View, BaseFontIsBoldExactlyAtWeight700) {
    FontChoice font{"Mono", 120, 600, false, rgb(0, 0, 128)};
    EXPECT_FALSE(BaseFormatFromFont(font).bold());
    EXPECT_EQ(BaseFormatFromFont(font).heightTwips, 240);
    font.weight = 700;
    EXPECT_TRUE(BaseFormatFromFont(font).bold());
    open("start: nop");
    controller->SetBaseFormat(BaseFormatFromFont(font));
    // At offset 0, "start:" is a plain word, so it shows the base colour and weight.
    EXPECT_EQ(control->styleAt(0).colour, rgb(0, 0, 128)); // plain words take the base
    EXPECT_TRUE(control->styleAt(0).effects & CFE_BOLD);
}

// A bare caret gives no message. Selected "mov" is shown as "MOV", upper-cased.
TEST_F(View, HelpKeyShowsTheSelectionOnly) {
    open("mov ax,bx");
    caretAt(2);
    controller->OnHelp();
    EXPECT_TRUE(host.messages.empty());
    control->setSelection(0, 3);
    controller->OnHelp();
    EXPECT_EQ(host.messages, std::vector<std::string>{"MOV"});
}

// The last character of the typed comment must carry the colour of colour class 3.
TEST_F(View, TypingRecoloursTheTouchedLine) {
    open("");
    type("x ; note");
    const CharStyle comment = control->styleAt(control->textLength() - 1);
    const auto commentClass = controller->colourScheme().GetColourClass(3);
    ASSERT_TRUE(commentClass);
    EXPECT_EQ(comment.colour, commentClass->colour);
}
