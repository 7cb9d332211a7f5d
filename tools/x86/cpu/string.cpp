// Execution of the string instructions MOVS, CMPS, SCAS, LODS, STOS and the 186's INS and OUTS
// (port DX), bytes or words by the opcode's low bit. The source DS:SI honours a segment override;
// the destination is always ES:DI. With REP/REPZ/REPNZ the whole repetition runs in one step: CX
// counts down and CMPS/SCAS also stop when ZF disagrees with the prefix.
#include "x86/cpu/alu.h"
#include "x86/cpu/execute.h"

namespace velkor::x86::exec {

namespace {

enum class StringOp : uint8_t { Movs, Cmps, Scas, Lods, Stos, Ins, Outs };

struct StringUnit {
    Cpu8086& cpu;
    int size;
    uint16_t source_segment;

    uint16_t read(uint16_t seg, uint16_t off) const {
        return size == 1 ? cpu.memory.read8(seg, off) : cpu.memory.read16(seg, off);
    }
    void write(uint16_t seg, uint16_t off, uint16_t v) const {
        if (size == 1)
            cpu.memory.write8(seg, off, static_cast<uint8_t>(v));
        else
            cpu.memory.write16(seg, off, v);
    }
    void advance(uint16_t& reg) const {
        const int delta = cpu.flag_set(flag::DF) ? -size : size;
        reg = static_cast<uint16_t>(reg + delta);
    }
    uint16_t accumulator() const { return size == 1 ? cpu.regs.ax & 0xFF : cpu.regs.ax; }
    void compare(uint16_t a, uint16_t b) const {
        cpu.regs.flags = alu::sub(size, a, b, false, cpu.regs.flags).flags;
    }
};

template <StringOp op> void once(const StringUnit& unit) {
    Registers& r = unit.cpu.regs;
    switch (op) {
    case StringOp::Movs:
        unit.write(r.es, r.di, unit.read(unit.source_segment, r.si));
        unit.advance(r.si);
        unit.advance(r.di);
        break;
    case StringOp::Cmps:
        unit.compare(unit.read(unit.source_segment, r.si), unit.read(r.es, r.di));
        unit.advance(r.si);
        unit.advance(r.di);
        break;
    case StringOp::Scas:
        unit.compare(unit.accumulator(), unit.read(r.es, r.di));
        unit.advance(r.di);
        break;
    case StringOp::Lods:
        set_register(r, unit.size == 1 ? Register::AL : Register::AX,
                     unit.read(unit.source_segment, r.si));
        unit.advance(r.si);
        break;
    case StringOp::Stos:
        unit.write(r.es, r.di, unit.accumulator());
        unit.advance(r.di);
        break;
    case StringOp::Ins:
        unit.write(r.es, r.di, unit.cpu.on_in ? unit.cpu.on_in(r.dx, unit.size) : 0xFFFF);
        unit.advance(r.di);
        break;
    case StringOp::Outs:
        if (unit.cpu.on_out)
            unit.cpu.on_out(r.dx, unit.read(unit.source_segment, r.si), unit.size);
        unit.advance(r.si);
        break;
    }
}

template <StringOp op> StepResult string_instruction(Cpu8086& cpu, const Instruction& in) {
    const StringUnit unit{cpu, (in.opcode() & 1) != 0 ? 2 : 1,
                          data_segment(cpu.regs, in.decoded.segment_override)};
    if (in.decoded.rep == 0) {
        once<op>(unit);
        return StepResult::Ok;
    }
    constexpr bool compares = op == StringOp::Cmps || op == StringOp::Scas;
    const bool repeat_while_equal = in.decoded.rep == 0xF3;
    while (cpu.regs.cx != 0) {
        once<op>(unit);
        --cpu.regs.cx;
        if (compares && cpu.flag_set(flag::ZF) != repeat_while_equal)
            break;
    }
    return StepResult::Ok;
}

} // namespace

void add_string(HandlerMap& map) {
    for (std::string_view name : {"MOVS", "MOVSB", "MOVSW"})
        map[name] = string_instruction<StringOp::Movs>;
    for (std::string_view name : {"CMPS", "CMPSB", "CMPSW"})
        map[name] = string_instruction<StringOp::Cmps>;
    for (std::string_view name : {"SCAS", "SCASB", "SCASW"})
        map[name] = string_instruction<StringOp::Scas>;
    for (std::string_view name : {"LODS", "LODSB", "LODSW"})
        map[name] = string_instruction<StringOp::Lods>;
    for (std::string_view name : {"STOS", "STOSB", "STOSW"})
        map[name] = string_instruction<StringOp::Stos>;
    for (std::string_view name : {"INS", "INSB", "INSW"})
        map[name] = string_instruction<StringOp::Ins>;
    for (std::string_view name : {"OUTS", "OUTSB", "OUTSW"})
        map[name] = string_instruction<StringOp::Outs>;
}

} // namespace velkor::x86::exec
