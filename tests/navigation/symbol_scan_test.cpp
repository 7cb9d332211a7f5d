// Which lines define labels, procedures and variables.
#include "editor/memory_text_control.h"
#include "editor/symbol_scan.h"

#include <gtest/gtest.h>

using namespace velkor;

struct LineCase {
    const char* line;
    bool defines;
    Symbol symbol;
};

class ScanLineRows : public ::testing::TestWithParam<LineCase> {};

TEST_P(ScanLineRows, FirstTwoWordsDecide) {
    const LineCase& c = GetParam();
    Symbol found;
    ASSERT_EQ(ScanLine(c.line, found), c.defines) << c.line;
    if (c.defines) {
        EXPECT_EQ(found, c.symbol) << c.line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScanLineRows,
    ::testing::Values(
        LineCase{"START:", true, {SK_LABEL, "START:", 0}},
        LineCase{"next:  mov ax,bx", true, {SK_LABEL, "next:", 0}},
        LineCase{"MAIN PROC FAR", true, {SK_PROCEDURE, "MAIN", 0}},
        LineCase{"buf DB 10 DUP(0)", true, {SK_VARIABLE, "buf", VT_DB}},
        LineCase{"COUNT  EQU  5", true, {SK_VARIABLE, "COUNT", VT_EQU}},
        LineCase{"\ttable dw 1,2,3", true, {SK_VARIABLE, "table", VT_DW}},
        LineCase{"x Dd 1", true, {SK_VARIABLE, "x", VT_DD}},
        LineCase{"y dQ 1", true, {SK_VARIABLE, "y", VT_DQ}},
        LineCase{"z DT 1", true, {SK_VARIABLE, "z", VT_DT}}, LineCase{"main endp", false, {}},
        LineCase{"DATA_SEG SEGMENT PARA", false, {}}, LineCase{"x:db 1", false, {}},
        LineCase{"x:mov ax,1", false, {}}, LineCase{"x: mov ax,1", true, {SK_LABEL, "x:", 0}},
        LineCase{";old db 1", true, {SK_VARIABLE, ";old", VT_DB}}, LineCase{"x = 5", false, {}},
        LineCase{":", true, {SK_LABEL, ":", 0}}, LineCase{"", false, {}},
        LineCase{"\xb1\xe4\xc1\xbf db 1", true, {SK_VARIABLE, "\xb1\xe4\xc1\xbf", VT_DB}}));

TEST(SymbolScan, ScansEveryLineIncludingALastLineWithoutBreak) {
    MemoryTextControl control("a db 1\r\nb: nop\r\nc proc");
    const std::vector<Symbol> expected = {
        {SK_VARIABLE, "a", VT_DB}, {SK_LABEL, "b:", 0}, {SK_PROCEDURE, "c", 0}};
    EXPECT_EQ(ScanSymbols(control), expected);
}

TEST(SymbolScan, GetWordTakesFirstOrSecondRun) {
    EXPECT_EQ(GetWord("  \tmov   ax,bx", 1), "mov");
    EXPECT_EQ(GetWord("  \tmov   ax,bx", 2), "ax,bx");
    EXPECT_EQ(GetWord("mov", 2), "");
    EXPECT_EQ(GetWord("   ", 1), "");
}
