// The 8086 register set as the assembler, the debugger and the emulator name it: each register's
// spelling, size in bytes and the 3-bit code the processor uses in ModRM bytes and opcodes.
// Later processors add registers at the end, so codes of the 8086 set never change.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velkor::x86 {

enum class Register : uint8_t {
    AL,
    CL,
    DL,
    BL,
    AH,
    CH,
    DH,
    BH,
    AX,
    CX,
    DX,
    BX,
    SP,
    BP,
    SI,
    DI,
    ES,
    CS,
    SS,
    DS,
    None,
};

enum class RegisterClass : uint8_t { Byte, Word, Segment, None };

RegisterClass register_class(Register r);
// 1 for byte registers, 2 for word and segment registers.
int register_size(Register r);
// The 3-bit field value: AL/AX/ES = 0 ... BH/DI = 7, DS = 3.
uint8_t register_code(Register r);
std::string_view register_name(Register r);
// Case-insensitive; nullopt for a word that is no register.
std::optional<Register> parse_register(std::string_view name);

} // namespace velkor::x86
