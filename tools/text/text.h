// Text helpers the tools share: ASCII upper case, which ignores the locale (DOS names, mnemonics
// and directives are ASCII whatever the user's language), and upper-case hex numbers as DOS
// tools print them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace velkor::text {

constexpr char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

std::string to_upper(std::string_view text);

// Subtracts 20h from each byte 'a'..'z' of x, all eight at once: a byte's low seven bits plus
// 1Fh reach 80h from 'a' on, plus 05h from past 'z' on; bytes with the top bit set stay.
constexpr uint64_t upper_case_bytes(uint64_t x) {
    constexpr uint64_t kEachByte = 0x0101010101010101ull;
    const uint64_t low7 = x & (kEachByte * 0x7F);
    const uint64_t from_a = low7 + kEachByte * (0x80 - 'a');
    const uint64_t past_z = low7 + kEachByte * (0x80 - 'z' - 1);
    const uint64_t lower = from_a & ~past_z & ~x & (kEachByte * 0x80);
    return x - (lower >> 2);
}

// The first eight characters of text in one number, first character lowest, upper case: words
// of one length compare as numbers. At run time a word of four or more characters is read in
// two overlapping four-byte loads rather than a byte at a time.
constexpr uint64_t packed_upper(std::string_view text) {
    const std::size_t n = text.size() < 8 ? text.size() : 8;
    uint64_t key = 0;
    if (std::is_constant_evaluated()) {
        for (std::size_t i = n; i-- > 0;)
            key = key << 8 | static_cast<unsigned char>(text[i]);
    } else if (n < 4) { // the first, middle and last character cover one to three
        if (n == 0)
            return 0;
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        key = uint64_t{p[0]} | uint64_t{p[n / 2]} << (8 * (n / 2)) |
              uint64_t{p[n - 1]} << (8 * (n - 1));
    } else {
        uint32_t low = 0;
        uint32_t high = 0;
        std::memcpy(&low, text.data(), 4);
        std::memcpy(&high, text.data() + n - 4, 4);
        if constexpr (std::endian::native == std::endian::big) {
            low = __builtin_bswap32(low);
            high = __builtin_bswap32(high);
        }
        key = low | static_cast<uint64_t>(high) << (8 * (n - 4));
    }
    return upper_case_bytes(key);
}

// value in upper-case hex digits, padded with zeros to min_digits, longer when it needs more.
std::string hex(uint64_t value, int min_digits);

} // namespace velkor::text
