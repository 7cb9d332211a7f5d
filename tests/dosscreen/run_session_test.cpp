// The run session without a display: programs built with mk and on run on the worker thread;
// their screen reaches the picture, keys reach INT 16h, a stop ends an endless loop, and the
// end or the fault is reported in Chinese with the exit code or CS:IP.
#include "dosscreen/run_session.h"

#include "test_programs.h"

#include <gtest/gtest.h>

#include <regex>

namespace velkor {
namespace {

using namespace std::chrono_literals;
using machine::Cell;
using machine::Key;
using testing::BuildProgram;
using testing::ScratchDir;
using testing::SmallProgram;

constexpr auto kPatience = 20s; // only a broken run takes this long

class RunSessionTest : public ::testing::Test {
protected:
    RunSessionTest() : m_dir("dosscreen") {}

    // Builds the program and starts it.
    void start(const std::string& source) {
        const std::filesystem::path program = BuildProgram(m_dir.path(), "prog", source);
        ASSERT_FALSE(program.empty()) << "mk or on failed";
        ASSERT_TRUE(m_session.start(program, m_dir.path())) << m_session.status().message;
    }
    RunStatus settled() {
        EXPECT_TRUE(m_session.waitUntilSettled(kPatience));
        return m_session.status();
    }

    ScratchDir m_dir;
    RunSession m_session;
};

TEST_F(RunSessionTest, ColouredTextReachesThePictureAndTheExitCodeIsReported) {
    start(SmallProgram(testing::kColouredTextData, testing::kColouredText, 3));
    const RunStatus status = settled();
    EXPECT_EQ(status.state, RunState::Ended);
    EXPECT_EQ(status.exitCode, 3);
    EXPECT_EQ(status.message, "程序已结束，返回码 3");
    const ScreenPicture picture = m_session.picture();
    ASSERT_FALSE(picture.graphics);
    EXPECT_EQ(picture.cell(0, 0), (Cell{'Z', 0x4F}));
    EXPECT_EQ(picture.cell(2, 4), (Cell{'H', 0x1E}));
    EXPECT_EQ(picture.cell(2, 5), (Cell{'i', 0x1E}));
    const std::string dos = {char(picture.cell(5, 0).character), char(picture.cell(5, 1).character),
                             char(picture.cell(5, 2).character)};
    EXPECT_EQ(dos, "DOS");
    EXPECT_EQ(picture.cell(5, 0).attribute, 0x07);
    EXPECT_EQ(picture.cursor.row, 5);
    EXPECT_EQ(picture.cursor.column, 3);
}

TEST_F(RunSessionTest, KeysReachIntSixteenWhileTheProgramWaits) {
    start(SmallProgram("", testing::kTwoKeys));
    EXPECT_EQ(settled().state, RunState::WaitingForKey);
    m_session.pressKey({'x', 0x2D});
    EXPECT_EQ(settled().state, RunState::WaitingForKey);
    EXPECT_EQ(m_session.picture().cell(0, 0), (Cell{'x', 0x0A}));
    m_session.pressKey({0, 0x3B}); // F1
    const RunStatus status = settled();
    EXPECT_EQ(status.state, RunState::Ended);
    EXPECT_EQ(status.exitCode, 0x3B);
}

TEST_F(RunSessionTest, StopEndsAnEndlessLoopAndSaysWhere) {
    start(".MODEL SMALL\n.STACK 100h\n.CODE\nstart:\n  jmp start\nEND start\n");
    EXPECT_FALSE(m_session.waitUntilSettled(200ms)) << "an endless loop runs on";
    EXPECT_TRUE(m_session.status().running());
    m_session.requestStop();
    const RunStatus status = settled();
    EXPECT_EQ(status.state, RunState::Stopped);
    EXPECT_TRUE(
        std::regex_match(status.message, std::regex("程序已被停止，停在 CS:IP = [0-9A-F]{4}:0000")))
        << status.message;
    EXPECT_GT(status.instructions, 0u);
}

TEST_F(RunSessionTest, StopReachesAProgramThatWaitsForAKey) {
    start(SmallProgram("", testing::kTwoKeys));
    EXPECT_EQ(settled().state, RunState::WaitingForKey);
    m_session.requestStop();
    EXPECT_TRUE(m_session.waitFor([](const RunStatus& s) { return !s.running(); }, kPatience));
    EXPECT_EQ(m_session.status().state, RunState::Stopped);
}

// Programs that go wrong: the report says what happened and where, in Chinese.
TEST_F(RunSessionTest, BadProgramsAreReportedWithTheirPlace) {
    struct Case {
        const char* name;
        const char* code;
        const char* report; // the start of the message
        const char* place;  // CS:IP, when known; else any
    } const cases[] = {
        {"jump into the vector table", "  db 0EAh\n  dw 0,0\n",
         "程序出错：程序跳进了中断向量表和BIOS数据区", "0000:0000"},
        {"invalid opcode", "  db 0FFh,0FFh\n", "程序出错：遇到无效指令（机器码 FF FF）", nullptr},
        {"vector table written over",
         "  xor ax,ax\n  mov es,ax\n  xor di,di\n  mov cx,512\n  cld\n  rep stosw\n"
         "  mov ah,2\n  mov dl,'x'\n  int 21h\n",
         "程序出错：INT 21h 没有处理程序：中断向量表被改写了", nullptr},
        {"stack wraps", "pushes:\n  push ax\n  jmp pushes\n", "程序出错：堆栈越过SS:0000绕回了段顶",
         nullptr},
        {"halt with interrupts off", "  cli\n  hlt\n", "程序出错：在关中断时执行了HLT", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSession session;
        const std::filesystem::path program =
            BuildProgram(m_dir.path(), "bad", SmallProgram("", c.code));
        ASSERT_FALSE(program.empty());
        ASSERT_TRUE(session.start(program, m_dir.path()));
        ASSERT_TRUE(session.waitUntilSettled(kPatience));
        const RunStatus status = session.status();
        EXPECT_EQ(status.state, RunState::Faulted);
        EXPECT_EQ(status.message.rfind(c.report, 0), 0u) << status.message;
        const std::string place = c.place ? c.place : "[0-9A-F]{4}:[0-9A-F]{4}";
        EXPECT_TRUE(std::regex_search(status.message, std::regex("，位置 CS:IP = " + place + "$")))
            << status.message;
    }
}

TEST_F(RunSessionTest, AMissingProgramIsReportedAndNothingRuns) {
    const std::filesystem::path missing = m_dir.path() / "NONE.exe";
    EXPECT_FALSE(m_session.start(missing, m_dir.path()));
    const RunStatus status = m_session.status();
    EXPECT_EQ(status.state, RunState::Faulted);
    EXPECT_EQ(status.message, "找不到程序 NONE.exe，请先编译和链接");
    EXPECT_FALSE(status.running());
}

// The reports a session's programs above do not reach.
TEST(StopReportTest, EndsAndFaultsReadInChinese) {
    using machine::Stop;
    EXPECT_EQ(StopReport(Stop::Exited, {}, 0x1234, 0x0010, 0, true),
              "程序已结束（驻留内存），返回码 0");
    EXPECT_EQ(StopReport(Stop::InputEnded, {}, 0x1234, 0x0010, {}, false),
              "程序出错：程序等待按键时输入已经结束，位置 CS:IP = 1234:0010");
    // An account the report has no wording for is shown as it is, at the place it names.
    EXPECT_EQ(StopReport(Stop::Fault, "something new at 0ABC:0DEF", 0x1234, 0x0010, {}, false),
              "程序出错：something new，位置 CS:IP = 0ABC:0DEF");
}

TEST(FindDosFileTest, FindsTheProgramInAnyLetterCase) {
    ScratchDir dir("dosscreen");
    std::ofstream(dir.path() / "HELLO.EXE") << "MZ";
    EXPECT_EQ(FindDosFile(dir.path(), "hello.exe"), dir.path() / "HELLO.EXE");
    EXPECT_EQ(FindDosFile(dir.path(), "HELLO.EXE"), dir.path() / "HELLO.EXE");
    EXPECT_EQ(FindDosFile(dir.path(), "other.exe"), dir.path() / "other.exe");
}

} // namespace
} // namespace velkor
