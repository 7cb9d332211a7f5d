// Line sources: any line end splits lines alike and a DOS end-of-file mark ends the text; a
// pushed source (as macro expansion will push) is read before the rest of the file, its lines
// reported at the line that pushed it.
#include "mk/line_source.h"

#include <gtest/gtest.h>

#include <memory>

namespace velkor::mk {
namespace {

std::vector<std::pair<int, std::string>> read_all(SourceStack& stack) {
    std::vector<std::pair<int, std::string>> lines;
    SourceLine line;
    while (stack.next(line))
        lines.emplace_back(line.number, std::string(line.text));
    return lines;
}

TEST(LineSource, AnyLineEndSplitsAndCtrlZEnds) {
    TextSource text("t.asm", "a\r\nb\nc\rd\r\n\r\ne\x1Aignored\n");
    SourceStack stack(text);
    using L = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(read_all(stack), (L{{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, ""}, {6, "e"}}));
}

// Texts that use one kind of line end only, or end without one, or put several in a row.
TEST(LineSource, LineEndsOfOneKindOrInRunsSplitAlike) {
    using L = std::vector<std::pair<int, std::string>>;
    const struct {
        std::string_view text;
        L lines;
    } cases[] = {
        {"", {}},
        {"a", {{1, "a"}}},
        {"a\nbb\nccc", {{1, "a"}, {2, "bb"}, {3, "ccc"}}},
        {"a\rbb\rccc\r", {{1, "a"}, {2, "bb"}, {3, "ccc"}}},
        {"\n\n", {{1, ""}, {2, ""}}},
        {"a\r\r\nb\n\r", {{1, "a"}, {2, ""}, {3, "b"}, {4, ""}}},
        {"a\n\rb\r\n", {{1, "a"}, {2, ""}, {3, "b"}}},
        {"a\r", {{1, "a"}}},
    };
    for (const auto& c : cases) {
        TextSource text("t.asm", std::string(c.text));
        SourceStack stack(text);
        EXPECT_EQ(read_all(stack), c.lines) << testing::PrintToString(std::string(c.text));
    }
}

TEST(LineSource, PushedSourceIsReadFirstAndRewindDropsIt) {
    TextSource text("t.asm", "one\ntwo\nthree\n");
    SourceStack stack(text);
    SourceLine line;
    ASSERT_TRUE(stack.next(line));
    stack.push(std::make_unique<TextSource>("macro", "x\ny\n"), line.number);
    using L = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(read_all(stack), (L{{1, "x"}, {1, "y"}, {2, "two"}, {3, "three"}}));

    stack.push(std::make_unique<TextSource>("macro", "z\n"), 3);
    stack.rewind();
    EXPECT_EQ(stack.depth(), 0u);
    ASSERT_TRUE(stack.next(line));
    EXPECT_EQ(line.text, "one");
}

} // namespace
} // namespace velkor::mk
