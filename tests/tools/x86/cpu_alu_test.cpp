// The 8086 ALU helpers as pure functions: result and flags per operation, from the Intel
// manuals' definitions. Flags the table marks undefined for the mnemonic are not compared; all
// others must come out exactly as listed (letters name the flags set afterwards).
#include "cpu_flags.h"
#include "x86/cpu/alu.h"

#include <gtest/gtest.h>

namespace velkor::x86::test {
namespace {

using alu::Shift;

struct FlagCheck {
    uint16_t expected;
    uint16_t actual;
    uint16_t mask;
};

::testing::AssertionResult flags_match(const FlagCheck& c) {
    if ((c.expected & c.mask) == (c.actual & c.mask))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected flags '" << flag_letters(c.expected & c.mask)
                                         << "', got '" << flag_letters(c.actual & c.mask) << "'";
}

TEST(Alu, TwoOperandArithmeticAndLogic) {
    enum class Op { Add, Adc, Sub, Sbb, And, Or, Xor };
    struct Row {
        const char* name;
        Op op;
        int size;
        uint32_t a, b;
        std::string_view flags_in;
        uint32_t result;
        std::string_view flags_out;
    } rows[] = {
        {"ADD signed overflow into sign", Op::Add, 1, 0x7F, 0x01, "", 0x80, "osa"},
        {"ADD unsigned carry to zero", Op::Add, 1, 0xFF, 0x01, "", 0x00, "zapc"},
        {"ADD word overflow and carry", Op::Add, 2, 0x8000, 0x8000, "", 0x0000, "ozpc"},
        {"ADC adds the carry", Op::Adc, 1, 0xFE, 0x01, "c", 0x00, "zapc"},
        {"ADC word carry makes overflow", Op::Adc, 2, 0x7FFF, 0x0000, "c", 0x8000, "osap"},
        {"SUB borrow", Op::Sub, 1, 0x00, 0x01, "", 0xFF, "sapc"},
        {"SUB signed overflow", Op::Sub, 1, 0x80, 0x01, "", 0x7F, "oa"},
        {"SBB subtracts the borrow", Op::Sbb, 2, 0x0000, 0x0000, "c", 0xFFFF, "sapc"},
        {"SUB equal is zero", Op::Sub, 2, 0x1234, 0x1234, "osc", 0x0000, "zp"},
        // AF is the carry or borrow out of the low nibble, not a bit of the result or operands.
        {"ADD nibble carry with bit 3 of the result clear", Op::Add, 1, 0x08, 0x08, "", 0x10, "a"},
        {"ADD bit 3 set without a nibble carry", Op::Add, 1, 0x04, 0x04, "a", 0x08, ""},
        {"SUB nibble borrow", Op::Sub, 2, 0x0010, 0x0008, "", 0x0008, "a"},
        {"AND clears OF and CF", Op::And, 1, 0xF0, 0x0F, "oc", 0x00, "zp"},
        {"OR word sign, odd parity of the low byte", Op::Or, 2, 0x8000, 0x0001, "oc", 0x8001, "s"},
        {"XOR byte", Op::Xor, 1, 0x55, 0xFF, "", 0xAA, "sp"},
        {"ADD doubleword carry out of bit 31", Op::Add, 4, 0xFFFFFFFF, 0x1, "", 0x0, "zapc"},
        {"SUB doubleword signed overflow", Op::Sub, 4, 0x80000000, 0x1, "", 0x7FFFFFFF, "oap"},
        {"SBB doubleword borrow", Op::Sbb, 4, 0x0, 0x0, "c", 0xFFFFFFFF, "sapc"},
        {"XOR doubleword sign from bit 31", Op::Xor, 4, 0x80000000, 0x0, "c", 0x80000000, "sp"},
    };
    for (const Row& row : rows) {
        const uint16_t in = flag_bits(row.flags_in);
        const bool cf = (in & flag::CF) != 0;
        alu::Result r;
        std::string_view mnemonic;
        switch (row.op) {
        case Op::Add:
            r = alu::add(row.size, row.a, row.b, false, in), mnemonic = "ADD";
            break;
        case Op::Adc:
            r = alu::add(row.size, row.a, row.b, cf, in), mnemonic = "ADC";
            break;
        case Op::Sub:
            r = alu::sub(row.size, row.a, row.b, false, in), mnemonic = "SUB";
            break;
        case Op::Sbb:
            r = alu::sub(row.size, row.a, row.b, cf, in), mnemonic = "SBB";
            break;
        case Op::And:
            r = alu::bit_and(row.size, row.a, row.b, in), mnemonic = "AND";
            break;
        case Op::Or:
            r = alu::bit_or(row.size, row.a, row.b, in), mnemonic = "OR";
            break;
        case Op::Xor:
            r = alu::bit_xor(row.size, row.a, row.b, in), mnemonic = "XOR";
            break;
        }
        EXPECT_EQ(r.value, row.result) << row.name;
        EXPECT_TRUE(
            flags_match({flag_bits(row.flags_out), r.flags, defined_arithmetic_flags(mnemonic)}))
            << row.name;
    }
}

TEST(Alu, IncDecKeepCarryNegSetsIt) {
    enum class Op { Inc, Dec, Neg };
    struct Row {
        const char* name;
        Op op;
        int size;
        uint16_t a;
        std::string_view flags_in;
        uint16_t result;
        std::string_view flags_out;
    } rows[] = {
        {"INC overflow, carry kept set", Op::Inc, 1, 0x7F, "c", 0x80, "osac"},
        {"INC wraps to zero without carry", Op::Inc, 2, 0xFFFF, "", 0x0000, "zap"},
        {"DEC below zero, carry kept", Op::Dec, 1, 0x00, "c", 0xFF, "sapc"},
        {"DEC word overflow", Op::Dec, 2, 0x8000, "", 0x7FFF, "oap"},
        {"NEG of zero clears carry", Op::Neg, 1, 0x00, "c", 0x00, "zp"},
        {"NEG of the most negative byte overflows", Op::Neg, 1, 0x80, "", 0x80, "osc"},
        {"NEG word", Op::Neg, 2, 0x0001, "", 0xFFFF, "sapc"},
    };
    for (const Row& row : rows) {
        const uint16_t in = flag_bits(row.flags_in);
        const alu::Result r = row.op == Op::Inc   ? alu::inc(row.size, row.a, in)
                              : row.op == Op::Dec ? alu::dec(row.size, row.a, in)
                                                  : alu::neg(row.size, row.a, in);
        EXPECT_EQ(r.value, row.result) << row.name;
        EXPECT_TRUE(flags_match({flag_bits(row.flags_out), r.flags, flag::Arithmetic})) << row.name;
    }
}

TEST(Alu, ShiftsAndRotates) {
    struct Row {
        const char* name;
        Shift op;
        std::string_view mnemonic;
        int size;
        uint32_t value;
        uint8_t count;
        std::string_view flags_in;
        uint32_t result;
        std::string_view flags_out;
    } rows[] = {
        {"SHL by 1: OF = new top bit xor CF", Shift::Shl, "SHL", 1, 0x81, 1, "", 0x02, "oc"},
        {"SHR by 1: OF = old top bit", Shift::Shr, "SHR", 1, 0x81, 1, "", 0x40, "oc"},
        {"SAR by 1 keeps the sign, OF 0", Shift::Sar, "SAR", 1, 0x81, 1, "o", 0xC0, "spc"},
        {"SAR word by 16 fills with the sign", Shift::Sar, "SAR", 2, 0x8000, 16, "", 0xFFFF, "spc"},
        {"8086: SHL count 33 is not masked to 1", Shift::Shl, "SHL", 2, 0x0001, 33, "c", 0x0000,
         "zp"},
        {"count 0 changes nothing", Shift::Shl, "SHL", 1, 0x81, 0, "z", 0x81, "z"},
        {"ROL by 1 leaves SZP alone", Shift::Rol, "ROL", 1, 0x81, 1, "z", 0x03, "zoc"},
        {"ROR by 1: OF = top two bits differ", Shift::Ror, "ROR", 1, 0x01, 1, "", 0x80, "oc"},
        {"RCL by 1 through carry", Shift::Rcl, "RCL", 1, 0x80, 1, "", 0x00, "oc"},
        {"RCR by 1: OF = old top bit xor CF", Shift::Rcr, "RCR", 1, 0x01, 1, "c", 0x80, "oc"},
        {"RCL word by 17 is the identity", Shift::Rcl, "RCL", 2, 0x1234, 17, "", 0x1234, ""},
        {"SHR doubleword by 1", Shift::Shr, "SHR", 4, 0x80000001, 1, "", 0x40000000, "opc"},
        {"SAR doubleword by 31", Shift::Sar, "SAR", 4, 0x80000000, 31, "", 0xFFFFFFFF, "sp"},
        {"RCR doubleword by 1 through carry", Shift::Rcr, "RCR", 4, 0x1, 1, "c", 0x80000000, "oc"},
    };
    for (const Row& row : rows) {
        const alu::Result r =
            alu::shift(row.op, row.size, row.value, row.count, flag_bits(row.flags_in));
        EXPECT_EQ(r.value, row.result) << row.name;
        // The manual defines OF only for one-bit shifts.
        uint16_t mask = static_cast<uint16_t>(defined_arithmetic_flags(row.mnemonic));
        if (row.count != 1)
            mask &= static_cast<uint16_t>(~flag::OF);
        EXPECT_TRUE(flags_match({flag_bits(row.flags_out), r.flags, mask})) << row.name;
    }
}

TEST(Alu, MultiplySetsCarryWhenTheUpperHalfMatters) {
    struct Row {
        const char* name;
        bool is_signed;
        int size;
        uint32_t a, b;
        uint64_t product;
        bool upper;
    } rows[] = {
        {"MUL byte into AH", false, 1, 0x80, 0x02, 0x0100, true},
        {"MUL byte fits AL", false, 1, 0x10, 0x0F, 0x00F0, false},
        {"MUL word largest", false, 2, 0xFFFF, 0xFFFF, 0xFFFE0001, true},
        {"IMUL -1 * -128 = 128 does not fit a byte", true, 1, 0xFF, 0x80, 0x0080, true},
        {"IMUL -1 * -1", true, 1, 0xFF, 0xFF, 0x0001, false},
        {"IMUL word -32768 * 1 fits", true, 2, 0x8000, 0x0001, 0xFFFF8000, false},
        {"MUL doubleword largest", false, 4, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE00000001, true},
        {"IMUL doubleword -1 * -1", true, 4, 0xFFFFFFFF, 0xFFFFFFFF, 0x1, false},
        {"IMUL doubleword 10000h squared does not fit", true, 4, 0x10000, 0x10000, 0x100000000,
         true},
    };
    for (const Row& row : rows) {
        const alu::Product p = row.is_signed ? alu::imul(row.size, row.a, row.b, 0)
                                             : alu::mul(row.size, row.a, row.b, 0);
        EXPECT_EQ(p.value, row.product) << row.name;
        const uint16_t expected = row.upper ? flag::OF | flag::CF : 0;
        EXPECT_TRUE(flags_match({expected, p.flags, defined_arithmetic_flags("MUL")})) << row.name;
    }
}

TEST(Alu, DivideAndItsErrors) {
    struct Row {
        const char* name;
        bool is_signed;
        int size;
        uint64_t dividend;
        uint32_t divisor;
        bool faults;
        uint32_t quotient, remainder;
        bool most_negative_fits = false; // a processor after the 8086
    } rows[] = {
        {"DIV byte", false, 1, 0x0100, 0x02, false, 0x80, 0x00},
        {"DIV byte quotient too large", false, 1, 0x0200, 0x02, true, 0, 0},
        {"DIV word", false, 2, 0x00010005, 0x0002, false, 0x8002, 0x0001},
        {"DIV by zero", false, 2, 0x00000001, 0x0000, true, 0, 0},
        {"IDIV truncates toward zero", true, 1, 0xFFF9, 0x02, false, 0xFD, 0xFF},
        {"IDIV byte +127 fits", true, 1, 0x00FE, 0x02, false, 0x7F, 0x00},
        {"8086: IDIV byte quotient -128 faults", true, 1, 0xFF00, 0x02, true, 0, 0},
        {"8086: IDIV word quotient -32768 faults", true, 2, 0xFFFF8000, 0x0001, true, 0, 0},
        {"IDIV word quotient +32768 faults", true, 2, 0x00010000, 0x0002, true, 0, 0},
        {"186 on: IDIV byte quotient -128 fits", true, 1, 0xFF00, 0x02, false, 0x80, 0x00, true},
        {"186 on: IDIV byte quotient +128 still faults", true, 1, 0x0100, 0x02, true, 0, 0, true},
        {"DIV doubleword", false, 4, 0x100000000, 0x2, false, 0x80000000, 0x0},
        {"DIV doubleword quotient too large", false, 4, 0x200000000, 0x2, true, 0, 0},
        {"IDIV doubleword", true, 4, 0xFFFFFFFFFFFFFFF9, 0x2, false, 0xFFFFFFFD, 0xFFFFFFFF},
        {"IDIV doubleword of the most negative dividend by -1", true, 4, 0x8000000000000000,
         0xFFFFFFFF, true, 0, 0, true},
    };
    for (const Row& row : rows) {
        const auto q = row.is_signed
                           ? alu::idiv(row.size, row.dividend, row.divisor, row.most_negative_fits)
                           : alu::div(row.size, row.dividend, row.divisor);
        ASSERT_EQ(!q.has_value(), row.faults) << row.name;
        if (q) {
            EXPECT_EQ(q->quotient, row.quotient) << row.name;
            EXPECT_EQ(q->remainder, row.remainder) << row.name;
        }
    }
}

TEST(Alu, DoubleShifts) {
    struct Row {
        const char* name;
        bool left;
        int size;
        uint32_t value, fill;
        uint8_t count;
        std::string_view flags_in;
        uint32_t result;
        std::string_view flags_out;
    } rows[] = {
        {"SHLD word by 4 takes the fill's top bits", true, 2, 0x1234, 0xABCD, 4, "", 0x234A, "c"},
        {"SHRD doubleword by 1 takes the fill's low bit", false, 4, 0x1, 0x3, 1, "", 0x80000000,
         "ospc"},
        {"SHLD doubleword by 31", true, 4, 0x1, 0xFFFFFFFF, 31, "", 0xFFFFFFFF, "osp"},
        {"SHRD word by 16 is the fill", false, 2, 0x1234, 0xABCD, 16, "", 0xABCD, "s"},
        {"a count of 0 changes nothing", true, 4, 0x1, 0x2, 0, "zc", 0x1, "zc"},
    };
    for (const Row& row : rows) {
        const alu::Result r = alu::double_shift(row.left, row.size, row.value, row.fill, row.count,
                                                flag_bits(row.flags_in));
        EXPECT_EQ(r.value, row.result) << row.name;
        // OF is defined for a count of 1 only; AF is undefined.
        uint16_t mask = static_cast<uint16_t>(defined_arithmetic_flags("SHLD"));
        if (row.count != 1)
            mask &= static_cast<uint16_t>(~flag::OF);
        EXPECT_TRUE(flags_match({flag_bits(row.flags_out), r.flags, mask})) << row.name;
    }
}

TEST(Alu, DecimalAdjustments) {
    enum class Op { Daa, Das, Aaa, Aas, Aam, Aad };
    struct Row {
        const char* name;
        Op op;
        std::string_view mnemonic;
        uint16_t ax;
        std::string_view flags_in;
        uint8_t base;
        uint16_t result;
        std::string_view flags_out;
    } rows[] = {
        {"DAA after 79+35", Op::Daa, "DAA", 0x00AE, "", 10, 0x0014, "apc"},
        {"DAA 99+1 wraps to 00 with carry", Op::Daa, "DAA", 0x009A, "", 10, 0x0000, "zapc"},
        {"DAA after a half carry (38+09)", Op::Daa, "DAA", 0x0041, "a", 10, 0x0047, "ap"},
        {"DAS after 35-47", Op::Das, "DAS", 0x00EE, "ac", 10, 0x0088, "sapc"},
        // 8086: with AF set on entry the high digit is adjusted only above 9Fh, and the borrow
        // or carry of the low digit's adjustment never reaches CF.
        {"8086: DAA 9A with AF set", Op::Daa, "DAA", 0x009A, "a", 10, 0x00A0, "sap"},
        {"8086: DAA A0 with AF set", Op::Daa, "DAA", 0x00A0, "a", 10, 0x0006, "apc"},
        {"8086: DAA 9A without AF", Op::Daa, "DAA", 0x009A, "", 10, 0x0000, "zapc"},
        {"8086: DAS 9F with AF set", Op::Das, "DAS", 0x009F, "a", 10, 0x0099, "sap"},
        {"8086: DAS 9A without AF", Op::Das, "DAS", 0x009A, "", 10, 0x0034, "ac"},
        {"8086: DAS 03 with AF set borrows without CF", Op::Das, "DAS", 0x0003, "a", 10, 0x00FD,
         "sa"},
        {"8086: DAS A0 with AF set", Op::Das, "DAS", 0x00A0, "a", 10, 0x003A, "apc"},
        {"DAS keeps an incoming borrow", Op::Das, "DAS", 0x0003, "ac", 10, 0x009D, "sac"},
        {"AAA after 6+9", Op::Aaa, "AAA", 0x000F, "", 10, 0x0105, "ac"},
        {"8086: AAA adds 6 to AL alone, AH only by 1", Op::Aaa, "AAA", 0x00FA, "", 10, 0x0100,
         "ac"},
        {"AAA without adjustment masks AL", Op::Aaa, "AAA", 0x0235, "c", 10, 0x0205, ""},
        {"AAS after a borrow", Op::Aas, "AAS", 0x02FF, "a", 10, 0x0109, "ac"},
        {"AAM splits 63", Op::Aam, "AAM", 0x003F, "", 10, 0x0603, "p"},
        {"AAM base 16 splits nibbles", Op::Aam, "AAM", 0x003F, "", 16, 0x030F, "p"},
        {"AAD joins 6 and 3", Op::Aad, "AAD", 0x0603, "", 10, 0x003F, "p"},
        {"AAD base 16", Op::Aad, "AAD", 0x0305, "", 16, 0x0035, "p"},
    };
    for (const Row& row : rows) {
        const uint16_t in = flag_bits(row.flags_in);
        alu::Result r;
        switch (row.op) {
        case Op::Daa:
            r = alu::daa(row.ax, in);
            break;
        case Op::Das:
            r = alu::das(row.ax, in);
            break;
        case Op::Aaa:
            r = alu::aaa(row.ax, in);
            break;
        case Op::Aas:
            r = alu::aas(row.ax, in);
            break;
        case Op::Aam:
            r = *alu::aam(row.ax, row.base, in);
            break;
        case Op::Aad:
            r = alu::aad(row.ax, row.base, in);
            break;
        }
        EXPECT_EQ(r.value, row.result) << row.name;
        EXPECT_TRUE(flags_match(
            {flag_bits(row.flags_out), r.flags, defined_arithmetic_flags(row.mnemonic)}))
            << row.name;
    }
    EXPECT_FALSE(alu::aam(0x0012, 0, 0).has_value()) << "AAM with base 0 raises the divide error";
}

} // namespace
} // namespace velkor::x86::test
