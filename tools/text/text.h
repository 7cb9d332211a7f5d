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

std::string to_upper(std::string_view text);

// value in upper-case hex digits, padded with zeros to min_digits, longer when it needs more.
std::string hex(uint64_t value, int min_digits);

} // namespace velkor::text
