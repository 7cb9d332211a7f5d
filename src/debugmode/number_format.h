// How the debugging mode writes and reads numbers: the registers and memory docks and the
// variables dock show a value in the format the student chose, and an edit is read in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkor {

enum class NumberFormat { Hex, Unsigned, Signed, Binary, Character };

inline constexpr NumberFormat kNumberFormats[] = {NumberFormat::Hex, NumberFormat::Unsigned,
                                                  NumberFormat::Signed, NumberFormat::Binary,
                                                  NumberFormat::Character};

// "十六进制", "无符号十进制", ...: the choice as the docks' menus name it.
const char* NumberFormatName(NumberFormat format);

// value as a number of `bytes` bytes (1, 2 or 4): "00FF", "255", "-1", "11111111", "'A'" (a
// character of the PC's set; bytes that are not printable as "."; a word as its two bytes, low
// first, as memory holds them).
std::string FormatNumber(std::uint32_t value, int bytes, NumberFormat format);

// Reads what the student typed for a value of `bytes` bytes. The format decides how plain digits
// are read (hex without a suffix in Hex, binary in Binary); a suffix h, d or b, a 0x prefix, a
// minus sign or a quoted character ('A') say it themselves. Nullopt when it is no number or does
// not fit.
std::optional<std::uint32_t> ParseNumber(std::string_view text, int bytes, NumberFormat format);

} // namespace velkor
