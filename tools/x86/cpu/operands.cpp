// Operand access for the execution engine: effective addresses (the ModRM addressing after
// decoding, 16-bit and the 386's 32-bit form), register and memory reads and writes of byte,
// word and doubleword size.
#include "x86/cpu/execute.h"

namespace velkor::x86::exec {

Pattern Instruction::pattern(int i) const {
    return decoded.form->operands[static_cast<std::size_t>(i)];
}

uint16_t data_segment(const Registers& regs, Register segment_override) {
    return segment_override == Register::None ? regs.ds : get_register(regs, segment_override);
}

Address effective_address(const Registers& regs, const DecodedOperand& operand,
                          Register segment_override) {
    if (operand.address32) {
        const bool stack_default = segment_override == Register::None &&
                                   (operand.base == Register::EBP || operand.base == Register::ESP);
        return {stack_default ? regs.ss : data_segment(regs, segment_override),
                static_cast<uint16_t>(offset32(regs, operand))};
    }
    uint32_t offset = static_cast<uint32_t>(operand.displacement);
    if (operand.base != Register::None)
        offset += get_register(regs, operand.base);
    if (operand.index != Register::None)
        offset += get_register(regs, operand.index);
    const bool stack_default = segment_override == Register::None && operand.base == Register::BP;
    return {stack_default ? regs.ss : data_segment(regs, segment_override),
            static_cast<uint16_t>(offset)};
}

std::optional<uint32_t> offset_beyond_segment(const Registers& regs, const Decoded& decoded) {
    for (int i = 0; i < decoded.operand_count; ++i) {
        const DecodedOperand& op = decoded.operands[static_cast<std::size_t>(i)];
        if (op.kind != OperandKind::Memory || !op.address32)
            continue;
        // The whole access lies inside the segment, its last byte included.
        const uint32_t offset = offset32(regs, op);
        const uint32_t last = offset + static_cast<uint32_t>(op.size > 1 ? op.size - 1 : 0);
        if (offset > 0xFFFF || last > 0xFFFF || last < offset)
            return offset;
    }
    return std::nullopt;
}

int partner_size(const Instruction& instruction, int i) {
    // An immediate or unsized operand takes the size of its partner.
    const DecodedOperand& op = instruction.operand(i);
    for (int j = 0; j < instruction.decoded.operand_count; ++j) {
        const DecodedOperand& other = instruction.operand(j);
        if (j != i && other.kind == OperandKind::Register)
            return other.size;
        if (j != i && other.kind == OperandKind::Memory && other.size != 0)
            return other.size;
    }
    return op.size != 0 ? op.size : 2;
}

Address address_of(const Cpu8086& cpu, const Instruction& instruction, int i) {
    return effective_address(cpu.regs, instruction.operand(i),
                             instruction.decoded.segment_override);
}

uint32_t read_memory_operand(Cpu8086& cpu, const Instruction& instruction, int i) {
    const Address a = address_of(cpu, instruction, i);
    switch (operand_size(instruction, i)) {
    case 1:
        return cpu.memory.read8(a.segment, a.offset);
    case 4:
        return cpu.memory.read32(a.segment, a.offset);
    default:
        return cpu.memory.read16(a.segment, a.offset);
    }
}

void write_memory_operand(Cpu8086& cpu, const Instruction& instruction, int i, uint32_t value) {
    const Address a = address_of(cpu, instruction, i);
    switch (operand_size(instruction, i)) {
    case 1:
        cpu.memory.write8(a.segment, a.offset, static_cast<uint8_t>(value));
        break;
    case 4:
        cpu.memory.write32(a.segment, a.offset, value);
        break;
    default:
        cpu.memory.write16(a.segment, a.offset, static_cast<uint16_t>(value));
        break;
    }
}

Address read_far_pointer(Cpu8086& cpu, const Instruction& instruction, int i) {
    const Address a = address_of(cpu, instruction, i);
    return {cpu.memory.read16(a.segment, static_cast<uint16_t>(a.offset + 2)),
            cpu.memory.read16(a.segment, a.offset)};
}

} // namespace velkor::x86::exec
