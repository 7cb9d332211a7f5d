// The editor in the real main window under the offscreen platform: File Open of a source
// through the application (read, GBK decoding, document, child frame, view, colouring,
// navigation tree, first paint), and one key typed into a 1 MB source with the events it
// causes (status bar, menus' state, repaint) processed. Run it with the offscreen platform.
#include "../editor/masm_source.h"
#include "../editor_widget/typing.h"

#include "app/widgets/brannock_app.h"
#include "editor/widgets/editor_view.h"
#include "editor/widgets/scintilla_text_control.h"
#include "mainwnd/widgets/main_frame.h"
#include "settings/profile.h"
#include "settings/registry_key.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

namespace velkor::bench {
namespace {

constexpr std::size_t k64K = 64 * 1024;
constexpr std::size_t k1M = 1024 * 1024;

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

std::string writeSource(const std::string& name, const std::string& text) {
    const std::string path =
        QDir(scratch().path()).filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Sources of 64 KB and more are opened after a question; the benchmark answers OK as soon as
// the box is shown, so that the time measured is the program's and not a reader's.
class AnswerLargeFileQuestion final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(watched))
                QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
        return false;
    }
};

// A shown main window with the application's document handling.
struct Window {
    Window() : documents(new CBrannockApp(frame)) {
        frame.resize(1024, 700);
        frame.show();
        settle();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    CMainFrame frame;
    CBrannockApp* documents; // owned by the frame
};

void OpenInMainWindow(benchmark::State& state) {
    const bool upper = state.range(1) != 0;
    const std::string path =
        writeSource(upper ? "open_upper.asm" : "open_lower.asm",
                    GenerateMasmSource(static_cast<std::size_t>(state.range(0)), upper));
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Window>();
        state.ResumeTiming();
        if (!window->documents->OpenDocumentFile(path)) {
            state.SkipWithError("the source did not open");
            return;
        }
        Window::settle();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenInMainWindow)
    ->Args({k64K, 1})
    ->Args({k64K, 0})
    ->ArgNames({"bytes", "upper"})
    ->Unit(benchmark::kMillisecond);

// One key typed in a 1 MB source in the main window, and the events it causes; the text is
// put back untimed after each.
void KeystrokeInMainWindow(benchmark::State& state) {
    const bool enter = state.range(0) != 0;
    const std::string path = writeSource("type.asm", GenerateMasmSource(k1M, true));
    Window window;
    if (!window.documents->OpenDocumentFile(path)) {
        state.SkipWithError("the source did not open");
        return;
    }
    Window::settle();
    CBrannockView* view = window.frame.activeView();
    TextControl& control = view->textControl();
    QWidget* target = &view->editorWidget();
    target->setFocus();
    const Pos caret = middleInstructionLineEnd(control);
    const Pos length = control.textLength();
    for (auto _ : state) {
        state.PauseTiming();
        control.setSelection(caret, caret);
        Window::settle();
        state.ResumeTiming();
        if (enter)
            press(target, Qt::Key_Return, QStringLiteral("\r"));
        else
            press(target, Qt::Key_X, QStringLiteral("x"));
        Window::settle();
        state.PauseTiming();
        while (control.textLength() != length && view->canUndo())
            view->undo();
        state.ResumeTiming();
    }
    state.SetLabel(enter ? "Enter (new line indented)" : "letter in an operand");
}
BENCHMARK(KeystrokeInMainWindow)->Arg(0)->Arg(1)->ArgName("enter")->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velkor::bench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A settings store and profile of the benchmark's own, with a working folder stored so that
    // nothing stops to ask for one.
    QTemporaryDir store;
    velkor::CRegistryKey::setStoreFile(store.filePath("settings.ini").toStdString());
    velkor::setProfileFile(store.filePath("profile.ini").toStdString());
    velkor::CRegistryKey key;
    if (key.Open() == velkor::ERROR_SUCCESS)
        key.SetString("workingpath",
                      QDir::toNativeSeparators(store.path() + "/").toStdString().c_str());
    velkor::bench::AnswerLargeFileQuestion answer;
    app.installEventFilter(&answer);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
