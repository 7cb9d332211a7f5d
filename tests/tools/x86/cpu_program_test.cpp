// Small programs run on the 8086 engine step by step until HLT or a hook's stop: a loop over an
// array, a block copy, nested calls, DOS-style services performed by the interrupt hook, and
// port I/O through the hooks.
#include "x86/cpu/cpu.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace velkor::x86 {
namespace {

constexpr uint16_t kCode = 0x1000, kData = 0x2000, kStack = 0x3000;

struct Machine {
    Memory memory;
    Cpu8086 cpu{memory};

    explicit Machine(const std::vector<uint8_t>& code) {
        for (std::size_t i = 0; i < code.size(); ++i)
            memory.write8(kCode, static_cast<uint16_t>(0x0100 + i), code[i]);
        cpu.regs.cs = kCode;
        cpu.regs.ip = 0x0100;
        cpu.regs.ds = cpu.regs.es = kData;
        cpu.regs.ss = kStack;
        cpu.regs.sp = 0x0100;
    }

    // Steps until something other than Ok; the step count includes that last step.
    std::pair<StepResult, int> run(int step_limit = 1000) {
        for (int steps = 1; steps <= step_limit; ++steps) {
            const StepResult r = cpu.step();
            if (r != StepResult::Ok)
                return {r, steps};
        }
        return {StepResult::Ok, step_limit};
    }
};

TEST(Cpu8086Program, LoopSumsAnArray) {
    Machine m({
        0xB9, 0x05, 0x00, // MOV CX,5
        0x31, 0xC0,       // XOR AX,AX
        0xBE, 0x00, 0x00, // MOV SI,0
        0x03, 0x04,       // 0108: ADD AX,[SI]
        0x46, 0x46,       // INC SI, INC SI
        0xE2, 0xFA,       // LOOP 0108
        0xF4,             // HLT
    });
    const uint16_t values[] = {1, 20, 300, 4000, 0xA000};
    for (int i = 0; i < 5; ++i)
        m.memory.write16(kData, static_cast<uint16_t>(i * 2), values[i]);
    const auto [result, steps] = m.run();
    EXPECT_EQ(result, StepResult::Halted);
    EXPECT_EQ(steps, 3 + 5 * 4 + 1);
    EXPECT_EQ(m.cpu.regs.ax, 0xB0E1); // 1 + 20 + 300 + 4000 + 40960
    EXPECT_EQ(m.cpu.regs.cx, 0);
    EXPECT_TRUE(m.cpu.halted);
    EXPECT_EQ(m.cpu.regs.ip, 0x010F);
}

// The engine keeps decoded instructions between steps; bytes written over an instruction that
// already ran must be what runs next time, both a changed immediate and a changed opcode.
TEST(Cpu8086Program, CodeThatRewritesItselfRunsTheNewBytes) {
    Machine m({
        0xB8, 0x01, 0x00,                   // 0100: MOV AX,0001
        0x43,                               // INC BX
        0x83, 0xFB, 0x02,                   // CMP BX,2
        0x74, 0x0E,                         // JZ 0117
        0x2E, 0xC6, 0x06, 0x01, 0x01, 0x07, // MOV BYTE PTR CS:[0101],07
        0x2E, 0xC6, 0x06, 0x00, 0x01, 0xB9, // MOV BYTE PTR CS:[0100],B9
        0xEB, 0xE9,                         // JMP 0100
        0xF4,                               // 0117: HLT
    });
    const auto [result, steps] = m.run();
    EXPECT_EQ(result, StepResult::Halted);
    EXPECT_EQ(steps, 7 + 5);
    EXPECT_EQ(m.cpu.regs.ax, 0x0001) << "the second pass must not repeat MOV AX,0001";
    EXPECT_EQ(m.cpu.regs.cx, 0x0007) << "the second pass runs MOV CX,0007";
    EXPECT_EQ(m.cpu.regs.bx, 2);
}

// The same bytes reached through another CS:IP, or run as another processor, are not the
// instruction kept from before: a relative target depends on IP, a 186 form is invalid on the
// 8086.
TEST(Cpu8086Program, KeptInstructionsBelongToTheirAddressAndProcessor) {
    Machine m({
        0xEB, 0x02, // JMP SHORT +2
        0x60,       // PUSHA (186)
    });
    ASSERT_EQ(m.cpu.step(), StepResult::Ok);
    EXPECT_EQ(m.cpu.regs.ip, 0x0104);
    m.cpu.regs.cs = kCode + 0x10; // the same linear address as 0000
    m.cpu.regs.ip = 0x0000;
    ASSERT_EQ(m.cpu.step(), StepResult::Ok);
    EXPECT_EQ(m.cpu.regs.ip, 0x0004);

    m.cpu.level = Cpu::I186;
    m.cpu.regs.ip = 0x0002;
    ASSERT_EQ(m.cpu.step(), StepResult::Ok);
    EXPECT_EQ(m.cpu.regs.sp, 0x00F0);
    m.cpu.level = Cpu::I8086;
    m.cpu.regs.ip = 0x0002;
    EXPECT_EQ(m.cpu.step(), StepResult::InvalidOpcode);
    EXPECT_EQ(m.cpu.regs.sp, 0x00F0);
}

TEST(Cpu8086Program, RepMovsbCopiesABlockInOneStep) {
    Machine m({
        0x1E, 0x07,       // PUSH DS, POP ES
        0xBE, 0x00, 0x00, // MOV SI,0
        0xBF, 0x10, 0x00, // MOV DI,10
        0xB9, 0x05, 0x00, // MOV CX,5
        0xFC,             // CLD
        0xF3, 0xA4,       // REP MOVSB
        0xF4,             // HLT
    });
    m.cpu.regs.es = 0;
    const std::vector<uint8_t> text = {'H', 'e', 'l', 'l', 'o'};
    for (std::size_t i = 0; i < text.size(); ++i)
        m.memory.write8(kData, static_cast<uint16_t>(i), text[i]);
    const auto [result, steps] = m.run();
    EXPECT_EQ(result, StepResult::Halted);
    EXPECT_EQ(steps, 8);
    for (std::size_t i = 0; i < text.size(); ++i)
        EXPECT_EQ(m.memory.read8(kData, static_cast<uint16_t>(0x10 + i)), text[i]) << i;
    EXPECT_EQ(m.memory.read8(kData, 0x15), 0) << "one byte too many";
    EXPECT_EQ(m.cpu.regs.si, 5);
    EXPECT_EQ(m.cpu.regs.di, 0x15);
}

TEST(Cpu8086Program, NestedCallsReturnAndBalanceTheStack) {
    Machine m({
        0xB8, 0x02, 0x00, // MOV AX,2
        0xE8, 0x04, 0x00, // CALL 010A
        0xE8, 0x01, 0x00, // CALL 010A
        0xF4,             // HLT
        0xD1, 0xE0,       // 010A: SHL AX,1
        0xC3,             // RET
    });
    const auto [result, steps] = m.run();
    EXPECT_EQ(result, StepResult::Halted);
    EXPECT_EQ(steps, 8);
    EXPECT_EQ(m.cpu.regs.ax, 8);
    EXPECT_EQ(m.cpu.regs.sp, 0x0100);
}

TEST(Cpu8086Program, InterruptHookPerformsServicesAndStopsTheProgram) {
    Machine m({
        0xB4, 0x09,       // MOV AH,9
        0xBA, 0x10, 0x00, // MOV DX,10
        0xCD, 0x21,       // INT 21
        0xB8, 0x00, 0x4C, // MOV AX,4C00
        0xCD, 0x21,       // INT 21
        0xF4,             // HLT (not reached)
    });
    std::vector<std::pair<uint8_t, uint8_t>> calls; // vector, AH
    m.cpu.on_interrupt = [&calls](Cpu8086& cpu, uint8_t vector) {
        calls.emplace_back(vector, static_cast<uint8_t>(cpu.regs.ax >> 8));
        if (vector == 0x21 && (cpu.regs.ax >> 8) == 0x4C)
            cpu.request_stop();
        return true;
    };
    const auto [result, steps] = m.run();
    EXPECT_EQ(result, StepResult::Stopped);
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(calls, (std::vector<std::pair<uint8_t, uint8_t>>{{0x21, 0x09}, {0x21, 0x4C}}));
    EXPECT_EQ(m.cpu.regs.ip, 0x010C) << "execution would continue after the INT";
    EXPECT_EQ(m.cpu.regs.sp, 0x0100) << "a service performed natively pushes nothing";
    EXPECT_FALSE(m.cpu.halted);
    EXPECT_EQ(m.cpu.step(), StepResult::Halted) << "the stop request lasts one step only";
}

TEST(Cpu8086Program, PortsGoThroughTheHooks) {
    Machine m({
        0xE4, 0x60,       // IN AL,60
        0xBA, 0x34, 0x12, // MOV DX,1234
        0xED,             // IN AX,DX
        0xE6, 0x61,       // OUT 61,AL
        0xEF,             // OUT DX,AX
        0xF4,             // HLT
    });
    std::vector<std::pair<uint16_t, int>> reads;
    std::vector<std::vector<int>> writes;
    m.cpu.on_in = [&reads](uint16_t port, int size) -> uint16_t {
        reads.emplace_back(port, size);
        return size == 1 ? 0xAB : 0xCDEF;
    };
    m.cpu.on_out = [&writes](uint16_t port, uint16_t value, int size) {
        writes.push_back({port, value, size});
    };
    EXPECT_EQ(m.run().first, StepResult::Halted);
    EXPECT_EQ(reads, (std::vector<std::pair<uint16_t, int>>{{0x60, 1}, {0x1234, 2}}));
    EXPECT_EQ(writes, (std::vector<std::vector<int>>{{0x61, 0xEF, 1}, {0x1234, 0xCDEF, 2}}));
}

TEST(Cpu8086Program, PortsWithoutHooksReadAllOnes) {
    Machine m({0xE4, 0x60, 0xF4}); // IN AL,60; HLT
    m.cpu.regs.ax = 0x1200;
    EXPECT_EQ(m.run().first, StepResult::Halted);
    EXPECT_EQ(m.cpu.regs.ax, 0x12FF);
}

// Random bytes as a program, random registers and vector table: whatever runs, the FLAGS register
// keeps the 8086's fixed bits, and an invalid opcode leaves the registers as they were.
TEST(Cpu8086Program, RandomBytesKeepTheMachineConsistent) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto word = [&random] { return static_cast<uint16_t>(random()); };
        Memory memory;
        for (uint32_t a = 0; a < 0x40000; ++a)
            memory.write8(a, static_cast<uint8_t>(random()));
        Cpu8086 cpu(memory);
        cpu.regs = {word(), word(), word(), word(), word(), word(), word(),
                    word(), 0x1000, 0x1000, 0x2000, 0x3000, word(), flag::Reserved1};
        int invalid = 0;
        for (int i = 0; i < 2000; ++i) {
            const Registers before = cpu.regs;
            const StepResult r = cpu.step();
            ASSERT_EQ(cpu.regs.flags & (flag::Reserved1 | 0xF028), flag::Reserved1)
                << "fixed FLAGS bits after the instruction at " << std::hex << before.cs << ":"
                << before.ip;
            if (r == StepResult::InvalidOpcode) {
                ASSERT_EQ(cpu.regs, before);
                ++cpu.regs.ip;
                ++invalid;
            }
        }
        EXPECT_LT(invalid, 2000) << "the random program executed something";
    }
}

} // namespace
} // namespace velkor::x86
