// Linking a generated program of 200 objects and 1 MB of code (10^6 bytes: with its data and
// stack the program must stay within the 1 MiB that DOS addresses). Each object has 5000 bytes
// of code in one of twenty public CODEnn segments (ten objects share one, under 64K), data in
// DGROUP, twenty public procedures, and a fixup about every 16 bytes: near calls within the object,
// far calls to the next object (pointer fixups and relocations), DGROUP offsets and segment
// bases. Objects are built once, outside the timing.
#include "omf/builder.h"
#include "on/driver.h"
#include "on/exe.h"
#include "on/linker.h"
#include "on/object.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace velkor;
using namespace velkor::omf;
namespace fs = std::filesystem;

namespace {

constexpr int kObjects = 200;
constexpr std::size_t kCodePerObject = 5000; // 1 000 000 bytes of code in all
constexpr int kProcs = 20;

std::string proc_name(int object, int proc) {
    return "P" + std::to_string(object) + "_" + std::to_string(proc);
}

std::vector<uint8_t> make_object(int index) {
    ModuleBuilder m("m" + std::to_string(index) + ".asm");
    const unsigned data = m.segment("_DATA", "DATA", Align::Word, Combine::Public, 64);
    const unsigned dgroup = m.group("DGROUP", {data});
    const unsigned code = m.segment("CODE" + std::to_string(index / 10), "CODE", Align::Para,
                                    Combine::Public, static_cast<uint32_t>(kCodePerObject));
    if (index == 0)
        m.segment("STACK", "STACK", Align::Para, Combine::Stack, 0x400);
    std::vector<unsigned> far_targets;
    const int next = (index + 1) % kObjects;
    for (int p = 0; p < kProcs; ++p)
        far_targets.push_back(m.external(proc_name(next, p)));
    const std::size_t proc_size = kCodePerObject / kProcs;
    for (int p = 0; p < kProcs; ++p)
        m.public_symbol(proc_name(index, p), code, static_cast<uint16_t>(p * proc_size));
    m.public_symbol("V" + std::to_string(index), data, 0, dgroup);
    m.data(data, 0, std::vector<uint8_t>(64, 0x11));

    // Code: repeated 16-byte blocks, each with one fixup, of four kinds in turn.
    std::vector<uint8_t> bytes(kCodePerObject, 0x90);
    std::vector<Fixup> fixups;
    for (std::size_t at = 0, k = 0; at + 16 <= bytes.size(); at += 16, ++k) {
        const auto a = static_cast<uint16_t>(at);
        switch (k % 4) {
        case 0: // call near to a procedure of this object
            bytes[at] = 0xE8;
            fixups.push_back({static_cast<uint16_t>(a + 1), Location::Offset, true, Frame::Target,
                              0, Target::Segment, code,
                              static_cast<uint32_t>((k / 4 % kProcs) * proc_size)});
            break;
        case 1: // call far PROC of the next object
            bytes[at] = 0x9A;
            fixups.push_back(
                Fixup::far_pointer(static_cast<uint16_t>(a + 1), far_targets[k / 4 % kProcs]));
            break;
        case 2: // mov bx, offset DGROUP:var
            bytes[at] = 0xBB;
            fixups.push_back(
                Fixup::offset_in_group(static_cast<uint16_t>(a + 1), dgroup, data, (k % 32) * 2));
            break;
        default: // mov ax, DGROUP
            bytes[at] = 0xB8;
            fixups.push_back(Fixup::group_base(static_cast<uint16_t>(a + 1), dgroup));
            break;
        }
    }
    m.data(code, 0, bytes, fixups);
    if (index == 0)
        m.start(code, 0);
    return m.finish();
}

const std::vector<std::vector<uint8_t>>& objects() {
    static const std::vector<std::vector<uint8_t>> all = [] {
        std::vector<std::vector<uint8_t>> v;
        for (int i = 0; i < kObjects; ++i)
            v.push_back(make_object(i));
        return v;
    }();
    return all;
}

// Parse, link and write the MZ file, all in memory.
void LinkInMemory(benchmark::State& state) {
    const auto& objs = objects();
    std::size_t in_bytes = 0;
    for (const auto& o : objs)
        in_bytes += o.size();
    std::size_t exe_size = 0, relocs = 0;
    for (auto _ : state) {
        std::vector<on::Module> modules;
        modules.reserve(objs.size());
        for (std::size_t i = 0; i < objs.size(); ++i)
            modules.push_back(on::parse_object(objs[i], "m.obj"));
        on::Diagnostics diag;
        auto program = on::link(modules, on::LinkOptions{}, diag);
        if (!program || diag.errors()) {
            state.SkipWithError("link failed");
            break;
        }
        const auto exe = on::write_mz(*program);
        exe_size = exe.size();
        relocs = program->relocations.size();
        benchmark::DoNotOptimize(exe.data());
    }
    state.counters["objects"] = kObjects;
    state.counters["obj_bytes"] = static_cast<double>(in_bytes);
    state.counters["exe_bytes"] = static_cast<double>(exe_size);
    state.counters["relocations"] = static_cast<double>(relocs);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in_bytes));
}
BENCHMARK(LinkInMemory)->Unit(benchmark::kMillisecond);

// The whole command as a user runs it: on m0.obj ... m199.obj -o prog.exe -map prog.map,
// reading and writing files in a temporary folder.
void LinkCommand(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / "velkor-on-bench";
    fs::create_directories(dir);
    std::vector<std::string> args;
    for (int i = 0; i < kObjects; ++i) {
        const fs::path p = dir / ("m" + std::to_string(i) + ".obj");
        const auto& o = objects()[static_cast<std::size_t>(i)];
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(o.data()), static_cast<std::streamsize>(o.size()));
        args.push_back(p.string());
    }
    args.insert(args.end(),
                {"-o", (dir / "prog.exe").string(), "-map", (dir / "prog.map").string()});
    for (auto _ : state) {
        if (on::run(args) != 0) {
            state.SkipWithError("on failed");
            break;
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(LinkCommand)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
