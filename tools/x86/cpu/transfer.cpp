// Execution of data transfer and processor control: MOV, XCHG, LEA, LDS, LES, XLAT, LAHF, SAHF,
// CBW, CWD, IN, OUT, the flag instructions, HLT, and the no-operations WAIT, NOP, LOCK and ESC
// (there is no coprocessor).
#include "x86/cpu/execute.h"

namespace velkor::x86::exec {

namespace {

StepResult mov(Cpu8086& cpu, const Instruction& in) {
    write_operand(cpu, in, 0, read_operand(cpu, in, 1));
    return StepResult::Ok;
}

StepResult xchg(Cpu8086& cpu, const Instruction& in) {
    const uint16_t first = read_operand(cpu, in, 0);
    const uint16_t second = read_operand(cpu, in, 1);
    // The memory operand is written first: its address uses the registers as they were before
    // the exchange (XCHG BL,[BX+DI] changes BX).
    const bool first_is_memory = in.operand(0).kind == OperandKind::Memory;
    write_operand(cpu, in, first_is_memory ? 0 : 1, first_is_memory ? second : first);
    write_operand(cpu, in, first_is_memory ? 1 : 0, first_is_memory ? first : second);
    return StepResult::Ok;
}

StepResult lea(Cpu8086& cpu, const Instruction& in) {
    const Address a = effective_address(cpu.regs, in.operand(1), Register::None);
    write_operand(cpu, in, 0, a.offset);
    return StepResult::Ok;
}

template <Register segment> StepResult load_far_pointer(Cpu8086& cpu, const Instruction& in) {
    const Address a = read_far_pointer(cpu, in, 1);
    write_operand(cpu, in, 0, a.offset);
    set_register(cpu.regs, segment, a.segment);
    return StepResult::Ok;
}

StepResult xlat(Cpu8086& cpu, const Instruction& in) {
    const uint16_t segment = data_segment(cpu.regs, in.decoded.segment_override);
    const auto offset = static_cast<uint16_t>(cpu.regs.bx + (cpu.regs.ax & 0xFF));
    set_register(cpu.regs, Register::AL, cpu.memory.read8(segment, offset));
    return StepResult::Ok;
}

StepResult lahf(Cpu8086& cpu, const Instruction&) {
    set_register(cpu.regs, Register::AH, cpu.regs.flags & 0xFF);
    return StepResult::Ok;
}

StepResult sahf(Cpu8086& cpu, const Instruction&) {
    constexpr uint16_t kLowFlags = flag::SF | flag::ZF | flag::AF | flag::PF | flag::CF;
    cpu.set_flags(kLowFlags, cpu.regs.ax >> 8);
    return StepResult::Ok;
}

StepResult cbw(Cpu8086& cpu, const Instruction&) {
    cpu.regs.ax = static_cast<uint16_t>(static_cast<int8_t>(cpu.regs.ax & 0xFF));
    return StepResult::Ok;
}

StepResult cwd(Cpu8086& cpu, const Instruction&) {
    cpu.regs.dx = (cpu.regs.ax & 0x8000) != 0 ? 0xFFFF : 0;
    return StepResult::Ok;
}

// IN acc, port and OUT port, acc: the accumulator's size decides the transfer size.
StepResult in_instruction(Cpu8086& cpu, const Instruction& in) {
    const int size = operand_size(in, 0);
    const uint16_t port = read_operand(cpu, in, 1);
    const uint16_t value = cpu.on_in ? cpu.on_in(port, size) : 0xFFFF;
    write_operand(cpu, in, 0, value);
    return StepResult::Ok;
}

StepResult out_instruction(Cpu8086& cpu, const Instruction& in) {
    const int size = operand_size(in, 1);
    const uint16_t port = read_operand(cpu, in, 0);
    const uint16_t value = read_operand(cpu, in, 1);
    if (cpu.on_out)
        cpu.on_out(port, size == 1 ? value & 0xFF : value, size);
    return StepResult::Ok;
}

template <uint16_t bit, int how> StepResult flag_instruction(Cpu8086& cpu, const Instruction&) {
    cpu.set_flag(bit, how < 0 ? !cpu.flag_set(bit) : how == 1); // how: 0 clear, 1 set, -1 toggle
    return StepResult::Ok;
}

StepResult hlt(Cpu8086& cpu, const Instruction&) {
    cpu.halted = true;
    return StepResult::Halted;
}

StepResult nothing(Cpu8086&, const Instruction&) {
    return StepResult::Ok;
}

} // namespace

void add_transfer(HandlerMap& map) {
    map["MOV"] = mov;
    map["XCHG"] = xchg;
    map["LEA"] = lea;
    map["LDS"] = load_far_pointer<Register::DS>;
    map["LES"] = load_far_pointer<Register::ES>;
    map["XLAT"] = xlat;
    map["XLATB"] = xlat;
    map["LAHF"] = lahf;
    map["SAHF"] = sahf;
    map["CBW"] = cbw;
    map["CWD"] = cwd;
    map["IN"] = in_instruction;
    map["OUT"] = out_instruction;
    map["CLC"] = flag_instruction<flag::CF, 0>;
    map["STC"] = flag_instruction<flag::CF, 1>;
    map["CMC"] = flag_instruction<flag::CF, -1>;
    map["CLD"] = flag_instruction<flag::DF, 0>;
    map["STD"] = flag_instruction<flag::DF, 1>;
    map["CLI"] = flag_instruction<flag::IF, 0>;
    map["STI"] = flag_instruction<flag::IF, 1>;
    map["HLT"] = hlt;
    for (std::string_view name : {"NOP", "WAIT", "FWAIT", "LOCK", "ESC"})
        map[name] = nothing;
}

} // namespace velkor::x86::exec
