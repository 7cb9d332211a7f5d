// Assembler speed and memory on generated sources of 20,000 and 200,000 lines (see
// source_generator.h). AssembleInMemory times assemble() on the text already in memory (all
// passes and the OMF output); MkCommand runs the built mk executable on a file, as the IDE
// does, and reports its wall-clock rate, its CPU time per line and lines per CPU second
// (process start, reading, writing the object included) and the child's peak resident memory;
// MkEmptySource is the process's start-up cost.
#include "source_generator.h"

#include "mk/assembler.h"
#include "mk/line_source.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kLines = 20000;
constexpr int kLongLines = 200000;

double line_count(const std::string& text) {
    return static_cast<double>(std::count(text.begin(), text.end(), '\n'));
}

// CPU time per source line in nanoseconds, and lines per CPU second, over all iterations.
void report_rates(benchmark::State& state, double lines, double cpu_seconds) {
    const double all_lines = lines * static_cast<double>(state.iterations());
    state.counters["lines"] = lines;
    state.counters["cpu_ns_per_line"] = cpu_seconds * 1e9 / all_lines;
    state.counters["lines_per_cpu_second"] = all_lines / cpu_seconds;
}

void AssembleInMemory(benchmark::State& state) {
    const std::string text = velkor::mk::bench::generate_source(static_cast<int>(state.range(0)));
    int passes = 0;
    for (auto _ : state) {
        velkor::mk::TextSource source("bench.asm", text);
        velkor::mk::AssembleOptions options;
        options.module_name = "bench.asm";
        auto result = velkor::mk::assemble(source, options);
        if (result.errors != 0) {
            state.SkipWithError("the generated source has errors");
            return;
        }
        passes = result.passes;
        benchmark::DoNotOptimize(result.object.data());
    }
    state.counters["lines_per_second"] = benchmark::Counter(
        line_count(text) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["passes"] = passes;
}
BENCHMARK(AssembleInMemory)->Arg(kLines)->Arg(kLongLines)->Unit(benchmark::kMillisecond);

// A chain of equates each naming the next one, all defined after their first use
// ("A1 EQU A2" ... "An EQU 7"): every use and definition follows the chain.
void EquateChain(benchmark::State& state) {
    const int length = static_cast<int>(state.range(0));
    std::string text = "CODE SEGMENT\nmov ax, A1\n";
    for (int i = 1; i < length; ++i)
        text += "A" + std::to_string(i) + " EQU A" + std::to_string(i + 1) + "\n";
    text += "A" + std::to_string(length) + " EQU 7\nmov bx, A1\nCODE ENDS\nEND\n";
    for (auto _ : state) {
        velkor::mk::TextSource source("chain.asm", text);
        velkor::mk::AssembleOptions options;
        options.module_name = "chain.asm";
        auto result = velkor::mk::assemble(source, options);
        if (result.errors != 0) {
            state.SkipWithError("the chain does not resolve");
            return;
        }
        benchmark::DoNotOptimize(result.object.data());
    }
}
BENCHMARK(EquateChain)->Arg(32000)->Unit(benchmark::kMillisecond);

std::string mk_path() {
    const char* bin = std::getenv("VELKOR_BIN_DIR");
    if (bin)
        return std::string(bin) + "/mk";
    return (std::filesystem::canonical("/proc/self/exe").parent_path() / "mk").string();
}

struct ProcessRun {
    bool started = false;
    int exit_status = -1;
    double wall_seconds = 0;
    double cpu_seconds = 0; // the child's user + system time: what the load of others hides
    long peak_kb = 0;
};

// The peak resident memory of a process stopped at its exit (its own, not inherited).
long peak_kb_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmHWM:" && status >> value)
            return value;
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Runs mk on asm_file as the IDE does, with its messages sent to /dev/null. The child is traced
// only to stop it at its exit and read its peak memory there: the rusage of a child started
// from this large process would report the parent's peak, which the kernel carries over exec.
ProcessRun run_mk(const std::string& asm_file, const std::string& obj_file) {
    ProcessRun run;
    const std::string mk = mk_path();
    std::vector<std::string> args{mk, asm_file, "-o", obj_file};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    // vfork: a copy of this process's memory would be the child's to tear down at the exec.
    const pid_t pid = vfork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(mk.c_str(), argv.data());
        _exit(127);
    }
    run.started = true;
    int status = 0;
    waitpid(pid, &status, 0); // stopped at the exec
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    waitpid(pid, &status, 0); // stopped at the exit
    run.peak_kb = peak_kb_of(pid);
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}

// The whole mk process on a file: start, read, assemble, write the object.
void MkCommand(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "mk_bench";
    fs::create_directories(dir);
    const std::string text = velkor::mk::bench::generate_source(static_cast<int>(state.range(0)));
    std::ofstream(dir / "bench.asm", std::ios::binary) << text;
    const std::string asm_file = (dir / "bench.asm").string();
    const std::string obj_file = (dir / "bench.obj").string();
    long peak_kb = 0;
    double seconds = 0;
    double cpu_seconds = 0;
    for (auto _ : state) {
        const ProcessRun run = run_mk(asm_file, obj_file);
        if (!run.started || run.exit_status != 0) {
            state.SkipWithError("mk failed on the generated source");
            return;
        }
        seconds += run.wall_seconds;
        cpu_seconds += run.cpu_seconds;
        peak_kb = std::max(peak_kb, run.peak_kb);
    }
    state.counters["lines_per_second_wall"] =
        line_count(text) * static_cast<double>(state.iterations()) / seconds;
    report_rates(state, line_count(text), cpu_seconds);
    state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024.0;
    fs::remove_all(dir);
}
BENCHMARK(MkCommand)->Arg(kLines)->Arg(kLongLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// Start-up: mk on an empty file (which it answers with the missing END message).
void MkEmptySource(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "mk_bench_empty";
    fs::create_directories(dir);
    std::ofstream(dir / "empty.asm", std::ios::binary).flush();
    double cpu_seconds = 0;
    long peak_kb = 0;
    for (auto _ : state) {
        const ProcessRun run = run_mk((dir / "empty.asm").string(), (dir / "empty.obj").string());
        if (!run.started || run.exit_status != 1) {
            state.SkipWithError("mk did not answer the empty source with one error");
            return;
        }
        cpu_seconds += run.cpu_seconds;
        peak_kb = std::max(peak_kb, run.peak_kb);
    }
    state.counters["cpu_ms"] = cpu_seconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024.0;
    fs::remove_all(dir);
}
BENCHMARK(MkEmptySource)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
