// The stack: SS:SP grows down by words (doublewords for the 386's forms); PUSH, POP, PUSHF,
// POPF, PUSHA, POPA, ENTER, LEAVE and the 386's PUSHAD, POPAD, PUSHFD, POPFD.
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

void Cpu8086::push32(uint32_t value) {
    push(static_cast<uint16_t>(value >> 16));
    push(static_cast<uint16_t>(value));
}

uint32_t Cpu8086::pop32() {
    const uint16_t low = pop();
    return low | uint32_t{pop()} << 16;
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
    if (op.size == 4)
        cpu.push32(read_operand(cpu, in, 0));
    else
        cpu.push(static_cast<uint16_t>(read_operand(cpu, in, 0)));
    return StepResult::Ok;
}

// POP [SP+n]-style operands address memory with SP as it is after the pop, as the processors do.
StepResult pop_instruction(Cpu8086& cpu, const Instruction& in) {
    const uint32_t value = operand_size(in, 0) == 4 ? cpu.pop32() : cpu.pop();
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

// EFLAGS in real mode: the upper word is pushed as zeros (VM and RF clear) and ignored by POPFD.
StepResult pushfd(Cpu8086& cpu, const Instruction&) {
    cpu.push32(cpu.flags_image());
    return StepResult::Ok;
}

StepResult popfd(Cpu8086& cpu, const Instruction&) {
    cpu.load_flags_image(static_cast<uint16_t>(cpu.pop32()));
    return StepResult::Ok;
}

// PUSHAD and POPAD: as PUSHA and POPA with the doubleword registers.
StepResult pushad(Cpu8086& cpu, const Instruction&) {
    const uint32_t original_esp = get_register32(cpu.regs, Register::ESP);
    for (unsigned code = 0; code < 8; ++code) {
        const auto reg = static_cast<Register>(static_cast<unsigned>(Register::EAX) + code);
        cpu.push32(reg == Register::ESP ? original_esp : get_register32(cpu.regs, reg));
    }
    return StepResult::Ok;
}

StepResult popad(Cpu8086& cpu, const Instruction&) {
    for (unsigned code = 8; code-- > 0;) {
        const auto reg = static_cast<Register>(static_cast<unsigned>(Register::EAX) + code);
        const uint32_t value = cpu.pop32();
        if (reg != Register::ESP)
            set_register32(cpu.regs, reg, value);
    }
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
    map["PUSHFD"] = pushfd;
    map["POPFD"] = popfd;
    map["PUSHAD"] = pushad;
    map["POPAD"] = popad;
    map["PUSHA"] = pusha;
    map["POPA"] = popa;
    map["ENTER"] = enter;
    map["LEAVE"] = leave;
}

} // namespace velkor::x86::exec
