// Speed of the colouring engine over the in-memory control: a whole-text pass
// on a freshly opened 64 KB and 1 MB source, a pass over text that is already
// coloured, the first pass that switches the case of every listed word, and
// the recolouring of one line of a 1 MB text after a keystroke.
#include "masm_source.h"

#include "editor/colour/colouring_engine.h"
#include "editor/memory_text_control.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace velkor::bench {
namespace {

constexpr std::size_t k64K = 64 * 1024;
constexpr std::size_t k1M = 1024 * 1024;

// An editor view's colouring parts over a text as the document inserts it:
// every byte in the base format, nothing coloured yet.
struct View {
    explicit View(std::string_view text, CaseSettings settings = {}) {
        control.setDefaultCharFormat(InitialBaseCharFormat());
        control.replaceSelection(text);
        control.setSelection(0, 0);
        engine.setCaseSettings(settings);
    }
    void resetFormats() { control.setCharFormat(0, control.textLength(), InitialBaseCharFormat()); }

    MemoryTextControl control;
    ColourScheme scheme;
    ColouringEngine engine{control, scheme};
};

void FullPassAfterOpen(benchmark::State& state) {
    const std::string text = GenerateMasmSource(static_cast<std::size_t>(state.range(0)), true);
    View view(text);
    for (auto _ : state) {
        state.PauseTiming();
        view.resetFormats();
        state.ResumeTiming();
        view.engine.ColourRange(0, view.control.textLength());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(FullPassAfterOpen)->Arg(k64K)->Arg(k1M)->Unit(benchmark::kMillisecond);

void RecolourAllColouredText(benchmark::State& state) {
    const std::string text = GenerateMasmSource(static_cast<std::size_t>(state.range(0)), true);
    View view(text);
    view.engine.RecolourAll();
    for (auto _ : state)
        view.engine.RecolourAll();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(RecolourAllColouredText)->Arg(k64K)->Arg(k1M)->Unit(benchmark::kMillisecond);

// A lower-case source opened with the default settings: the pass turns every
// listed word into upper case, one replacement per word.
void FullPassSwitchingCase(benchmark::State& state) {
    const std::string text = GenerateMasmSource(static_cast<std::size_t>(state.range(0)), false);
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<View>(text);
        state.ResumeTiming();
        view->engine.ColourRange(0, view->control.textLength());
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(FullPassSwitchingCase)->Arg(k64K)->Arg(k1M)->Unit(benchmark::kMillisecond);

// The register "AX" of an instruction line near the middle of the text.
Pos middleRegister(const MemoryTextControl& control) {
    const std::string text = control.text();
    const std::size_t at = text.find("\tMOV\tAX, DATA_SEG", text.size() / 2);
    return static_cast<Pos>(at + 5);
}

// What the editor does after a keystroke: recolour the touched line. The edit
// itself (retyping the first letter of "AX" as "BX" and back) is not timed.
void RecolourLineAfterEdit(benchmark::State& state) {
    View view(GenerateMasmSource(k1M, true));
    view.engine.RecolourAll();
    const Pos at = middleRegister(view.control);
    bool toB = true;
    for (auto _ : state) {
        state.PauseTiming();
        view.control.setSelection(at, at + 1);
        view.control.typeText(toB ? "B" : "A");
        toB = !toB;
        state.ResumeTiming();
        view.engine.ColourLines(at, at + 1);
    }
}
BENCHMARK(RecolourLineAfterEdit)->Unit(benchmark::kMicrosecond);

// The same keystroke with the edit of the in-memory control timed too.
void TypeAndRecolourLine(benchmark::State& state) {
    View view(GenerateMasmSource(k1M, true));
    view.engine.RecolourAll();
    const Pos at = middleRegister(view.control);
    bool toB = true;
    for (auto _ : state) {
        view.control.setSelection(at, at + 1);
        view.control.typeText(toB ? "B" : "A");
        toB = !toB;
        view.engine.ColourLines(at, at + 1);
    }
}
BENCHMARK(TypeAndRecolourLine)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velkor::bench

BENCHMARK_MAIN();
