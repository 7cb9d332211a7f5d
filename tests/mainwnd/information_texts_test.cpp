// The information texts as the Output window shows them: headings, order,
// the first empty row, the row counts and the screen-width variants.
#include "mainwnd/information_texts.h"

#include <gtest/gtest.h>

#include <cctype>

namespace velkor {
namespace {

// One case per text: which one is shown, the heading expected above it, and the row count the
// Output window must end with.
struct TextCase {
    OutputText which;
    const char* title;
    std::size_t rowsInAll; // including the first empty row
};

TEST(InformationTexts, EachTextFillsTheOutputWindowWithSwappedColumnsAndAnEmptyFirstRow) {
    const TextCase cases[] = {{OT_VERSION, "版本信息", 23},
                              {OT_PROGRAMMING_HELP, "Velkor编程帮助", 8},
                              {OT_DEBUG_HELP, "Debug 指令帮助", 20}};
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.title);
        OutputModel output;
        // A row is added before the text is shown, so the size and front checks below prove that
        // ShowInformationText clears earlier output rather than appending to it.
        const OutputLine earlier{"x.asm(3)", "earlier output"};
        output.AddOutputLine(&earlier, false);
        ShowInformationText(output, c.which, 1024);
        EXPECT_EQ(output.heading(0), "其它信息");
        EXPECT_EQ(output.heading(1), c.title);
        // The columns are swapped, and column 1 is drawn at position 0.
        EXPECT_TRUE(output.swapped());
        EXPECT_EQ(output.columnAt(0), 1) << "the text column stands leftmost";
        ASSERT_EQ(output.rows().size(), c.rowsInAll);
        EXPECT_EQ(output.rows().front(), OutputLine{});
        for (const OutputLine& row : output.rows())
            EXPECT_TRUE(row.column0.empty()) << "a click on these rows selects nothing";
        // m_nOutputText records which information text is currently on display.
        EXPECT_EQ(output.m_nOutputText, c.which);
    }
}

// Widths of 1024 and 801 both give the wide variant and 800 gives the narrow one, the same
// boundary as the bar sizes. Only the listed lines are compared, and the debug help must be
// identical at every width.
TEST(InformationTexts, WidthRuleChangesOnlyTheMarkedLines) {
    struct WidthCase {
        OutputText which;
        std::size_t line;
        const char* wide;
        const char* narrow;
    };
    const WidthCase cases[] = {
        {OT_VERSION, 0, "*** Velkor 1.00 教学辅助类课件制作评测试用版1.0***",
         "*** Velkor 1.00 教学辅助类课件制作评测试用版1.0 ***"},
        {OT_PROGRAMMING_HELP, 0, "           *** Velkor 编程帮助 ***",
         "   *** Velkor 编程帮助 ***"},
        {OT_PROGRAMMING_HELP, 1, "          ...^_^正在加班加点的制作中^_^...",
         "   ...正在加班加点的制作中..."},
    };
    for (const WidthCase& c : cases) {
        EXPECT_EQ(InformationTextLines(c.which, 1024)[c.line], c.wide);
        EXPECT_EQ(InformationTextLines(c.which, 801)[c.line], c.wide);
        EXPECT_EQ(InformationTextLines(c.which, 800)[c.line], c.narrow);
    }
    EXPECT_EQ(InformationTextLines(OT_DEBUG_HELP, 800), InformationTextLines(OT_DEBUG_HELP, 1024));
}

TEST(InformationTexts, VersionHistoryKeepsAnEmptyRowBeforeTheReleaseLine) {
    const auto lines = InformationTextLines(OT_VERSION, 1024);
    // The size check guards the fixed indexes read below.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "1.0 测试版本 2001.4.15");
    EXPECT_EQ(lines.back(), "-- 完成了包括编译链接及语法着色在内的基本的功能");
}

// The first 11 characters of each line are a name followed only by blanks. Index 11 holds the
// name's first letter upper-cased, followed by a blank if more text comes. For example, "quit
// Q" is "quit" plus 7 blanks to reach 11 characters, then 'Q' at index 11; it is 12 characters
// long, so the blank check is skipped.
TEST(InformationTexts, DebugSummaryPadsEachNameToElevenCharacters) {
    for (const std::string& line : InformationTextLines(OT_DEBUG_HELP, 1024)) {
        SCOPED_TRACE(line);
        ASSERT_GE(line.size(), 12u);
        const std::string column = line.substr(0, 11);
        const auto nameEnd = column.find(' ');
        // A blank at index 0 would mean an empty name. npos means the name fills all 11
        // characters, which skips the padding check.
        ASSERT_NE(nameEnd, 0u);
        if (nameEnd != std::string::npos) {
            EXPECT_EQ(column.find_first_not_of(' ', nameEnd), std::string::npos);
        }
        EXPECT_EQ(line[11], std::toupper(static_cast<unsigned char>(line[0])))
            << "the command letter follows the padded name";
        if (line.size() > 12) {
            EXPECT_EQ(line[12], ' ');
        }
    }
    // A fixed index pins the position of quit in the list, so reordering the commands fails here.
    EXPECT_EQ(InformationTextLines(OT_DEBUG_HELP, 1024)[13], "quit       Q");
}

} // namespace
} // namespace velkor
