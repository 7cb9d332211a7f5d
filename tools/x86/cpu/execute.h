// Internal to the execution engine: the instruction being executed, operand access and the
// handler registry. Each family file (arithmetic, muldiv, bcd, string, stack, interrupt,
// control, transfer, bits) registers the mnemonics it executes; from these a table by row of the
// instruction table is built once, and step() finds the handler by the decoded row. Values are
// carried as uint32_t: bytes, words and the 386's doublewords alike.
#pragma once

#include "x86/cpu/cpu.h"
#include "x86/decoder.h"

#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace velkor::x86::exec {

struct Instruction {
    const Decoded& decoded;
    uint16_t
        start_ip; // CS:start_ip is the first byte, prefixes included; regs.ip is already past it
    uint8_t opcode_byte; // the first byte of the row's encoding

    const DecodedOperand& operand(int i) const {
        return decoded.operands[static_cast<std::size_t>(i)];
    }
    // The byte that names the row's operation, e.g. A4 for MOVSB, CD for INT n, 84 for the near
    // JZ (0F 84), 94 for SETZ (0F 94).
    uint8_t opcode() const { return opcode_byte; }
    // The pattern of the table row's operand i.
    Pattern pattern(int i) const;
};

struct Address {
    uint16_t segment = 0;
    uint16_t offset = 0;
};

// The segment of a DS-relative access: the override if the instruction has one, else DS.
uint16_t data_segment(const Registers& regs, Register segment_override);

// The offset of a 32-bit address (base + index * scale + displacement), not reduced.
inline uint32_t offset32(const Registers& regs, const DecodedOperand& operand) {
    uint32_t offset = static_cast<uint32_t>(operand.displacement);
    if (operand.base != Register::None)
        offset += get_register32(regs, operand.base);
    if (operand.index != Register::None)
        offset += get_register32(regs, operand.index) * operand.scale;
    return offset;
}

// Offset from base, index and displacement (wrapping at 64 KiB) in the segment the 8086 uses:
// the override if any, else SS for BP-based operands and DS for all others (SS for EBP and ESP
// bases of 32-bit addresses, which step() has checked to lie inside the segment).
Address effective_address(const Registers& regs, const DecodedOperand& operand,
                          Register segment_override);

// The first 32-bit offset of the instruction's memory operands that reaches past FFFFh.
std::optional<uint32_t> offset_beyond_segment(const Registers& regs, const Decoded& decoded);

// Size in bytes of a register or memory operand; immediates take the size of the other operand.
int partner_size(const Instruction& instruction, int i);
inline int operand_size(const Instruction& instruction, int i) {
    const DecodedOperand& op = instruction.operand(i);
    if (op.kind == OperandKind::Register || (op.kind == OperandKind::Memory && op.size != 0))
        return op.size;
    return partner_size(instruction, i);
}

// Register operands, immediates and targets are read inline; memory through these.
uint32_t read_memory_operand(Cpu8086& cpu, const Instruction& instruction, int i);
void write_memory_operand(Cpu8086& cpu, const Instruction& instruction, int i, uint32_t value);

inline uint32_t read_operand(Cpu8086& cpu, const Instruction& instruction, int i) {
    const DecodedOperand& op = instruction.operand(i);
    switch (op.kind) {
    case OperandKind::Register:
        return op.size == 4 ? get_register32(cpu.regs, op.reg) : get_register(cpu.regs, op.reg);
    case OperandKind::Memory:
        return read_memory_operand(cpu, instruction, i);
    case OperandKind::None:
        return 0;
    default: // immediate, relative target, far address offset
        return op.value;
    }
}

inline void write_operand(Cpu8086& cpu, const Instruction& instruction, int i, uint32_t value) {
    const DecodedOperand& op = instruction.operand(i);
    if (op.kind == OperandKind::Register) {
        if (op.size == 4)
            set_register32(cpu.regs, op.reg, value);
        else
            set_register(cpu.regs, op.reg, static_cast<uint16_t>(value));
    } else if (op.kind == OperandKind::Memory) {
        write_memory_operand(cpu, instruction, i, value);
    }
}
// The address of memory operand i, in its segment.
Address address_of(const Cpu8086& cpu, const Instruction& instruction, int i);

// Operand access when the handler knows the size (1, 2 or 4) as a constant: the ALU's handlers,
// one version per size, which the table rows choose by their operand size.
template <int size>
inline uint32_t read_operand_of_size(Cpu8086& cpu, const Instruction& in, int i) {
    const DecodedOperand& op = in.operand(i);
    if (op.kind == OperandKind::Register)
        return size == 4 ? get_register32(cpu.regs, op.reg) : get_register(cpu.regs, op.reg);
    if (op.kind == OperandKind::Memory) {
        const Address a = address_of(cpu, in, i);
        if (size == 1)
            return cpu.memory.read8(a.segment, a.offset);
        return size == 2 ? cpu.memory.read16(a.segment, a.offset)
                         : cpu.memory.read32(a.segment, a.offset);
    }
    return op.value;
}

template <int size>
inline void write_operand_of_size(Cpu8086& cpu, const Instruction& in, int i, uint32_t value) {
    const DecodedOperand& op = in.operand(i);
    if (op.kind == OperandKind::Register) {
        if (size == 4)
            set_register32(cpu.regs, op.reg, value);
        else
            set_register(cpu.regs, op.reg, static_cast<uint16_t>(value));
    } else if (op.kind == OperandKind::Memory) {
        const Address a = address_of(cpu, in, i);
        if (size == 1)
            cpu.memory.write8(a.segment, a.offset, static_cast<uint8_t>(value));
        else if (size == 2)
            cpu.memory.write16(a.segment, a.offset, static_cast<uint16_t>(value));
        else
            cpu.memory.write32(a.segment, a.offset, value);
    }
}
// The doubleword at a memory operand: a far pointer's offset and segment.
Address read_far_pointer(Cpu8086& cpu, const Instruction& instruction, int i);

using Handler = StepResult (*)(Cpu8086&, const Instruction&);
using HandlerMap = std::unordered_map<std::string_view, Handler>;
// Handlers with one version per operand size: byte, word, doubleword.
using SizedHandlers = std::array<Handler, 3>;
using SizedHandlerMap = std::unordered_map<std::string_view, SizedHandlers>;

void add_arithmetic(SizedHandlerMap& map);
void add_muldiv(HandlerMap& map);
void add_bcd(HandlerMap& map);
void add_string(HandlerMap& map);
void add_stack(HandlerMap& map);
void add_interrupt(HandlerMap& map);
void add_control(HandlerMap& map);
void add_transfer(HandlerMap& map);
void add_bits(HandlerMap& map);

// AAM and AAD with the base byte the instruction carries.
StepResult ascii_adjust_after_multiply(Cpu8086& cpu, uint8_t base);
StepResult ascii_adjust_before_division(Cpu8086& cpu, uint8_t base);

// What the engine keeps for each row of the instruction table, built once.
struct RowExecution {
    Handler handler = nullptr; // nullptr when the engine has none
    uint8_t opcode = 0; // the byte that names the operation: the first after 66h, 67h and 0Fh
};
const RowExecution& row_of(const InstructionForm& form);

// The handler of a table row, nullptr when the engine has none.
inline Handler handler_for(const InstructionForm& form) {
    return row_of(form).handler;
}

// Executes bytes the decoder has no row for but the 8086 runs anyway (POP CS, MOV CS, AAM/AAD
// with another base); nullopt when the 8086 has no such instruction either.
std::optional<StepResult> execute_8086_only(Cpu8086& cpu, uint16_t start_ip);

} // namespace velkor::x86::exec
