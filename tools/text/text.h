// Text helpers the tools share: ASCII upper case, which ignores the locale (DOS names, mnemonics
// and directives are ASCII whatever the user's language), and upper-case hex numbers as DOS
// tools print them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velkor::text {

constexpr char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

inline std::string to_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_upper(c);
    return out;
}

// value in upper-case hex digits, padded with zeros to min_digits, longer when it needs more.
inline std::string hex(uint64_t value, int min_digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char digits[16];
    int n = 0;
    do {
        digits[n++] = kDigits[value & 15];
        value >>= 4;
    } while (value != 0);
    std::string out(static_cast<std::size_t>(min_digits > n ? min_digits - n : 0), '0');
    while (n > 0)
        out += digits[--n];
    return out;
}

} // namespace velkor::text
