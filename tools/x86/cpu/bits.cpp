// Execution of the 386's bit instructions: BT, BTS, BTR, BTC (test a bit, then leave, set, clear
// or flip it), BSF and BSR (scan for the lowest or highest set bit), SHLD and SHRD (shift with
// the bits coming in from a second register). Flags the manual leaves undefined (OF SF AF PF of
// the bit tests, all but ZF of the scans) keep their value, as do the destinations of a scan of
// zero, which the 386 leaves unchanged.
#include "x86/cpu/alu.h"
#include "x86/cpu/execute.h"

#include <bit>

namespace velkor::x86::exec {

namespace {

enum class BitOp : uint8_t { Test, Set, Reset, Complement };

uint32_t with_bit(BitOp op, uint32_t value, uint32_t bit) {
    const uint32_t mask = 1u << bit;
    switch (op) {
    case BitOp::Set:
        return value | mask;
    case BitOp::Reset:
        return value & ~mask;
    case BitOp::Complement:
        return value ^ mask;
    case BitOp::Test:
        break;
    }
    return value;
}

// An immediate bit number counts modulo the operand size; a register's reaches beyond a memory
// operand, signed, into the bit string that starts there (BT [BX],AX with AX = -1 tests bit 7
// of the byte before [BX]).
template <BitOp op> StepResult bit_test(Cpu8086& cpu, const Instruction& in) {
    const int size = operand_size(in, 0);
    const auto bits = static_cast<uint32_t>(size * 8);
    const uint32_t offset = read_operand(cpu, in, 1);
    const uint32_t bit = offset & (bits - 1);
    uint32_t value = 0;
    if (in.operand(0).kind == OperandKind::Register ||
        in.operand(1).kind == OperandKind::Immediate) {
        value = read_operand(cpu, in, 0);
        if (op != BitOp::Test)
            write_operand(cpu, in, 0, with_bit(op, value, bit));
    } else {
        const int32_t signed_offset =
            size == 4 ? static_cast<int32_t>(offset) : static_cast<int16_t>(offset);
        Address a = address_of(cpu, in, 0);
        a.offset = static_cast<uint16_t>(a.offset + (signed_offset >> (size == 4 ? 5 : 4)) * size);
        value = size == 4 ? cpu.memory.read32(a.segment, a.offset)
                          : cpu.memory.read16(a.segment, a.offset);
        const uint32_t changed = with_bit(op, value, bit);
        if (op != BitOp::Test) {
            if (size == 4)
                cpu.memory.write32(a.segment, a.offset, changed);
            else
                cpu.memory.write16(a.segment, a.offset, static_cast<uint16_t>(changed));
        }
    }
    cpu.set_flag(flag::CF, ((value >> bit) & 1) != 0);
    return StepResult::Ok;
}

template <bool reverse> StepResult bit_scan(Cpu8086& cpu, const Instruction& in) {
    const uint32_t source = read_operand(cpu, in, 1) & alu::mask_of(operand_size(in, 1));
    cpu.set_flag(flag::ZF, source == 0);
    if (source != 0)
        write_operand(cpu, in, 0,
                      reverse ? 31u - static_cast<uint32_t>(std::countl_zero(source))
                              : static_cast<uint32_t>(std::countr_zero(source)));
    return StepResult::Ok;
}

// The count (imm8 or CL) is masked to 5 bits; a count of 0 changes nothing.
template <bool left> StepResult double_shift(Cpu8086& cpu, const Instruction& in) {
    const auto count = static_cast<uint8_t>(read_operand(cpu, in, 2) & 31);
    if (count == 0)
        return StepResult::Ok;
    const alu::Result r = alu::double_shift(left, operand_size(in, 0), read_operand(cpu, in, 0),
                                            read_operand(cpu, in, 1), count, cpu.regs.flags);
    cpu.regs.flags = r.flags;
    write_operand(cpu, in, 0, r.value);
    return StepResult::Ok;
}

} // namespace

void add_bits(HandlerMap& map) {
    map["BT"] = bit_test<BitOp::Test>;
    map["BTS"] = bit_test<BitOp::Set>;
    map["BTR"] = bit_test<BitOp::Reset>;
    map["BTC"] = bit_test<BitOp::Complement>;
    map["BSF"] = bit_scan<false>;
    map["BSR"] = bit_scan<true>;
    map["SHLD"] = double_shift<true>;
    map["SHRD"] = double_shift<false>;
}

} // namespace velkor::x86::exec
