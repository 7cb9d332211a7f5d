// The debugging mode's controller on programs built with mk and on: breakpoints kept with the
// document and moved with their lines, runs in slices and Pause, the registers that changed,
// variables by type and their edits, the stack's return addresses named, memory expressions
// and their messages, the console on the same machine, a program without a debug file.
#include "debugmode/debug_controller.h"

#include "debug_program.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

namespace velkor {
namespace {

using debugsession::StopKind;
using testing::LineOf;

class DebugControllerTest : public ::testing::Test {
protected:
    DebugControllerTest() : m_dir("debugmode-controller") {}

    void start(const std::string& source, bool withDebugFile = true) {
        m_source = source;
        const std::filesystem::path program = testing::BuildDebugProgram(
            m_dir.path(), "prog", source, testing::CountingSymbols(), !withDebugFile);
        ASSERT_FALSE(program.empty()) << "mk or on failed";
        std::string error;
        ASSERT_TRUE(m_controller.start(program, m_dir.path(), "PROG.ASM", error)) << error;
    }
    int line(const std::string& text) const { return LineOf(m_source, text); }
    const VariableRow& variable(const std::string& name) const {
        for (const VariableRow& row : m_controller.variables())
            if (row.name == name)
                return row;
        throw std::runtime_error("no variable " + name);
    }
    debugsession::StopEvent run(RunKind kind, int toLine = 0) {
        m_controller.begin(kind, toLine);
        return m_controller.runToEnd();
    }

    testing::ScratchDir m_dir;
    DebugController m_controller;
    std::string m_source;
};

TEST_F(DebugControllerTest, BreakpointsAreKeptMovedToCodeAndFollowTheirLines) {
    // Set before the program is loaded (the document is open, no run yet): kept and placed at
    // the start. The comment line has no code: the breakpoint moves to the next line with code.
    const int comment = LineOf(testing::kCountingProgram, "; three turns");
    const int call = LineOf(testing::kCountingProgram, "call bump");
    EXPECT_TRUE(m_controller.setBreakpointLines("prog.asm", {comment}).empty());
    start(testing::kCountingProgram);
    // Placing again (as after every edit) reports the move; the set holds the new line.
    const std::vector<MovedBreakpoint> moved =
        m_controller.setBreakpointLines("PROG.ASM", m_controller.breakpointLines("PROG.ASM"));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].from, comment);
    EXPECT_EQ(moved[0].to, call);
    EXPECT_EQ(m_controller.breakpointLines("prog.ASM"), std::set<int>{call});

    auto event = run(RunKind::Continue);
    EXPECT_EQ(event.kind, StopKind::Breakpoint) << event.message;
    EXPECT_EQ(m_controller.currentLine(), call);
    EXPECT_NE(m_controller.stopText(event).find("第 " + std::to_string(call) + " 行"),
              std::string::npos);

    // The editor's marker moved to another line (text was edited): the old place no longer
    // stops, the new one does.
    const int inc = line("inc count");
    EXPECT_TRUE(m_controller.setBreakpointLines("PROG.ASM", {inc}).empty());
    EXPECT_FALSE(m_controller.sessionHasBreakpoint("PROG.ASM", call));
    EXPECT_TRUE(m_controller.sessionHasBreakpoint("PROG.ASM", inc));
    event = run(RunKind::Continue);
    EXPECT_EQ(event.kind, StopKind::Breakpoint);
    EXPECT_EQ(m_controller.currentLine(), inc);

    // Removed: the program runs to its end; a restart keeps the document's breakpoints.
    m_controller.setBreakpointLines("PROG.ASM", {});
    event = run(RunKind::Continue);
    EXPECT_EQ(event.kind, StopKind::Exited);
    EXPECT_TRUE(m_controller.finished());
    m_controller.setBreakpointLines("PROG.ASM", {inc});
    std::string error;
    ASSERT_TRUE(m_controller.restart(error)) << error;
    EXPECT_EQ(run(RunKind::Continue).kind, StopKind::Breakpoint);

    // Loaded again (as F5 does after a rebuild): one breakpoint, which a removal ends.
    start(testing::kCountingProgram);
    EXPECT_EQ(m_controller.session().breakpoints().size(), 1u);
    m_controller.setBreakpointLines("PROG.ASM", {});
    EXPECT_EQ(run(RunKind::Continue).kind, StopKind::Exited);
}

TEST_F(DebugControllerTest, BreakpointsInAnIncludeFileArePlacedThroughTheLineMap) {
    const std::string include = "; adds one to count\n"
                                "bump PROC\n"
                                "  inc count\n"
                                "  ret\n"
                                "bump ENDP\n";
    const std::string main = ".MODEL SMALL\n.STACK 100h\n.DATA\ncount DW 0\n.CODE\n"
                             "main PROC\n  mov ax,@data\n  mov ds,ax\n  mov cx,3\n"
                             "again:\n  call bump\n  loop again\n  mov ax,4C00h\n  int 21h\n"
                             "main ENDP\n  INCLUDE lib/bump.inc\nEND main\n";
    std::filesystem::create_directory(m_dir.path() / "lib");
    const std::filesystem::path program = testing::BuildWithDebugInfo(
        m_dir.path(), "inc", {{"inc.asm", main}, {"lib/bump.inc", include}});
    ASSERT_FALSE(program.empty()) << "mk -g or on failed";
    // Set in the INCLUDE file's document before the program is loaded, on its comment line:
    // placed at the start on the first line with code.
    m_controller.setBreakpointLines("bump.inc", {1});
    std::string error;
    ASSERT_TRUE(m_controller.start(program, m_dir.path(), "INC.ASM", error)) << error;
    ASSERT_TRUE(m_controller.notice().empty()) << m_controller.notice();
    const std::vector<MovedBreakpoint> moved = m_controller.setBreakpointLines("BUMP.INC", {1});
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].to, 3);
    EXPECT_TRUE(m_controller.sessionHasBreakpoint("lib/bump.inc", 3));

    for (int turn = 0; turn < 3; ++turn) {
        const auto event = run(RunKind::Continue);
        ASSERT_EQ(event.kind, StopKind::Breakpoint) << turn << ": " << event.message;
        EXPECT_EQ(m_controller.currentLineIn("Bump.Inc"), 3);
        EXPECT_EQ(m_controller.currentLine(), std::nullopt); // not a line of INC.ASM
    }
    EXPECT_EQ(run(RunKind::Continue).kind, StopKind::Exited);

    // Run to a line of the INCLUDE file (the caret in its document).
    m_controller.setBreakpointLines("BUMP.INC", {});
    ASSERT_TRUE(m_controller.restart(error)) << error;
    m_controller.begin(RunKind::RunToLine, 4, "bump.inc");
    EXPECT_EQ(m_controller.runToEnd().kind, StopKind::StepDone);
    EXPECT_EQ(m_controller.currentLineIn("BUMP.INC"), 4);
}

TEST_F(DebugControllerTest, BreakpointsAreDisabledAndCountHitsAndKeepThatWhenTheirLinesMove) {
    start(testing::kCountingProgram);
    const int call = line("call bump"), inc = line("inc count"), exit = line("mov ax,4C00h");
    m_controller.setBreakpointLines("PROG.ASM", {call, inc, exit});
    m_controller.setBreakpointEnabled("PROG.ASM", call, false);
    m_controller.setBreakpointHitCount("prog.asm", inc, 3);
    EXPECT_EQ(m_controller.disabledBreakpointLines("Prog.Asm"), std::set<int>{call});
    EXPECT_FALSE(m_controller.sessionHasBreakpoint("PROG.ASM", call));

    // The disabled one is passed, the counted one stops on its third hit (count is then 3).
    auto event = run(RunKind::Continue);
    ASSERT_EQ(event.kind, StopKind::Breakpoint) << event.message;
    EXPECT_EQ(m_controller.currentLine(), inc);
    EXPECT_EQ(m_controller.variableValue(variable("count")), 7u); // 5, two turns done
    const auto row = [this](int at) {
        for (const BreakpointRow& r : m_controller.breakpointRows())
            if (r.file == "PROG.ASM" && r.line == at)
                return r;
        throw std::runtime_error("no breakpoint on line " + std::to_string(at));
    };
    EXPECT_EQ(row(inc).hits, 3u);
    EXPECT_EQ(row(inc).hitCount, 3u);
    EXPECT_FALSE(row(call).enabled);
    EXPECT_TRUE(row(call).placed);
    EXPECT_EQ(run(RunKind::Continue).kind, StopKind::Breakpoint);
    EXPECT_EQ(m_controller.currentLine(), exit);

    // A line inserted above moves every marker down by one: the properties go with them.
    m_controller.setBreakpointLines("PROG.ASM", {call + 1, inc + 1, exit + 1});
    EXPECT_EQ(m_controller.disabledBreakpointLines("PROG.ASM"), std::set<int>{call + 1});
    EXPECT_EQ(row(inc + 1).hitCount, 3u);
    // One cleared: the others keep theirs; enabled again, it stops again.
    m_controller.setBreakpointLines("PROG.ASM", {call + 1, exit + 1});
    EXPECT_EQ(m_controller.disabledBreakpointLines("PROG.ASM"), std::set<int>{call + 1});
    m_controller.setBreakpointEnabled("PROG.ASM", call + 1, true);
    EXPECT_TRUE(m_controller.sessionHasBreakpoint("PROG.ASM", call + 1));
    EXPECT_TRUE(m_controller.disabledBreakpointLines("PROG.ASM").empty());
}

TEST_F(DebugControllerTest, SourcesWrittenAfterTheProgramAreFound) {
    start(testing::kCountingProgram);
    EXPECT_TRUE(m_controller.sourcesNewerThanProgram().empty());
    // Another program rewrites the source after the build.
    const std::filesystem::path source = m_dir.path() / "prog.asm";
    std::ofstream(source) << "; rewritten\n" << testing::kCountingProgram;
    std::filesystem::last_write_time(
        source, std::filesystem::last_write_time(m_controller.program()) + std::chrono::seconds(5));
    const std::vector<std::filesystem::path> newer = m_controller.sourcesNewerThanProgram();
    ASSERT_EQ(newer.size(), 1u);
    EXPECT_EQ(newer[0].filename(), "prog.asm");
}

TEST_F(DebugControllerTest, StepsMarkTheRegistersThatChanged) {
    start(testing::kCountingProgram);
    EXPECT_TRUE(m_controller.notice().empty()) << m_controller.notice();
    EXPECT_EQ(m_controller.currentLine(), line("mov ax,@data"));
    const auto event = run(RunKind::StepOver);
    EXPECT_EQ(event.kind, StopKind::StepDone);
    EXPECT_EQ(m_controller.currentLine(), line("mov ds,ax"));
    std::set<std::string> changed;
    for (const RegisterRow& row : m_controller.registers())
        if (row.changed)
            changed.insert(row.name);
    EXPECT_EQ(changed, (std::set<std::string>{"AX", "IP"}));

    // Step over the CALL: one line, to the LOOP.
    run(RunKind::StepOver);
    run(RunKind::StepOver);
    EXPECT_EQ(m_controller.currentLine(), line("call bump"));
    run(RunKind::StepOver);
    EXPECT_EQ(m_controller.currentLine(), line("loop again"));
    EXPECT_EQ(m_controller.variableValue(variable("count")), 6u);

    // A flag toggled from the dock is the machine's, and shown as changed.
    m_controller.begin(RunKind::StepInto); // notes the registers
    m_controller.pause();
    EXPECT_EQ(m_controller.runToEnd().kind, StopKind::Paused);
    const auto zf = [&] {
        for (const FlagBit& bit : m_controller.flags())
            if (bit.name == "ZF")
                return bit;
        return FlagBit{};
    };
    const bool was = zf().set;
    m_controller.toggleFlag(x86::flag::ZF);
    EXPECT_EQ(zf().set, !was);
    EXPECT_TRUE(zf().changed);

    // Step back undoes the last step.
    const auto back = m_controller.stepBack();
    EXPECT_EQ(back.kind, StopKind::SteppedBack) << back.message;
}

TEST_F(DebugControllerTest, VariablesShowByTypeAndTakeEdits) {
    start(testing::kCountingProgram);
    run(RunKind::StepOver);
    run(RunKind::StepOver); // DS is set
    struct Case {
        const char* name;
        NumberFormat format;
        const char* text;
    } const cases[] = {
        {"count", NumberFormat::Hex, "0005"},   {"count", NumberFormat::Signed, "5"},
        {"msg", NumberFormat::Hex, "'Hi$'"},    {"table", NumberFormat::Unsigned, "1 2 3"},
        {"big", NumberFormat::Hex, "12345678"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_controller.variableText(variable(c.name), c.format), c.text) << c.name;

    std::string error;
    EXPECT_TRUE(m_controller.setVariable(variable("count"), "-2", NumberFormat::Signed, error));
    EXPECT_EQ(m_controller.variableText(variable("count"), NumberFormat::Hex), "FFFE");
    EXPECT_TRUE(m_controller.setVariable(variable("table"), "7, 8", NumberFormat::Unsigned, error));
    EXPECT_EQ(m_controller.variableText(variable("table"), NumberFormat::Unsigned), "7 8 3");
    EXPECT_TRUE(m_controller.setVariable(variable("msg"), "'Yo'", NumberFormat::Hex, error));
    EXPECT_EQ(m_controller.variableText(variable("msg"), NumberFormat::Hex), "'Yo$'");

    // Bad edits change nothing and say why.
    EXPECT_FALSE(m_controller.setVariable(variable("table"), "1 zz", NumberFormat::Hex, error));
    EXPECT_NE(error.find("zz"), std::string::npos) << error;
    EXPECT_FALSE(m_controller.setVariable(variable("table"), "1 2 3 4", NumberFormat::Hex, error));
    EXPECT_NE(error.find("3 项"), std::string::npos) << error;
    EXPECT_FALSE(m_controller.setVariable(variable("msg"), "'too long'", NumberFormat::Hex, error));
    EXPECT_EQ(m_controller.variableText(variable("table"), NumberFormat::Unsigned), "7 8 3");
    EXPECT_EQ(m_controller.variableText(variable("msg"), NumberFormat::Hex), "'Yo$'");

    // The console works on the same machine: its E command changes the variable.
    char command[32];
    std::snprintf(command, sizeof command, "e ds:%X 09 00", variable("count").address.offset);
    const std::string shown = m_controller.console(command);
    EXPECT_EQ(m_controller.variableValue(variable("count")), 9u) << shown;
    EXPECT_NE(m_controller.console("r").find("DS="), std::string::npos);
}

TEST_F(DebugControllerTest, TheStackNamesTheProcedureAReturnGoesTo) {
    start(testing::kCountingProgram);
    m_controller.setBreakpointLines("PROG.ASM", {line("inc count")});
    ASSERT_EQ(run(RunKind::Continue).kind, StopKind::Breakpoint);
    const std::vector<StackRow> rows = m_controller.stackRows(4);
    EXPECT_EQ(rows[0].note, "返回到 main");
    EXPECT_EQ(rows[0].address.offset, m_controller.machine().regs().sp);
    EXPECT_TRUE(rows[1].note.empty()) << rows[1].note; // not after a CALL
    const std::vector<DisassemblyRow> code = m_controller.disassembly(3, 2);
    const auto current = std::ranges::find_if(code, &DisassemblyRow::current);
    ASSERT_NE(current, code.end());
    char expected[32];
    std::snprintf(expected, sizeof expected, "INC WORD PTR [%04X]",
                  variable("count").address.offset);
    EXPECT_EQ(current->text, expected);
    EXPECT_EQ(current->line, line("inc count"));
    EXPECT_EQ(current - code.begin(), 3); // three instructions before it, decoded in step
}

TEST_F(DebugControllerTest, AWatchStopsWhenItsVariableChangesAndAWrongNameIsTold) {
    start(testing::kCountingProgram);
    const debugsession::Placement nothing = m_controller.addWatch("cnt");
    EXPECT_EQ(nothing.id, 0);
    EXPECT_NE(nothing.message.find("没有名为“cnt”的变量"), std::string::npos) << nothing.message;
    ASSERT_NE(m_controller.addWatch("COUNT").id, 0);
    const auto event = run(RunKind::Continue);
    ASSERT_EQ(event.kind, StopKind::Watch) << event.message;
    EXPECT_EQ(m_controller.currentLine(), line("ret"));
    const std::string text = m_controller.stopText(event);
    EXPECT_NE(text.find("count 改变了（05 00 → 06 00）"), std::string::npos) << text;
    m_controller.clearWatches();
    EXPECT_EQ(run(RunKind::Continue).kind, StopKind::Exited);
}

TEST_F(DebugControllerTest, MemoryExpressionsAndTheirMessages) {
    start(testing::kCountingProgram);
    run(RunKind::StepOver);
    run(RunKind::StepOver);
    const x86::Registers& regs = m_controller.machine().regs();
    const std::uint16_t data = variable("count").address.offset; // the first variable
    const auto at = [&](int offset) {
        return CodeAddress{regs.ds, static_cast<std::uint16_t>(data + offset)};
    };
    struct Case {
        const char* text;
        std::optional<CodeAddress> address;
        const char* error; // part of the message
    } const cases[] = {
        {"DS:SI", CodeAddress{regs.ds, regs.si}, ""},
        {"es:100", CodeAddress{regs.es, 0x100}, ""},
        {"1234:0010", CodeAddress{0x1234, 0x10}, ""},
        {"table", at(5), ""},
        {"Table+2", at(7), ""},
        {"DS:msg", at(2), ""},
        {"20", CodeAddress{regs.ds, 0x20}, ""},
        {"ss:sp-2", CodeAddress{regs.ss, static_cast<std::uint16_t>(regs.sp - 2)}, ""},
        {"cnt", std::nullopt, "“CNT”不是寄存器、变量名或十六进制数"},
        {"12345", std::nullopt, "超出 0 到 FFFF"},
        {"DS:", std::nullopt, "不完整"},
        {"1:2:3", std::nullopt, "一个冒号"},
        {"  ", std::nullopt, "请输入地址"},
    };
    for (const Case& c : cases) {
        const AddressResult result = m_controller.evaluate(c.text);
        EXPECT_EQ(result.address, c.address) << c.text;
        EXPECT_NE(result.error.find(c.error), std::string::npos) << c.text << ": " << result.error;
    }
    const std::vector<MemoryRow> rows = m_controller.memoryRows(at(0), 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].bytes[0], 5);
    EXPECT_EQ(rows[0].bytes[2], 'H');
    EXPECT_EQ(rows[1].address, at(0x10));
    m_controller.writeByte(at(0), 0x42);
    EXPECT_EQ(m_controller.variableValue(variable("count")), 0x42u);
}

TEST_F(DebugControllerTest, WithoutADebugFileItDebugsByAddress) {
    start(testing::kCountingProgram, /*withDebugFile=*/false);
    EXPECT_NE(m_controller.notice().find("prog.dbg"), std::string::npos) << m_controller.notice();
    EXPECT_FALSE(m_controller.hasLines());
    EXPECT_FALSE(m_controller.currentLine());
    // Breakpoints on lines wait for a program with lines; a step is one instruction.
    EXPECT_TRUE(m_controller.setBreakpointLines("PROG.ASM", {12}).empty());
    EXPECT_EQ(m_controller.breakpointLines("PROG.ASM"), std::set<int>{12});
    run(RunKind::StepInto);
    EXPECT_EQ(m_controller.machine().regs().ip, 3);
    EXPECT_EQ(m_controller.disassembly(1, 0).back().text, "MOV DS,AX");
    EXPECT_NE(m_controller.evaluate("count").error.find("没有调试信息"), std::string::npos);
}

TEST_F(DebugControllerTest, AProgramThatNeverStopsRunsInSlicesUntilPaused) {
    start(".MODEL SMALL\n.STACK 100h\n.CODE\nmain PROC\n  mov ax,1   ;@\nspin:\n"
          "  inc ax     ;@\n  jmp spin   ;@\nmain ENDP\nEND main\n");
    m_controller.begin(RunKind::Continue);
    for (int slice = 0; slice < 5; ++slice)
        EXPECT_FALSE(m_controller.runSlice(std::chrono::milliseconds(2)));
    EXPECT_TRUE(m_controller.running());
    // From another thread, as the window's Pause does while a slice runs.
    std::thread pauser([this] { m_controller.pause(); });
    pauser.join();
    const auto event = m_controller.runSlice(std::chrono::milliseconds(2));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, StopKind::Paused);
    EXPECT_FALSE(m_controller.running());
    EXPECT_TRUE(m_controller.currentLine());
}

} // namespace
} // namespace velkor
