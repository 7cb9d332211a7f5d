// The editor's cost per keystroke (announcement, undo record, change,
// recolouring of the touched line, assists) in a 1 MB source, and a symbol
// scan of a 30,000-line source, over the in-memory control.
#include "../editor/masm_source.h"

#include "editor/editor_controller.h"
#include "editor/memory_text_control.h"
#include "editor/symbol_scan.h"
#include "navigation/navigation_model.h"
#include "settings/registry_key.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace velkor;

class QuietHost : public EditorHost {
public:
    void setStatusPane(int, const std::string&) override {}
    SymbolSink* navigationTree() override { return &tree; }
    void showMessage(const std::string&) override {}
    NavigationModel tree;
};

void KeystrokeIn1MbSource(benchmark::State& state) {
    QTemporaryDir store;
    CRegistryKey::setStoreFile(store.filePath("settings.ini").toStdString());
    MemoryTextControl control(bench::GenerateMasmSource(1 << 20, true));
    QuietHost host;
    EditorController controller(control, host);
    EditorSettings settings;
    settings.m_bUndoLimit = 1;
    controller.OnInitialUpdate(settings);
    // Type in the middle of the text, at the start of a line, the way a user
    // adds code: a word and a blank (which runs the column assist).
    const Pos middle = control.lineIndex(control.lineCount() / 2);
    control.setSelection(middle, middle);
    const char keys[] = "inc cx ";
    std::size_t next = 0;
    for (auto _ : state) {
        control.typeText(std::string(1, keys[next]));
        if (++next == sizeof keys - 1) {
            next = 0;
            state.PauseTiming();
            control.pressEnter();
            state.ResumeTiming();
        }
    }
    CRegistryKey::useDefaultStore();
}
BENCHMARK(KeystrokeIn1MbSource)->Unit(benchmark::kMicrosecond);

void SymbolScan30000Lines(benchmark::State& state) {
    std::string text = bench::GenerateMasmSource(600 * 1024, false);
    MemoryTextControl control(text);
    while (control.lineCount() < 30000) {
        control.setSelection(control.textLength(), control.textLength());
        control.replaceSelection(text);
    }
    NavigationModel tree;
    for (auto _ : state) {
        tree.ResetSymbols();
        for (const Symbol& symbol : ScanSymbols(control))
            tree.AddSymbol(symbol.kind, symbol.name, symbol.type);
        benchmark::DoNotOptimize(tree.groups());
    }
    state.counters["lines"] = control.lineCount();
}
BENCHMARK(SymbolScan30000Lines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
