// The x86 register set as the assembler, the debugger and the emulator name it: each register's
// spelling, size in bytes and the 3-bit code the processor uses in ModRM bytes and opcodes.
// Later processors add registers at the end, so codes of the 8086 set never change.
#pragma once

#include <array>
#include <cstddef>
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
    // 386
    EAX,
    ECX,
    EDX,
    EBX,
    ESP,
    EBP,
    ESI,
    EDI,
    FS,
    GS,
    CR0, // control and debug registers: only MOV reaches them
    CR2,
    CR3,
    DR0,
    DR1,
    DR2,
    DR3,
    DR6,
    DR7,
};

enum class RegisterClass : uint8_t { Byte, Word, Segment, Dword, Control, Debug, None };

// The class, size and code questions are asked for every operand the encoder and the decoder
// see, so they are answered inline, from the enumeration's order.
constexpr RegisterClass register_class(Register r) {
    const auto n = static_cast<unsigned>(r);
    if (r == Register::FS || r == Register::GS)
        return RegisterClass::Segment;
    if (n <= static_cast<unsigned>(Register::BH))
        return RegisterClass::Byte;
    if (n <= static_cast<unsigned>(Register::DI))
        return RegisterClass::Word;
    if (n <= static_cast<unsigned>(Register::DS))
        return RegisterClass::Segment;
    if (n >= static_cast<unsigned>(Register::EAX) && n <= static_cast<unsigned>(Register::EDI))
        return RegisterClass::Dword;
    if (n >= static_cast<unsigned>(Register::CR0) && n <= static_cast<unsigned>(Register::CR3))
        return RegisterClass::Control;
    if (n >= static_cast<unsigned>(Register::DR0) && n <= static_cast<unsigned>(Register::DR7))
        return RegisterClass::Debug;
    return RegisterClass::None;
}

// 1 for byte registers, 2 for word and segment registers, 4 for doubleword, control and debug
// registers.
constexpr int register_size(Register r) {
    switch (register_class(r)) {
    case RegisterClass::Byte:
        return 1;
    case RegisterClass::Word:
    case RegisterClass::Segment:
        return 2;
    case RegisterClass::Dword:
    case RegisterClass::Control:
    case RegisterClass::Debug:
        return 4;
    default:
        return 0;
    }
}

namespace detail {
constexpr uint8_t compute_register_code(Register r) {
    using R = Register;
    switch (r) {
    case R::FS:
        return 4;
    case R::GS:
        return 5;
    case R::CR0:
    case R::DR0:
        return 0;
    case R::DR1:
        return 1;
    case R::CR2:
    case R::DR2:
        return 2;
    case R::CR3:
    case R::DR3:
        return 3;
    case R::DR6:
        return 6;
    case R::DR7:
        return 7;
    default:
        break;
    }
    const auto n = static_cast<unsigned>(r);
    if (n >= static_cast<unsigned>(R::EAX))
        return static_cast<uint8_t>(n - static_cast<unsigned>(R::EAX));
    return static_cast<uint8_t>(n < 16 ? n % 8 : n - 16);
}

// register_code() of every value a Register can hold: one load per question.
inline constexpr auto kRegisterCodes = [] {
    std::array<uint8_t, 256> codes{};
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = compute_register_code(static_cast<Register>(i));
    return codes;
}();
} // namespace detail

// The 3-bit field value: AL/AX/EAX/ES = 0 ... BH/DI/EDI = 7, DS = 3, FS = 4, GS = 5, CRn and
// DRn = n.
constexpr uint8_t register_code(Register r) {
    return detail::kRegisterCodes[static_cast<uint8_t>(r)];
}

std::string_view register_name(Register r);
// Case-insensitive; nullopt for a word that is no register.
std::optional<Register> parse_register(std::string_view name);
// EAX..EDI: the registers of doubleword operands and of 386 addresses.
constexpr bool is_dword_register(Register r) {
    return r >= Register::EAX && r <= Register::EDI;
}
// A register that only the 386 has (EAX..EDI, FS, GS, CRn, DRn).
constexpr bool is_386_register(Register r) {
    return static_cast<unsigned>(r) >= static_cast<unsigned>(Register::EAX);
}

} // namespace velkor::x86
