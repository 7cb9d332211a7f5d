// Register names, classes and codes for the 8086 register set and the 386 additions.
#include "x86/registers.h"

#include "text/text.h"

#include <array>
#include <cstdint>

namespace velkor::x86 {

namespace {
constexpr std::array<std::string_view, 40> kNames = {
    "AL",  "CL", "DL", "BL",  "AH",  "CH",  "DH",  "BH",  "AX",  "CX",  "DX",  "BX",  "SP",  "BP",
    "SI",  "DI", "ES", "CS",  "SS",  "DS",  "",    "EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI",
    "EDI", "FS", "GS", "CR0", "CR2", "CR3", "DR0", "DR1", "DR2", "DR3", "DR6", "DR7",
};

// A name of two or three letters packed into one number, upper case, with its length: the
// assembler asks for every word it meets, so the look-up compares numbers, not strings.
constexpr uint64_t packed_name(std::string_view name) {
    return text::packed_upper(name) | static_cast<uint64_t>(name.size()) << 56;
}
constexpr auto kPackedNames = [] {
    std::array<uint64_t, kNames.size()> keys{};
    for (std::size_t i = 0; i < kNames.size(); ++i)
        keys[i] = kNames[i].empty() ? 0 : packed_name(kNames[i]);
    return keys;
}();
// Packed name -> register index + 1 (0: empty), open addressing: one or two probes where the
// list would be walked to its end for every name that is no register.
constexpr std::size_t kRegisterSlotBits = 7;
constexpr std::size_t kRegisterSlots = std::size_t{1} << kRegisterSlotBits;
constexpr std::size_t register_slot(uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kRegisterSlotBits));
}
struct RegisterSlot {
    uint64_t key = 0;
    uint8_t index_plus_one = 0;
};
constexpr auto kRegisterIndex = [] {
    std::array<RegisterSlot, kRegisterSlots> slots{};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i].empty())
            continue;
        std::size_t slot = register_slot(kPackedNames[i]);
        while (slots[slot].index_plus_one != 0)
            slot = (slot + 1) % kRegisterSlots;
        slots[slot] = {kPackedNames[i], static_cast<uint8_t>(i + 1)};
    }
    return slots;
}();

// The inline answers in the header read the enumeration's order; the names must agree with it.
constexpr bool codes_agree_with_names() {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        const auto r = static_cast<Register>(i);
        const RegisterClass c = register_class(r);
        if ((c == RegisterClass::Control || c == RegisterClass::Debug) &&
            register_code(r) != kNames[i][2] - '0')
            return false;
        if ((c == RegisterClass::Dword) != is_dword_register(r))
            return false;
        if ((c == RegisterClass::None) != kNames[i].empty())
            return false;
    }
    return register_class(static_cast<Register>(kNames.size())) == RegisterClass::None;
}
static_assert(codes_agree_with_names());
} // namespace

std::string_view register_name(Register r) {
    auto n = static_cast<unsigned>(r);
    return n < kNames.size() ? kNames[n] : std::string_view{};
}

std::optional<Register> parse_register(std::string_view name) {
    if (name.size() != 2 && name.size() != 3)
        return std::nullopt;
    const uint64_t key = packed_name(name);
    for (std::size_t slot = register_slot(key); kRegisterIndex[slot].index_plus_one != 0;
         slot = (slot + 1) % kRegisterSlots)
        if (kRegisterIndex[slot].key == key)
            return static_cast<Register>(kRegisterIndex[slot].index_plus_one - 1);
    return std::nullopt;
}

} // namespace velkor::x86
