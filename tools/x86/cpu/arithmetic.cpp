// Execution of the ALU family: the eight two-operand operations, TEST, INC, DEC, NEG, NOT and
// the shifts and rotates. The arithmetic itself is in alu.cpp.
#include "x86/cpu/alu.h"
#include "x86/cpu/execute.h"

namespace velkor::x86::exec {

namespace {

enum class Binary : uint8_t { Add, Adc, Sub, Sbb, Cmp, And, Or, Xor, Test };

template <Binary op> StepResult binary(Cpu8086& cpu, const Instruction& in) {
    const int size = operand_size(in, 0);
    const uint32_t a = read_operand(cpu, in, 0);
    const uint32_t b = read_operand(cpu, in, 1);
    const uint16_t flags = cpu.regs.flags;
    const bool cf = cpu.flag_set(flag::CF);
    alu::Result r;
    switch (op) {
    case Binary::Add:
        r = alu::add(size, a, b, false, flags);
        break;
    case Binary::Adc:
        r = alu::add(size, a, b, cf, flags);
        break;
    case Binary::Sub:
    case Binary::Cmp:
        r = alu::sub(size, a, b, false, flags);
        break;
    case Binary::Sbb:
        r = alu::sub(size, a, b, cf, flags);
        break;
    case Binary::And:
    case Binary::Test:
        r = alu::bit_and(size, a, b, flags);
        break;
    case Binary::Or:
        r = alu::bit_or(size, a, b, flags);
        break;
    case Binary::Xor:
        r = alu::bit_xor(size, a, b, flags);
        break;
    }
    cpu.regs.flags = r.flags;
    if (op != Binary::Cmp && op != Binary::Test)
        write_operand(cpu, in, 0, r.value);
    return StepResult::Ok;
}

enum class Unary : uint8_t { Inc, Dec, Neg, Not };

template <Unary op> StepResult unary(Cpu8086& cpu, const Instruction& in) {
    const int size = operand_size(in, 0);
    const uint32_t a = read_operand(cpu, in, 0);
    alu::Result r{~a, cpu.regs.flags};
    if (op == Unary::Inc)
        r = alu::inc(size, a, cpu.regs.flags);
    else if (op == Unary::Dec)
        r = alu::dec(size, a, cpu.regs.flags);
    else if (op == Unary::Neg)
        r = alu::neg(size, a, cpu.regs.flags);
    cpu.regs.flags = r.flags;
    write_operand(cpu, in, 0, r.value);
    return StepResult::Ok;
}

template <alu::Shift op> StepResult shift(Cpu8086& cpu, const Instruction& in) {
    auto count = static_cast<uint8_t>(read_operand(cpu, in, 1));
    if (cpu.level != Cpu::I8086)
        count &= 31; // the 186 and later mask the count; the 8086 shifts up to 255 times
    const alu::Result r =
        alu::shift(op, operand_size(in, 0), read_operand(cpu, in, 0), count, cpu.regs.flags);
    cpu.regs.flags = r.flags;
    write_operand(cpu, in, 0, r.value);
    return StepResult::Ok;
}

} // namespace

void add_arithmetic(HandlerMap& map) {
    map["ADD"] = binary<Binary::Add>;
    map["ADC"] = binary<Binary::Adc>;
    map["SUB"] = binary<Binary::Sub>;
    map["SBB"] = binary<Binary::Sbb>;
    map["CMP"] = binary<Binary::Cmp>;
    map["AND"] = binary<Binary::And>;
    map["OR"] = binary<Binary::Or>;
    map["XOR"] = binary<Binary::Xor>;
    map["TEST"] = binary<Binary::Test>;
    map["INC"] = unary<Unary::Inc>;
    map["DEC"] = unary<Unary::Dec>;
    map["NEG"] = unary<Unary::Neg>;
    map["NOT"] = unary<Unary::Not>;
    map["ROL"] = shift<alu::Shift::Rol>;
    map["ROR"] = shift<alu::Shift::Ror>;
    map["RCL"] = shift<alu::Shift::Rcl>;
    map["RCR"] = shift<alu::Shift::Rcr>;
    map["SHL"] = shift<alu::Shift::Shl>;
    map["SAL"] = shift<alu::Shift::Sal>;
    map["SHR"] = shift<alu::Shift::Shr>;
    map["SAR"] = shift<alu::Shift::Sar>;
}

} // namespace velkor::x86::exec
