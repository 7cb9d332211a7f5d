// The loop the program exists for, through the real windows and tools:
// assemble a source with a mistake, click the error row, see the line
// selected, fix it, assemble and link, find the program built, run it in the
// IDE's DOS screen window, and run it under the debugger.
#include "widget_fixture.h"

#include "app/widgets/command_bindings.h"
#include "build/build_commands.h"
#include "build/widgets/debug_console.h"
#include "dosscreen/widgets/dos_screen_window.h"
#include "editor/widgets/editor_view.h"
#include "editor/widgets/scintilla_text_control.h"
#include "mainwnd/widgets/output_bar.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <Qsci/qsciscintilla.h>

namespace velkor {
namespace {

const char* kBrokenProgram = "STACK_SEG SEGMENT STACK\r\n"
                             "          DW 64 DUP(?)\r\n"
                             "STACK_SEG ENDS\r\n"
                             "DATA_SEG  SEGMENT\r\n"
                             "MSG       DB 'Hello',0DH,0AH,'$'\r\n"
                             "DATA_SEG  ENDS\r\n"
                             "CODE_SEG  SEGMENT\r\n"
                             "          ASSUME CS:CODE_SEG,DS:DATA_SEG,SS:STACK_SEG\r\n"
                             "START:    MOV AX,DATA_SEG\r\n"
                             "          MOV DS,AX\r\n"
                             "          LEA DX,MSX\r\n"
                             "          MOV AH,9\r\n"
                             "          INT 21H\r\n"
                             "          MOV AX,4C00H\r\n"
                             "          INT 21H\r\n"
                             "CODE_SEG  ENDS\r\n"
                             "          END START\r\n";

TEST_F(FrameTest, ErrorRowLeadsBackAndTheFixedProgramLinks) {
    const QString tools = QCoreApplication::applicationDirPath();
    ASSERT_TRUE(QFile::exists(QString::fromStdString(ToolPath(tools.toStdString(), "mk"))));
    ASSERT_TRUE(QFile::exists(QString::fromStdString(ToolPath(tools.toStdString(), "on"))));
    makeFrame();
    BindDialogAndToolCommands(*m_frame, *m_documents);
    QFile source(path("hello.asm"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(kBrokenProgram);
    source.close();
    ASSERT_TRUE(m_documents->OpenDocumentFile(path("hello.asm").toStdString()));
    settle();
    CBrannockView& view = *m_frame->activeView();

    m_frame->actions().action(cmd::ID_ASSEMBLE)->trigger();
    const std::vector<OutputLine>& rows = m_frame->output().rows();
    int errorRow = -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].column0.starts_with("(11):"))
            errorRow = static_cast<int>(i);
    ASSERT_GE(errorRow, 0) << "no row names line 11";
    EXPECT_EQ(rows.front().column1, "Assembling ......");

    COutputList& list = *m_frame->outputBar()->list();
    const QRect rect = list.visualItemRect(list.topLevelItem(errorRow));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(view.editorWidget().selectedText(), QStringLiteral("          LEA DX,MSX"));

    const Pos wrong = static_cast<Pos>(std::string(kBrokenProgram).find("MSX"));
    view.textControl().setSelection(wrong, wrong + 3);
    view.textControl().replaceSelection("MSG");
    m_frame->actions().action(cmd::ID_ASSEMBLE)->trigger();
    m_frame->actions().action(cmd::ID_LINK)->trigger();
    EXPECT_EQ(m_frame->output().rows().front().column1, "Linking ......");
    ASSERT_TRUE(QFile::exists(path("hello.exe")));

    // Run: by default on the built-in machine, in a DOS screen window of the IDE that stays
    // open after the program's end.
    m_frame->actions().action(cmd::ID_RUN)->trigger();
    DosScreenWindow* screen = m_frame->findChild<DosScreenWindow*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("DOS 屏幕 - HELLO.EXE"));
    EXPECT_TRUE(QTest::qWaitFor(
        [screen] { return screen->statusLine()->text() == QStringLiteral("程序已结束，返回码 0"); },
        20000))
        << screen->statusLine()->text().toStdString();
    std::string firstRow;
    for (int column = 0; column < 5; ++column)
        firstRow += char(screen->view()->picture().cell(0, column).character);
    EXPECT_EQ(firstRow, "Hello");
    screen->close();

    // Debug: the DEBUG summary fills the Output window, the debugger opens in
    // its console window, and G runs the program to its end.
    m_frame->actions().action(cmd::ID_DEBUG)->trigger();
    EXPECT_NE(m_frame->output().rows().front().column1, "Linking ......");
    DebugConsole* console = m_frame->findChild<DebugConsole*>();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->windowTitle(), QStringLiteral("调试 - hello.exe"));
    console->sendLine(QStringLiteral("g"));
    const auto transcript = [console] { return console->transcript()->toPlainText(); };
    for (int i = 0; i < 500 && !transcript().contains("Program terminated normally"); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(transcript().contains("Hello\n")) << transcript().toStdString();
    EXPECT_TRUE(transcript().contains("Program terminated normally")) << transcript().toStdString();
    console->sendLine(QStringLiteral("q"));
    for (int i = 0; i < 500 && console->input()->isEnabled(); ++i)
        QTest::qWait(10);
    EXPECT_FALSE(console->input()->isEnabled()); // the debugger has ended
    console->close();
}

} // namespace
} // namespace velkor
