// Message numbers and texts, as one table indexed by Msg. A name in a message stands in
// brackets, never after a colon: the IDE splits a message line at its first three colons.
#include "mk/messages.h"

#include <array>
#include <cstdio>

namespace velkor::mk {

namespace {

constexpr std::array<MessageInfo, static_cast<std::size_t>(Msg::Count)> kMessages = {{
    {2000, "Block nesting error"},
    {2001, "Extra characters on line"},
    {2002, "Register already defined"},
    {2003, "Unknown type specifier"},
    {2004, "Redefinition of symbol"},
    {2005, "Symbol is multidefined (%s)"},
    {2006, "Phase error between passes"},
    {2009, "Symbol not defined (%s)"},
    {2010, "Syntax error"},
    {2011, "Type illegal in context"},
    {2012, "Group name must be unique"},
    {2014, "Illegal public declaration"},
    {2015, "Symbol already different kind (%s)"},
    {2016, "Reserved word used as symbol (%s)"},
    {2017, "Forward reference illegal"},
    {2018, "Operand must be register"},
    {2019, "Wrong type of register"},
    {2020, "Operand must be segment or group"},
    {2022, "Operand must be type specifier"},
    {2024, "Segment parameters are changed"},
    {2025, "Improper align/combine type"},
    {2027, "Operand expected"},
    {2028, "Operator expected"},
    {2029, "Division by 0 or overflow"},
    {2030, "Negative shift count"},
    {2031, "Operand types must match"},
    {2032, "Illegal use of external"},
    {2035, "Operand must have size"},
    {2037, "Must be structure field name"},
    {2038, "Left operand must have segment"},
    {2039, "One operand must be constant"},
    {2040, "Operands must be in same segment, or one constant"},
    {2042, "Constant expected"},
    {2043, "Operand must have segment"},
    {2046, "Multiple base registers"},
    {2047, "Multiple index registers"},
    {2048, "Must be index or base register"},
    {2049, "Illegal use of register"},
    {2050, "Value out of range"},
    {2052, "Improper operand type"},
    {2053, "Jump out of range by %s byte(s)"},
    {2057, "Illegal size for operand"},
    {2061, "Improper use of segment register"},
    {2062, "Missing or unreachable CS"},
    {2064, "Near JMP/CALL to different CS"},
    {2066, "Must have instruction after prefix"},
    {2067, "Cannot override ES for destination"},
    {2068, "Cannot address with segment register"},
    {2069, "Must be in segment block"},
    {2072, "Illegal value for DUP count"},
    {2140, "Must be record or field name"},
    {2073, "Symbol is already external (%s)"},
    {2074, "DUP nesting too deep"},
    {2076, "Too many values for structure initialization"},
    {2078, "Directive illegal in structure"},
    {2083, "Circular chain of EQU aliases"},
    {2085, "End of file, no END directive"},
    {2086, "Data emitted with no segment"},
    {2088, "Open segments (%s)"},
    {2089, "Open procedures (%s)"},
    {2090, "Instruction needs a later processor"},
    {2091, "Expression too complex"},
    {2092, "Line too long"},
    {2105, "Unknown instruction or directive (%s)"},
    {2056, "Immediate mode illegal"},
    {2094, "Start address must be a code label"},
    {2095, "Too many symbols"},
    {2107, "Must have .MODEL first"},
    {2108, "Unknown memory model (%s)"},
    {2087, "Forced error"},
    {2097, "Forced error - expression equals 0"},
    {2098, "Forced error - expression not equal 0"},
    {2099, "Forced error - symbol not defined"},
    {2100, "Forced error - symbol defined"},
    {2101, "Forced error - string blank"},
    {2102, "Forced error - string not blank"},
    {2103, "Forced error - strings identical"},
    {2104, "Forced error - strings different"},
    {2109, "%s without IF"},
    {2110, "IF block not closed by ENDIF"},
    {2111, "Cannot open include file (%s)"},
    {2112, "INCLUDE files nested too deep (%s)"},
    {2124, "INCLUDE file too large (%s)"},
    {2113, "OPTION not supported (%s)"},
    {2130, "USE32 segments not supported, code is 16-bit real mode only"},
    {2131, "Cannot mix 16-bit and 32-bit registers in an address"},
    {2132, "Scale factor must be 1, 2, 4 or 8"},
    {2114, "Macro nesting too deep (%s)"},
    {2115, "Macro expansion too large"},
    {2116, "Too many arguments to macro (%s)"},
    {2117, "Missing argument for required parameter (%s)"},
    {2118, "ENDM without MACRO or repeat block"},
    {2119, "%s outside of macro"},
    {2120, "Block not closed by ENDM (%s)"},
    {2121, "Invalid macro parameter (%s)"},
    {2122, "Not a macro (%s)"},
    {2123, "LOCAL must follow MACRO line"},
    {4001, "Extra characters on line"},
    {4140, "Conditional jump out of range, extended with a near JMP"},
}};

} // namespace

const MessageInfo& message_info(Msg m) {
    return kMessages[static_cast<std::size_t>(m)];
}

bool is_warning(Msg m) {
    return message_info(m).number >= 4000;
}

std::string format_message(Msg m, std::string_view argument) {
    const MessageInfo& info = message_info(m);
    std::string text;
    text += is_warning(m) ? "warning A" : "error A";
    text += std::to_string(info.number);
    text += ": ";
    std::string_view t = info.text;
    auto pos = t.find("%s");
    if (pos == std::string_view::npos) {
        text += t;
    } else if (argument.empty() && pos >= 1 && t.substr(pos - 1, 4) == "(%s)") {
        // No name to show: drop the brackets and the blank before them.
        const std::size_t cut = pos - 1 - (pos >= 2 && t[pos - 2] == ' ' ? 1 : 0);
        text += t.substr(0, cut);
        text += t.substr(pos + 3);
    } else {
        text += t.substr(0, pos);
        text += argument;
        text += t.substr(pos + 2);
    }
    return text;
}

} // namespace velkor::mk
