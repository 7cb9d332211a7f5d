// Session scripts on programs built by mk and on: breakpoints with hit counts, each step kind
// over CALL, INT 21h, LOOP, REP MOVSB and a macro line, Step Out of nested and recursive
// procedures, Run to, a watch, pausing an endless loop from another thread, and why each run
// stopped.
#include "debug/session.h"
#include "session_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace velkor;
using namespace velkor::debugsession;
using velkor::debugsession::testing::SessionTest;

namespace {

// Lines are found by the tags in brackets; ";@" marks the lines with code.
const std::string kProgram = R"(.MODEL SMALL
.STACK 100h
twice MACRO
  inc bx
  inc bx
ENDM
.DATA
count DW 0
src DB 'HELLO'
dst DB 5 DUP (0)
.CODE
start:
  mov ax,@data          ;@ [start]
  mov ds,ax             ;@
  mov es,ax             ;@
  xor bx,bx             ;@
  call bump             ;@ [call-bump]
  twice                 ;@2 [twice]
  mov ah,2              ;@ [print-ah]
  mov dl,'A'            ;@
  int 21h               ;@ [print]
  mov cx,3              ;@ [first-count]
again:
  inc count             ;@ [loop-inc]
  loop again            ;@ [loop]
  mov cx,3              ;@ [spin-count]
spin:
  loop spin             ;@ [spin]
  cld                   ;@ [cld]
  mov si,OFFSET src     ;@
  mov di,OFFSET dst     ;@
  mov cx,5              ;@
  rep movsb             ;@ [rep]
  mov ax,3              ;@ [fact-arg]
  call fact             ;@ [main-call]
  mov ax,4C00h          ;@ [exit-ax]
  int 21h               ;@
bump PROC
  inc count             ;@ [bump-inc]
  call inner            ;@
  ret                   ;@ [bump-ret]
bump ENDP
inner PROC
  add count,10          ;@ [inner-add]
  ret                   ;@
inner ENDP
fact PROC
  cmp ax,1              ;@
  jbe done              ;@
  push ax               ;@
  dec ax                ;@
  call fact             ;@ [rec-call]
  pop cx                ;@ [rec-pop]
  mul cx                ;@ [mul]
done:
  ret                   ;@
fact ENDP
END start
)";

class ProgramSessionTest : public SessionTest {
public:
    // The data's place in DGROUP depends on where the code ended: found by src's bytes.
    uint16_t src() const {
        const x86::Memory& memory = session_.machine().memory();
        for (uint16_t at = 0; at < 0x40; ++at)
            if (memory.read8(regs().ds, at) == 'H' && memory.read8(regs().ds, at + 4) == 'O')
                return at;
        ADD_FAILURE() << "no src in DS";
        return 0;
    }
    uint16_t count() const { return word_at(regs().ds, static_cast<uint16_t>(src() - 2)); }
    void restart() {
        std::string error;
        ASSERT_TRUE(session_.restart(error)) << error;
    }
};

} // namespace

TEST_F(ProgramSessionTest, BreakpointsStopOnTheirHitCountAndNameThemselves) {
    load(kProgram);
    const Placement print = session_.add_breakpoint(address_of("[print]"));
    EXPECT_EQ(print.message, "breakpoint 1 at " + address_text(address_of("[print]")));
    // The label's line has no code: the breakpoint goes to the instruction under it.
    const Placement loop = session_.add_line_breakpoint("prog.asm", line("again:"), 2);
    ASSERT_NE(loop.id, 0);
    EXPECT_EQ(loop.message, "line " + std::to_string(line("again:")) +
                                " has no code; the breakpoint is on line " +
                                std::to_string(line("[loop-inc]")));
    const Placement beyond = session_.add_line_breakpoint("PROG.ASM", line("END start"));
    EXPECT_EQ(beyond.id, 0);
    EXPECT_NE(beyond.message.find("no code at or after line"), std::string::npos);

    StopEvent stop = session_.continue_run();
    EXPECT_EQ(stop.kind, StopKind::Breakpoint);
    EXPECT_EQ(stop.breakpoint, print.id);
    EXPECT_EQ(current_line(), line("[print]"));

    // The second pass through the loop's first line, then every later one.
    stop = session_.continue_run();
    EXPECT_EQ(stop.kind, StopKind::Breakpoint);
    EXPECT_EQ(stop.breakpoint, loop.id);
    EXPECT_EQ(current_line(), line("[loop-inc]"));
    EXPECT_EQ(count(), 12);
    EXPECT_EQ(regs().cx, 2);
    stop = session_.continue_run();
    EXPECT_EQ(stop.kind, StopKind::Breakpoint);
    EXPECT_EQ(count(), 13);
    EXPECT_NE(stop.message.find("(hit 3)"), std::string::npos) << stop.message;

    ASSERT_TRUE(session_.enable_breakpoint(loop.id, false));
    stop = session_.continue_run();
    EXPECT_EQ(stop.kind, StopKind::Exited);
    EXPECT_EQ(stop.exit_code, 0);
    EXPECT_EQ(stop.message, "exited with code 0");
    EXPECT_EQ(session_.continue_run().kind, StopKind::Refused) << "an ended program runs no more";

    // Restarting counts hits again from zero.
    restart();
    ASSERT_TRUE(session_.enable_breakpoint(loop.id, true));
    ASSERT_TRUE(session_.remove_breakpoint(print.id));
    stop = session_.continue_run();
    EXPECT_EQ(stop.breakpoint, loop.id);
    EXPECT_EQ(count(), 12);
}

// Each row: run to a line (its first arrival), take one step, land on a line with the
// registers and memory the step must leave.
TEST_F(ProgramSessionTest, EachStepKindLandsWhereItShould) {
    load(kProgram);
    enum class Kind { Into, Over };
    struct Row {
        const char* from;
        Kind kind;
        const char* to;
        std::function<void(ProgramSessionTest&)> check;
    };
    const Row rows[] = {
        {"[call-bump]", Kind::Over, "[twice]", [](auto& t) { EXPECT_EQ(t.count(), 11); }},
        {"[call-bump]", Kind::Into, "[bump-inc]", [](auto& t) { EXPECT_EQ(t.count(), 0); }},
        {"[twice]", Kind::Into, "[print-ah]", [](auto& t) { EXPECT_EQ(t.regs().bx, 2); }},
        {"[print]", Kind::Over, "[first-count]", [](auto& t) { EXPECT_EQ(t.output_.str(), "A"); }},
        {"[print]", Kind::Into, "[first-count]", [](auto& t) { EXPECT_EQ(t.output_.str(), "A"); }},
        {"[loop]", Kind::Over, "[spin-count]",
         [](auto& t) {
             EXPECT_EQ(t.count(), 14);
             EXPECT_EQ(t.regs().cx, 0);
         }},
        {"[loop]", Kind::Into, "[loop-inc]", [](auto& t) { EXPECT_EQ(t.regs().cx, 2); }},
        // A loop on one line: Step Into is one turn, Step Over the whole loop.
        {"[spin]", Kind::Into, "[spin]", [](auto& t) { EXPECT_EQ(t.regs().cx, 2); }},
        {"[spin]", Kind::Over, "[cld]", [](auto& t) { EXPECT_EQ(t.regs().cx, 0); }},
        {"[rep]", Kind::Over, "[fact-arg]",
         [](auto& t) {
             EXPECT_EQ(t.regs().cx, 0);
             EXPECT_EQ(t.word_at(t.regs().ds, static_cast<uint16_t>(t.src() + 5)),
                       0x4548); // "HE" copied to dst
         }},
        {"[rep]", Kind::Into, "[fact-arg]", [](auto& t) { EXPECT_EQ(t.regs().cx, 0); }},
        {"[main-call]", Kind::Over, "[exit-ax]", [](auto& t) { EXPECT_EQ(t.regs().ax, 6); }},
        // Inside the recursion: the deeper call returns to the same address first, with the
        // stack lower; Step Over waits for its own frame (fact(2) = 2, not fact(1) = 1).
        {"[rec-call]", Kind::Over, "[rec-pop]", [](auto& t) { EXPECT_EQ(t.regs().ax, 2); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.from) + (row.kind == Kind::Over ? " over" : " into"));
        restart();
        output_.str("");
        ASSERT_EQ(session_.run_to_line("PROG.ASM", line(row.from)).kind, StopKind::StepDone);
        ASSERT_EQ(current_line(), line(row.from));
        const uint16_t sp = regs().sp;
        const StopEvent stop = row.kind == Kind::Over ? session_.step_over() : session_.step_into();
        EXPECT_EQ(stop.kind, StopKind::StepDone) << stop.message;
        EXPECT_EQ(current_line(), line(row.to));
        if (row.kind == Kind::Over) {
            EXPECT_EQ(regs().sp, sp);
        }
        row.check(*this);
    }
}

TEST_F(ProgramSessionTest, StepOutReturnsFromNestedAndRecursiveProcedures) {
    load(kProgram);
    ASSERT_EQ(session_.run_to_line("PROG.ASM", line("[inner-add]")).kind, StopKind::StepDone);
    StopEvent stop = session_.step_out();
    EXPECT_EQ(stop.kind, StopKind::StepDone);
    EXPECT_EQ(stop.message, "returned to " + address_text(address_of("[bump-ret]")));
    EXPECT_EQ(count(), 11);
    EXPECT_EQ(session_.step_out().kind, StopKind::StepDone);
    EXPECT_EQ(current_line(), line("[twice]"));

    // In fact(2), called from fact(3), called from the main program.
    const Placement mul = session_.add_line_breakpoint("PROG.ASM", line("[mul]"));
    ASSERT_EQ(session_.continue_run().breakpoint, mul.id);
    ASSERT_EQ(regs().ax, 1);
    ASSERT_TRUE(session_.remove_breakpoint(mul.id));
    EXPECT_EQ(session_.step_out().kind, StopKind::StepDone);
    EXPECT_EQ(current_line(), line("[rec-pop]"));
    EXPECT_EQ(regs().ax, 2);
    EXPECT_EQ(session_.step_out().kind, StopKind::StepDone);
    EXPECT_EQ(current_line(), line("[exit-ax]"));
    EXPECT_EQ(regs().ax, 6);
}

TEST_F(ProgramSessionTest, RunToStopsAtTheAddressUnlessABreakpointComesFirst) {
    load(kProgram);
    StopEvent stop = session_.run_to(address_of("[cld]"));
    EXPECT_EQ(stop.kind, StopKind::StepDone);
    EXPECT_EQ(stop.message, "reached " + address_text(address_of("[cld]")));
    EXPECT_EQ(regs().cx, 0);
    EXPECT_EQ(count(), 14);

    restart();
    const Placement bump = session_.add_line_breakpoint("PROG.ASM", line("[bump-inc]"));
    stop = session_.run_to(address_of("[cld]"));
    EXPECT_EQ(stop.kind, StopKind::Breakpoint);
    EXPECT_EQ(stop.breakpoint, bump.id);
}

TEST_F(ProgramSessionTest, WatchStopsWhenTheValueChangesAndRefusesBytesOutsideMemory) {
    load(kProgram);
    ASSERT_EQ(session_.step_over().kind, StopKind::StepDone); // DS is the data now
    ASSERT_EQ(session_.step_over().kind, StopKind::StepDone);
    const Placement watch =
        session_.add_watch({regs().ds, static_cast<uint16_t>(src() - 2)}, 2, "count");
    ASSERT_EQ(watch.id, 1);
    StopEvent stop = session_.continue_run();
    EXPECT_EQ(stop.kind, StopKind::Watch);
    EXPECT_EQ(stop.watch, watch.id);
    EXPECT_EQ(stop.old_value, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(stop.new_value, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(stop.changed_at, address_of("[bump-inc]"));
    EXPECT_EQ(stop.message, "watch 1 (count) changed from 0000 to 0001 at " +
                                address_text(address_of("[bump-inc]")));
    stop = session_.continue_run();
    EXPECT_EQ(stop.kind, StopKind::Watch);
    EXPECT_EQ(stop.changed_at, address_of("[inner-add]"));
    EXPECT_EQ(stop.new_value, (std::vector<uint8_t>{11, 0}));

    struct Refused {
        CodeAddress at;
        uint32_t size;
        const char* says;
    };
    for (const Refused& row : {Refused{{0xFFFF, 0x0010}, 1, "beyond the 1 MiB"},
                               Refused{{0xFFFF, 0x000F}, 2, "beyond the 1 MiB"},
                               Refused{{0x1000, 0}, 0, "at least one byte"},
                               Refused{{0x1000, 0}, 4096, "at most 1024 bytes"}}) {
        const Placement refused = session_.add_watch(row.at, row.size);
        EXPECT_EQ(refused.id, 0);
        EXPECT_NE(refused.message.find(row.says), std::string::npos) << refused.message;
    }
    EXPECT_NE(session_.add_watch({0xFFFF, 0x000F}, 1).id, 0) << "the last byte is memory";
}

TEST_F(ProgramSessionTest, WithoutALineMapItDebugsByAddress) {
    load(kProgram, false);
    EXPECT_EQ(session_.add_line_breakpoint("PROG.ASM", 13).id, 0);
    EXPECT_EQ(session_.run_to_line("PROG.ASM", 13).kind, StopKind::Refused);
    EXPECT_EQ(session_.step_into().kind, StopKind::StepDone);
    EXPECT_EQ(regs().ip, 3) << "one instruction: MOV AX,imm16";
    EXPECT_FALSE(session_.current_line());
}

// A program that never ends: paused from another thread while it runs without a budget, and
// run in slices with one.
TEST_F(SessionTest, AnEndlessLoopCanBePausedFromAnotherThread) {
    load(".MODEL SMALL\n.STACK 100h\n.CODE\nstart:\n  jmp start ;@\nEND start\n", false);
    StopEvent stop = session_.continue_run(1000);
    EXPECT_EQ(stop.kind, StopKind::Budget);
    stop = session_.resume(1000);
    EXPECT_EQ(stop.kind, StopKind::Budget);
    EXPECT_EQ(session_.machine().instructions(), 2000u);

    std::thread pauser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        session_.pause();
    });
    stop = session_.continue_run();
    pauser.join();
    EXPECT_EQ(stop.kind, StopKind::Paused);
    EXPECT_EQ(stop.message, "paused at " + address_text(session_.current_address()));
    EXPECT_GT(session_.machine().instructions(), 2000u);
}

// The reasons a run stops besides breakpoints and steps: a fault with the machine's report, a
// key the program waits for, the program's end with its code.
TEST_F(SessionTest, EveryStopSaysWhy) {
    load(".MODEL SMALL\n.STACK 100h\n.CODE\nstart:\n"
         "  mov ah,0 ;@\n  int 16h ;@\n  mov ah,4Ch ;@\n  int 21h ;@\n"
         "  xor ax,ax ;@\n  push ax ;@\n  push ax ;@\n  retf ;@\nEND start\n");
    StopEvent stop = session_.continue_run();
    EXPECT_EQ(stop.kind, StopKind::WaitingForKey);
    session_.press_key({'x', 0x2D});
    stop = session_.resume();
    EXPECT_EQ(stop.kind, StopKind::Exited);
    EXPECT_EQ(stop.exit_code, 'x');

    std::string error;
    ASSERT_TRUE(session_.restart(error));
    // Straight to the far return into the vector table, as a register dock would move IP.
    session_.machine().regs().ip = address_of("xor ax,ax").offset;
    session_.machine_changed();
    stop = session_.continue_run();
    EXPECT_EQ(stop.kind, StopKind::Fault);
    EXPECT_NE(stop.message.find("interrupt vector table"), std::string::npos) << stop.message;
    EXPECT_NE(stop.message.find("at 0000:0000"), std::string::npos) << stop.message;
    EXPECT_EQ(session_.step_into().kind, StopKind::Refused) << "nothing runs after a fault";
    EXPECT_EQ(session_.step_back().kind, StopKind::SteppedBack);
    EXPECT_EQ(current_line(), line("xor ax,ax"));
    EXPECT_EQ(session_.step_into().kind, StopKind::StepDone);

    EXPECT_FALSE(session_.load(dir_ / "missing.exe", "", {}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(session_.step_into().kind, StopKind::Refused);
}

// The console debugger and the visual session on one machine: the console owns it, the session
// drives it and passes the console's INT 3 on, so a G with a breakpoint still stops; after the
// console ran the program the session goes on from there and steps back over its own calls.
TEST_F(ProgramSessionTest, TheConsoleDebuggerSharesTheMachine) {
    std::istringstream in;
    std::ostringstream out;
    debug::Session console(in, out);
    DebugSession visual(console.machine());
    load(kProgram); // builds prog.exe
    std::string error;
    console.set_working_folder(dir_.path().string());
    ASSERT_TRUE(visual.load(dir_ / "prog.exe", "", session_.line_map(), error)) << error;
    const machine::Machine::Snapshot loaded = console.machine().snapshot();
    ASSERT_EQ(visual.step_over().kind, StopKind::StepDone);

    char command[32];
    std::snprintf(command, sizeof command, "G %X", address_of("[exit-ax]").offset);
    ASSERT_TRUE(console.execute(command));
    EXPECT_NE(out.str().find("AX=0006"), std::string::npos) << out.str();
    visual.machine_changed();
    EXPECT_EQ(visual.current_line()->line, line("[exit-ax]"));
    EXPECT_EQ(visual.step_over().kind, StopKind::StepDone);

    ASSERT_EQ(visual.step_back().kind, StopKind::SteppedBack);
    EXPECT_EQ(visual.current_line()->line, line("[exit-ax]"));
    ASSERT_EQ(visual.step_back().kind, StopKind::SteppedBack);
    EXPECT_TRUE(console.machine().snapshot() == loaded);
}
