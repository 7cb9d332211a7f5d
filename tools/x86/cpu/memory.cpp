// The 8086 engine's memory.
#include "x86/cpu/cpu.h"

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

} // namespace velkor::x86
