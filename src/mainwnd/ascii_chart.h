// The content of the ASCII table picture: codes 0 to 127 in four blocks of 32
// rows; the first block also names each control code (caret notation and
// mnemonic). Glyphs are those of the PC character set, as DOS shows them.
#pragma once

#include <string>

namespace velkor {

inline constexpr int kAsciiCodes = 128;
inline constexpr int kAsciiBlockRows = 32;
inline constexpr int kAsciiPictureWidth = 435;
inline constexpr int kAsciiPictureHeight = 506;

struct AsciiEntry {
    int code = 0;
    std::string dec;   // "65"
    std::string hex;   // "41"
    std::string glyph; // UTF-8; "sp" for the blank
    std::string ctrl;  // "^A" for codes below 32, else empty
    std::string name;  // "SOH" for codes below 32, else empty
};

AsciiEntry AsciiChartEntry(int code);

} // namespace velkor
