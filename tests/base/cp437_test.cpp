// The PC character set: the pictures of the control codes, ASCII as it is, the lines, blocks,
// letters and signs of the upper half, in UTF-16 and in UTF-8.
#include "base/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace velkor {
namespace {

TEST(Cp437Test, CodesShowAsOnADosScreen) {
    const struct {
        std::uint8_t code;
        char16_t shown;
    } cases[] = {
        {0x00, u' '}, {0x01, u'☺'}, {0x1F, u'▼'}, {'A', u'A'},       {'~', u'~'},  {0x7F, u'⌂'},
        {0x80, u'Ç'}, {0xB0, u'░'}, {0xB3, u'│'}, {0xC9, u'╔'},      {0xCD, u'═'}, {0xDB, u'█'},
        {0xDF, u'▀'}, {0xE0, u'α'}, {0xFE, u'■'}, {0xFF, u'\u00A0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        EXPECT_EQ(Cp437ToUnicode(c.code), c.shown);
    }
}

TEST(Cp437Test, EveryCodeHasItsOwnCharacterAndUtf8Form) {
    std::set<char16_t> seen;
    for (int code = 1; code < 256; ++code)
        seen.insert(Cp437ToUnicode(static_cast<std::uint8_t>(code)));
    EXPECT_EQ(seen.size(), 255u) << "two codes show alike";
    EXPECT_EQ(Cp437ToUtf8('A'), "A");
    EXPECT_EQ(Cp437ToUtf8(0x82), "é");
    EXPECT_EQ(Cp437ToUtf8(0xC9), "╔");
}

} // namespace
} // namespace velkor
