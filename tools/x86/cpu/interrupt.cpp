// Interrupt entry (the host's hook first, then the real-mode vector table), INT, INTO, IRET,
// IRETD, BOUND.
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

// IRETD: EIP, CS and EFLAGS as doublewords; an EIP beyond FFFFh faults before anything is
// popped.
StepResult iretd(Cpu8086& cpu, const Instruction& in) {
    const uint32_t eip = cpu.memory.read32(cpu.regs.ss, cpu.regs.sp);
    if (eip > 0xFFFF)
        return cpu.address_fault(eip, in.start_ip);
    cpu.regs.ip = static_cast<uint16_t>(cpu.pop32());
    cpu.regs.cs = static_cast<uint16_t>(cpu.pop32());
    cpu.load_flags_image(static_cast<uint16_t>(cpu.pop32()));
    return StepResult::Ok;
}

int32_t signed_value(uint32_t value, int size) {
    return size == 4 ? static_cast<int32_t>(value) : static_cast<int16_t>(value);
}

// BOUND reg,m16&16 (186) and BOUND reg32,m32&32 (386): INT 5 when the signed register lies
// outside the two bounds at the memory operand; the return address is the BOUND instruction
// itself, so the handler can fix the bounds and retry.
StepResult bound(Cpu8086& cpu, const Instruction& in) {
    const int size = in.operand(0).size;
    const int32_t index = signed_value(read_operand(cpu, in, 0), size);
    const Address at = address_of(cpu, in, 1);
    const auto read = [&](int position) {
        const auto offset = static_cast<uint16_t>(at.offset + position * size);
        return signed_value(size == 4 ? cpu.memory.read32(at.segment, offset)
                                      : cpu.memory.read16(at.segment, offset),
                            size);
    };
    if (index < read(0) || index > read(1)) {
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
    map["IRETD"] = iretd;
}

} // namespace velkor::x86::exec
