// Execution of the decimal adjustments DAA, DAS, AAA, AAS, AAM and AAD. AAM and AAD take their
// base from the instruction's second byte (0A as assembled; the 8086 honours any value), and
// AAM with base 0 raises the divide error after setting SF, ZF and PF as for a zero result.
#include "x86/cpu/alu.h"
#include "x86/cpu/execute.h"

namespace velkor::x86::exec {

namespace {

template <alu::Result (*adjust)(uint16_t, uint16_t)>
StepResult adjust_ax(Cpu8086& cpu, const Instruction&) {
    const alu::Result r = adjust(cpu.regs.ax, cpu.regs.flags);
    cpu.regs.ax = r.value;
    cpu.regs.flags = r.flags;
    return StepResult::Ok;
}

uint8_t base_byte(const Cpu8086& cpu, const Instruction& in) {
    return cpu.memory.read8(cpu.regs.cs,
                            static_cast<uint16_t>(in.start_ip + in.decoded.length - 1));
}

StepResult aam(Cpu8086& cpu, const Instruction& in) {
    return ascii_adjust_after_multiply(cpu, base_byte(cpu, in));
}

StepResult aad(Cpu8086& cpu, const Instruction& in) {
    return ascii_adjust_before_division(cpu, base_byte(cpu, in));
}

} // namespace

StepResult ascii_adjust_after_multiply(Cpu8086& cpu, uint8_t base) {
    const auto r = alu::aam(cpu.regs.ax, base, cpu.regs.flags);
    if (!r) {
        cpu.regs.flags = alu::with_szp(1, 0, cpu.regs.flags);
        cpu.interrupt(0);
        return StepResult::Ok;
    }
    cpu.regs.ax = r->value;
    cpu.regs.flags = r->flags;
    return StepResult::Ok;
}

StepResult ascii_adjust_before_division(Cpu8086& cpu, uint8_t base) {
    const alu::Result r = alu::aad(cpu.regs.ax, base, cpu.regs.flags);
    cpu.regs.ax = r.value;
    cpu.regs.flags = r.flags;
    return StepResult::Ok;
}

void add_bcd(HandlerMap& map) {
    map["DAA"] = adjust_ax<alu::daa>;
    map["DAS"] = adjust_ax<alu::das>;
    map["AAA"] = adjust_ax<alu::aaa>;
    map["AAS"] = adjust_ax<alu::aas>;
    map["AAM"] = aam;
    map["AAD"] = aad;
}

} // namespace velkor::x86::exec
