// Register names, classes and codes for the 8086 register set.
#include "x86/registers.h"

#include <array>
#include <cctype>

namespace velkor::x86 {

namespace {
constexpr std::array<std::string_view, 20> kNames = {
    "AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH", "AX", "CX",
    "DX", "BX", "SP", "BP", "SI", "DI", "ES", "CS", "SS", "DS",
};
} // namespace

RegisterClass register_class(Register r) {
    auto n = static_cast<unsigned>(r);
    if (n < 8)
        return RegisterClass::Byte;
    if (n < 16)
        return RegisterClass::Word;
    if (n < 20)
        return RegisterClass::Segment;
    return RegisterClass::None;
}

int register_size(Register r) {
    switch (register_class(r)) {
    case RegisterClass::Byte:
        return 1;
    case RegisterClass::Word:
    case RegisterClass::Segment:
        return 2;
    default:
        return 0;
    }
}

uint8_t register_code(Register r) {
    auto n = static_cast<unsigned>(r);
    return static_cast<uint8_t>(n < 16 ? n % 8 : n - 16);
}

std::string_view register_name(Register r) {
    auto n = static_cast<unsigned>(r);
    return n < kNames.size() ? kNames[n] : std::string_view{};
}

std::optional<Register> parse_register(std::string_view name) {
    if (name.size() != 2)
        return std::nullopt;
    char a = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    char b = static_cast<char>(std::toupper(static_cast<unsigned char>(name[1])));
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i][0] == a && kNames[i][1] == b)
            return static_cast<Register>(i);
    return std::nullopt;
}

} // namespace velkor::x86
