// The line table's lookups: ranges that touch join, a line with several runs of code, the next
// line with code, file names without regard to case, and relocation.
#include "debugsession/line_map.h"

#include <gtest/gtest.h>

using namespace velkor::debugsession;

TEST(LineMapTest, FindsLinesAndTheirStarts) {
    LineMap map;
    map.add("MAIN.ASM", 10, 0x20, 0x0000, 0x0003);
    map.add("MAIN.ASM", 11, 0x20, 0x0003, 0x0005);
    // A macro call on line 12: its expansion, instruction by instruction, is the call's line.
    map.add("MAIN.ASM", 12, 0x20, 0x0005, 0x0006);
    map.add("MAIN.ASM", 12, 0x20, 0x0006, 0x0007);
    map.add("io.inc", 3, 0x20, 0x0010, 0x0012);
    // Line 14's code in two places (the same line reached from two segments' worth of code).
    map.add("MAIN.ASM", 14, 0x20, 0x0007, 0x0009);
    map.add("MAIN.ASM", 14, 0x21, 0x0008, 0x000A); // linear 218h

    EXPECT_EQ(map.line_at({0x20, 0x0004}), (SourceLine{"MAIN.ASM", 11}));
    EXPECT_EQ(map.line_at({0x1F, 0x0016}), (SourceLine{"main.asm", 12})) << "same linear address";
    EXPECT_EQ(map.line_at({0x20, 0x0011}), (SourceLine{"IO.INC", 3}));
    EXPECT_FALSE(map.line_at({0x20, 0x0009}));
    EXPECT_FALSE(map.line_at({0x20, 0x0012}));

    EXPECT_TRUE(map.starts_line({0x20, 0x0005}));
    EXPECT_FALSE(map.starts_line({0x20, 0x0006})) << "the macro's second instruction is mid-line";
    EXPECT_EQ(map.starts_of("main.asm", 14),
              (std::vector<CodeAddress>{{0x20, 0x0007}, {0x21, 0x0008}}));
    EXPECT_TRUE(map.starts_of("MAIN.ASM", 13).empty());

    EXPECT_EQ(map.next_line_with_code("MAIN.ASM", 13), 14);
    EXPECT_EQ(map.next_line_with_code("MAIN.ASM", 12), 12);
    EXPECT_FALSE(map.next_line_with_code("MAIN.ASM", 15));
    EXPECT_FALSE(map.next_line_with_code("OTHER.ASM", 1));

    const LineMap moved = map.relocated(0x0F10);
    EXPECT_EQ(moved.line_at({0x0F30, 0x0005}), (SourceLine{"MAIN.ASM", 12}));
    EXPECT_FALSE(moved.line_at({0x20, 0x0005}));
}
