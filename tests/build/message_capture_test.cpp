// Message-file lines into Output rows: splitting, banners, error locations.
#include "build/message_capture.h"

#include <gtest/gtest.h>

using namespace velkor;

TEST(SplitMessageLines, EveryBreakSplitsBlankLinesVanishAndAnUnendedLastLineIsLost) {
    const std::vector<std::string> expected = {"a", "b", "c", "d"};
    EXPECT_EQ(SplitMessageLines("a\r\nb\nc\rd\r\n\r\n\n"), expected);
    EXPECT_EQ(SplitMessageLines("a\r\nb\nc\rd\r\ntail"), expected);
    EXPECT_TRUE(SplitMessageLines("only").empty());
}

struct FilterRow {
    const char* line;
    bool kept;
    OutputLine row;
};

class AssemblerFilter : public ::testing::TestWithParam<FilterRow> {};

TEST_P(AssemblerFilter, SplitsErrorLinesAndDropsBanners) {
    const FilterRow& r = GetParam();
    const std::optional<OutputLine> row = AssemblerLineFilter(r.line, "hello.asm");
    ASSERT_EQ(row.has_value(), r.kept) << r.line;
    if (row) {
        EXPECT_EQ(*row, r.row) << r.line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AssemblerFilter,
    ::testing::Values(
        FilterRow{"HELLO.ASM(12): e1: m1: m2: m3", true, {"(12): e1: m1:", " m2: m3"}},
        FilterRow{"hello.asm(5): e2: text", true, {"(5): e2:", " text"}},
        FilterRow{"hello.asm(7): error A2009: Symbol not defined: X",
                  true,
                  {"(7): error A2009: Symbol not defined:", " X"}},
        FilterRow{"Microsoft (R) Macro Assembler", false, {}},
        FilterRow{"Copyright (C) someone", false, {}},
        FilterRow{" Microsoft (R) with a blank", true, {"", " Microsoft (R) with a blank"}},
        FilterRow{"DEFS.INC(3): x", true, {"", "DEFS.INC(3): x"}},
        FilterRow{"   0 warnings, 1 errors", true, {"", "   0 warnings, 1 errors"}},
        FilterRow{"hello.asm(3): \xb4\xed\xce\xf3: \xd6\xd0",
                  true,
                  {"(3): \xb4\xed\xce\xf3:", " \xd6\xd0"}}));

TEST(LinkerFilter, KeepsEverythingButBannersInColumnOne) {
    EXPECT_FALSE(LinkerLineFilter("Microsoft (R) Linker"));
    EXPECT_EQ(LinkerLineFilter("hello.asm(3): x"), (OutputLine{"", "hello.asm(3): x"}));
}
