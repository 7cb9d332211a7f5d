// Execution of control transfers: JMP and CALL (relative, far direct, near and far indirect),
// RET/RETF with an optional byte count to release, the conditional jumps (short and the 386's
// near ones), SETcc, JCXZ, JECXZ and the LOOPs (counting ECX after the address-size prefix).
// Relative targets arrive resolved from the decoder.
#include "x86/cpu/execute.h"

namespace velkor::x86::exec {

namespace {

bool far_indirect(const Instruction& in) {
    return in.pattern(0) == Pattern::Mem32;
}

StepResult jmp(Cpu8086& cpu, const Instruction& in) {
    const DecodedOperand& target = in.operand(0);
    if (target.kind == OperandKind::FarAddress) {
        cpu.regs.cs = target.far_segment;
        cpu.regs.ip = static_cast<uint16_t>(target.value);
    } else if (far_indirect(in)) {
        const Address a = read_far_pointer(cpu, in, 0);
        cpu.regs.cs = a.segment;
        cpu.regs.ip = a.offset;
    } else {
        cpu.regs.ip = read_operand(cpu, in, 0);
    }
    return StepResult::Ok;
}

StepResult call(Cpu8086& cpu, const Instruction& in) {
    // The target is read before anything is pushed: an indirect operand may be on the stack.
    const DecodedOperand& target = in.operand(0);
    Address destination{cpu.regs.cs, 0};
    bool far = true;
    if (target.kind == OperandKind::FarAddress) {
        destination = {target.far_segment, static_cast<uint16_t>(target.value)};
    } else if (far_indirect(in)) {
        destination = read_far_pointer(cpu, in, 0);
    } else {
        destination.offset = read_operand(cpu, in, 0);
        far = false;
    }
    if (far)
        cpu.push(cpu.regs.cs);
    cpu.push(cpu.regs.ip);
    cpu.regs.cs = destination.segment;
    cpu.regs.ip = destination.offset;
    return StepResult::Ok;
}

template <bool far> StepResult ret(Cpu8086& cpu, const Instruction& in) {
    cpu.regs.ip = cpu.pop();
    if (far)
        cpu.regs.cs = cpu.pop();
    if (in.decoded.operand_count == 1)
        cpu.regs.sp = static_cast<uint16_t>(cpu.regs.sp + read_operand(cpu, in, 0));
    return StepResult::Ok;
}

// The condition of a conditional jump or SETcc, named by the low nibble of its opcode (7x,
// 0F 8x, 0F 9x): even ones test a condition, odd ones its negation.
inline bool condition_holds(const Cpu8086& cpu, uint8_t opcode) {
    const bool sign_ne_overflow = cpu.flag_set(flag::SF) != cpu.flag_set(flag::OF);
    bool holds = false;
    switch ((opcode >> 1) & 7) {
    case 0:
        holds = cpu.flag_set(flag::OF);
        break;
    case 1:
        holds = cpu.flag_set(flag::CF);
        break;
    case 2:
        holds = cpu.flag_set(flag::ZF);
        break;
    case 3:
        holds = cpu.flag_set(flag::CF) || cpu.flag_set(flag::ZF);
        break;
    case 4:
        holds = cpu.flag_set(flag::SF);
        break;
    case 5:
        holds = cpu.flag_set(flag::PF);
        break;
    case 6:
        holds = sign_ne_overflow;
        break;
    case 7:
        holds = sign_ne_overflow || cpu.flag_set(flag::ZF);
        break;
    }
    return (opcode & 1) != 0 ? !holds : holds;
}

void jump_if(Cpu8086& cpu, const Instruction& in, bool taken) {
    if (taken)
        cpu.regs.ip = read_operand(cpu, in, 0);
}

StepResult jcc(Cpu8086& cpu, const Instruction& in) {
    jump_if(cpu, in, condition_holds(cpu, in.opcode()));
    return StepResult::Ok;
}

StepResult setcc(Cpu8086& cpu, const Instruction& in) {
    write_operand(cpu, in, 0, condition_holds(cpu, in.opcode()) ? 1 : 0);
    return StepResult::Ok;
}

StepResult jcxz(Cpu8086& cpu, const Instruction& in) {
    jump_if(cpu, in, cpu.regs.cx == 0);
    return StepResult::Ok;
}

StepResult jecxz(Cpu8086& cpu, const Instruction& in) {
    jump_if(cpu, in, get_register32(cpu.regs, Register::ECX) == 0);
    return StepResult::Ok;
}

// LOOP (E2), LOOPE/LOOPZ (E1), LOOPNE/LOOPNZ (E0): CX (ECX after 67h) counts down without
// touching flags.
StepResult loop(Cpu8086& cpu, const Instruction& in) {
    bool taken = false;
    if (in.decoded.address_size32) {
        const uint32_t ecx = get_register32(cpu.regs, Register::ECX) - 1;
        set_register32(cpu.regs, Register::ECX, ecx);
        taken = ecx != 0;
    } else {
        --cpu.regs.cx;
        taken = cpu.regs.cx != 0;
    }
    const uint8_t opcode = in.opcode();
    if (opcode == 0xE1)
        taken = taken && cpu.flag_set(flag::ZF);
    else if (opcode == 0xE0)
        taken = taken && !cpu.flag_set(flag::ZF);
    jump_if(cpu, in, taken);
    return StepResult::Ok;
}

} // namespace

void add_control(HandlerMap& map) {
    map["JMP"] = jmp;
    map["CALL"] = call;
    map["RET"] = ret<false>;
    map["RETN"] = ret<false>;
    map["RETF"] = ret<true>;
    map["JCXZ"] = jcxz;
    map["JECXZ"] = jecxz;
    for (std::string_view name : {"LOOP", "LOOPE", "LOOPZ", "LOOPNE", "LOOPNZ"})
        map[name] = loop;
    for (std::string_view name :
         {"JA",  "JAE",  "JB",  "JBE",  "JC",  "JE",  "JG",  "JGE",  "JL",  "JLE",
          "JNA", "JNAE", "JNB", "JNBE", "JNC", "JNE", "JNG", "JNGE", "JNL", "JNLE",
          "JNO", "JNP",  "JNS", "JNZ",  "JO",  "JP",  "JPE", "JPO",  "JS",  "JZ"})
        map[name] = jcc;
    for (std::string_view name :
         {"SETA",  "SETAE",  "SETB",  "SETBE",  "SETC",  "SETE",   "SETG",  "SETGE",
          "SETL",  "SETLE",  "SETNA", "SETNAE", "SETNB", "SETNBE", "SETNC", "SETNE",
          "SETNG", "SETNGE", "SETNL", "SETNLE", "SETNO", "SETNP",  "SETNS", "SETNZ",
          "SETO",  "SETP",   "SETPE", "SETPO",  "SETS",  "SETZ"})
        map[name] = setcc;
}

} // namespace velkor::x86::exec
