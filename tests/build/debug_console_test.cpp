// The debugger's console window with a program that echoes its input (cat):
// typed lines reach the program and what it prints shows in the transcript; a
// program that cannot start is reported; the window's end ends the program.
#include "build/widgets/debug_console.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace velkor {
namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "build_widget_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    return *app;
}

bool waitFor(const std::function<bool()>& condition) {
    application();
    for (int i = 0; i < 500 && !condition(); ++i)
        QTest::qWait(10);
    return condition();
}

TEST(DebugConsole, TypedLinesReachTheProgramAndItsOutputIsShown) {
    application();
    QPointer<DebugConsole> console = new DebugConsole;
    ASSERT_TRUE(console->start({"/bin/cat", {}, "/", "调试 - hello.exe"}));
    EXPECT_EQ(console->windowTitle(), QStringLiteral("调试 - hello.exe"));
    console->input()->setText(QStringLiteral("r"));
    QTest::keyClick(console->input(), Qt::Key_Return);
    EXPECT_TRUE(console->input()->text().isEmpty());
    // The line is echoed once by the window and once by the program.
    EXPECT_TRUE(waitFor([&] { return console->transcript()->toPlainText() == "r\nr\n"; }))
        << console->transcript()->toPlainText().toStdString();
    console->close(); // deletes itself, ending the program
    EXPECT_TRUE(waitFor([&] { return console.isNull(); }));
}

TEST(DebugConsole, ProgramEndIsShownAndInputStops) {
    application();
    DebugConsole console;
    ASSERT_TRUE(console.start({"/bin/sh", {"-c", "echo done"}, "/", "t"}));
    EXPECT_TRUE(waitFor([&] { return !console.input()->isEnabled(); }));
    EXPECT_EQ(console.transcript()->toPlainText(), QStringLiteral("done\n\n[调试程序已结束]"));
}

// A Chinese character whose two bytes arrive in two reads (the program
// stops between them) is still one character.
TEST(DebugConsole, ACharacterCutBetweenReadsIsDecodedWhole) {
    application();
    DebugConsole console;
    // "中" is D6 D0 in GBK.
    ASSERT_TRUE(console.start(
        {"/bin/sh", {"-c", "printf 'a\\326'; sleep 0.3; printf '\\320b\\n'"}, "/", "t"}));
    EXPECT_TRUE(waitFor([&] { return !console.input()->isEnabled(); }));
    EXPECT_EQ(console.transcript()->toPlainText(), QStringLiteral("a中b\n\n[调试程序已结束]"));
}

TEST(DebugConsole, MissingDebuggerCannotStart) {
    application();
    DebugConsole console;
    EXPECT_FALSE(console.start({"/nonexistent/debug", {"hello.exe"}, "/", "t"}));
}

} // namespace
} // namespace velkor
