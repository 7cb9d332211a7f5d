// Execution of MUL, IMUL, DIV and IDIV on AL/AX (byte) and AX/DX:AX (word). A divide error
// enters INT 0 with IP already past the instruction: the 8086 pushes the address of the next
// instruction (later processors push the faulting one).
#include "x86/cpu/alu.h"
#include "x86/cpu/execute.h"

namespace velkor::x86::exec {

namespace {

// IMUL reg,r/m,imm and IMUL reg,imm (186): the low word of the signed product goes to the
// register; CF = OF = the product does not fit a signed word.
StepResult multiply_into_register(Cpu8086& cpu, const Instruction& in) {
    const int last = in.decoded.operand_count - 1;
    const auto source = static_cast<int16_t>(read_operand(cpu, in, last - 1));
    const auto factor = static_cast<int16_t>(read_operand(cpu, in, last));
    const int32_t product = int32_t(source) * factor;
    const bool overflow = product != static_cast<int16_t>(product);
    cpu.set_flag(flag::CF, overflow);
    cpu.set_flag(flag::OF, overflow);
    write_operand(cpu, in, 0, static_cast<uint16_t>(product));
    return StepResult::Ok;
}

template <bool is_signed> StepResult multiply(Cpu8086& cpu, const Instruction& in) {
    if (is_signed && in.decoded.operand_count >= 2)
        return multiply_into_register(cpu, in);
    const int size = operand_size(in, 0);
    const uint16_t source = read_operand(cpu, in, 0);
    const uint16_t accumulator = size == 1 ? cpu.regs.ax & 0xFF : cpu.regs.ax;
    const alu::Product p = is_signed ? alu::imul(size, accumulator, source, cpu.regs.flags)
                                     : alu::mul(size, accumulator, source, cpu.regs.flags);
    cpu.regs.flags = p.flags;
    cpu.regs.ax = static_cast<uint16_t>(p.value);
    if (size == 2)
        cpu.regs.dx = static_cast<uint16_t>(p.value >> 16);
    return StepResult::Ok;
}

template <bool is_signed> StepResult divide(Cpu8086& cpu, const Instruction& in) {
    const int size = operand_size(in, 0);
    const uint16_t divisor = read_operand(cpu, in, 0);
    const uint32_t dividend = size == 1 ? cpu.regs.ax : (uint32_t(cpu.regs.dx) << 16) | cpu.regs.ax;
    const auto q =
        is_signed ? alu::idiv(size, dividend, divisor) : alu::div(size, dividend, divisor);
    if (!q) {
        cpu.interrupt(0);
        return StepResult::Ok;
    }
    if (size == 1) {
        cpu.regs.ax = static_cast<uint16_t>((q->remainder << 8) | (q->quotient & 0xFF));
    } else {
        cpu.regs.ax = q->quotient;
        cpu.regs.dx = q->remainder;
    }
    return StepResult::Ok;
}

} // namespace

void add_muldiv(HandlerMap& map) {
    map["MUL"] = multiply<false>;
    map["IMUL"] = multiply<true>;
    map["DIV"] = divide<false>;
    map["IDIV"] = divide<true>;
}

} // namespace velkor::x86::exec
