// The debugging mode's number formats: values shown and typed values read, a table of cases.
#include "debugmode/number_format.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(NumberFormatTest, ValuesAreWrittenInEachFormat) {
    struct Case {
        std::uint32_t value;
        int bytes;
        NumberFormat format;
        const char* text;
    } const cases[] = {
        {0xFF, 1, NumberFormat::Hex, "FF"},
        {0x1A, 2, NumberFormat::Hex, "001A"},
        {0x12345678, 4, NumberFormat::Hex, "12345678"},
        {0xFFFF, 2, NumberFormat::Unsigned, "65535"},
        {0xFFFF, 2, NumberFormat::Signed, "-1"},
        {0x80, 1, NumberFormat::Signed, "-128"},
        {0x7FFF, 2, NumberFormat::Signed, "32767"},
        {0xFFFFFFFE, 4, NumberFormat::Signed, "-2"},
        {0x05, 1, NumberFormat::Binary, "00000101"},
        {0x8001, 2, NumberFormat::Binary, "1000000000000001"},
        {'A', 1, NumberFormat::Character, "'A'"},
        {0x4948, 2, NumberFormat::Character, "'HI'"}, // low byte first, as memory holds it
        {0x0D, 1, NumberFormat::Character, "'.'"},
        {0xDB, 1, NumberFormat::Character, "'\u2588'"}, // the PC's full block
        {0x1FF, 1, NumberFormat::Hex, "FF"},            // only the value's own bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.bytes, c.format), c.text)
            << c.value << " in " << NumberFormatName(c.format);
}

TEST(NumberFormatTest, TypedValuesAreReadByTheFormatOrTheirSuffix) {
    struct Case {
        const char* text;
        int bytes;
        NumberFormat format;
        std::optional<std::uint32_t> value;
    } const cases[] = {
        {"1A", 2, NumberFormat::Hex, 0x1A},
        {" ff ", 1, NumberFormat::Hex, 0xFF},
        {"10", 2, NumberFormat::Unsigned, 10},
        {"10h", 2, NumberFormat::Unsigned, 0x10},
        {"0x10", 2, NumberFormat::Signed, 0x10},
        {"101b", 1, NumberFormat::Unsigned, 5},
        {"101", 1, NumberFormat::Binary, 5},
        {"12d", 1, NumberFormat::Binary, 12},
        {"1b", 1, NumberFormat::Hex, 0x1B}, // b is a digit in hex
        {"-1", 2, NumberFormat::Signed, 0xFFFF},
        {"-128", 1, NumberFormat::Signed, 0x80},
        {"'A'", 1, NumberFormat::Hex, 'A'},
        {"A", 1, NumberFormat::Character, 'A'},
        {"256", 1, NumberFormat::Unsigned, std::nullopt}, // does not fit
        {"-129", 1, NumberFormat::Signed, std::nullopt},
        {"12G", 2, NumberFormat::Hex, std::nullopt},
        {"2", 1, NumberFormat::Binary, std::nullopt},
        {"", 2, NumberFormat::Hex, std::nullopt},
        {"-", 2, NumberFormat::Signed, std::nullopt},
        {"123456789", 4, NumberFormat::Hex, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseNumber(c.text, c.bytes, c.format), c.value)
            << '"' << c.text << "\" in " << NumberFormatName(c.format);
}

} // namespace
} // namespace velkor
