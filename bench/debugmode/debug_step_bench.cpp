// The debugging mode on a 1,000-line program under the offscreen platform: one Step Over (F10's
// action) with the editor's arrow and every dock (registers, memory, stack, variables,
// disassembly, program screen) refreshed and painted; and one Step Back the same way. And F5's
// Continue to a breakpoint about 10 million instructions away, in the mode's timer slices.
#include "debug_program.h"
#include "debugmode/widgets/debug_mode.h"
#include "editor/widgets/editor_view.h"
#include "scratch_dir.h"
#include "settings/registry_key.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace velkor::bench {
namespace {

class NoPrompts final : public DebugPrompts {
public:
    bool rebuildAfterEdit() override { return false; }
    bool rebuildAfterDiskChange(const std::string&) override { return false; }
};

// About 1,000 lines: 60 variables, a main loop of arithmetic, calls and string output, and ten
// procedures; every instruction line marked for the hand-written debug file.
std::string ThousandLineProgram(std::vector<testing::DebugSymbol>& symbols) {
    std::string source = ".MODEL SMALL\n.STACK 200h\n.DATA\n";
    std::uint16_t offset = 0;
    for (int i = 0; i < 30; ++i) {
        source += "w" + std::to_string(i) + " DW " + std::to_string(i) + "\n";
        symbols.push_back(
            {debuginfo::SymbolKind::Variable, "w" + std::to_string(i), true, offset, "word", 2, 1});
        offset += 2;
        source += "s" + std::to_string(i) + " DB 'text',0\n";
        symbols.push_back(
            {debuginfo::SymbolKind::Variable, "s" + std::to_string(i), true, offset, "byte", 1, 5});
        offset += 5;
    }
    source += ".CODE\nmain PROC\n  mov ax,@data ;@\n  mov ds,ax ;@\ntop:\n";
    for (int i = 0; i < 80; ++i) {
        const std::string w = "w" + std::to_string(i % 30);
        source += "  mov ax," + w + " ;@\n  add ax,bx ;@\n  inc bx ;@\n  mov " + w +
                  ",ax ;@\n"
                  "  xor cx,cx ;@\n  call p" +
                  std::to_string(i % 10) +
                  " ;@\n"
                  "  push ax ;@\n  pop dx ;@\n  ; a comment line\n\n";
    }
    source += "  jmp top ;@\nmain ENDP\n";
    for (int p = 0; p < 10; ++p) {
        source += "p" + std::to_string(p) + " PROC\n";
        for (int i = 0; i < 15; ++i)
            source += "  add cx," + std::to_string(i + 1) + " ;@\n";
        source += "  ret ;@\np" + std::to_string(p) + " ENDP\n";
        symbols.push_back(
            {debuginfo::SymbolKind::Procedure, "p" + std::to_string(p), false, 0, "near", 0, 1});
    }
    return source + "END main\n";
}

// Two nested DEC/JNZ loops: 77 * (1 + 2 * 65535 + 2) + 1 = 10,092,622 instructions before the
// line after them.
constexpr const char* kTenMillionProgram = ".MODEL SMALL\n.STACK 100h\n.CODE\nmain PROC\n"
                                           "  mov dx,77 ;@\nouter:\n  mov cx,0FFFFh ;@\n"
                                           "inner:\n  dec cx ;@\n  jnz inner ;@\n"
                                           "  dec dx ;@\n  jnz outer ;@\n"
                                           "  mov ax,4C00h ;@\n  int 21h ;@\nmain ENDP\nEND main\n";

struct Debugging {
    Debugging() : Debugging(false) {}
    explicit Debugging(bool tenMillion) : dir("debugmode-bench") {
        std::vector<testing::DebugSymbol> symbols;
        source = tenMillion ? std::string(kTenMillionProgram) : ThousandLineProgram(symbols);
        view = new CBrannockView(&window);
        window.setCentralWidget(view);
        view->insertLoadedText(source);
        view->OnInitialUpdate({});
        view->setBuildName("prog");
        mode = new DebugMode(&window,
                             {[this] { return view; },
                              [this, symbols](CBrannockView& v) {
                                  testing::BuildDebugProgram(dir.path(), "prog", v.text(), symbols);
                              },
                              [](CBrannockView&) {},
                              [this](CBrannockView&) { return dir.path().string() + "/"; },
                              [](const QString&) {}},
                             prompts);
        window.resize(1400, 900);
        window.show();
        mode->action(DebugMode::StepInto)->trigger(); // builds, loads, shows the docks
        QCoreApplication::processEvents();
    }
    void step(DebugMode::Command command) {
        mode->action(command)->trigger();
        QCoreApplication::processEvents(); // the docks and the editor paint
    }

    testing::ScratchDir dir;
    std::string source;
    QMainWindow window;
    CBrannockView* view;
    NoPrompts prompts;
    DebugMode* mode;
};

void StepOverWithDocks(benchmark::State& state) {
    Debugging debugging;
    if (!debugging.mode->controller().loaded()) {
        state.SkipWithError("the program did not load");
        return;
    }
    state.counters["lines"] =
        static_cast<double>(std::count(debugging.source.begin(), debugging.source.end(), '\n'));
    for (auto _ : state)
        debugging.step(DebugMode::StepOver);
}
BENCHMARK(StepOverWithDocks)->Unit(benchmark::kMillisecond);

void StepForwardAndBackWithDocks(benchmark::State& state) {
    Debugging debugging;
    for (int i = 0; i < 50; ++i)
        debugging.step(DebugMode::StepOver);
    for (auto _ : state) {
        debugging.step(DebugMode::StepBack);
        debugging.step(DebugMode::StepOver);
    }
}
BENCHMARK(StepForwardAndBackWithDocks)->Unit(benchmark::kMillisecond);

// F5 from the program's start to a breakpoint 10,092,622 instructions away: the run in the
// mode's timer slices, the window's events between them, the docks refreshed at the stop.
void ContinueToBreakpoint10MWithDocks(benchmark::State& state) {
    Debugging debugging(true);
    DebugController& controller = debugging.mode->controller();
    const int exitLine = testing::LineOf(debugging.source, "mov ax,4C00h") - 1;
    debugging.view->toggleBreakpoint(exitLine);
    for (auto _ : state) {
        state.PauseTiming();
        debugging.step(DebugMode::Restart);
        state.ResumeTiming();
        debugging.mode->action(DebugMode::StartContinue)->trigger();
        while (controller.running())
            QCoreApplication::processEvents();
        if (debugging.view->debugLine() != exitLine) {
            state.SkipWithError("the run did not stop at the breakpoint");
            return;
        }
    }
}
BENCHMARK(ContinueToBreakpoint10MWithDocks)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velkor::bench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (std::getenv("VELKOR_BIN_DIR") == nullptr)
        setenv("VELKOR_BIN_DIR", VELKOR_BIN_DIR, 0);
    QApplication app(argc, argv);
    QTemporaryDir store;
    velkor::CRegistryKey::setStoreFile(store.filePath("settings.ini").toStdString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
