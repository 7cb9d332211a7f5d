// The code page 437 table.
#include "base/cp437.h"

#include <string_view>

namespace velkor {

namespace {

// Codes 0 to 31, then 127 to 255; 32 to 126 are ASCII.
constexpr std::u16string_view kControls = u" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr std::u16string_view kUpper = u"⌂ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
                                       u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                                       u"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(kControls.size() == 32 && kUpper.size() == 129);

} // namespace

char16_t Cp437ToUnicode(std::uint8_t code) {
    if (code < 32)
        return kControls[code];
    if (code < 127)
        return code;
    return kUpper[code - 127];
}

std::string Cp437ToUtf8(std::uint8_t code) {
    const char16_t c = Cp437ToUnicode(code);
    std::string text;
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

} // namespace velkor
