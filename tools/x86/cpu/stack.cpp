// The stack: SS:SP grows down by words; PUSH, POP, PUSHF and POPF.
#include "x86/cpu/execute.h"

namespace velkor::x86 {

void Cpu8086::push(uint16_t value) {
    regs.sp = static_cast<uint16_t>(regs.sp - 2);
    memory.write16(regs.ss, regs.sp, value);
}

uint16_t Cpu8086::pop() {
    const uint16_t value = memory.read16(regs.ss, regs.sp);
    regs.sp = static_cast<uint16_t>(regs.sp + 2);
    return value;
}

} // namespace velkor::x86

namespace velkor::x86::exec {

namespace {

StepResult push_instruction(Cpu8086& cpu, const Instruction& in) {
    const DecodedOperand& op = in.operand(0);
    // The 8086 and 186 push SP as it is after the decrement (the 286 and later push the old value).
    if (op.kind == OperandKind::Register && op.reg == Register::SP && cpu.level < Cpu::I286) {
        cpu.push(static_cast<uint16_t>(cpu.regs.sp - 2));
        return StepResult::Ok;
    }
    cpu.push(read_operand(cpu, in, 0));
    return StepResult::Ok;
}

StepResult pop_instruction(Cpu8086& cpu, const Instruction& in) {
    const uint16_t value = cpu.pop();
    write_operand(cpu, in, 0, value);
    return StepResult::Ok;
}

StepResult pushf(Cpu8086& cpu, const Instruction&) {
    cpu.push(cpu.flags_image());
    return StepResult::Ok;
}

StepResult popf(Cpu8086& cpu, const Instruction&) {
    cpu.load_flags_image(cpu.pop());
    return StepResult::Ok;
}

// PUSHA pushes AX CX DX BX, SP as it was before the first push, BP SI DI; POPA pops them back
// in reverse order and skips the stored SP.
StepResult pusha(Cpu8086& cpu, const Instruction&) {
    Registers& r = cpu.regs;
    const uint16_t original_sp = r.sp;
    for (const uint16_t value : {r.ax, r.cx, r.dx, r.bx, original_sp, r.bp, r.si, r.di})
        cpu.push(value);
    return StepResult::Ok;
}

StepResult popa(Cpu8086& cpu, const Instruction&) {
    Registers& r = cpu.regs;
    r.di = cpu.pop();
    r.si = cpu.pop();
    r.bp = cpu.pop();
    cpu.pop();
    r.bx = cpu.pop();
    r.dx = cpu.pop();
    r.cx = cpu.pop();
    r.ax = cpu.pop();
    return StepResult::Ok;
}

// ENTER size,level: push BP, copy level-1 frame pointers of the enclosing frames, push the new
// frame pointer, then reserve size bytes. The level counts modulo 32.
StepResult enter(Cpu8086& cpu, const Instruction& in) {
    Registers& r = cpu.regs;
    const uint16_t size = read_operand(cpu, in, 0);
    const int level = read_operand(cpu, in, 1) & 31;
    cpu.push(r.bp);
    const uint16_t frame = r.sp;
    for (int i = 1; i < level; ++i) {
        r.bp = static_cast<uint16_t>(r.bp - 2);
        cpu.push(cpu.memory.read16(r.ss, r.bp));
    }
    if (level > 0)
        cpu.push(frame);
    r.bp = frame;
    r.sp = static_cast<uint16_t>(r.sp - size);
    return StepResult::Ok;
}

StepResult leave(Cpu8086& cpu, const Instruction&) {
    cpu.regs.sp = cpu.regs.bp;
    cpu.regs.bp = cpu.pop();
    return StepResult::Ok;
}

} // namespace

void add_stack(HandlerMap& map) {
    map["PUSH"] = push_instruction;
    map["POP"] = pop_instruction;
    map["PUSHF"] = pushf;
    map["POPF"] = popf;
    map["PUSHA"] = pusha;
    map["POPA"] = popa;
    map["ENTER"] = enter;
    map["LEAVE"] = leave;
}

} // namespace velkor::x86::exec
