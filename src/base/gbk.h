// Conversion between the GBK bytes of source files and UTF-8, for the editor
// widget and for measuring settings strings. Decoding never fails and never
// loses a byte: a byte that starts no valid GBK character becomes one of the
// code points U+F780..U+F7FF (0xF700 + byte), which no GBK character decodes
// to, and encoding turns those back into the raw byte. So for any bytes b,
// utf8ToGbk(gbkToUtf8(b)) == b.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velkor {

inline constexpr char32_t kRawByteBase = 0xF700; // raw byte b is U+F700 + b (b >= 0x80)

struct GbkChar {
    char32_t codePoint = 0;
    std::size_t length = 0; // 1 or 2 bytes; 0 only at the end of the input
};

// The character that starts at bytes[0] (an undecodable byte as its raw-byte
// code point, length 1).
GbkChar decodeGbkChar(std::string_view bytes);

std::string gbkToUtf8(std::string_view gbk);

// Characters GBK has no code for, and bytes that are not UTF-8, become '?';
// `lost` (when given) receives how many.
std::string utf8ToGbk(std::string_view utf8, std::size_t* lost = nullptr);

} // namespace velkor
