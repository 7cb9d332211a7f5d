// The options sheet's hand-over between the working copy and the pages, the
// tree built from structure codes, and the undo-count check that keeps a
// count below 5 out of the settings.
#include "options/options_model.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

OptionsSheetModel programSheet(const AppSettings& settings) {
    OptionsSheetModel sheet;
    sheet.m_workSettings = settings;
    sheet.AddPage(kEditorPageTitle, 0, "与编辑器相关的选项设置");
    sheet.AddPage(kIndentPageTitle, 1, "与自动缩进相关的选项设置");
    sheet.AddPage(kCasePageTitle, 2, "与语法识别相关的选项设置");
    sheet.AddPage(kWizardPageTitle, 1, "修改汇编生成向导的缺省值");
    return sheet;
}

TEST(OptionsHandOver, EachPageReceivesExactlyItsOwnFields) {
    AppSettings settings;
    settings.m_nUndoNum = 77;
    settings.m_nAutoSpace1 = 20;
    settings.m_nKeywordUpper = 1;
    settings.m_strCodeSeg = "CSEG";
    OptionsSheetModel sheet = programSheet(settings);
    const AppSettings defaults;
    EXPECT_EQ(sheet.members(0).m_nUndoNum, 77);
    EXPECT_EQ(sheet.members(0).m_nAutoSpace1, defaults.m_nAutoSpace1);
    EXPECT_EQ(sheet.members(1).m_nAutoSpace1, 20);
    EXPECT_EQ(sheet.members(1).m_nUndoNum, defaults.m_nUndoNum);
    EXPECT_EQ(sheet.members(2).m_nKeywordUpper, 1);
    EXPECT_EQ(sheet.members(3).m_strCodeSeg, "CSEG");
    EXPECT_EQ(sheet.members(3).m_nKeywordUpper, defaults.m_nKeywordUpper);

    // A title that is none of the four exchanges nothing, either way.
    const int other = sheet.AddPage("其他", 1, "");
    EXPECT_EQ(sheet.members(other), AppSettings{});
    ASSERT_TRUE(sheet.SwitchTo(other));
    sheet.members(other).m_nUndoNum = 9;
    sheet.TakeOutCurrent();
    EXPECT_EQ(sheet.m_workSettings, settings);
}

TEST(OptionsHandOver, AnEditSurvivesASwitchAndReachesTheWorkingCopy) {
    OptionsSheetModel sheet = programSheet(AppSettings{});
    ASSERT_TRUE(sheet.SwitchTo(*sheet.FirstPage()));
    sheet.members(0).m_bHideAll = 0;
    ASSERT_TRUE(sheet.SwitchTo(3));
    EXPECT_EQ(sheet.m_workSettings.m_bHideAll, 0);
    sheet.members(3).m_strStackSeg = "SSEG";
    ASSERT_TRUE(sheet.SwitchTo(0));
    EXPECT_EQ(sheet.members(0).m_bHideAll, 0); // the page still holds the edit
    EXPECT_EQ(sheet.m_workSettings.m_strStackSeg, "SSEG");
    sheet.members(0).m_nUndoNum = 500;
    sheet.TakeOutCurrent(); // OK
    EXPECT_EQ(sheet.m_workSettings.m_nUndoNum, 500);
}

TEST(OptionsHandOver, UnvisitedPagesKeepTheirValuesEvenWhenTheirMembersChanged) {
    AppSettings settings;
    settings.m_nAutoSpace1 = -3;
    OptionsSheetModel sheet = programSheet(settings);
    // The indentation page shows -3 as 14 in its members when it is created...
    sheet.members(1).m_nAutoSpace1 = ShownSpacing(sheet.members(1).m_nAutoSpace1, 14);
    ASSERT_TRUE(sheet.SwitchTo(0));
    sheet.TakeOutCurrent();
    // ...but only a visit takes that value out.
    EXPECT_EQ(sheet.m_workSettings.m_nAutoSpace1, -3);
    ASSERT_TRUE(sheet.SwitchTo(1));
    sheet.TakeOutCurrent();
    EXPECT_EQ(sheet.m_workSettings.m_nAutoSpace1, 14);
}

TEST(OptionsHandOver, ARecordWithoutAPageKeepsTheShownPage) {
    OptionsSheetModel sheet;
    sheet.AddPage("分组", 0, "", false);
    sheet.AddPage(kEditorPageTitle, 1, "");
    EXPECT_EQ(sheet.FirstPage(), 1);
    ASSERT_TRUE(sheet.SwitchTo(1));
    EXPECT_FALSE(sheet.SwitchTo(0));
    EXPECT_EQ(sheet.current(), 1);
}

TEST(OptionsTree, StructureCodesOpenAndCloseLevels) {
    OptionsSheetModel sheet = programSheet(AppSettings{});
    EXPECT_EQ(sheet.TreeParents(), (std::vector<int>{-1, 0, 0, -1}));
    // Code 2 at the top level stays there; nested levels close one at a time.
    OptionsSheetModel nested;
    for (int code : {2, 0, 0, 1, 2, 2, 1})
        nested.AddPage("x", code, "");
    EXPECT_EQ(nested.TreeParents(), (std::vector<int>{-1, -1, 1, 2, 2, 1, -1}));
}

TEST(UndoCount, WholeNumbersFromFiveUpAreTakenEverythingElseIsRefused) {
    struct Row {
        const char* text;
        std::optional<unsigned> value;
    };
    const Row rows[] = {{"5", 5u},
                        {" 100 ", 100u},
                        {"4294967295", 4294967295u},
                        {"4", std::nullopt},
                        {"0", std::nullopt},
                        {"4294967296", std::nullopt},
                        {"", std::nullopt},
                        {"12a", std::nullopt},
                        {"-7", std::nullopt},
                        {"99999999999999999999", std::nullopt}};
    for (const Row& row : rows) {
        const UndoCountCheck check = CheckUndoCount(row.text);
        EXPECT_EQ(check.value, row.value) << row.text;
        EXPECT_EQ(check.message.empty(), row.value.has_value()) << row.text;
    }
    EXPECT_EQ(CheckUndoCount("3").message, "请输入一个介于 5 和 4294967295 之间的整数。");
    EXPECT_EQ(CheckUndoCount("abc").message, "请输入一个整数。");
}

} // namespace
} // namespace velkor
