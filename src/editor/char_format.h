// Character formats of the editor text: the subset of the rich-edit CHARFORMAT
// that the editor reads and writes (colour, bold, italic, protected, and for the
// default format the face, size and character set). Colours are 0x00BBGGRR.
#pragma once

#include <cstdint>
#include <string>

namespace velkor {

using ColourRef = std::uint32_t;

constexpr ColourRef rgb(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16);
}

// Mask bits: which attributes a format carries, or (as an answer about a range)
// which attributes are uniform over it.
enum : std::uint32_t {
    CFM_BOLD = 0x00000001,
    CFM_ITALIC = 0x00000002,
    CFM_UNDERLINE = 0x00000004,
    CFM_STRIKEOUT = 0x00000008,
    CFM_PROTECTED = 0x00000010,
    CFM_CHARSET = 0x08000000,
    CFM_FACE = 0x20000000,
    CFM_COLOR = 0x40000000,
    CFM_SIZE = 0x80000000,
};

enum : std::uint32_t {
    CFE_BOLD = 0x00000001,
    CFE_ITALIC = 0x00000002,
    CFE_PROTECTED = 0x00000010,
    CFE_AUTOCOLOR = 0x40000000,
};

constexpr std::uint8_t DEFAULT_CHARSET = 1;
constexpr std::uint8_t GB2312_CHARSET = 134;

struct CharFormat {
    std::uint32_t mask = 0;
    std::uint32_t effects = 0;
    ColourRef colour = 0;
    std::int32_t heightTwips = 0;
    std::uint8_t charSet = DEFAULT_CHARSET;
    std::string face;

    bool bold() const { return (effects & CFE_BOLD) != 0; }
    bool italic() const { return (effects & CFE_ITALIC) != 0; }
    bool isProtected() const { return (effects & CFE_PROTECTED) != 0; }

    friend bool operator==(const CharFormat&, const CharFormat&) = default;
};

// What a single character carries in the text: colour and the effect bits.
struct CharStyle {
    ColourRef colour = 0;
    std::uint32_t effects = 0; // CFE_BOLD | CFE_ITALIC | CFE_PROTECTED

    friend bool operator==(const CharStyle&, const CharStyle&) = default;
};

constexpr std::uint32_t kStyleEffects = CFE_BOLD | CFE_ITALIC | CFE_PROTECTED;

// The style a character gets when `format` is applied to it: only the attributes
// named in the mask change.
inline CharStyle applyFormat(CharStyle style, const CharFormat& format) {
    if (format.mask & CFM_COLOR)
        style.colour = format.colour;
    for (std::uint32_t bit : {CFE_BOLD, CFE_ITALIC, CFE_PROTECTED}) {
        // The effect bits share their values with the mask bits.
        if (format.mask & bit)
            style.effects = (style.effects & ~bit) | (format.effects & bit);
    }
    return style;
}

} // namespace velkor
