// Execution of MUL, IMUL, DIV and IDIV on AL/AX (byte), AX/DX:AX (word) and EAX/EDX:EAX
// (doubleword), and the two- and three-operand IMUL forms. A divide error enters INT 0 with the
// address of the next instruction pushed on the 8086 and 186, of the faulting one from the 286
// on; the 8086 alone also faults on the most negative IDIV quotient.
#include "x86/cpu/alu.h"
#include "x86/cpu/execute.h"

namespace velkor::x86::exec {

namespace {

// IMUL reg,r/m,imm and IMUL reg,imm (186), IMUL reg,r/m (386): the low half of the signed
// product goes to the register; CF = OF = the product does not fit the register's size.
StepResult multiply_into_register(Cpu8086& cpu, const Instruction& in) {
    const int last = in.decoded.operand_count - 1;
    const alu::Product p = alu::imul(operand_size(in, 0), read_operand(cpu, in, last - 1),
                                     read_operand(cpu, in, last), cpu.regs.flags);
    cpu.regs.flags = p.flags;
    write_operand(cpu, in, 0, static_cast<uint32_t>(p.value));
    return StepResult::Ok;
}

template <bool is_signed> StepResult multiply(Cpu8086& cpu, const Instruction& in) {
    if (is_signed && in.decoded.operand_count >= 2)
        return multiply_into_register(cpu, in);
    const int size = operand_size(in, 0);
    const uint32_t source = read_operand(cpu, in, 0);
    const uint32_t accumulator = size == 1   ? cpu.regs.ax & 0xFF
                                 : size == 2 ? cpu.regs.ax
                                             : get_register32(cpu.regs, Register::EAX);
    const alu::Product p = is_signed ? alu::imul(size, accumulator, source, cpu.regs.flags)
                                     : alu::mul(size, accumulator, source, cpu.regs.flags);
    cpu.regs.flags = p.flags;
    if (size == 4) {
        set_register32(cpu.regs, Register::EAX, static_cast<uint32_t>(p.value));
        set_register32(cpu.regs, Register::EDX, static_cast<uint32_t>(p.value >> 32));
        return StepResult::Ok;
    }
    cpu.regs.ax = static_cast<uint16_t>(p.value);
    if (size == 2)
        cpu.regs.dx = static_cast<uint16_t>(p.value >> 16);
    return StepResult::Ok;
}

template <bool is_signed> StepResult divide(Cpu8086& cpu, const Instruction& in) {
    const int size = operand_size(in, 0);
    const uint32_t divisor = read_operand(cpu, in, 0);
    uint64_t dividend = cpu.regs.ax;
    if (size == 2)
        dividend |= uint64_t{cpu.regs.dx} << 16;
    else if (size == 4)
        dividend = (uint64_t{get_register32(cpu.regs, Register::EDX)} << 32) |
                   get_register32(cpu.regs, Register::EAX);
    const auto q = is_signed ? alu::idiv(size, dividend, divisor, cpu.level != Cpu::I8086)
                             : alu::div(size, dividend, divisor);
    if (!q) {
        if (cpu.level >= Cpu::I286)
            cpu.regs.ip = in.start_ip;
        cpu.interrupt(0);
        return StepResult::Ok;
    }
    if (size == 1) {
        cpu.regs.ax = static_cast<uint16_t>((q->remainder << 8) | (q->quotient & 0xFF));
    } else if (size == 2) {
        cpu.regs.ax = static_cast<uint16_t>(q->quotient);
        cpu.regs.dx = static_cast<uint16_t>(q->remainder);
    } else {
        set_register32(cpu.regs, Register::EAX, q->quotient);
        set_register32(cpu.regs, Register::EDX, q->remainder);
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
