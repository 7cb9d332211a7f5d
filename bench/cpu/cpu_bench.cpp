// The execution engine on tight loops, stepped one instruction at a time as the debugger and
// the machine step it: a DEC/JNZ countdown and a LOOP over a memory add. The rate counter is
// instructions per CPU second.
#include "x86/cpu/cpu.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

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

} // namespace

BENCHMARK_MAIN();
