// The character set the machine draws text with in mode 13h: 256 glyphs of 8x8 pixels in the
// code page 437 layout, drawn for this project (see font8x8.cpp).
#pragma once

#include <array>
#include <cstdint>

namespace velkor::machine {

inline constexpr int kGlyphSize = 8;

// Row 0 is the top row; bit 7 of a row is its leftmost pixel.
using Glyph = std::array<uint8_t, kGlyphSize>;

const std::array<Glyph, 256>& font8x8();

} // namespace velkor::machine
