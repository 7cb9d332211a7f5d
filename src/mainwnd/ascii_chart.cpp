// Entries of the ASCII table picture.
#include "mainwnd/ascii_chart.h"

#include "base/cp437.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace velkor {

namespace {

constexpr std::array<const char*, 32> kControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

} // namespace

AsciiEntry AsciiChartEntry(int code) {
    AsciiEntry entry;
    entry.code = code;
    entry.dec = std::to_string(code);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(code) & 0xFFu);
    entry.hex = hex;
    if (code < 32) {
        entry.glyph = Cp437ToUtf8(static_cast<std::uint8_t>(code)); // the PC's pictures
        entry.ctrl = std::string("^") + static_cast<char>('@' + code);
        entry.name = kControlNames[code];
    } else if (code == 32) {
        entry.glyph = "sp";
    } else {
        entry.glyph = Cp437ToUtf8(static_cast<std::uint8_t>(code & 0xFF));
    }
    return entry;
}

} // namespace velkor
