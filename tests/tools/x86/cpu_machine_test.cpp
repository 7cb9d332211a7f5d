// The engine's machine model below the instruction level: the 1 MiB address space and its
// wrap-arounds, register halves, effective addresses with their default segments, the stack
// and interrupt entry through the vector table or the host's hook.
#include "cpu_flags.h"
#include "x86/cpu/execute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace velkor::x86::test {
namespace {

TEST(Memory, AddressesWrapAtOneMegabyteAndWordsWithinTheSegment) {
    Memory memory;
    EXPECT_EQ(memory.read8(0x12345), 0) << "memory starts zero-filled";
    memory.write8(0xFFFF, 0x0010, 0xAB); // FFFF0 + 10 = 100000: the 8086 has 20 address lines
    EXPECT_EQ(memory.read8(0x00000), 0xAB);
    EXPECT_EQ(Memory::linear(0xFFFF, 0xFFFF), 0x0FFEFu);
    memory.write16(0x1000, 0xFFFF, 0xBBAA); // the high byte goes to offset 0, not to 20000
    EXPECT_EQ(memory.read8(0x1FFFF), 0xAA);
    EXPECT_EQ(memory.read8(0x10000), 0xBB);
    EXPECT_EQ(memory.read8(0x20000), 0x00);
    EXPECT_EQ(memory.read16(0x1000, 0xFFFF), 0xBBAA);
}

TEST(Registers, ByteHalvesShareTheWordRegister) {
    Registers regs;
    regs.bx = 0x1234;
    EXPECT_EQ(get_register(regs, Register::BH), 0x12);
    EXPECT_EQ(get_register(regs, Register::BL), 0x34);
    set_register(regs, Register::BH, 0xAB);
    set_register(regs, Register::BL, 0x1CD); // only the low byte of a byte write counts
    EXPECT_EQ(regs.bx, 0xABCD);
    set_register(regs, Register::DS, 0x5000);
    EXPECT_EQ(regs.ds, 0x5000);
}

TEST(Registers, DoublewordRegistersHaveTheWordsAsLowerHalves) {
    Registers regs;
    set_register32(regs, Register::ESI, 0x12345678);
    EXPECT_EQ(regs.si, 0x5678);
    EXPECT_EQ(get_register(regs, Register::SI), 0x5678);
    set_register(regs, Register::SI, 0xABCD); // a word write keeps the upper half
    EXPECT_EQ(get_register32(regs, Register::ESI), 0x1234ABCDu);
    set_register(regs, Register::AH, 0x77);
    set_register32(regs, Register::FS, 0x9000);
    EXPECT_EQ(get_register32(regs, Register::EAX), 0x7700u);
    EXPECT_EQ(regs.fs, 0x9000);
    EXPECT_EQ(get_register32(regs, Register::GS), 0u);
}

// Every row mk can assemble has a handler, except what real mode does not run: the 286's
// system instructions and MOV with control and debug registers. A family registered under a
// wrong name shows here.
TEST(Engine, EveryRowButTheSystemInstructionsHasAHandler) {
    for (const InstructionForm& row : instruction_table()) {
        const bool system =
            forms_of(row.mnemonic).front().cpu == Cpu::I286 || row.mnemonic.starts_with("REP") ||
            std::any_of(row.operands.begin(), row.operands.end(),
                        [](Pattern p) { return p == Pattern::CReg || p == Pattern::DReg; });
        EXPECT_EQ(exec::handler_for(row) != nullptr, !system)
            << row.mnemonic << " " << row.encoding;
    }
}

TEST(EffectiveAddress, BaseIndexDisplacementAndDefaultSegment) {
    Registers regs;
    regs.bx = 0x1000;
    regs.bp = 0x2000;
    regs.si = 0x0010;
    regs.di = 0xFFFF;
    regs.ds = 0xD000;
    regs.ss = 0x5000;
    regs.es = 0xE000;
    struct Row {
        const char* name;
        Register base, index;
        int32_t displacement;
        Register segment_override;
        uint16_t segment, offset;
    } rows[] = {
        {"[BX+SI+5] in DS", Register::BX, Register::SI, 5, Register::None, 0xD000, 0x1015},
        {"[BP+DI-2] in SS, offset wraps", Register::BP, Register::DI, -2, Register::None, 0x5000,
         0x1FFD},
        {"ES:[BP] overrides SS", Register::BP, Register::None, 0, Register::ES, 0xE000, 0x2000},
        {"direct [1234] in DS", Register::None, Register::None, 0x1234, Register::None, 0xD000,
         0x1234},
        {"[DI+2] wraps at 64 KiB", Register::None, Register::DI, 2, Register::None, 0xD000, 0x0001},
        {"SS:[BX+SI]", Register::BX, Register::SI, 0, Register::SS, 0x5000, 0x1010},
    };
    for (const Row& row : rows) {
        DecodedOperand op;
        op.kind = OperandKind::Memory;
        op.base = row.base;
        op.index = row.index;
        op.displacement = row.displacement;
        const exec::Address a = exec::effective_address(regs, op, row.segment_override);
        EXPECT_EQ(a.segment, row.segment) << row.name;
        EXPECT_EQ(a.offset, row.offset) << row.name;
    }
}

TEST(Stack, PushAndPopWrapWithinTheStackSegment) {
    Memory memory;
    Cpu8086 cpu(memory);
    cpu.regs.ss = 0x2000;
    cpu.regs.sp = 0x0000;
    cpu.push(0x1234); // SP 0 - 2 = FFFE
    EXPECT_EQ(cpu.regs.sp, 0xFFFE);
    EXPECT_EQ(memory.read16(0x2000, 0xFFFE), 0x1234);
    cpu.push(0x5678);
    EXPECT_EQ(cpu.pop(), 0x5678);
    EXPECT_EQ(cpu.pop(), 0x1234);
    EXPECT_EQ(cpu.regs.sp, 0x0000);
}

TEST(Interrupt, EntersThroughTheVectorTableWithTheUpperFlagBitsSet) {
    Memory memory;
    Cpu8086 cpu(memory);
    memory.write16(0, 0x21 * 4, 0x0100);     // handler offset
    memory.write16(0, 0x21 * 4 + 2, 0xF000); // handler segment
    cpu.regs = {};
    cpu.regs.cs = 0x1234;
    cpu.regs.ip = 0x0056;
    cpu.regs.ss = 0x3000;
    cpu.regs.sp = 0x0100;
    cpu.regs.flags = flag::Reserved1 | flag::IF | flag::TF | flag::CF;
    cpu.interrupt(0x21);
    EXPECT_EQ(cpu.regs.cs, 0xF000);
    EXPECT_EQ(cpu.regs.ip, 0x0100);
    EXPECT_EQ(cpu.regs.sp, 0x00FA);
    EXPECT_EQ(memory.read16(0x3000, 0x00FA), 0x0056);                   // IP
    EXPECT_EQ(memory.read16(0x3000, 0x00FC), 0x1234);                   // CS
    EXPECT_EQ(memory.read16(0x3000, 0x00FE), 0xF000 | 0x0302 | 0x0001); // FLAGS as pushed
    EXPECT_EQ(cpu.regs.flags, flag::Reserved1 | flag::CF) << "IF and TF cleared";
}

TEST(Interrupt, HookThatPerformsTheServiceLeavesTheMachineAlone) {
    Memory memory;
    Cpu8086 cpu(memory);
    std::vector<uint8_t> seen;
    cpu.on_interrupt = [&seen](Cpu8086& c, uint8_t vector) {
        seen.push_back(vector);
        c.regs.ax = 0x4C00;
        return vector == 0x21; // performed natively; others go through the table
    };
    cpu.regs.sp = 0x0100;
    cpu.regs.ip = 0x0010;
    cpu.interrupt(0x21);
    EXPECT_EQ(cpu.regs.sp, 0x0100);
    EXPECT_EQ(cpu.regs.ip, 0x0010);
    EXPECT_EQ(cpu.regs.ax, 0x4C00);
    cpu.interrupt(0x10);
    EXPECT_EQ(cpu.regs.sp, 0x00FA) << "a declined vector is entered through the table";
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x21, 0x10}));
}

TEST(Execution, EveryDecodable8086RowHasAHandler) {
    for (const InstructionForm& form : instruction_table()) {
        if (form.cpu != Cpu::I8086)
            continue;
        const bool prefix = form.mnemonic.starts_with("REP");
        EXPECT_TRUE(prefix || exec::handler_for(form) != nullptr) << form.mnemonic;
    }
}

} // namespace
} // namespace velkor::x86::test
