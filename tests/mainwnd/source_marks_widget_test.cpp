// The assembler's messages shown in the editor, through the real windows and
// the real assembler: a margin symbol, a wavy line and the message under each
// line named, in the assembled source and in an open file it includes; the
// marks keep to their lines while the text is edited, F4 and Shift+F4 walk
// them with the Output row following, and the next assembly takes them away.
#include "widget_fixture.h"

#include "app/widgets/command_bindings.h"
#include "build/build_commands.h"
#include "editor/widgets/editor_view.h"
#include "editor/widgets/scintilla_text_control.h"
#include "mainwnd/widgets/child_frame.h"
#include "mainwnd/widgets/mdi_client.h"
#include "mainwnd/widgets/output_bar.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <Qsci/qsciscintilla.h>

namespace velkor {
namespace {

using Sci = QsciScintillaBase;

// Line 9 includes io.inc, whose line 2 names an unknown symbol; line 11 does too.
const char* kProgram = "; marks\r\n"
                       "DATA_SEG  SEGMENT\r\n"
                       "MSG       DB 'Hello',0DH,0AH,'$'\r\n"
                       "DATA_SEG  ENDS\r\n"
                       "CODE_SEG  SEGMENT\r\n"
                       "          ASSUME CS:CODE_SEG,DS:DATA_SEG\r\n"
                       "START:    MOV AX,DATA_SEG\r\n"
                       "          MOV DS,AX\r\n"
                       "          INCLUDE io.inc\r\n"
                       "          MOV AH,9\r\n"
                       "          LEA DX,MSX\r\n"
                       "          INT 21H\r\n"
                       "          MOV AX,4C00H\r\n"
                       "          INT 21H\r\n"
                       "CODE_SEG  ENDS\r\n"
                       "          END START\r\n";
const char* kInclude = "; io\r\n"
                       "          MOV BX,COUNTX\r\n";

// The lines of a view that carry a margin symbol.
std::vector<int> markedLines(CBrannockView& view) {
    QsciScintilla& w = view.editorWidget();
    std::vector<int> lines;
    const int count = static_cast<int>(w.SendScintilla(Sci::SCI_GETLINECOUNT));
    for (int line = 0; line < count; ++line)
        if (w.SendScintilla(Sci::SCI_MARKERGET, line) != 0)
            lines.push_back(line);
    return lines;
}

// Whether any indicator (the wavy line) lies under the character at a line's column.
bool underlined(CBrannockView& view, int line, int column) {
    QsciScintilla& w = view.editorWidget();
    const long at = w.SendScintilla(Sci::SCI_POSITIONFROMLINE, line) + column;
    return w.SendScintilla(Sci::SCI_INDICATORALLONFOR, static_cast<unsigned long>(at)) != 0;
}

class SourceMarksTest : public FrameTest {
protected:
    CBrannockView* open(const char* name, const char* text) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        EXPECT_TRUE(m_documents->OpenDocumentFile(path(name).toStdString()));
        settle();
        return m_frame->activeView();
    }
    int selectedOutputRow() { return m_frame->outputBar()->list()->selectedRow().value_or(-1); }
    // The row of the Output window whose text contains `part`.
    int outputRow(const std::string& part) {
        const std::vector<OutputLine>& rows = m_frame->output().rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if ((rows[i].column0 + rows[i].column1).find(part) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    }
};

TEST_F(SourceMarksTest, AnAssemblyMarksItsMessagesWhichFollowTheirLinesUntilTheNext) {
    ASSERT_TRUE(QFile::exists(QString::fromStdString(
        ToolPath(QCoreApplication::applicationDirPath().toStdString(), "mk"))));
    makeFrame();
    BindDialogAndToolCommands(*m_frame, *m_documents);
    CBrannockView* include = open("io.inc", kInclude);
    CBrannockView* program = open("marks.asm", kProgram);
    ASSERT_TRUE(include && program && include != program);

    m_frame->actions().action(cmd::ID_ASSEMBLE)->trigger();
    settle();
    const int sourceRow = outputRow("(11): error A2009:");
    const int includeRow = outputRow("io.inc(2): error A2009");
    ASSERT_GE(sourceRow, 0);
    ASSERT_GE(includeRow, 0);

    EXPECT_EQ(markedLines(*program), std::vector<int>{10});
    EXPECT_EQ(markedLines(*include), std::vector<int>{1});
    EXPECT_TRUE(program->sourceMarkText(10).contains("error A2009: Symbol not defined (MSX)"))
        << program->sourceMarkText(10).toStdString();
    EXPECT_TRUE(include->sourceMarkText(1).contains("(COUNTX)"));
    EXPECT_TRUE(program->sourceMarkText(9).isEmpty());
    EXPECT_TRUE(underlined(*program, 10, 10)) << "from the first non-blank";
    EXPECT_TRUE(underlined(*program, 10, 19));
    EXPECT_FALSE(underlined(*program, 10, 2)) << "not the blanks before it";
    EXPECT_FALSE(underlined(*program, 9, 10));

    // Two lines typed above the mistake carry its mark down with it.
    program->textControl().setSelection(0, 0);
    program->textControl().replaceSelection("; one\r\n; two\r\n");
    EXPECT_EQ(markedLines(*program), std::vector<int>{12});
    EXPECT_TRUE(program->sourceMarkText(12).contains("A2009"));
    EXPECT_TRUE(underlined(*program, 12, 10));

    // F4 walks the messages in the order they were reported, Shift+F4 back;
    // each goes to the message's line where it is now and selects its row.
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    const bool includeFirst = includeRow < sourceRow;
    const auto expectAtSource = [&](const char* after) {
        EXPECT_EQ(m_frame->activeView(), program) << after;
        EXPECT_EQ(program->editorWidget().selectedText(), QStringLiteral("          LEA DX,MSX"))
            << after;
        EXPECT_EQ(selectedOutputRow(), sourceRow) << after;
    };
    const auto expectAtInclude = [&](const char* after) {
        EXPECT_EQ(m_frame->activeView(), include) << after;
        EXPECT_EQ(include->editorWidget().selectedText(), QStringLiteral("          MOV BX,COUNTX"))
            << after;
        EXPECT_EQ(selectedOutputRow(), includeRow) << after;
    };
    QTest::keyClick(&m_frame->activeView()->editorWidget(), Qt::Key_F4);
    settle();
    includeFirst ? expectAtInclude("first F4") : expectAtSource("first F4");
    QTest::keyClick(&m_frame->activeView()->editorWidget(), Qt::Key_F4);
    settle();
    includeFirst ? expectAtSource("second F4") : expectAtInclude("second F4");
    QTest::keyClick(&m_frame->activeView()->editorWidget(), Qt::Key_F4, Qt::ShiftModifier);
    settle();
    includeFirst ? expectAtInclude("Shift+F4") : expectAtSource("Shift+F4");

    // A click on the source's row leads to the moved line too.
    COutputList& list = *m_frame->outputBar()->list();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.topLevelItem(sourceRow)).center());
    settle();
    expectAtSource("a click on its row");

    // Mended, assembled again: no marks are left anywhere.
    const std::string text = program->text();
    const Pos wrong = static_cast<Pos>(text.find("MSX"));
    program->textControl().setSelection(wrong, wrong + 3);
    program->textControl().replaceSelection("MSG");
    m_frame->mdiClient()->setActiveSubWindow(qobject_cast<CChildFrame*>(program->parentWidget()));
    settle();
    ASSERT_EQ(m_frame->activeView(), program);
    m_frame->actions().action(cmd::ID_ASSEMBLE)->trigger();
    settle();
    EXPECT_TRUE(markedLines(*program).empty());
    EXPECT_TRUE(program->sourceMarkText(12).isEmpty());
    EXPECT_FALSE(underlined(*program, 12, 10));
    // The include file was not changed: its message is reported and marked again.
    EXPECT_EQ(markedLines(*include), std::vector<int>{1});

    // Opened after the assembly, the included file shows its message too.
    qobject_cast<CChildFrame*>(include->parentWidget())->close();
    settle();
    CBrannockView* reopened = open("io.inc", kInclude);
    ASSERT_NE(reopened, program);
    EXPECT_EQ(markedLines(*reopened), std::vector<int>{1});
    EXPECT_TRUE(reopened->sourceMarkText(1).contains("(COUNTX)"));
}

} // namespace
} // namespace velkor
