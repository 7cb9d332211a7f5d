// Encodings the shared decoder has no row for because later processors reassigned or dropped
// them, but which the 8086 executes: POP CS (0F, the later two-byte escape), MOV CS,r/m16 (8E /1)
// and AAM/AAD with a base other than 10 (D4 ib, D5 ib). Prefixes may come first, as before any
// instruction; a segment override applies to MOV CS's memory operand.
#include "x86/cpu/execute.h"

namespace velkor::x86::exec {

namespace {

bool is_prefix(uint8_t b) {
    switch (b) {
    case 0x26: // ES:
    case 0x2E: // CS:
    case 0x36: // SS:
    case 0x3E: // DS:
    case 0xF0: // LOCK
    case 0xF2: // REPNZ
    case 0xF3: // REPZ
        return true;
    default:
        return false;
    }
}

// The decoder reads no more than this many bytes of one instruction, prefixes included.
constexpr int kMaxInstructionLength = 16;

} // namespace

std::optional<StepResult> execute_8086_only(Cpu8086& cpu, uint16_t start_ip) {
    // From the 286 on, 0F is the escape to two-byte opcodes and 8E /1 is no instruction.
    const bool later = cpu.level >= Cpu::I286;
    auto byte_at = [&](int i) {
        return cpu.memory.read8(cpu.regs.cs, static_cast<uint16_t>(start_ip + i));
    };
    int op = 0; // position of the opcode after any prefixes
    while (op < kMaxInstructionLength - 2 && is_prefix(byte_at(op)))
        ++op;
    switch (byte_at(op)) {
    case 0x0F: // POP CS: later processors made 0F the two-byte opcode escape
        if (later)
            return std::nullopt;
        cpu.regs.ip = static_cast<uint16_t>(start_ip + op + 1);
        cpu.regs.cs = cpu.pop();
        return StepResult::Ok;
    case 0x8E: { // MOV CS,r/m16: decoded as MOV DS,r/m16 for its operand, then CS is loaded
        const uint8_t modrm = byte_at(op + 1);
        if (((modrm >> 3) & 7) != 1 || later)
            return std::nullopt;
        const auto as_ds = static_cast<uint8_t>((modrm & 0xC7) | 0x18);
        const auto modrm_at = static_cast<uint32_t>(op + 1);
        const Decoded decoded =
            decode([&](uint32_t i) { return i == modrm_at ? as_ds : byte_at(static_cast<int>(i)); },
                   start_ip);
        if (decoded.form == nullptr)
            return std::nullopt;
        cpu.regs.ip = static_cast<uint16_t>(start_ip + decoded.length);
        cpu.regs.cs =
            read_operand(cpu, Instruction{decoded, start_ip, row_of(*decoded.form).opcode}, 1);
        return StepResult::Ok;
    }
    case 0xD4: // AAM and AAD with a base other than 10
        cpu.regs.ip = static_cast<uint16_t>(start_ip + op + 2);
        return ascii_adjust_after_multiply(cpu, byte_at(op + 1));
    case 0xD5:
        cpu.regs.ip = static_cast<uint16_t>(start_ip + op + 2);
        return ascii_adjust_before_division(cpu, byte_at(op + 1));
    default:
        return std::nullopt;
    }
}

} // namespace velkor::x86::exec
