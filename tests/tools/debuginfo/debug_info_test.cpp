// The debug file round trip, the reader's refusals with the line they are on, and the line map
// the debug session builds from it.
#include "debuginfo/debug_info.h"
#include "debugsession/line_map.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace velkor::debuginfo;

namespace {

DebugInfo sample() {
    DebugInfo info;
    info.files = {"HELLO.ASM", "my io.inc"};
    info.segments = {{"_TEXT", "CODE", 0x0000, 0x2A}, {"_DATA", "DATA", 0x0003, 0x10000}};
    info.lines = {{0, 12, 0x0000, 0x0000, 0x0003}, {1, 4, 0x0000, 0x0003, 0x0008}};
    info.symbols = {{SymbolKind::Procedure, "main", 0x0000, 0x0000, "near", 0, 1},
                    {SymbolKind::Variable, "msg", 0x0003, 0x0002, "byte", 1, 14},
                    {SymbolKind::Variable, "rec", 0x0003, 0x0010, "STUDENT", 6, 3}};
    return info;
}

} // namespace

TEST(DebugInfoTest, ReadsBackWhatItWrites) {
    std::ostringstream out;
    write_debug_info(out, sample());
    EXPECT_EQ(out.str().substr(0, out.str().find('\n')), "VELKOR-DEBUG 1");
    EXPECT_NE(out.str().find("file 1 my io.inc\n"), std::string::npos) << out.str();
    std::string error;
    const auto back = parse_debug_info(out.str(), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, sample());

    // CR LF line ends, blank lines and kinds of a later version are read past.
    std::string dos = "VELKOR-DEBUG 1\r\nfile 0 A.ASM\r\n\r\ncolumn 0 1 2\r\nline 0 7 0 10 12\r\n";
    const auto read = parse_debug_info(dos, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->lines, (std::vector<LineCode>{{0, 7, 0, 0x10, 0x12}}));
}

TEST(DebugInfoTest, RefusesMalformedFilesWithTheLine) {
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {"", "empty"},
        {"VELKOR-DEBUG 2\n", "version"},
        {"VELKOR-DEBUG 1\nfile 1 A.ASM\n", "line 2"},
        {"VELKOR-DEBUG 1\nline 0 1 0 0 2\n", "not listed"},
        {"VELKOR-DEBUG 1\nfile 0 A.ASM\nline 0 0 0 0 2\n", "line 3"},
        {"VELKOR-DEBUG 1\nfile 0 A.ASM\nline 0 5 0 4 4\n", "range"},
        {"VELKOR-DEBUG 1\nfile 0 A.ASM\nline 0 5 0 4 10001\n", "range"},
        {"VELKOR-DEBUG 1\nsymbol thing x 0 0 byte 1 1\n", "kind"},
        {"VELKOR-DEBUG 1\nsymbol label x 0 0\n", "type"},
        {"VELKOR-DEBUG 1\nsegment S C 1G 10\n", "segment"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_debug_info(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
    }
    std::string error;
    EXPECT_FALSE(read_debug_info("/nonexistent/X.dbg", error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
    EXPECT_EQ(debug_file_for("/w/HELLO.EXE"), "/w/HELLO.dbg");
}

TEST(DebugInfoTest, GivesTheSessionItsLineMap) {
    const auto map = velkor::debugsession::line_map_of(sample()).relocated(0x0F10);
    EXPECT_EQ(map.line_at({0x0F10, 0x0004}), (velkor::debugsession::SourceLine{"MY IO.INC", 4}));
    EXPECT_EQ(map.next_line_with_code("hello.asm", 1), 12);
}
