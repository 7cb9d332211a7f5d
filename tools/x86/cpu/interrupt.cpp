// Interrupt entry (the host's hook first, then the real-mode vector table), INT, INTO, IRET.
#include "x86/cpu/execute.h"

namespace velkor::x86 {

void Cpu8086::interrupt(uint8_t vector) {
    if (on_interrupt && on_interrupt(*this, vector))
        return;
    push(flags_image());
    set_flag(flag::IF, false);
    set_flag(flag::TF, false);
    push(regs.cs);
    push(regs.ip);
    const auto entry = static_cast<uint16_t>(vector * 4);
    regs.ip = memory.read16(0, entry);
    regs.cs = memory.read16(0, static_cast<uint16_t>(entry + 2));
}

} // namespace velkor::x86

namespace velkor::x86::exec {

namespace {

StepResult int_instruction(Cpu8086& cpu, const Instruction& in) {
    const bool breakpoint = in.opcode() == 0xCC; // the one-byte INT 3
    cpu.interrupt(breakpoint ? 3 : static_cast<uint8_t>(read_operand(cpu, in, 0)));
    return StepResult::Ok;
}

StepResult into(Cpu8086& cpu, const Instruction&) {
    if (cpu.flag_set(flag::OF))
        cpu.interrupt(4);
    return StepResult::Ok;
}

StepResult iret(Cpu8086& cpu, const Instruction&) {
    cpu.regs.ip = cpu.pop();
    cpu.regs.cs = cpu.pop();
    cpu.load_flags_image(cpu.pop());
    return StepResult::Ok;
}

// BOUND reg,m16&16 (186): INT 5 when the signed register lies outside the two words at the
// memory operand; the return address is the BOUND instruction itself, so the handler can fix
// the bounds and retry.
StepResult bound(Cpu8086& cpu, const Instruction& in) {
    const auto index = static_cast<int16_t>(read_operand(cpu, in, 0));
    const Address bounds = read_far_pointer(cpu, in, 1); // offset = lower word, segment = upper
    if (index < static_cast<int16_t>(bounds.offset) ||
        index > static_cast<int16_t>(bounds.segment)) {
        cpu.regs.ip = in.start_ip;
        cpu.interrupt(5);
    }
    return StepResult::Ok;
}

} // namespace

void add_interrupt(HandlerMap& map) {
    map["BOUND"] = bound;
    map["INT"] = int_instruction;
    map["INTO"] = into;
    map["IRET"] = iret;
}

} // namespace velkor::x86::exec
