// The debugging mode through its real widgets on the offscreen platform: F9 puts a breakpoint
// marker on the caret's line, F5 builds, loads and stops there, F10 moves the arrow and the
// registers dock shows the register that changed; an edit asks to rebuild, the breakpoint moves
// with its line and the rebuilt program stops on it; a memory expression naming nothing says so.
#include "debugmode/widgets/debug_mode.h"

#include "debug_program.h"
#include "debugmode/widgets/debug_docks.h"
#include "dosscreen/widgets/dos_screen_window.h"
#include "editor/widgets/editor_view.h"
#include "editor/widgets/scintilla_text_control.h"
#include "scratch_dir.h"
#include "settings/registry_key.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <Qsci/qsciscintilla.h>

#include <gtest/gtest.h>

#include <fstream>

namespace velkor {
namespace {

constexpr int kPatienceMs = 20000; // only a broken run takes this long

class AnsweringPrompts final : public DebugPrompts {
public:
    bool rebuildAfterEdit() override {
        ++asked;
        return true;
    }
    bool rebuildAfterDiskChange(const std::string& text) override {
        diskChangeText = text;
        ++askedAfterDiskChange;
        return true;
    }
    int asked = 0;
    int askedAfterDiskChange = 0;
    std::string diskChangeText;
};

std::string crLf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

class DebugModeTest : public ::testing::Test {
protected:
    DebugModeTest() : m_dir("debugmode-widgets") {
        CRegistryKey::setStoreFile(m_store.filePath("settings.ini").toStdString());
        m_view = new CBrannockView(&m_window);
        m_window.setCentralWidget(m_view);
        m_view->insertLoadedText(crLf(testing::kCountingProgram));
        m_view->OnInitialUpdate({});
        m_view->setBuildName("prog");
        m_mode = new DebugMode(&m_window,
                               {[this] { return m_view; },
                                [this](CBrannockView& view) {
                                    ++m_builds;
                                    testing::BuildDebugProgram(m_dir.path(), "prog", view.text(),
                                                               testing::CountingSymbols());
                                },
                                [](CBrannockView&) {}, // the assembly above links as well
                                [this](CBrannockView&) { return m_dir.path().string() + "/"; },
                                [](const QString&) {}},
                               m_prompts);
        m_window.resize(1200, 800);
        m_window.show();
        QApplication::setActiveWindow(&m_window);
        m_view->editorWidget().setFocus();
    }
    ~DebugModeTest() override {
        delete m_mode;
        CRegistryKey::useDefaultStore();
    }

    // 0-based, as the editor counts; the editor puts keywords into their listed case.
    int line(std::string text) const {
        std::string source = m_view->text();
        for (std::string* s : {&text, &source})
            for (char& c : *s)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return testing::LineOf(source, text) - 1;
    }
    void caretTo(int line) {
        TextControl& text = m_view->textControl();
        text.setSelection(text.lineIndex(line), text.lineIndex(line));
    }
    void press(QKeySequence keys) { QTest::keySequence(&m_view->editorWidget(), keys); }
    bool settled() {
        return QTest::qWaitFor([this] { return !m_mode->controller().running(); }, kPatienceMs);
    }
    QString registerText(const QString& name, bool* changed) const {
        QTableWidget* table = m_mode->registersPane()->table();
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); column += 2)
                if (table->item(row, column) && table->item(row, column)->text() == name) {
                    QTableWidgetItem* value = table->item(row, column + 1);
                    *changed = value->foreground().color() == QColor(200, 0, 0);
                    return value->text();
                }
        return {};
    }

    QTemporaryDir m_store;
    testing::ScratchDir m_dir;
    QMainWindow m_window;
    CBrannockView* m_view;
    AnsweringPrompts m_prompts;
    DebugMode* m_mode;
    int m_builds = 0;
};

TEST_F(DebugModeTest, F9MarksTheLineF5StopsThereAndF10MovesTheArrow) {
    const int moveCx = line("mov cx,3");
    caretTo(moveCx);
    press(QKeySequence(Qt::Key_F9));
    EXPECT_EQ(m_view->breakpointLines(), std::vector<int>{moveCx});

    press(QKeySequence(Qt::Key_F5));
    ASSERT_TRUE(settled());
    EXPECT_EQ(m_builds, 1);
    ASSERT_TRUE(m_mode->controller().loaded()) << m_mode->status().toStdString();
    EXPECT_EQ(m_view->debugLine(), moveCx) << m_mode->status().toStdString();
    EXPECT_TRUE(m_mode->status().contains(QStringLiteral("断点")))
        << m_mode->status().toStdString();
    for (int i = 0; i < DebugMode::kDockCount; ++i)
        EXPECT_TRUE(m_mode->dock(i)->isVisibleTo(&m_window)) << i;

    press(QKeySequence(Qt::Key_F10));
    ASSERT_TRUE(settled());
    EXPECT_EQ(m_view->debugLine(), line("call bump"));
    bool changed = false;
    EXPECT_EQ(registerText(QStringLiteral("CX"), &changed), QStringLiteral("0003"));
    EXPECT_TRUE(changed);
    EXPECT_EQ(registerText(QStringLiteral("AX"), &changed),
              QStringLiteral("%1")
                  .arg(m_mode->controller().machine().regs().ax, 4, 16, QLatin1Char('0'))
                  .toUpper());
    EXPECT_FALSE(changed);

    // Step back: the arrow is on the breakpoint's line again.
    press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F11));
    EXPECT_EQ(m_view->debugLine(), moveCx);

    // The memory dock: a name that names nothing keeps the rows and says so.
    MemoryPane* memory = m_mode->memoryPane();
    const QString firstRow = memory->table()->item(0, 0)->text();
    EXPECT_FALSE(memory->showExpression(QStringLiteral("nothing")));
    EXPECT_TRUE(memory->message()->text().contains(QStringLiteral("NOTHING")));
    EXPECT_EQ(memory->table()->item(0, 0)->text(), firstRow);
    EXPECT_TRUE(memory->showExpression(QStringLiteral("msg")));
    EXPECT_EQ(memory->table()->item(0, 1)->text(), QStringLiteral("48")); // 'H'

    // A watch on a name that names no variable: told, and the name stays for correcting.
    QLineEdit* watch = m_mode->variablesPane()->watchName();
    watch->setText(QStringLiteral("nothing"));
    QTest::keyClick(watch, Qt::Key_Return);
    EXPECT_TRUE(m_mode->variablesPane()->message()->text().contains(QStringLiteral("nothing")));
    EXPECT_EQ(watch->text(), QStringLiteral("nothing"));
    EXPECT_TRUE(m_mode->controller().session().watches().empty());
}

TEST_F(DebugModeTest, AClickInTheBreakpointMarginTogglesTheLinesBreakpoint) {
    m_mode->action(DebugMode::EnterMode)->trigger(); // shows the breakpoint margin
    QsciScintilla& editor = m_view->editorWidget();
    const int call = line("call bump");
    // The breakpoint margin follows the line numbers and the message marks.
    const int x = editor.marginWidth(0) + editor.marginWidth(1) + editor.marginWidth(2) / 2;
    ASSERT_GT(editor.marginWidth(2), 0);
    const long start = editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, call);
    const int y = static_cast<int>(
                      editor.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, start)) +
                  editor.textHeight(call) / 2;
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, QPoint(x, y));
    EXPECT_EQ(m_view->breakpointLines(), std::vector<int>{call});
    EXPECT_EQ(m_mode->controller().breakpointLines("PROG.ASM"), std::set<int>{call + 1});
    EXPECT_EQ(m_mode->breakpointsPane()->table()->rowCount(), 1);
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, QPoint(x, y));
    EXPECT_TRUE(m_view->breakpointLines().empty());
    EXPECT_TRUE(m_mode->controller().breakpointLines("PROG.ASM").empty());
}

TEST_F(DebugModeTest, TheBreakpointsDockDisablesABreakpointAndSetsItsHitCount) {
    const int call = line("call bump"), inc = line("inc count");
    for (const int at : {call, inc}) {
        caretTo(at);
        press(QKeySequence(Qt::Key_F9));
    }
    // Alt+8: the dock, the focus in its table; Space on 启用 disables the breakpoint.
    press(QKeySequence(Qt::ALT | Qt::Key_8));
    QTableWidget* table = m_mode->breakpointsPane()->table();
    EXPECT_TRUE(table->hasFocus());
    ASSERT_EQ(table->rowCount(), 2);
    const auto rowOf = [table](int at) {
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, BreakpointsPane::LineColumn)->text().toInt() == at + 1)
                return row;
        return -1;
    };
    table->setCurrentCell(rowOf(call), BreakpointsPane::EnabledColumn);
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_EQ(m_view->disabledBreakpointLines(), std::vector<int>{call}); // the hollow dot
    EXPECT_EQ(m_view->breakpointLines(), (std::vector<int>{call, inc}));
    // A hit count that is no number is refused and said; 2 stops on the second hit.
    QTableWidgetItem* hitCount = table->item(rowOf(inc), BreakpointsPane::HitCountColumn);
    hitCount->setText(QStringLiteral("零"));
    EXPECT_TRUE(m_mode->breakpointsPane()->message()->text().contains(QStringLiteral("不是命中")));
    table->item(rowOf(inc), BreakpointsPane::HitCountColumn)->setText(QStringLiteral("2"));

    press(QKeySequence(Qt::Key_F5));
    ASSERT_TRUE(settled());
    EXPECT_EQ(m_view->debugLine(), inc) << m_mode->status().toStdString();
    const VariableRow& count = m_mode->controller().variables().front();
    EXPECT_EQ(m_mode->controller().variableValue(count), 6u); // 5, one turn done
    EXPECT_EQ(table->item(rowOf(inc), BreakpointsPane::HitsColumn)->text(), QStringLiteral("2"));
    EXPECT_EQ(table->item(rowOf(call), BreakpointsPane::HitCountColumn)->text(),
              QStringLiteral("1"));
    EXPECT_EQ(m_view->disabledBreakpointLines(), std::vector<int>{call});
}

TEST_F(DebugModeTest, AnEditAsksToRebuildAndTheBreakpointFollowsItsLine) {
    const int inc = line("inc count");
    caretTo(inc);
    press(QKeySequence(Qt::Key_F9));
    press(QKeySequence(Qt::Key_F5));
    ASSERT_TRUE(settled());
    ASSERT_EQ(m_view->debugLine(), inc);

    // A comment line typed above the code: the marks leave, the question comes once.
    m_view->textControl().setSelection(0, 0);
    m_view->textControl().typeText("; changed");
    m_view->textControl().pressEnter();
    EXPECT_FALSE(m_view->debugLine());
    EXPECT_EQ(m_view->breakpointLines(), std::vector<int>{inc + 1});
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_prompts.asked > 0; }, kPatienceMs));
    QTest::qWait(50);
    EXPECT_EQ(m_prompts.asked, 1);
    EXPECT_EQ(m_builds, 2);

    press(QKeySequence(Qt::Key_F5));
    ASSERT_TRUE(settled());
    EXPECT_EQ(m_view->debugLine(), inc + 1) << m_mode->status().toStdString();
    EXPECT_EQ(m_mode->controller().currentLine(), inc + 2);
}

TEST_F(DebugModeTest, ASourceRewrittenOnDiskAsksToRebuildAndKeepsTheDiskVersion) {
    const int inc = line("inc count");
    caretTo(inc);
    press(QKeySequence(Qt::Key_F9));
    press(QKeySequence(Qt::Key_F5));
    ASSERT_TRUE(settled());
    ASSERT_EQ(m_builds, 1);
    // Another program rewrites the source while it is debugged.
    const std::filesystem::path source = m_dir.path() / "prog.asm";
    const std::string rewritten = "; another editor was here\n";
    std::ofstream(source) << rewritten;
    std::filesystem::last_write_time(source,
                                     std::filesystem::last_write_time(m_dir.path() / "prog.exe") +
                                         std::chrono::seconds(5));

    press(QKeySequence(Qt::Key_F10));
    ASSERT_TRUE(settled());
    EXPECT_EQ(m_prompts.askedAfterDiskChange, 1);
    EXPECT_NE(m_prompts.diskChangeText.find("prog.asm"), std::string::npos);
    EXPECT_NE(m_prompts.diskChangeText.find("prog.bak"), std::string::npos);
    EXPECT_EQ(m_builds, 2); // from the editor's text, which is unchanged
    EXPECT_EQ(debug::testing::read_file(m_dir.path() / "prog.bak"), rewritten);
    EXPECT_EQ(m_view->breakpointLines(), std::vector<int>{inc});
    EXPECT_TRUE(m_mode->status().contains(QStringLiteral("prog.bak")))
        << m_mode->status().toStdString();
    // Once rebuilt, the next command runs without asking again.
    press(QKeySequence(Qt::Key_F5));
    ASSERT_TRUE(settled());
    EXPECT_EQ(m_prompts.askedAfterDiskChange, 1);
    EXPECT_EQ(m_view->debugLine(), inc) << m_mode->status().toStdString();
}

} // namespace
} // namespace velkor

namespace velkor {
namespace {

TEST_F(DebugModeTest, AProgramThatNeverStopsKeepsTheWindowWorkingUntilF12) {
    const std::string endless = ".MODEL SMALL\n.STACK 100h\n.CODE\nmain PROC\n  mov ax,1   ;@\n"
                                "spin:\n  inc ax     ;@\n  jmp spin   ;@\nmain ENDP\nEND main\n";
    TextControl& text = m_view->textControl();
    text.setSelection(0, -1);
    text.replaceSelection(crLf(endless));
    press(QKeySequence(Qt::Key_F5));
    ASSERT_TRUE(m_mode->controller().loaded()) << m_mode->status().toStdString();
    // The run goes on in slices while the window handles its events.
    QTest::qWait(300);
    EXPECT_TRUE(m_mode->controller().running());
    EXPECT_TRUE(m_mode->status().contains(QStringLiteral("正在运行")))
        << m_mode->status().toStdString();
    press(QKeySequence(Qt::Key_F12));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(m_mode->status().contains(QStringLiteral("已暂停")))
        << m_mode->status().toStdString();
    const std::optional<int> at = m_view->debugLine();
    ASSERT_TRUE(at);
    EXPECT_TRUE(*at == line("inc ax") || *at == line("jmp spin")) << *at;
}

} // namespace
} // namespace velkor

namespace velkor {
namespace {

TEST_F(DebugModeTest, KeysTypedIntoTheProgramScreenReachAWaitingProgram) {
    // Ends with the typed character as its exit code.
    const std::string readsKey = ".MODEL SMALL\n.STACK 100h\n.CODE\nmain PROC\n  mov ah,0   ;@\n"
                                 "  int 16h    ;@\n  mov ah,4Ch ;@\n  int 21h    ;@\nmain ENDP\n"
                                 "END main\n";
    TextControl& text = m_view->textControl();
    text.setSelection(0, -1);
    text.replaceSelection(crLf(readsKey));
    press(QKeySequence(Qt::Key_F5));
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return m_mode->controller().waitingForKey(); }, kPatienceMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return m_mode->status().contains(QStringLiteral("等待按键")); }, kPatienceMs));
    QTest::keyClick(m_mode->screenPane()->view(), 'x');
    ASSERT_TRUE(settled());
    EXPECT_TRUE(m_mode->status().contains(QStringLiteral("返回码 120")))
        << m_mode->status().toStdString();
}

} // namespace
} // namespace velkor
