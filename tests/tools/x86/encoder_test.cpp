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

// The options and the value choose among the rows: the sign-extended byte only when the value
// is known for good, the constants 1 and 3 their own forms, a short jump only where asked for
// and never to a target the linker places.
TEST(Encoder, OptionsAndValuesPickTheRow) {
    const Operand ax = Operand::reg_op(Register::AX);
    EncodeOptions full;
    full.prefer_full_immediate = true;
    {
        Operand ops[] = {Operand::reg_op(Register::BX), Operand::imm(5)};
        EXPECT_EQ(bytes(encode("SUB", ops)), (std::vector<uint8_t>{0x83, 0xEB, 0x05}));
        EXPECT_EQ(bytes(encode("SUB", ops, full)), (std::vector<uint8_t>{0x81, 0xEB, 0x05, 0x00}));
    }
    {
        Operand ops[] = {ax, Operand::imm(1)};
        EXPECT_EQ(bytes(encode("SHL", ops)), (std::vector<uint8_t>{0xD1, 0xE0}));
        ops[1].relocatable = true; // not known to be 1: only the 186 form with a byte takes it
        EXPECT_EQ(encode("SHL", ops).error, EncodeError::CpuLevel);
    }
    {
        Operand three = Operand::imm(3);
        EXPECT_EQ(bytes(encode("INT", std::span(&three, 1))), (std::vector<uint8_t>{0xCC}));
        three.value = 4;
        EXPECT_EQ(bytes(encode("INT", std::span(&three, 1))), (std::vector<uint8_t>{0xCD, 0x04}));
        three.value = 256;
        EXPECT_EQ(encode("INT", std::span(&three, 1)).error, EncodeError::ValueOutOfRange);
    }
    Operand target;
    target.kind = OperandKind::Relative;
    target.value = 0x200;
    EncodeOptions at100;
    at100.address = 0x100;
    EncodeOptions short_only = at100;
    short_only.branch = BranchSize::Short;
    const Encoded too_far = encode("JMP", std::span(&target, 1), short_only);
    EXPECT_EQ(too_far.error, EncodeError::JumpOutOfRange);
    EXPECT_EQ(too_far.out_of_range_by, 0x200 - 0x102 - 127);
    target.value = 0x110;
    target.relocatable = true;
    EXPECT_EQ(bytes(encode("JMP", std::span(&target, 1), at100)),
              (std::vector<uint8_t>{0xE9, 0x00, 0x00}));
    EXPECT_EQ(encode("JMP", std::span(&target, 1), short_only).error, EncodeError::ImproperOperand);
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

EncodeOptions on386() {
    EncodeOptions o;
    o.cpu = Cpu::I386;
    return o;
}

Operand memory_at(Register base, Register index = Register::None, uint8_t scale = 1,
                  int64_t disp = 0) {
    Operand m;
    m.kind = OperandKind::Memory;
    m.base = base;
    m.index = index;
    m.scale = scale;
    m.value = disp;
    return m;
}

TEST(Encoder, DoublewordImmediatesUseTheByteFormOnlyWhenItSignExtendsTo32Bits) {
    const Operand ebx = Operand::reg_op(Register::EBX);
    struct Case {
        int64_t value;
        uint8_t opcode;
    } cases[] = {{0x7F, 0x83},      {0x80, 0x81}, {0xFFFFFF80, 0x83}, {0xFFFFFF7F, 0x81},
                 {-128, 0x83},      {-129, 0x81}, {0xFF80, 0x81}, // a word's byte form is not
                 {0xFFFFFFFF, 0x83}};
    for (const auto& c : cases) {
        Operand ops[] = {ebx, Operand::imm(c.value)};
        Encoded e = encode("ADD", ops, on386());
        ASSERT_TRUE(e.ok()) << c.value;
        EXPECT_EQ(e.bytes[0], 0x66);
        EXPECT_EQ(e.bytes[1], c.opcode) << c.value;
    }
    // A value the linker supplies fills the doubleword field; the caller patches its low word.
    Operand ops[] = {Operand::reg_op(Register::EAX), Operand::imm(0x10, true)};
    Encoded e = encode("MOV", ops, on386());
    EXPECT_EQ(bytes(e), (std::vector<uint8_t>{0x66, 0xB8, 0x10, 0x00, 0x00, 0x00}));
    EXPECT_EQ(e.fields[1].position, 2);
    EXPECT_EQ(e.fields[1].width, 4);
}

TEST(Encoder, DisplacementTakesOneByteOnlyFromMinus128To127) {
    using R = Register;
    const Operand ax = Operand::reg_op(R::AX);
    struct Case {
        Operand memory;
        std::vector<uint8_t> expected; // of MOV AX, memory
    } cases[] = {
        {memory_at(R::BX, R::None, 1, 127), {0x8B, 0x47, 0x7F}},
        {memory_at(R::BX, R::None, 1, 128), {0x8B, 0x87, 0x80, 0x00}},
        {memory_at(R::BX, R::None, 1, -128), {0x8B, 0x47, 0x80}},
        {memory_at(R::BX, R::None, 1, -129), {0x8B, 0x87, 0x7F, 0xFF}},
        {memory_at(R::BP, R::DI, 1, 128), {0x8B, 0x83, 0x80, 0x00}},
        {memory_at(R::BP, R::DI, 1, -129), {0x8B, 0x83, 0x7F, 0xFF}},
        {memory_at(R::BP), {0x8B, 0x46, 0x00}}, // [BP] has no form without a displacement
        {memory_at(R::EDI, R::None, 1, 127), {0x67, 0x8B, 0x47, 0x7F}},
        {memory_at(R::EDI, R::None, 1, -129), {0x67, 0x8B, 0x87, 0x7F, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        Operand ops[] = {ax, c.memory};
        EXPECT_EQ(bytes(encode("MOV", ops, on386())), c.expected)
            << register_name(c.memory.base) << "+" << register_name(c.memory.index) << " "
            << c.memory.value;
    }
}

TEST(Encoder, AddressesThroughDoublewordRegisters) {
    using R = Register;
    const Operand ax = Operand::reg_op(R::AX);
    struct Case {
        Operand memory;
        std::vector<uint8_t> expected; // of MOV AX, memory
    } cases[] = {
        {memory_at(R::EAX), {0x67, 0x8B, 0x00}},
        {memory_at(R::EBP), {0x67, 0x8B, 0x45, 0x00}},
        {memory_at(R::ESP), {0x67, 0x8B, 0x04, 0x24}},
        {memory_at(R::EDI, R::None, 1, -128), {0x67, 0x8B, 0x47, 0x80}},
        {memory_at(R::EDI, R::None, 1, 128), {0x67, 0x8B, 0x87, 0x80, 0x00, 0x00, 0x00}},
        {memory_at(R::EBX, R::ESI, 8, 1), {0x67, 0x8B, 0x44, 0xF3, 0x01}},
        {memory_at(R::None, R::ECX, 2), {0x67, 0x8B, 0x04, 0x4D, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        Operand ops[] = {ax, c.memory};
        EXPECT_EQ(bytes(encode("MOV", ops, on386())), c.expected)
            << register_name(c.memory.base) << "+" << register_name(c.memory.index) << "*"
            << int{c.memory.scale};
    }
    // A relocatable displacement takes the full doubleword field.
    Operand reloc = memory_at(R::EBX, R::None, 1, 4);
    reloc.relocatable = true;
    Operand ops[] = {ax, reloc};
    Encoded e = encode("MOV", ops, on386());
    EXPECT_EQ(bytes(e), (std::vector<uint8_t>{0x67, 0x8B, 0x83, 0x04, 0x00, 0x00, 0x00}));
    EXPECT_EQ(e.fields[1].position, 3);
    EXPECT_EQ(e.fields[1].width, 4);
    // What the processor cannot address.
    for (const Operand& bad :
         {memory_at(R::EAX, R::ESP), memory_at(R::EAX, R::ECX, 3), memory_at(R::EBX, R::SI)}) {
        Operand refused[] = {ax, bad};
        EXPECT_EQ(encode("MOV", refused, on386()).error, EncodeError::ImproperOperand);
    }
}

TEST(Encoder, The386OperandsNeedThe386) {
    Operand fs_memory = memory_at(Register::BX);
    fs_memory.segment_prefix = Register::FS;
    fs_memory.size = 2;
    const std::vector<std::vector<Operand>> cases = {
        {Operand::reg_op(Register::EAX), Operand::imm(1)},
        {Operand::reg_op(Register::AX), memory_at(Register::EBX)},
        {Operand::reg_op(Register::AX), fs_memory},
        {Operand::reg_op(Register::GS)},
    };
    EncodeOptions on286;
    on286.cpu = Cpu::I286;
    for (const auto& ops : cases) {
        const char* mnemonic = ops.size() == 1 ? "PUSH" : "MOV";
        EXPECT_EQ(encode(mnemonic, ops, on286).error, EncodeError::CpuLevel) << mnemonic;
        EXPECT_TRUE(encode(mnemonic, ops, on386()).ok()) << mnemonic;
    }
    EXPECT_EQ(bytes(encode("MOV", cases[2], on386())), (std::vector<uint8_t>{0x64, 0x8B, 0x07}));
    EXPECT_EQ(bytes(encode("PUSH", cases[3], on386())), (std::vector<uint8_t>{0x0F, 0xA8}));
}

TEST(Encoder, ConditionalJumpsGoNearOnlyOnThe386) {
    Operand target;
    target.kind = OperandKind::Relative;
    target.value = 0x102 + 127;
    EncodeOptions options = on386();
    options.address = 0x100;
    EXPECT_EQ(bytes(encode("JNE", std::span(&target, 1), options)),
              (std::vector<uint8_t>{0x75, 0x7F})); // in reach: still short
    target.value = 0x104 + 200;
    EXPECT_EQ(bytes(encode("JNE", std::span(&target, 1), options)),
              (std::vector<uint8_t>{0x0F, 0x85, 0xC8, 0x00}));
    options.cpu = Cpu::I286;
    EXPECT_EQ(encode("JNE", std::span(&target, 1), options).error, EncodeError::JumpOutOfRange);
}

} // namespace
} // namespace velkor::x86
