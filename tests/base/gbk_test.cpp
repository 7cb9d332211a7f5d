// The GBK <-> UTF-8 conversion: known characters, and the promise that any
// byte sequence comes back unchanged from a decode and an encode.
#include "base/gbk.h"

#include <gtest/gtest.h>

#include <random>

namespace velkor {
namespace {

std::string roundTrip(std::string_view bytes) {
    return utf8ToGbk(gbkToUtf8(bytes));
}

TEST(Gbk, DecodesAndEncodesKnownText) {
    const std::string gbk = "mov ax, 1 ; \xD6\xD0\xCE\xC4\xD7\xA2\xCA\xCD\r\n"; // 中文注释
    const std::string utf8 = "mov ax, 1 ; 中文注释\r\n";
    EXPECT_EQ(gbkToUtf8(gbk), utf8);
    EXPECT_EQ(utf8ToGbk(utf8), gbk);
    EXPECT_EQ(gbkToUtf8("\xA1\xA1"), "\u3000"); // ideographic space
    EXPECT_EQ(gbkToUtf8("\x80"), "\u20AC");     // the euro sign is the one single byte above 0x7F
}

TEST(Gbk, EveryTwoByteSequenceRoundTrips) {
    std::size_t characters = 0;
    for (unsigned first = 0; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            const std::string bytes{char(first), char(second)};
            ASSERT_EQ(roundTrip(bytes), bytes) << std::hex << first << ' ' << second;
            const GbkChar c = decodeGbkChar(bytes);
            if (c.length == 2) {
                ++characters;
                // A real character never lands on the code points kept for raw bytes.
                EXPECT_FALSE(c.codePoint >= kRawByteBase + 0x80 &&
                             c.codePoint <= kRawByteBase + 0xFF)
                    << std::hex << first << ' ' << second;
            }
        }
    }
    // GBK defines 21886 double-byte characters; the converter must know nearly all of them.
    EXPECT_GT(characters, 21000u);
}

TEST(Gbk, InvalidBytesBecomeRawCodePointsAndComeBack) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u32string expectedStart; // the first code points of the decoded text
    };
    const Case cases[] = {
        {"lead byte at the end", "ab\xD6", U"ab\U0000F7D6"},
        {"lead byte before ASCII", "\x81 x", U"\U0000F781 x"},
        {"byte 0xFF", "\xFF\xFF", U"\U0000F7FF\U0000F7FF"},
        {"unassigned pair", "\xA2\xA0", U"\U0000F7A2\U0000F7A0"},
        {"NUL inside", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string_view rest = c.bytes;
        for (char32_t expected : c.expectedStart) {
            const GbkChar decoded = decodeGbkChar(rest);
            ASSERT_NE(decoded.length, 0u);
            EXPECT_EQ(decoded.codePoint, expected);
            rest.remove_prefix(decoded.length);
        }
        EXPECT_EQ(roundTrip(c.bytes), c.bytes);
    }
}

TEST(Gbk, RandomBytesRoundTrip) {
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 300);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(std::size_t(length(random)), '\0');
        for (char& b : bytes)
            b = char(byte(random));
        ASSERT_EQ(roundTrip(bytes), bytes) << "round " << round;
    }
}

TEST(Gbk, TextGbkCannotHoldBecomesQuestionMarks) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string gbk;
        std::size_t lost;
    };
    const Case cases[] = {
        {"emoji", "a😀b", "a?b", 1},
        {"truncated UTF-8", "a\xC3", "a?", 1},
        {"overlong NUL", "\xC0\x80", "??", 2},
        {"encoded surrogate", "\xED\xA0\x80", "???", 3},
        {"plain", "汇编", "\xBB\xE3\xB1\xE0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t lost = 99;
        EXPECT_EQ(utf8ToGbk(c.utf8, &lost), c.gbk);
        EXPECT_EQ(lost, c.lost);
    }
}

} // namespace
} // namespace velkor
