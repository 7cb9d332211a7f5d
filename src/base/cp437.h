// The PC's character set (code page 437) as DOS shows it on the screen: pictures for the
// control codes, accented letters, box-drawing lines, blocks and mathematical signs.
#pragma once

#include <cstdint>
#include <string>

namespace velkor {

// The Unicode character that looks like `code` on a DOS screen (all of them are in the basic
// multilingual plane). Code 0 and 255 are blanks.
char16_t Cp437ToUnicode(std::uint8_t code);
// The same character in UTF-8.
std::string Cp437ToUtf8(std::uint8_t code);

} // namespace velkor
