// Execution of the string instructions MOVS, CMPS, SCAS, LODS, STOS and the 186's INS and OUTS
// (port DX): bytes, words or (386) doublewords by the row. The source DS:SI honours a segment
// override; the destination is always ES:DI. With REP/REPZ/REPNZ the whole repetition runs in
// one step: CX counts down and CMPS/SCAS also stop when ZF disagrees with the prefix. After the
// address-size prefix 67h the registers are ESI, EDI and ECX; an element beyond the segment's
// 64 KiB then stops the instruction with an address fault, the elements before it done.
#include "x86/cpu/alu.h"
#include "x86/cpu/execute.h"

namespace velkor::x86::exec {

namespace {

enum class StringOp : uint8_t { Movs, Cmps, Scas, Lods, Stos, Ins, Outs };

struct StringUnit {
    Cpu8086& cpu;
    int size;
    uint16_t source_segment;

    uint32_t read(uint16_t seg, uint16_t off) const {
        switch (size) {
        case 1:
            return cpu.memory.read8(seg, off);
        case 4:
            return cpu.memory.read32(seg, off);
        default:
            return cpu.memory.read16(seg, off);
        }
    }
    void write(uint16_t seg, uint16_t off, uint32_t v) const {
        if (size == 1)
            cpu.memory.write8(seg, off, static_cast<uint8_t>(v));
        else if (size == 4)
            cpu.memory.write32(seg, off, v);
        else
            cpu.memory.write16(seg, off, static_cast<uint16_t>(v));
    }
    int delta() const { return cpu.flag_set(flag::DF) ? -size : size; }
    uint32_t accumulator() const {
        return size == 1   ? cpu.regs.ax & 0xFF
               : size == 2 ? cpu.regs.ax
                           : get_register32(cpu.regs, Register::EAX);
    }
    void load_accumulator(uint32_t v) const {
        if (size == 4)
            set_register32(cpu.regs, Register::EAX, v);
        else
            set_register(cpu.regs, size == 1 ? Register::AL : Register::AX,
                         static_cast<uint16_t>(v));
    }
    void compare(uint32_t a, uint32_t b) const {
        cpu.regs.flags = alu::sub(size, a, b, false, cpu.regs.flags).flags;
    }
    uint32_t port_in() const {
        const auto in = [this](uint16_t port, int width) -> uint32_t {
            return cpu.on_in ? cpu.on_in(port, width) : 0xFFFF;
        };
        const uint16_t port = cpu.regs.dx;
        return size == 4 ? in(port, 2) | in(static_cast<uint16_t>(port + 2), 2) << 16
                         : in(port, size);
    }
    void port_out(uint32_t v) const {
        if (!cpu.on_out)
            return;
        const uint16_t port = cpu.regs.dx;
        if (size == 4) {
            cpu.on_out(port, static_cast<uint16_t>(v), 2);
            cpu.on_out(static_cast<uint16_t>(port + 2), static_cast<uint16_t>(v >> 16), 2);
        } else {
            cpu.on_out(port, static_cast<uint16_t>(v), size);
        }
    }
};

// The index registers SI/DI (16-bit addresses) or ESI/EDI (after 67h).
template <bool wide> struct Indexes {
    Registers& regs;

    uint32_t source() const { return wide ? get_register32(regs, Register::ESI) : regs.si; }
    uint32_t destination() const { return wide ? get_register32(regs, Register::EDI) : regs.di; }
    void advance_source(int delta) const { advance(Register::ESI, regs.si, delta); }
    void advance_destination(int delta) const { advance(Register::EDI, regs.di, delta); }

private:
    void advance(Register wide_register, uint16_t& word, int delta) const {
        if (wide)
            set_register32(regs, wide_register,
                           get_register32(regs, wide_register) + static_cast<uint32_t>(delta));
        else
            word = static_cast<uint16_t>(word + delta);
    }
};

constexpr bool reads_source(StringOp op) {
    return op == StringOp::Movs || op == StringOp::Cmps || op == StringOp::Lods ||
           op == StringOp::Outs;
}
constexpr bool uses_destination(StringOp op) {
    return op == StringOp::Movs || op == StringOp::Cmps || op == StringOp::Scas ||
           op == StringOp::Stos || op == StringOp::Ins;
}

// One element; with 32-bit addresses, the offset that lies beyond the segment instead.
template <StringOp op, bool wide>
std::optional<uint32_t> once(const StringUnit& unit, const Indexes<wide>& index) {
    Registers& r = unit.cpu.regs;
    const uint32_t source = index.source();
    const uint32_t destination = index.destination();
    if (wide) {
        const auto beyond = [&unit](uint32_t offset) {
            return offset > 0x10000u - static_cast<uint32_t>(unit.size);
        };
        if (reads_source(op) && beyond(source))
            return source;
        if (uses_destination(op) && beyond(destination))
            return destination;
    }
    const auto si = static_cast<uint16_t>(source);
    const auto di = static_cast<uint16_t>(destination);
    switch (op) {
    case StringOp::Movs:
        unit.write(r.es, di, unit.read(unit.source_segment, si));
        break;
    case StringOp::Cmps:
        unit.compare(unit.read(unit.source_segment, si), unit.read(r.es, di));
        break;
    case StringOp::Scas:
        unit.compare(unit.accumulator(), unit.read(r.es, di));
        break;
    case StringOp::Lods:
        unit.load_accumulator(unit.read(unit.source_segment, si));
        break;
    case StringOp::Stos:
        unit.write(r.es, di, unit.accumulator());
        break;
    case StringOp::Ins:
        unit.write(r.es, di, unit.port_in());
        break;
    case StringOp::Outs:
        unit.port_out(unit.read(unit.source_segment, si));
        break;
    }
    if (reads_source(op))
        index.advance_source(unit.delta());
    if (uses_destination(op))
        index.advance_destination(unit.delta());
    return std::nullopt;
}

template <StringOp op, bool wide>
StepResult repeat(Cpu8086& cpu, const Instruction& in, const StringUnit& unit) {
    const Indexes<wide> index{cpu.regs};
    if (in.decoded.rep == 0) {
        if (const auto beyond = once<op, wide>(unit, index))
            return cpu.address_fault(*beyond, in.start_ip);
        return StepResult::Ok;
    }
    constexpr bool compares = op == StringOp::Cmps || op == StringOp::Scas;
    const bool repeat_while_equal = in.decoded.rep == 0xF3;
    const auto count = [&cpu] {
        return wide ? get_register32(cpu.regs, Register::ECX) : cpu.regs.cx;
    };
    while (count() != 0) {
        if (const auto beyond = once<op, wide>(unit, index))
            return cpu.address_fault(*beyond, in.start_ip);
        if (wide)
            set_register32(cpu.regs, Register::ECX, count() - 1);
        else
            --cpu.regs.cx;
        if (compares && cpu.flag_set(flag::ZF) != repeat_while_equal)
            break;
    }
    return StepResult::Ok;
}

template <StringOp op> StepResult string_instruction(Cpu8086& cpu, const Instruction& in) {
    const int size = (in.opcode() & 1) == 0 ? 1 : in.decoded.operand_size32 ? 4 : 2;
    const StringUnit unit{cpu, size, data_segment(cpu.regs, in.decoded.segment_override)};
    return in.decoded.address_size32 ? repeat<op, true>(cpu, in, unit)
                                     : repeat<op, false>(cpu, in, unit);
}

} // namespace

void add_string(HandlerMap& map) {
    for (std::string_view name : {"MOVS", "MOVSB", "MOVSW", "MOVSD"})
        map[name] = string_instruction<StringOp::Movs>;
    for (std::string_view name : {"CMPS", "CMPSB", "CMPSW", "CMPSD"})
        map[name] = string_instruction<StringOp::Cmps>;
    for (std::string_view name : {"SCAS", "SCASB", "SCASW", "SCASD"})
        map[name] = string_instruction<StringOp::Scas>;
    for (std::string_view name : {"LODS", "LODSB", "LODSW", "LODSD"})
        map[name] = string_instruction<StringOp::Lods>;
    for (std::string_view name : {"STOS", "STOSB", "STOSW", "STOSD"})
        map[name] = string_instruction<StringOp::Stos>;
    for (std::string_view name : {"INS", "INSB", "INSW", "INSD"})
        map[name] = string_instruction<StringOp::Ins>;
    for (std::string_view name : {"OUTS", "OUTSB", "OUTSW", "OUTSD"})
        map[name] = string_instruction<StringOp::Outs>;
}

} // namespace velkor::x86::exec
