// Encoder decisions that the table alone does not show: the sign-extended byte boundary,
// relocatable values in full-size fields, relative displacements and how far out of range a
// short jump is, refusals classified as the assembler reports them, and the CPU level.
#include "x86/encoder.h"

#include <gtest/gtest.h>

namespace velkor::x86 {
namespace {

std::vector<uint8_t> bytes(const Encoded& e) {
    return {e.bytes.begin(), e.bytes.begin() + e.length};
}

TEST(Encoder, SignExtendedByteOnlyForValuesThatSurviveSignExtension) {
    const Operand bx = Operand::reg_op(Register::BX);
    struct Case {
        int64_t value;
        uint8_t opcode;
    } cases[] = {{0x7F, 0x83},   {0x80, 0x81}, {0xFF80, 0x83},
                 {0xFF7F, 0x81}, {-128, 0x83}, {-129, 0x81}};
    for (const auto& c : cases) {
        Operand ops[] = {bx, Operand::imm(c.value)};
        Encoded e = encode("ADD", ops);
        ASSERT_TRUE(e.ok());
        EXPECT_EQ(e.bytes[0], c.opcode) << c.value;
    }
    // A value the linker supplies gets the full field and says where it is.
    Operand ops[] = {bx, Operand::imm(2, true)};
    Encoded e = encode("ADD", ops);
    EXPECT_EQ(bytes(e), (std::vector<uint8_t>{0x81, 0xC3, 0x02, 0x00}));
    EXPECT_EQ(e.fields[1].position, 2);
    EXPECT_EQ(e.fields[1].width, 2);
}

TEST(Encoder, RelativeTargetsAndShortRange) {
    Operand target;
    target.kind = OperandKind::Relative;
    EncodeOptions at100;
    at100.address = 0x100;

    target.value = 0x102 + 127; // farthest short target forward
    EXPECT_EQ(bytes(encode("JZ", std::span(&target, 1), at100)),
              (std::vector<uint8_t>{0x74, 0x7F}));
    target.value = 0x102 - 128;
    EXPECT_EQ(bytes(encode("JZ", std::span(&target, 1), at100)),
              (std::vector<uint8_t>{0x74, 0x80}));

    target.value = 0x102 + 130;
    Encoded far = encode("JZ", std::span(&target, 1), at100);
    EXPECT_EQ(far.error, EncodeError::JumpOutOfRange);
    EXPECT_EQ(far.out_of_range_by, 3);

    // JMP falls back to the near form; Near forces it.
    EXPECT_EQ(bytes(encode("JMP", std::span(&target, 1), at100)),
              (std::vector<uint8_t>{0xE9, 0x81, 0x00}));
    target.value = 0x105;
    EncodeOptions near = at100;
    near.branch = BranchSize::Near;
    EXPECT_EQ(bytes(encode("JMP", std::span(&target, 1), near)),
              (std::vector<uint8_t>{0xE9, 0x02, 0x00}));
}

TEST(Encoder, RefusalsAreClassified) {
    Operand memory;
    memory.kind = OperandKind::Memory;
    memory.base = Register::BX;
    {
        Operand ops[] = {memory, Operand::imm(1)};
        EXPECT_EQ(encode("MOV", ops).error, EncodeError::MissingSize);
    }
    {
        Operand ops[] = {Operand::reg_op(Register::AX), Operand::reg_op(Register::BL)};
        EXPECT_EQ(encode("MOV", ops).error, EncodeError::SizeMismatch);
    }
    {
        Operand ops[] = {Operand::reg_op(Register::AL), Operand::imm(300)};
        EXPECT_EQ(encode("MOV", ops).error, EncodeError::ValueOutOfRange);
    }
    {
        Operand ops[] = {Operand::reg_op(Register::AX), Operand::imm(4)};
        EXPECT_EQ(encode("SHL", ops).error, EncodeError::CpuLevel);
        EncodeOptions on186;
        on186.cpu = Cpu::I186;
        EXPECT_EQ(bytes(encode("SHL", ops, on186)), (std::vector<uint8_t>{0xC1, 0xE0, 0x04}));
    }
    {
        Operand ops[] = {Operand::reg_op(Register::AX)};
        EXPECT_EQ(encode("MOV", ops).error, EncodeError::WrongOperandCount);
        EXPECT_EQ(encode("FROB", ops).error, EncodeError::UnknownMnemonic);
    }
    {
        Operand ops[] = {memory, memory};
        ops[0].size = ops[1].size = 2;
        EXPECT_EQ(encode("ADD", ops).error, EncodeError::ImproperOperand);
    }
}

} // namespace
} // namespace velkor::x86
