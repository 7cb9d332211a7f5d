// Step Back: on seeded random programs (register, memory, stack, video, palette, keyboard and
// timer instructions), N steps followed by N steps back give back the exact machine state, every
// step of the way; a long jump back across checkpoints and timer ticks lands on the state a
// second run reached; the screen comes back; files written later are reported, not rewound.
#include "session_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

using namespace velkor;
using namespace velkor::debugsession;
using velkor::debugsession::testing::kClock;
using velkor::debugsession::testing::SessionTest;
using velkor::machine::Machine;
namespace fs = std::filesystem;

namespace {

// A .COM program of random instructions in a body that repeats for ever (its pushes popped at
// its end): moves, ALU and MUL on registers, loads and stores in a data area, pushes and pops,
// words written to the text screen, teletype and DOS output, key checks, REP MOVSB onto the
// screen, LOOPs, reads of the tick count and writes to the palette.
std::vector<uint8_t> random_program(uint32_t seed) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<uint8_t> code = {0xB8, 0x00, 0xB8, 0x8E, 0xC0, 0xFB}; // ES = B800h; STI
    const auto put = [&](std::initializer_list<int> bytes) {
        for (const int b : bytes)
            code.push_back(static_cast<uint8_t>(b));
    };
    const auto put16 = [&](int v) { put({v & 0xFF, (v >> 8) & 0xFF}); };
    constexpr int kRegisters[] = {0, 1, 2, 3, 5, 6, 7}; // every word register but SP
    const auto reg = [&] { return kRegisters[pick(7)]; };
    const auto data = [&] { return 0x8000 + 2 * pick(0x1000); };
    const size_t body = code.size();
    int depth = 0;
    for (int i = 0; i < 400; ++i) {
        switch (pick(17)) {
        case 0: // MOV r16,imm16
            put({0xB8 + reg()});
            put16(pick(0x10000));
            break;
        case 1: { // ADD/SUB/XOR/AND/OR/ADC/SBB/CMP r16,r16
            constexpr int kOps[] = {0x01, 0x29, 0x31, 0x21, 0x09, 0x11, 0x19, 0x39};
            put({kOps[pick(8)], 0xC0 | pick(8) << 3 | reg()});
            break;
        }
        case 2: // INC/DEC r16
            put({(pick(2) != 0 ? 0x40 : 0x48) + reg()});
            break;
        case 3: // MOV [m16],r16
            put({0x89, pick(8) << 3 | 6});
            put16(data());
            break;
        case 4: // MOV r16,[m16]
            put({0x8B, reg() << 3 | 6});
            put16(data());
            break;
        case 5: // ADD [m16],r16
            put({0x01, pick(8) << 3 | 6});
            put16(data());
            break;
        case 6:
            if (depth < 16) {
                put({0x50 + pick(8)});
                ++depth;
            }
            break;
        case 7:
            if (depth > 0) {
                put({0x58 + reg()});
                --depth;
            }
            break;
        case 8: // MOV ES:[screen],r16
            put({0x26, 0x89, pick(8) << 3 | 6});
            put16(2 * pick(2000));
            break;
        case 9: // INT 10h/0Eh, page 0
            put({0xB7, 0x00, 0xB4, 0x0E, 0xB0, 'a' + pick(26), 0xCD, 0x10});
            break;
        case 10: // INT 21h/02h
            put({0xB4, 0x02, 0xB2, 'A' + pick(26), 0xCD, 0x21});
            break;
        case 11: // a key waiting? then take it
            put({0xB4, 0x01, 0xCD, 0x16, 0x74, 0x04, 0xB4, 0x00, 0xCD, 0x16});
            break;
        case 12: // REP MOVSB from the data area onto the screen
            put({0xBE});
            put16(data());
            put({0xBF});
            put16(2 * pick(1900));
            put({0xB9});
            put16(1 + pick(40));
            put({0xFC, 0xF3, 0xA4});
            break;
        case 13: { // MOV CX,n; again: INC r16; LOOP again
            const int r = reg() == 1 ? 0 : reg();
            put({0xB9});
            put16(1 + pick(20));
            put({0x40 + (r == 1 ? 0 : r), 0xE2, 0xFD});
            break;
        }
        case 14: // INT 1Ah/00h
            put({0xB4, 0x00, 0xCD, 0x1A});
            break;
        case 15: // MUL r16
            put({0xF7, 0xE0 | reg()});
            break;
        case 16: // a DAC entry and one of its components: the palette and the DAC's place
            put({0xBA, 0xC8, 0x03, 0xB0, pick(256), 0xEE, 0x42, 0xB0, pick(64), 0xEE});
            break;
        }
    }
    while (depth-- > 0)
        put({0x58 + reg()});
    put({0xE9}); // JMP to the body's start
    put16(static_cast<int>(body) - static_cast<int>(code.size() + 2));
    return code;
}

uint64_t memory_hash(const x86::Memory& memory) {
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t i = 0; i < x86::Memory::kSize; ++i)
        hash = (hash ^ memory.data()[i]) * 1099511628211ull;
    return hash;
}

// A session on the random program of seed, loaded in folder.
void load_random(DebugSession& session, const velkor::testing::ScratchDir& folder, uint32_t seed) {
    const std::vector<uint8_t> program = random_program(seed);
    std::ofstream(folder / "prog.com", std::ios::binary)
        .write(reinterpret_cast<const char*>(program.data()),
               static_cast<std::streamsize>(program.size()));
    session.machine().set_clock_start(kClock);
    session.machine().dos().set_working_folder(folder.path());
    std::string error;
    ASSERT_TRUE(session.load(folder / "prog.com", "", {}, error)) << error;
}

machine::Key random_key(std::mt19937& random) {
    return machine::key_for_character(static_cast<uint8_t>('a' + random() % 26));
}

struct Walk {
    uint32_t seed;
    int steps;
};

class StepBackWalk : public ::testing::TestWithParam<Walk> {};

} // namespace

TEST_P(StepBackWalk, StepsBackToTheExactStateOfEveryStep) {
    const Walk walk = GetParam();
    SCOPED_TRACE("seed " + std::to_string(walk.seed));
    velkor::testing::ScratchDir folder("stepback");
    DebugSession session;
    load_random(session, folder, walk.seed);
    const Machine::Snapshot loaded = session.machine().snapshot();
    // Into the program first, past a few timer ticks, so that the steps start mid-way.
    ASSERT_EQ(session.continue_run(5'000 + walk.seed * 7'919 % 60'000).kind, StopKind::Budget);
    const Machine::Snapshot before_steps = session.machine().snapshot();

    struct Seen {
        Machine::State state;
        uint64_t memory;
    };
    constexpr int kEvery = 61;
    std::vector<Seen> seen;
    std::mt19937 keys(walk.seed);
    for (int k = 0; k < walk.steps; ++k) {
        if (k > 0 && keys() % 200 == 0)
            session.press_key(random_key(keys)); // undone with the step that follows it
        if (k % kEvery == 0)
            seen.push_back(
                {session.machine().save_state(), memory_hash(session.machine().memory())});
        const StopEvent stop = session.step_into();
        ASSERT_EQ(stop.kind, StopKind::StepDone) << "step " << k << ": " << stop.message;
    }
    for (int k = walk.steps; k-- > 0;) {
        const StopEvent stop = session.step_back();
        ASSERT_EQ(stop.kind, StopKind::SteppedBack) << "step " << k << ": " << stop.message;
        if (k % kEvery == 0) {
            const Seen& then = seen[static_cast<size_t>(k / kEvery)];
            ASSERT_EQ(session.machine().save_state(), then.state) << "step " << k;
            ASSERT_EQ(memory_hash(session.machine().memory()), then.memory) << "step " << k;
        }
    }
    EXPECT_TRUE(session.machine().snapshot() == before_steps);
    // The Continue before the steps is undone last.
    EXPECT_EQ(session.step_back().kind, StopKind::SteppedBack);
    EXPECT_TRUE(session.machine().snapshot() == loaded);
    EXPECT_EQ(session.step_back().kind, StopKind::Refused);
    EXPECT_LE(session.history_bytes(), History::kDefaultLimit);
}

INSTANTIATE_TEST_SUITE_P(Seeds, StepBackWalk,
                         ::testing::Values(Walk{1, 100}, Walk{2, 2'000}, Walk{3, 12'000},
                                           Walk{4, 10'500}));

// Two runs of one program with the same keys: the second goes much further and steps back to
// where the first stopped, across many checkpoints and timer ticks; then, with a history too
// small for more than a few checkpoints, again.
TEST(StepBackTest, GoesBackAcrossCheckpointsToTheStateAnotherRunReached) {
    velkor::testing::ScratchDir folder("stepback");
    DebugSession first, second;
    load_random(first, folder, 11);
    load_random(second, folder, 11);
    for (DebugSession* session : {&first, &second}) {
        ASSERT_EQ(session->continue_run(60'000).kind, StopKind::Budget);
        session->press_key({'k', 0x25});
        ASSERT_EQ(session->continue_run(200'000).kind, StopKind::Budget);
    }
    ASSERT_EQ(second.continue_run(150'000).kind, StopKind::Budget);
    second.press_key({'z', 0x2C}); // after the point to go back to: undone
    ASSERT_EQ(second.continue_run(250'000).kind, StopKind::Budget);

    const uint64_t back = second.machine().instructions() - first.machine().instructions();
    StopEvent stop = second.step_back_instructions(back);
    ASSERT_EQ(stop.kind, StopKind::SteppedBack) << stop.message;
    EXPECT_TRUE(second.machine().snapshot() == first.machine().snapshot());

    // The same with a history of 3 MiB: fewer checkpoints, the way back runs further.
    ASSERT_EQ(second.continue_run(400'000).kind, StopKind::Budget);
    second.set_history_limit(3u << 20);
    EXPECT_LE(second.history_bytes(), 3u << 20);
    ASSERT_EQ(first.continue_run(100'000).kind, StopKind::Budget);
    stop = second.step_back_instructions(second.machine().instructions() -
                                         first.machine().instructions());
    ASSERT_EQ(stop.kind, StopKind::SteppedBack) << stop.message;
    EXPECT_TRUE(second.machine().snapshot() == first.machine().snapshot());
}

TEST_F(SessionTest, StepBackRestoresTheScreenAndReportsFilesWrittenLater) {
    load(".MODEL SMALL\n.STACK 100h\n.DATA\nname DB 'OUT.TXT',0\ntext DB 'hi'\n.CODE\nstart:\n"
         "  mov ax,@data ;@\n  mov ds,ax ;@\n"
         "  mov ah,2 ;@\n  mov dl,'A' ;@\n  int 21h ;@ [print]\n"
         "  mov ah,3Ch ;@ [create]\n  xor cx,cx ;@\n  mov dx,OFFSET name ;@\n  int 21h ;@\n"
         "  mov bx,ax ;@\n  mov ah,40h ;@\n  mov cx,2 ;@\n  mov dx,OFFSET text ;@\n"
         "  int 21h ;@\n  mov ah,3Eh ;@\n  int 21h ;@ [close]\n"
         "  mov ax,4C00h ;@\n  int 21h ;@\nEND start\n");
    ASSERT_EQ(session_.run_to_line("PROG.ASM", line("[print]")).kind, StopKind::StepDone);
    const Machine::Snapshot before_print = session_.machine().snapshot();
    ASSERT_EQ(session_.step_over().kind, StopKind::StepDone);
    EXPECT_EQ(session_.machine().video().cell(0, 0).character, 'A');
    EXPECT_EQ(session_.machine().video().cursor().column, 1);
    StopEvent stop = session_.step_back();
    ASSERT_EQ(stop.kind, StopKind::SteppedBack);
    EXPECT_EQ(session_.machine().video().cell(0, 0).character, ' ');
    EXPECT_EQ(session_.machine().video().cursor().column, 0);
    EXPECT_TRUE(session_.machine().snapshot() == before_print);
    EXPECT_FALSE(session_.files_written_since());

    ASSERT_EQ(session_.run_to_line("PROG.ASM", line("[close]") + 1).kind, StopKind::StepDone);
    EXPECT_EQ(velkor::debug::testing::read_file(dir_ / "OUT.TXT"), "hi");
    stop = session_.step_back_instructions(11); // the eleven instructions from [create] on
    ASSERT_EQ(stop.kind, StopKind::SteppedBack) << stop.message;
    EXPECT_EQ(current_line(), line("[create]"));
    EXPECT_TRUE(session_.files_written_since());
    EXPECT_NE(stop.message.find("not rewound"), std::string::npos) << stop.message;
    // Forward again: the file is written once more and the program ends as before.
    stop = session_.continue_run();
    EXPECT_EQ(stop.kind, StopKind::Exited) << stop.message;
    EXPECT_FALSE(session_.files_written_since());
    EXPECT_EQ(velkor::debug::testing::read_file(dir_ / "OUT.TXT"), "hi");
}

// Back to a point where a file the program has closed since was open: restoring the machine's
// snapshot opens it again at the position it had and the program reads on from there; a step
// back there (which runs the open and the first read again) gets the same.
TEST_F(SessionTest, RestoringReopensFilesAtTheirPositions) {
    std::ofstream(dir_ / "IN.TXT") << "abcdef";
    load(".MODEL SMALL\n.STACK 100h\n.DATA\nname DB 'IN.TXT',0\nbuf DB 2 DUP (0)\n"
         "buf2 DB 2 DUP (0)\n.CODE\nstart:\n"
         "  mov ax,@data ;@\n  mov ds,ax ;@\n"
         "  mov ax,3D00h ;@\n  mov dx,OFFSET name ;@\n  int 21h ;@\n  mov bx,ax ;@\n"
         "  mov ah,3Fh ;@\n  mov cx,2 ;@\n  mov dx,OFFSET buf ;@\n  int 21h ;@\n"
         "  mov ah,3Fh ;@ [second read]\n  mov cx,2 ;@\n  mov dx,OFFSET buf2 ;@\n  int 21h ;@\n"
         "  mov ah,3Eh ;@\n  int 21h ;@\n"
         "  mov ax,4C00h ;@ [exit]\n  int 21h ;@\nEND start\n");
    ASSERT_EQ(session_.run_to_line("PROG.ASM", line("[second read]")).kind, StopKind::StepDone);
    const uint16_t buf2 = static_cast<uint16_t>(regs().dx + 2);
    const Machine::Snapshot open = session_.machine().snapshot();
    ASSERT_EQ(session_.run_to_line("PROG.ASM", line("[exit]")).kind, StopKind::StepDone);
    ASSERT_EQ(word_at(regs().ds, buf2), 0x6463); // "cd"

    session_.machine().restore(open);
    session_.machine_changed();
    EXPECT_EQ(word_at(regs().ds, buf2), 0);
    ASSERT_EQ(session_.run_to_line("PROG.ASM", line("[exit]")).kind, StopKind::StepDone);
    EXPECT_EQ(word_at(regs().ds, buf2), 0x6463) << "read on from the third byte";

    ASSERT_EQ(session_.step_back().kind, StopKind::SteppedBack);
    EXPECT_TRUE(session_.machine().snapshot() == open);
    ASSERT_EQ(session_.run_to_line("PROG.ASM", line("[exit]")).kind, StopKind::StepDone);
    EXPECT_EQ(word_at(regs().ds, buf2), 0x6463);
    EXPECT_FALSE(session_.files_written_since());
}
