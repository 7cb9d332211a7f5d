// Execution of data transfer and processor control: MOV, XCHG, LEA, LDS, LES (and the 386's
// LFS, LGS, LSS), XLAT, LAHF, SAHF, CBW, CWD, CWDE, CDQ, MOVZX, MOVSX, IN, OUT, the flag
// instructions, HLT, and the no-operations WAIT, NOP, LOCK and ESC (there is no coprocessor).
#include "x86/cpu/execute.h"

namespace velkor::x86::exec {

namespace {

StepResult mov(Cpu8086& cpu, const Instruction& in) {
    write_operand(cpu, in, 0, read_operand(cpu, in, 1));
    return StepResult::Ok;
}

StepResult xchg(Cpu8086& cpu, const Instruction& in) {
    const uint32_t first = read_operand(cpu, in, 0);
    const uint32_t second = read_operand(cpu, in, 1);
    // The memory operand is written first: its address uses the registers as they were before
    // the exchange (XCHG BL,[BX+DI] changes BX).
    const bool first_is_memory = in.operand(0).kind == OperandKind::Memory;
    write_operand(cpu, in, first_is_memory ? 0 : 1, first_is_memory ? second : first);
    write_operand(cpu, in, first_is_memory ? 1 : 0, first_is_memory ? first : second);
    return StepResult::Ok;
}

// The offset itself, not the memory there: a 32-bit address is neither checked nor reduced
// but cut to the register's size.
StepResult lea(Cpu8086& cpu, const Instruction& in) {
    const DecodedOperand& address = in.operand(1);
    write_operand(cpu, in, 0,
                  address.address32 ? offset32(cpu.regs, address)
                                    : effective_address(cpu.regs, address, Register::None).offset);
    return StepResult::Ok;
}

// reg16 from m16:16, or reg32 from m16:32 (the offset doubleword, then the segment word).
template <Register segment> StepResult load_far_pointer(Cpu8086& cpu, const Instruction& in) {
    const Address a = address_of(cpu, in, 1);
    const bool wide = in.operand(0).size == 4;
    write_operand(cpu, in, 0,
                  wide ? cpu.memory.read32(a.segment, a.offset)
                       : cpu.memory.read16(a.segment, a.offset));
    set_register(cpu.regs, segment,
                 cpu.memory.read16(a.segment, static_cast<uint16_t>(a.offset + (wide ? 4 : 2))));
    return StepResult::Ok;
}

// MOVZX and MOVSX: the source's size is its own, the destination's the register's.
template <bool sign> StepResult extend(Cpu8086& cpu, const Instruction& in) {
    const int size = operand_size(in, 1);
    uint32_t value = read_operand(cpu, in, 1);
    if (sign)
        value = size == 1 ? static_cast<uint32_t>(static_cast<int8_t>(value))
                          : static_cast<uint32_t>(static_cast<int16_t>(value));
    write_operand(cpu, in, 0, value);
    return StepResult::Ok;
}

// XLAT reads [BX+AL], or [EBX+AL] after the address-size prefix.
StepResult xlat(Cpu8086& cpu, const Instruction& in) {
    const uint16_t segment = data_segment(cpu.regs, in.decoded.segment_override);
    const uint32_t offset =
        (in.decoded.address_size32 ? get_register32(cpu.regs, Register::EBX) : cpu.regs.bx) +
        (cpu.regs.ax & 0xFFu);
    if (in.decoded.address_size32 && offset > 0xFFFF)
        return cpu.address_fault(offset, in.start_ip);
    set_register(cpu.regs, Register::AL, cpu.memory.read8(segment, static_cast<uint16_t>(offset)));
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

StepResult cwde(Cpu8086& cpu, const Instruction&) {
    set_register32(cpu.regs, Register::EAX,
                   static_cast<uint32_t>(static_cast<int16_t>(cpu.regs.ax)));
    return StepResult::Ok;
}

StepResult cdq(Cpu8086& cpu, const Instruction&) {
    const bool negative = (get_register32(cpu.regs, Register::EAX) & 0x80000000u) != 0;
    set_register32(cpu.regs, Register::EDX, negative ? 0xFFFFFFFFu : 0);
    return StepResult::Ok;
}

// IN acc, port and OUT port, acc: the accumulator's size decides the transfer size; a
// doubleword goes as two words, to port and port + 2, as a 16-bit bus carries it.
StepResult in_instruction(Cpu8086& cpu, const Instruction& in) {
    const int size = operand_size(in, 0);
    const auto port = static_cast<uint16_t>(read_operand(cpu, in, 1));
    const auto input = [&cpu](uint16_t at, int width) -> uint32_t {
        return cpu.on_in ? cpu.on_in(at, width) : 0xFFFF;
    };
    const uint32_t value = size == 4
                               ? input(port, 2) | input(static_cast<uint16_t>(port + 2), 2) << 16
                               : input(port, size);
    write_operand(cpu, in, 0, value);
    return StepResult::Ok;
}

StepResult out_instruction(Cpu8086& cpu, const Instruction& in) {
    const int size = operand_size(in, 1);
    const auto port = static_cast<uint16_t>(read_operand(cpu, in, 0));
    const uint32_t value = read_operand(cpu, in, 1);
    if (!cpu.on_out)
        return StepResult::Ok;
    if (size == 4) {
        cpu.on_out(port, static_cast<uint16_t>(value), 2);
        cpu.on_out(static_cast<uint16_t>(port + 2), static_cast<uint16_t>(value >> 16), 2);
    } else {
        cpu.on_out(port, static_cast<uint16_t>(size == 1 ? value & 0xFF : value), size);
    }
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
    map["LFS"] = load_far_pointer<Register::FS>;
    map["LGS"] = load_far_pointer<Register::GS>;
    map["LSS"] = load_far_pointer<Register::SS>;
    map["MOVZX"] = extend<false>;
    map["MOVSX"] = extend<true>;
    map["CWDE"] = cwde;
    map["CDQ"] = cdq;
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
