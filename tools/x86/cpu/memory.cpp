// Memory and the register file accessors of the 8086 engine.
#include "x86/cpu/cpu.h"

#include <array>

namespace velkor::x86 {

Memory::Memory() : bytes_(kSize, 0) {}

uint8_t Memory::read8(uint16_t seg, uint16_t off) const {
    return read8(linear(seg, off));
}

void Memory::write8(uint16_t seg, uint16_t off, uint8_t v) {
    write8(linear(seg, off), v);
}

uint16_t Memory::read16(uint16_t seg, uint16_t off) const {
    const auto high = static_cast<uint16_t>(off + 1);
    return static_cast<uint16_t>(read8(seg, off) | (read8(seg, high) << 8));
}

void Memory::write16(uint16_t seg, uint16_t off, uint16_t v) {
    write8(seg, off, static_cast<uint8_t>(v));
    write8(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(v >> 8));
}

namespace {

// Where each register up to Register::None lives: its word in the register file and, for a
// byte register, which half.
struct RegisterSlot {
    uint16_t Registers::*word = nullptr;
    uint8_t shift = 0;
    uint16_t mask = 0; // 0: no such register
};

constexpr auto kRegisterSlots = [] {
    std::array<RegisterSlot, static_cast<std::size_t>(Register::None) + 1> slots{};
    uint16_t Registers::*const words[] = {&Registers::ax, &Registers::cx, &Registers::dx,
                                          &Registers::bx, &Registers::sp, &Registers::bp,
                                          &Registers::si, &Registers::di};
    for (std::size_t code = 0; code < 4; ++code) {
        slots[static_cast<std::size_t>(Register::AL) + code] = {words[code], 0, 0xFF};
        slots[static_cast<std::size_t>(Register::AH) + code] = {words[code], 8, 0xFF};
    }
    for (std::size_t code = 0; code < 8; ++code)
        slots[static_cast<std::size_t>(Register::AX) + code] = {words[code], 0, 0xFFFF};
    slots[static_cast<std::size_t>(Register::ES)] = {&Registers::es, 0, 0xFFFF};
    slots[static_cast<std::size_t>(Register::CS)] = {&Registers::cs, 0, 0xFFFF};
    slots[static_cast<std::size_t>(Register::SS)] = {&Registers::ss, 0, 0xFFFF};
    slots[static_cast<std::size_t>(Register::DS)] = {&Registers::ds, 0, 0xFFFF};
    return slots;
}();

const RegisterSlot& slot_of(Register r) {
    const auto i = static_cast<std::size_t>(r);
    return kRegisterSlots[i < kRegisterSlots.size() ? i : static_cast<std::size_t>(Register::None)];
}

} // namespace

uint16_t get_register(const Registers& regs, Register r) {
    const RegisterSlot& slot = slot_of(r);
    if (slot.mask == 0)
        return 0;
    return static_cast<uint16_t>((regs.*slot.word >> slot.shift) & slot.mask);
}

void set_register(Registers& regs, Register r, uint16_t value) {
    const RegisterSlot& slot = slot_of(r);
    if (slot.mask == 0)
        return;
    uint16_t& word = regs.*slot.word;
    word = static_cast<uint16_t>((word & ~(slot.mask << slot.shift)) |
                                 ((value & slot.mask) << slot.shift));
}

} // namespace velkor::x86
