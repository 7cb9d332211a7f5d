// The editor view on the real QScintilla widget under the offscreen platform:
// opening and colouring a 64 KB source, one keystroke (with recolouring and
// the assists) in a 1 MB source, and the resident memory with 1 MB open.
#include "../editor/masm_source.h"
#include "typing.h"

#include "editor/widgets/editor_view.h"
#include "editor/widgets/scintilla_text_control.h"
#include "settings/registry_key.h"

#include <QApplication>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

namespace velkor::bench {
namespace {

constexpr std::size_t k64K = 64 * 1024;
constexpr std::size_t k1M = 1024 * 1024;

// An opened document: the view as the main window creates it, shown once.
std::unique_ptr<CBrannockView> openView(const std::string& text) {
    auto view = std::make_unique<CBrannockView>();
    view->insertLoadedText(text);
    view->OnInitialUpdate({});
    view->resize(1000, 700);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

// Lower-case words: the first pass also switches the case of every listed word.
void OpenAndColour(benchmark::State& state) {
    const bool upper = state.range(1) != 0;
    const std::string text = GenerateMasmSource(static_cast<std::size_t>(state.range(0)), upper);
    for (auto _ : state) {
        auto view = openView(text);
        benchmark::DoNotOptimize(view->text().size());
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenAndColour)
    ->Args({k64K, 1})
    ->Args({k64K, 0})
    ->ArgNames({"bytes", "upper"})
    ->Unit(benchmark::kMillisecond);

// One typed key in a 1 MB source; the text is put back untimed after each.
void KeystrokeIn1M(benchmark::State& state) {
    const bool enter = state.range(0) != 0;
    auto view = openView(GenerateMasmSource(k1M, true));
    TextControl& control = view->textControl();
    QWidget* target = &view->editorWidget();
    const Pos caret = middleInstructionLineEnd(control);
    const Pos length = control.textLength();
    for (auto _ : state) {
        state.PauseTiming();
        control.setSelection(caret, caret);
        state.ResumeTiming();
        if (enter)
            press(target, Qt::Key_Return, QStringLiteral("\r"));
        else
            press(target, Qt::Key_X, QStringLiteral("x"));
        state.PauseTiming();
        while (control.textLength() != length && view->canUndo())
            view->undo();
        state.ResumeTiming();
    }
    state.SetLabel(enter ? "Enter (new line indented)" : "letter in an operand");
}
BENCHMARK(KeystrokeIn1M)->Arg(0)->Arg(1)->ArgName("enter")->Unit(benchmark::kMicrosecond);

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmRSS:" && status >> value)
            return value;
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

void ResidentMemoryWith1MOpen(benchmark::State& state) {
    const std::string text = GenerateMasmSource(k1M, true);
    std::unique_ptr<CBrannockView> view;
    for (auto _ : state)
        view = openView(text);
    state.counters["rss_MB"] = static_cast<double>(residentKilobytes()) / 1024.0;
}
BENCHMARK(ResidentMemoryWith1MOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velkor::bench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The colour scheme is read from the settings store: use a scratch one.
    QTemporaryDir store;
    velkor::CRegistryKey::setStoreFile(store.filePath("settings.ini").toStdString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
