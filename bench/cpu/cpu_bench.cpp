// The execution engine on tight loops, stepped one instruction at a time as the debugger and
// the machine step it, as the 386 the machine runs by default: a DEC/JNZ countdown, a LOOP over
// a memory add, and the same countdown on ECX with a doubleword add. The rate counter is
// instructions per CPU second.
#include "x86/cpu/cpu.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using velkor::x86::Cpu;
using velkor::x86::Cpu8086;
using velkor::x86::Memory;
using velkor::x86::StepResult;

constexpr uint16_t kCode = 0x1000, kData = 0x2000, kStack = 0x3000;

// Runs code at kCode:0100 to its HLT once per iteration and reports instructions per second.
void run_loop(benchmark::State& state, const std::vector<uint8_t>& code) {
    Memory memory;
    for (std::size_t i = 0; i < code.size(); ++i)
        memory.write8(kCode, static_cast<uint16_t>(0x0100 + i), code[i]);
    Cpu8086 cpu{memory};
    cpu.level = Cpu::I386;
    int64_t instructions = 0;
    for (auto _ : state) {
        cpu.regs = {};
        cpu.regs.cs = kCode;
        cpu.regs.ip = 0x0100;
        cpu.regs.ds = cpu.regs.es = kData;
        cpu.regs.ss = kStack;
        cpu.regs.sp = 0x0100;
        cpu.halted = false;
        StepResult result = StepResult::Ok;
        while (result == StepResult::Ok) {
            result = cpu.step();
            ++instructions;
        }
        if (result != StepResult::Halted) {
            state.SkipWithError("the loop program did not end in HLT");
            return;
        }
    }
    state.counters["instructions_per_second"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

// MOV CX,FFFF / l: DEC CX / JNZ l / HLT: 131,072 instructions a run.
void DecJnzLoop(benchmark::State& state) {
    run_loop(state, {
                        0xB9, 0xFF, 0xFF, // MOV CX,FFFF
                        0x49,             // DEC CX
                        0x75, 0xFD,       // JNZ 0103
                        0xF4,             // HLT
                    });
}
BENCHMARK(DecJnzLoop)->Unit(benchmark::kMillisecond);

// MOV CX,FFFF / XOR SI,SI / l: ADD AX,[SI] / INC SI / LOOP l / HLT: a memory operand in the
// loop body, 196,608 instructions a run.
void AddLoop(benchmark::State& state) {
    run_loop(state, {
                        0xB9, 0xFF, 0xFF, // MOV CX,FFFF
                        0x31, 0xF6,       // XOR SI,SI
                        0x03, 0x04,       // ADD AX,[SI]
                        0x46,             // INC SI
                        0xE2, 0xFB,       // LOOP 0105
                        0xF4,             // HLT
                    });
}
BENCHMARK(AddLoop)->Unit(benchmark::kMillisecond);

// MOV ECX,FFFF / l: ADD EAX,ECX / DEC ECX / JNZ l / HLT: the 386's doubleword forms in the loop
// body, 196,607 instructions a run.
void DoublewordLoop(benchmark::State& state) {
    run_loop(state, {
                        0x66, 0xB9, 0xFF, 0xFF, 0x00, 0x00, // MOV ECX,0000FFFF
                        0x66, 0x01, 0xC8,                   // ADD EAX,ECX
                        0x66, 0x49,                         // DEC ECX
                        0x75, 0xF9,                         // JNZ 0106
                        0xF4,                               // HLT
                    });
}
BENCHMARK(DoublewordLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
