// Execution of the ALU family: the eight two-operand operations, TEST, INC, DEC, NEG, NOT and
// the shifts and rotates. The arithmetic itself is in alu.cpp.
#include "x86/cpu/alu.h"
#include "x86/cpu/execute.h"

namespace velkor::x86::exec {

namespace {

enum class Binary : uint8_t { Add, Adc, Sub, Sbb, Cmp, And, Or, Xor, Test };

template <Binary op, int size> StepResult binary(Cpu8086& cpu, const Instruction& in) {
    const uint32_t a = read_operand_of_size<size>(cpu, in, 0);
    const uint32_t b = read_operand_of_size<size>(cpu, in, 1);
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
        write_operand_of_size<size>(cpu, in, 0, r.value);
    return StepResult::Ok;
}

enum class Unary : uint8_t { Inc, Dec, Neg, Not };

template <Unary op, int size> StepResult unary(Cpu8086& cpu, const Instruction& in) {
    const uint32_t a = read_operand_of_size<size>(cpu, in, 0);
    alu::Result r;
    if constexpr (op == Unary::Inc)
        r = alu::inc(size, a, cpu.regs.flags);
    else if constexpr (op == Unary::Dec)
        r = alu::dec(size, a, cpu.regs.flags);
    else if constexpr (op == Unary::Neg)
        r = alu::neg(size, a, cpu.regs.flags);
    else
        r = {~a, cpu.regs.flags};
    cpu.regs.flags = r.flags;
    write_operand_of_size<size>(cpu, in, 0, r.value);
    return StepResult::Ok;
}

template <alu::Shift op, int size> StepResult shift(Cpu8086& cpu, const Instruction& in) {
    auto count = static_cast<uint8_t>(read_operand(cpu, in, 1)); // CL or an immediate
    if (cpu.level != Cpu::I8086)
        count &= 31; // the 186 and later mask the count; the 8086 shifts up to 255 times
    const alu::Result r =
        alu::shift(op, size, read_operand_of_size<size>(cpu, in, 0), count, cpu.regs.flags);
    cpu.regs.flags = r.flags;
    write_operand_of_size<size>(cpu, in, 0, r.value);
    return StepResult::Ok;
}

template <Binary op> constexpr SizedHandlers binary_handlers() {
    return {binary<op, 1>, binary<op, 2>, binary<op, 4>};
}
template <Unary op> constexpr SizedHandlers unary_handlers() {
    return {unary<op, 1>, unary<op, 2>, unary<op, 4>};
}
template <alu::Shift op> constexpr SizedHandlers shift_handlers() {
    return {shift<op, 1>, shift<op, 2>, shift<op, 4>};
}

} // namespace

void add_arithmetic(SizedHandlerMap& map) {
    map["ADD"] = binary_handlers<Binary::Add>();
    map["ADC"] = binary_handlers<Binary::Adc>();
    map["SUB"] = binary_handlers<Binary::Sub>();
    map["SBB"] = binary_handlers<Binary::Sbb>();
    map["CMP"] = binary_handlers<Binary::Cmp>();
    map["AND"] = binary_handlers<Binary::And>();
    map["OR"] = binary_handlers<Binary::Or>();
    map["XOR"] = binary_handlers<Binary::Xor>();
    map["TEST"] = binary_handlers<Binary::Test>();
    map["INC"] = unary_handlers<Unary::Inc>();
    map["DEC"] = unary_handlers<Unary::Dec>();
    map["NEG"] = unary_handlers<Unary::Neg>();
    map["NOT"] = unary_handlers<Unary::Not>();
    map["ROL"] = shift_handlers<alu::Shift::Rol>();
    map["ROR"] = shift_handlers<alu::Shift::Ror>();
    map["RCL"] = shift_handlers<alu::Shift::Rcl>();
    map["RCR"] = shift_handlers<alu::Shift::Rcr>();
    map["SHL"] = shift_handlers<alu::Shift::Shl>();
    map["SAL"] = shift_handlers<alu::Shift::Sal>();
    map["SHR"] = shift_handlers<alu::Shift::Shr>();
    map["SAR"] = shift_handlers<alu::Shift::Sar>();
}

} // namespace velkor::x86::exec
