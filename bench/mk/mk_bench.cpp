// Assembler speed and memory on a generated 20,000-line source (see source_generator.h).
// AssembleInMemory times assemble() on the text already in memory (all passes and the OMF
// output); MkCommand runs the built mk executable on a file, as the IDE does, and reports its
// wall-clock rate, its rate per CPU second (process start, reading, writing the object
// included) and the child's peak resident memory.
#include "source_generator.h"

#include "mk/assembler.h"
#include "mk/line_source.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kLines = 20000;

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
        static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
    state.counters["passes"] = passes;
}
BENCHMARK(AssembleInMemory)->Arg(kLines)->Unit(benchmark::kMillisecond);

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

void MkCommand(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "mk_bench";
    fs::create_directories(dir);
    {
        std::ofstream(dir / "bench.asm", std::ios::binary)
            << velkor::mk::bench::generate_source(static_cast<int>(state.range(0)));
    }
    const std::string mk = mk_path();
    const std::string install = fs::path(mk).parent_path().string() + "/";
    const std::string asm_file = (dir / "bench.asm").string();
    const std::string obj_file = (dir / "bench.obj").string();
    long peak_kb = 0;
    double seconds = 0;
    double cpu_seconds = 0; // the child's user + system time: what the load of others hides
    for (auto _ : state) {
        std::vector<std::string> args{mk, asm_file, "-o", obj_file};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, mk.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start mk");
            return;
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        posix_spawn_file_actions_destroy(&actions);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("mk failed on the generated source");
            return;
        }
        peak_kb = std::max(peak_kb, usage.ru_maxrss);
        cpu_seconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    state.counters["lines_per_second_wall"] =
        static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()) / seconds;
    state.counters["lines_per_cpu_second"] =
        static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()) / cpu_seconds;
    state.counters["peak_rss_MB"] = static_cast<double>(peak_kb) / 1024.0;
    fs::remove_all(dir);
}
BENCHMARK(MkCommand)->Arg(kLines)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
