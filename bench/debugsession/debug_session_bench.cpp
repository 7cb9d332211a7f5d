// The debug session's speed: Continue to a breakpoint about 10 million instructions away (and
// the machine's own run() over the same program, for the session's share), one Step Into, a
// step forward and back in a program that has run for a while, and the first step back after
// a long Continue.
#include "debugsession/debug_session.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using velkor::debugsession::CodeAddress;
using velkor::debugsession::DebugSession;
using velkor::debugsession::StopKind;

// 0100 MOV DX,004Dh / 0103 MOV CX,FFFFh / 0106 DEC CX / 0107 JNZ 0106 / 0109 DEC DX /
// 010A JNZ 0103 / 010C INT 20h: 10,092,622 instructions before 010C.
constexpr uint8_t kLoops[] = {0xBA, 0x4D, 0x00, 0xB9, 0xFF, 0xFF, 0x49,
                              0x75, 0xFD, 0x4A, 0x75, 0xF7, 0xCD, 0x20};
constexpr uint16_t kEnd = 0x010C;

std::filesystem::path write_program() {
    const auto path = std::filesystem::temp_directory_path() /
                      ("velkor-debug-session-bench-" + std::to_string(::getpid()) + ".com");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(kLoops), sizeof kLoops);
    return path;
}

void load(DebugSession& session, const std::filesystem::path& program) {
    std::string error;
    if (!session.load(program, "", {}, error))
        throw std::runtime_error(error);
}

void ContinueToBreakpoint10M(benchmark::State& state) {
    const auto program = write_program();
    DebugSession session;
    load(session, program);
    session.add_breakpoint({session.machine().regs().cs, kEnd});
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        session.restart(error);
        state.ResumeTiming();
        if (session.continue_run().kind != StopKind::Breakpoint)
            state.SkipWithError("no breakpoint");
    }
    state.counters["instructions"] = static_cast<double>(session.machine().instructions());
    std::filesystem::remove(program);
}
BENCHMARK(ContinueToBreakpoint10M)->Unit(benchmark::kMillisecond);

void MachineRun10M(benchmark::State& state) {
    const auto program = write_program();
    velkor::machine::Machine machine;
    for (auto _ : state) {
        state.PauseTiming();
        machine.load(program);
        state.ResumeTiming();
        machine.run(10'092'622);
    }
    std::filesystem::remove(program);
}
BENCHMARK(MachineRun10M)->Unit(benchmark::kMillisecond);

void StepInto(benchmark::State& state) {
    const auto program = write_program();
    DebugSession session;
    load(session, program);
    for (auto _ : state)
        benchmark::DoNotOptimize(session.step_into());
    std::filesystem::remove(program);
}
BENCHMARK(StepInto);

// After a million instructions, one step and one step back: the step back restores the latest
// checkpoint and runs forward from it.
void StepForwardAndBack(benchmark::State& state) {
    const auto program = write_program();
    DebugSession session;
    load(session, program);
    session.continue_run(1'000'000);
    for (auto _ : state) {
        session.step_into();
        if (session.step_back().kind != StopKind::SteppedBack)
            state.SkipWithError("no step back");
    }
    std::filesystem::remove(program);
}
BENCHMARK(StepForwardAndBack)->Unit(benchmark::kMicrosecond);

// The first step back after a Continue of 250,000 instructions: up to a checkpoint interval
// run again, with checkpoints taken on the way.
void FirstStepBackAfterContinue(benchmark::State& state) {
    const auto program = write_program();
    DebugSession session;
    load(session, program);
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        if (session.machine().instructions() > 9'000'000)
            session.restart(error);
        session.continue_run(250'000);
        state.ResumeTiming();
        if (session.step_back_instructions(1).kind != StopKind::SteppedBack)
            state.SkipWithError("no step back");
    }
    std::filesystem::remove(program);
}
BENCHMARK(FirstStepBackAfterContinue)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
