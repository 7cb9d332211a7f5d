// The skeleton text against the worked example byte for byte, and the column
// rules at their edges: widths of 0, names longer than or exactly as long as
// the label column, segments and comments switched off, the RET return.
#include "wizard/skeleton.h"

#include "base/gbk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkor {
namespace {

// Lines given in UTF-8 become the GBK file text with CR LF after each line.
std::string gbkLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += utf8ToGbk(line) + "\r\n";
    return text;
}

const std::string kStar = ";******************************************************";
const std::string kDash = ";------------------------------------------------------";

TEST(SkeletonText, WorkedExampleByteForByte) {
    const std::string expected = gbkLines({
        kStar,
        ";* 堆栈段 ",
        kStar,
        "STACK_SEG     SEGMENT   STACK",
        "    STACK_BUF DW        120 DUP(?)",
        "    TOP       EQU       $-STACK_BUF",
        "STACK_SEG     ENDS",
        kStar,
        ";* 数据段 ",
        kStar,
        "DATA_SEG      SEGMENT   PARA",
        kDash,
        "; TODO: 数据的定义及存储器的分配",
        kDash,
        "",
        "DATA_SEG      ENDS",
        kStar,
        ";* 代码段 ",
        kStar,
        "CODE_SEG      SEGMENT   PARA",
        kDash,
        "MAIN          PROC      FAR",
        "              ASSUME    CS:CODE_SEG,DS:DATA_SEG",
        "              ASSUME    SS:STACK_SEG",
        "START:",
        "              MOV       AX,STACK_SEG",
        "              MOV       SS,AX",
        "              MOV       SP,TOP",
        "              MOV       AX,DATA_SEG",
        "              MOV       DS,AX",
        kDash,
        "; TODO: 从这里开始您的代码",
        kDash,
        "",
        "              MOV       AX,4C00H",
        "              INT       21H",
        "MAIN          ENDP      ",
        kDash,
        "CODE_SEG      ENDS",
        kStar,
        "              END       START    ;程序结束",
        "",
    });
    const std::string text = BuildSkeletonText(WizardChoices{}, 14, 10);
    EXPECT_EQ(text.size(), 1495u);
    EXPECT_EQ(text, expected);
}

TEST(SkeletonText, ClassicReturnPushesTheReturnAddressAndEndsWithRet) {
    WizardChoices choices;
    choices.returnMethod = 1;
    const std::string text = BuildSkeletonText(choices, 14, 10);
    EXPECT_NE(text.find("START:\r\n"
                        "              PUSH      DS\r\n"
                        "              XOR       AX,AX\r\n"
                        "              PUSH      AX\r\n"
                        "              MOV       AX,STACK_SEG\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("\r\n\r\n              RET       \r\nMAIN          ENDP"),
              std::string::npos);
    EXPECT_EQ(text.find("4C00H"), std::string::npos);
    EXPECT_EQ(text.find("INT       21H"), std::string::npos);
}

TEST(SkeletonText, PaddingRules) {
    EXPECT_EQ(PadSpaces(3), "   ");
    EXPECT_EQ(PadSpaces(0), "");
    EXPECT_EQ(PadSpaces(-1), " ");
    EXPECT_EQ(PadSpaces(-40), " ");
    const ColumnWidths widths{14, 10};
    EXPECT_EQ(FormatLine("START:", "", "ignored", widths), "START:\r\n");
    EXPECT_EQ(FormatLine("", "RET", "", widths),
              std::string(14, ' ') + "RET" + std::string(7, ' ') + "\r\n");
    // A GB2312 character counts two bytes in the label column.
    const std::string label = utf8ToGbk("标号");
    EXPECT_EQ(FormatLine(label, "DB", "1", widths),
              label + std::string(10, ' ') + "DB" + std::string(8, ' ') + "1\r\n");
}

struct LayoutCase {
    const char* name;
    WizardChoices choices;
    int a1;
    int a2;
    std::vector<std::string> expected;
};

WizardChoices choicesWith(auto edit) {
    WizardChoices choices;
    edit(choices);
    return choices;
}

class SkeletonLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SkeletonLayout, Lines) {
    const LayoutCase& row = GetParam();
    EXPECT_EQ(gbkToUtf8(BuildSkeletonText(row.choices, row.a1, row.a2)),
              gbkToUtf8(gbkLines(row.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SkeletonLayout,
    ::testing::Values(
        LayoutCase{
            "OnlyStackNoComments",
            choicesWith([](WizardChoices& c) { c.codeSegment = c.dataSegment = c.comments = 0; }),
            14,
            10,
            {"STACK_SEG     SEGMENT   STACK", "    STACK_BUF DW        120 DUP(?)",
             "    TOP       EQU       $-STACK_BUF", "STACK_SEG     ENDS"}},
        LayoutCase{"OnlyStackWithComments",
                   choicesWith([](WizardChoices& c) { c.codeSegment = c.dataSegment = 0; }),
                   14,
                   10,
                   {kStar, ";* 堆栈段 ", kStar, "STACK_SEG     SEGMENT   STACK",
                    "    STACK_BUF DW        120 DUP(?)", "    TOP       EQU       $-STACK_BUF",
                    "STACK_SEG     ENDS"}},
        // Every negative padding becomes one blank; ASSUME and END start at column 0.
        LayoutCase{
            "ZeroWidths",
            choicesWith([](WizardChoices& c) { c.stackSegment = c.dataSegment = c.comments = 0; }),
            0,
            0,
            {"CODE_SEG SEGMENT PARA", kDash, "MAIN PROC FAR", "ASSUME CS:CODE_SEG,DS:DATA_SEG",
             "ASSUME SS:STACK_SEG", "START:", "MOV AX,STACK_SEG", "MOV SS,AX", "MOV SP,TOP",
             "MOV AX,DATA_SEG", "MOV DS,AX", "", "MOV AX,4C00H", "INT 21H", "MAIN ENDP ", kDash,
             "CODE_SEG ENDS", "END START"}},
        // A name longer than the column gets one blank; one exactly as long touches.
        LayoutCase{"LongAndExactNames",
                   choicesWith([](WizardChoices& c) {
                       c.codeSegment = c.comments = 0;
                       c.stackName = "A_VERY_LONG_STACK_NAME";
                       c.dataName = "EXACTLY_14_CHR";
                   }),
                   14,
                   10,
                   {"A_VERY_LONG_STACK_NAME SEGMENT   STACK", "    STACK_BUF DW        120 DUP(?)",
                    "    TOP       EQU       $-STACK_BUF", "A_VERY_LONG_STACK_NAME ENDS",
                    "EXACTLY_14_CHRSEGMENT   PARA", "", "EXACTLY_14_CHRENDS"}},
        // Code without data still names the data segment, by its name field.
        LayoutCase{"CodeWithoutDataOrStack",
                   choicesWith([](WizardChoices& c) {
                       c.stackSegment = c.dataSegment = c.comments = 0;
                       c.dataName = "MYDATA";
                   }),
                   14,
                   10,
                   {"CODE_SEG      SEGMENT   PARA", kDash, "MAIN          PROC      FAR",
                    "              ASSUME    CS:CODE_SEG,DS:MYDATA",
                    "              ASSUME    SS:STACK_SEG", "START:",
                    "              MOV       AX,STACK_SEG", "              MOV       SS,AX",
                    "              MOV       SP,TOP", "              MOV       AX,MYDATA",
                    "              MOV       DS,AX", "", "              MOV       AX,4C00H",
                    "              INT       21H", "MAIN          ENDP      ", kDash,
                    "CODE_SEG      ENDS", "              END       START"}},
        LayoutCase{"NothingChosen",
                   choicesWith([](WizardChoices& c) {
                       c.stackSegment = c.dataSegment = c.codeSegment = 0;
                   }),
                   14,
                   10,
                   {}}),
    [](const ::testing::TestParamInfo<LayoutCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace velkor
