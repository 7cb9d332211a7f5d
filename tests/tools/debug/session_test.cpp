// Command scripts through a session: what the classic commands print and change.
#include "machine/loader.h"
#include "session_script.h"
#include "toolchain.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace velkor::debug;
using namespace velkor::machine;
using velkor::debug::testing::read_file;
using velkor::debug::testing::ScratchDir;
using velkor::debug::testing::Script;

namespace {

std::string run(const std::string& script) {
    return velkor::debug::testing::Script(script).run();
}

} // namespace

TEST(Session, RegistersStartAsTheClassicDebuggerWithoutAProgram) {
    const std::string out = run("r\n");
    EXPECT_EQ(out.substr(0, out.find('\n', out.find('\n') + 1) + 1),
              "-AX=0000  BX=0000  CX=0000  DX=0000  SP=FFEE  BP=0000  SI=0000  DI=0000\n"
              "DS=0F00  ES=0F00  SS=0F00  CS=0F00  IP=0100   NV UP EI PL NZ NA PO NC\n");
}

TEST(Session, DumpShowsHexAndTextAndContinuesWhereItStopped) {
    EXPECT_EQ(run("e 103 41 42 \"c\" 7f 0\nd 100 l 8\nd 108 l 8\nd l 3\n"),
              "--0F00:0100  00 00 00 41 42 63 7F 00                           ...ABc..\n"
              "-0F00:0100                          00 00 00 00 00 00 00 00           ........\n"
              "-0F00:0110  00 00 00                                          ...\n"
              "-\n");
    // A full line with the dash between its halves.
    EXPECT_EQ(
        run("f 200 20f 31\nd 200 20f\n"),
        "--0F00:0200  31 31 31 31 31 31 31 31-31 31 31 31 31 31 31 31   1111111111111111\n-\n");
}

TEST(Session, AddressesMayNameRegisters) {
    EXPECT_EQ(run("r bx\n10\ne ds:bx 5a\nd ds:bx l 1\nd cs:ip l 1\n"),
              "-BX 0000\n:--0F00:0010  5A" + std::string(48, ' ') + "Z\n-0F00:0100  00" +
                  std::string(48, ' ') + ".\n-\n");
}

TEST(Session, FillMoveCompareSearch) {
    Script s("f 100 l 6 1 2 3\nm 100 l 4 102\nc 100 l 4 200\ns 100 l 10 1 2\n");
    const std::string out = s.run();
    // F repeats the list; M copes with overlap (the source is read before it is overwritten).
    const uint8_t expected[] = {1, 2, 1, 2, 3, 1};
    for (uint16_t i = 0; i < 6; ++i)
        EXPECT_EQ(s.session.memory().read8(kPspSegment, static_cast<uint16_t>(0x100 + i)),
                  expected[i]);
    EXPECT_EQ(out, "---0F00:0100  01  00  0F00:0200\n"
                   "0F00:0101  02  00  0F00:0201\n"
                   "0F00:0102  01  00  0F00:0202\n"
                   "0F00:0103  02  00  0F00:0203\n"
                   "-0F00:0100\n0F00:0102\n-\n");
}

TEST(Session, HexArithmeticAndPorts) {
    EXPECT_EQ(run("h 5 7\nh ffff 1\ni 60\no 60 12\n"), "-000C  FFFE\n-0000  FFFE\n-FF\n--\n");
}

TEST(Session, EnterWithoutListTakesTheNextLine) {
    Script s("e ds:100\n4a 4b\nd 100 l 2\n");
    EXPECT_EQ(
        s.run(),
        "-0F00:0100  00.-0F00:0100  4A 4B                                             JK\n-\n");
    EXPECT_EQ(s.session.memory().read8(kPspSegment, 0x101), 0x4B);
}

TEST(Session, RegisterAndFlagChanges) {
    Script s("r bx\n1234\nr ip\n\nr f\nov dn zr cy\nr xx\nr f\nzz\n");
    const std::string out = s.run();
    EXPECT_EQ(out, "-BX 0000\n:-IP 0100\n:-NV UP EI PL NZ NA PO NC  --br Error\n"
                   "-OV DN EI PL ZR NA PO CY  -bf Error\n-\n");
    EXPECT_EQ(s.session.registers().bx, 0x1234);
    EXPECT_EQ(s.session.registers().ip, 0x0100);
    EXPECT_EQ(s.session.registers().flags & 0x0CC1, 0x0C41);
}

TEST(Session, ErrorMarkerStandsUnderTheOffendingCharacter) {
    struct Case {
        const char* line;
        size_t column; // in the line as typed after the prompt
    };
    for (const Case& c :
         {Case{"x", 0}, Case{"d 100 zz", 6}, Case{"h 1", 3}, Case{"e 100 123", 6}, Case{"f 100", 5},
          Case{"d 200 100", 6}, Case{"o 60 100", 5}, Case{"g 1 2 3 4 5 6 7 8 9 a b", 22}}) {
        EXPECT_EQ(run(std::string(c.line) + "\n"),
                  "-" + std::string(c.column + 1, ' ') + "^ Error\n-\n")
            << c.line;
    }
}

TEST(Session, AssembleWritesCodeAndMarksBadLines) {
    const std::string out = run("a 100\nmov ax,4c01\nmov bx,al\nint 21\n\nd 100 l 5\n");
    // Replies are not echoed (the console shows what was typed), so a prompt and the marker
    // under the typed line share a line here.
    EXPECT_EQ(out, "-0F00:0100 0F00:0103               ^ Error\n"
                   "0F00:0103 0F00:0105 "
                   "-0F00:0100  B8 01 4C CD 21                                    ..L.!\n-\n");
}

TEST(Session, NameWriteAndLoadRoundTrip) {
    ScratchDir dir("session");
    const std::string com = (dir / "prog.com").string();
    Script written("n " + com + " one two\ne 100 b4 4c cd 21 'x'\nr cx\n5\nw\n");
    EXPECT_EQ(written.run(), "---CX 0000\n:-Writing 00005 bytes\n-\n");
    EXPECT_EQ(read_file(com), std::string("\xB4\x4C\xCD\x21x", 5));
    // The tail and the FCBs of N are in the PSP.
    EXPECT_EQ(written.session.memory().read8(kPspSegment, 0x80), 8);
    EXPECT_EQ(written.session.memory().read8(kPspSegment, 0x5D), 'O');

    // L reloads the named file into a clean machine.
    Script read("n " + com + "\nf 100 l 5 0\nl\nd 100 l 5\nr\n");
    const std::string reloaded = read.run();
    EXPECT_NE(reloaded.find("0F00:0100  B4 4C CD 21 78"), std::string::npos) << reloaded;
    EXPECT_EQ(read.session.registers().cx, 5);
    EXPECT_EQ(read.session.registers().sp, 0xFFFE);
}

TEST(Session, FileMessages) {
    EXPECT_EQ(run("w\n"), "-(W)rite error, no destination defined\n-\n");
    EXPECT_EQ(run("n /nonexistent/none.com\nl\n"), "--File not found\n-\n");
    EXPECT_EQ(run("n x.exe\nw\n"), "--EXE and HEX files cannot be written\n-\n");
    // A folder is no program and no data file: said so, with or without an address.
    EXPECT_EQ(run("n /\nl\nl 0\n"), "--cannot read /: it is a folder\n-cannot read /: it is a "
                                    "folder\n-\n");
}

TEST(Session, QuitEndsTheSessionAndHelpListsTheCommands) {
    EXPECT_EQ(run("q\nr\n"), "-");
    const std::string help = run("?\n");
    for (const char* word : {"assemble", "dump", "proceed", "unassemble", "write"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

TEST(Session, UnassembleListsInstructionsAndPrefixesAndContinues) {
    const std::string out = run("e 100 b8 1 0 f3 a4 26 8b 7 eb f5 ff ff\nu 100 l 9\nu l 1\n");
    EXPECT_EQ(out, "--0F00:0100 B80100        MOV     AX,0001\n"
                   "0F00:0103 F3            REPZ\n"
                   "0F00:0104 A4            MOVSB\n"
                   "0F00:0105 26            ES:\n"
                   "0F00:0106 8B07          MOV     AX,[BX]\n"
                   "0F00:0108 EBF5          JMP     00FF\n"
                   "-0F00:010A FF            DB      FF\n"
                   "-\n");
}

TEST(Session, RegisterDisplayShowsTheNextInstructionAndItsMemoryOperand) {
    const std::string out = run("e 100 a1 10 0\ne 10 34 12\nr\n");
    const std::string last_line = out.substr(out.rfind("0F00:0100"));
    EXPECT_EQ(last_line, "0F00:0100 A11000        MOV     AX,[0010]" + std::string(26, ' ') +
                             "DS:0010=1234\n-\n");
}

// U lists at the machine's processor: the 386 forms by default, their bytes on an 8086. R's
// memory note follows 32-bit addresses.
TEST(Session, UnassembleAndRegistersFollowTheProcessorLevel) {
    const std::string code = "e 100 66 b8 78 56 34 12 67 8b 44 b3 10 64 8b 7\n";
    EXPECT_EQ(run(code + "u 100 l e\n"), "--0F00:0100 66B878563412  MOV     EAX,12345678\n"
                                         "0F00:0106 678B44B310    MOV     AX,[EBX+ESI*4+10]\n"
                                         "0F00:010B 64            FS:\n"
                                         "0F00:010C 8B07          MOV     AX,[BX]\n"
                                         "-\n");

    Script on_8086(code + "u 100 l 2\n");
    on_8086.session.machine().cpu().level = velkor::x86::Cpu::I8086;
    EXPECT_EQ(on_8086.run(), "--0F00:0100 66            DB      66\n"
                             "0F00:0101 B87856        MOV     AX,5678\n"
                             "-\n");

    const std::string note = run("e 100 67 8b 44 b3 10\ne 118 cd ab\nr bx\n100\nr si\n2\nr\n");
    const std::string line = note.substr(note.rfind("0F00:0100"));
    EXPECT_TRUE(line.starts_with("0F00:0100 678B44B310    MOV     AX,[EBX+ESI*4+10]")) << line;
    EXPECT_TRUE(line.ends_with(" DS:0118=ABCD\n-\n")) << line;
}

TEST(Session, MangledCommandLinesNeverStopTheSession) {
    // Command letters with random pieces of the syntax, from a fixed seed so a failure replays.
    constexpr unsigned kSeed = 20261213;
    std::mt19937 random(kSeed);
    const std::vector<std::string> pieces{
        "0", "ffff",  "10000", "l",  "L 0",   "l ffff", "ds:",       ":",  "cs:ip", "=",
        "'", "\"x\"", ",",     "zz", "ss:sp", "-1",     "f000:fff0", "ax", "1:2:3", "   "};
    const std::string letters = "CDFHIMORSU?X";
    std::string script;
    for (int line = 0; line < 400; ++line) {
        script += letters[random() % letters.size()];
        for (unsigned n = random() % 5; n > 0; --n)
            script += " " + pieces[random() % pieces.size()];
        script += "\n";
    }
    const std::string out = run(script + "r\n");
    EXPECT_NE(out.find("AX="), std::string::npos) << "seed " << kSeed;
    EXPECT_TRUE(out.ends_with("-\n")) << "seed " << kSeed;
}
