// Programs built by the project's own mk and on, run on the machine: their final screens as
// dumps, the timer and the keyboard by deterministic scripts, and programs that go wrong. The
// same programs through the dosrun tool, the way scripts use it.
#include "machine/machine.h"
#include "toolchain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace velkor::machine;
using velkor::debug::testing::bin_dir;
using velkor::debug::testing::build_with_mk_and_on;
using velkor::debug::testing::read_file;
using velkor::debug::testing::run_in;
using velkor::debug::testing::ScratchDir;
namespace fs = std::filesystem;

namespace {

// The text screen: the given rows (from the top), padded to 80 columns, the rest blank.
std::string screen(const std::vector<std::string>& rows) {
    std::string dump;
    for (int row = 0; row < kTextRows; ++row) {
        std::string line = row < static_cast<int>(rows.size()) ? rows[row] : "";
        line.resize(kTextColumns, ' ');
        dump += line + '\n';
    }
    return dump;
}

constexpr ClockStart kClock{2026, 3, 14, 12 * 3600};

// A SMALL-model program around code: DS set to the data, the code, then the end with exit 0.
std::string small_program(const std::string& data, const std::string& code) {
    return ".MODEL SMALL\n.STACK 100h\n.DATA\n" + data + ".CODE\nstart:\n  mov ax,@data\n" +
           "  mov ds,ax\n" + code + "  mov ax,4C00h\n  int 21h\nEND start\n";
}

// A program built in a scratch folder and a machine to run it on, with a fixed clock.
class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() : dir_("machine") { machine_.dos().set_mirror(&out_); }

    void build(const std::string& source) {
        std::ofstream(dir_ / "prog.asm") << source;
        ASSERT_TRUE(build_with_mk_and_on(dir_.path(), "prog"));
    }
    void load() {
        machine_.set_clock_start(kClock);
        machine_.dos().set_working_folder(dir_.path());
        ASSERT_TRUE(machine_.load(dir_ / "prog.exe").ok);
    }
    std::string position() const {
        char text[16];
        std::snprintf(text, sizeof text, "%04X:%04X", machine_.regs().cs, machine_.regs().ip);
        return text;
    }

    ScratchDir dir_;
    std::ostringstream out_;
    Machine machine_;
};

// Prints DL as two hexadecimal digits with INT 21h/02h.
const std::string kHexRoutine = "phex PROC NEAR\n  push dx\n  mov cl,4\n  shr dl,cl\n"
                                "  call pdig\n  pop dx\n  and dl,0Fh\n  call pdig\n  ret\n"
                                "phex ENDP\npdig PROC NEAR\n  add dl,'0'\n  cmp dl,'9'\n"
                                "  jbe pd1\n  add dl,7\npd1:\n  mov ah,2\n  int 21h\n  ret\n"
                                "pdig ENDP\n";

} // namespace

// Mode 3 set, a window cleared with an attribute and scrolled down, a character with attribute
// repeated, teletype over it, a string with attribute, DOS output at the cursor that moved, the
// cursor read back, and a cell written straight into video memory.
TEST_F(ProgramTest, TextServicesLeaveTheScreenTheyDraw) {
    build(small_program("caption DB 'Colour'\nmsg DB 'DOS text$'\n",
                        "  mov es,ax\n  mov ax,0003h\n  int 10h\n"
                        "  mov ax,0600h\n  mov bh,1Eh\n  mov cx,010Ah\n  mov dx,031Dh\n"
                        "  int 10h\n"
                        "  mov ah,02h\n  mov bh,0\n  mov dx,020Ch\n  int 10h\n"
                        "  mov ax,0941h\n  mov bx,004Fh\n  mov cx,3\n  int 10h\n"
                        "  mov ax,0E5Ah\n  int 10h\n"
                        "  mov ax,0701h\n  mov bh,1Eh\n  mov cx,010Ah\n  mov dx,031Dh\n"
                        "  int 10h\n"
                        "  mov ax,1301h\n  mov bx,002Fh\n  mov cx,6\n  mov dx,0500h\n"
                        "  mov bp,OFFSET caption\n  int 10h\n"
                        "  mov ah,9\n  mov dx,OFFSET msg\n  int 21h\n"
                        "  mov ah,3\n  mov bh,0\n  int 10h\n"
                        "  add dl,'A'\n  mov ah,2\n  int 21h\n"
                        "  mov ax,0B800h\n  mov es,ax\n  mov word ptr es:[3998],7021h\n"));
    load();
    EXPECT_EQ(machine_.run(1'000'000), Stop::Exited) << machine_.fault();
    EXPECT_EQ(machine_.video().text_dump(), screen({"",
                                                    "",
                                                    "",
                                                    "            ZAA",
                                                    "",
                                                    "ColourDOS textO",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    "",
                                                    std::string(79, ' ') + "!"}));
    const Video& video = machine_.video();
    struct Expected {
        int row, column;
        uint8_t attribute;
    };
    const Expected cells[] = {{1, 10, 0x1E}, {1, 29, 0x1E}, {1, 30, 0x07}, {2, 9, 0x07},
                              {3, 12, 0x4F}, {3, 14, 0x4F}, {3, 15, 0x1E}, {4, 10, 0x07},
                              {5, 0, 0x2F},  {5, 5, 0x2F},  {5, 6, 0x07},  {24, 79, 0x70}};
    for (const Expected& e : cells)
        EXPECT_EQ(video.cell(e.row, e.column).attribute, e.attribute)
            << "row " << e.row << " column " << e.column;
    EXPECT_EQ(video.cursor().row, 5);
    EXPECT_EQ(video.cursor().column, 15);
    // The console copy has what went through DOS and teletype, not what went to the cells.
    EXPECT_EQ(out_.str(), "AAAZColourDOS textO");
}

TEST_F(ProgramTest, TeletypeScrollsAtTheBottomAndAnUnsupportedServiceIsNotedOnce) {
    build(small_program("", "  mov ah,10h\n  int 10h\n  mov ah,10h\n  int 10h\n"
                            "  mov dl,'A'\n  mov cx,27\nline:\n  mov ah,2\n  int 21h\n"
                            "  push dx\n  mov dl,13\n  int 21h\n  mov dl,10\n  int 21h\n"
                            "  pop dx\n  inc dl\n  loop line\n"));
    load();
    EXPECT_EQ(machine_.run(1'000'000), Stop::Exited) << machine_.fault();
    // The note took the first line and 27 letters followed: four lines went off the top.
    std::vector<std::string> rows;
    for (char c = 'D'; c <= '['; ++c)
        rows.emplace_back(1, c);
    EXPECT_EQ(machine_.video().text_dump(), screen(rows));
    EXPECT_EQ(out_.str().find("[machine: INT 10h function 10h is not supported; ignored]\nA\n"), 0u)
        << out_.str();
}

TEST_F(ProgramTest, Mode13hTakesPixelsFromTheBiosAndVideoMemoryAndThePaletteFromTheDac) {
    build(small_program("", "  mov ax,0013h\n  int 10h\n"
                            "  mov ax,0C05h\n  mov cx,319\n  mov dx,199\n  int 10h\n"
                            "  mov ax,0A000h\n  mov es,ax\n  mov byte ptr es:[321],9\n"
                            "  mov ah,0Dh\n  mov cx,1\n  mov dx,1\n  int 10h\n"
                            "  mov ah,0Ch\n  mov cx,2\n  mov dx,1\n  int 10h\n"
                            "  mov dx,3C8h\n  mov al,9\n  out dx,al\n  inc dx\n"
                            "  mov al,63\n  out dx,al\n  mov al,32\n  out dx,al\n"
                            "  mov al,0\n  out dx,al\n"
                            "  mov ah,2\n  mov bh,0\n  mov dx,1800h\n  int 10h\n"
                            "  mov ah,0Fh\n  int 10h\n  mov dl,al\n  mov ah,2\n  int 21h\n"));
    load();
    EXPECT_EQ(machine_.run(1'000'000), Stop::Exited) << machine_.fault();
    const Video& video = machine_.video();
    EXPECT_TRUE(video.graphics());
    EXPECT_EQ(video.pixel(319, 199), 5);
    EXPECT_EQ(video.pixel(1, 1), 9);
    EXPECT_EQ(video.pixel(2, 1), 9) << "0Dh read back the pixel written to memory";
    EXPECT_EQ(video.pixel(0, 0), 0);
    EXPECT_EQ(video.palette()[9], (Rgb{63, 32, 0}));
    EXPECT_EQ(video.palette()[10], (Rgb{21, 63, 21})) << "the next entry keeps its colour";
    EXPECT_EQ(out_.str(), "\x13") << "0Fh reports mode 13h";
}

// A program that hooks INT 1Ch, waits until its handler has run five times, and prints how far
// the BIOS tick count moved meanwhile and its own count.
TEST_F(ProgramTest, TimerTicksReachInt1CAtAFixedInstructionCount) {
    build(".MODEL SMALL\n.STACK 100h\n.DATA\nold_off DW ?\nold_seg DW ?\n.CODE\n"
          "counter DW 0\n"
          "tick PROC FAR\n  inc cs:counter\n  iret\ntick ENDP\n"
          "start:\n  mov ax,@data\n  mov ds,ax\n"
          "  mov ax,351Ch\n  int 21h\n  mov old_off,bx\n  mov old_seg,es\n"
          "  push ds\n  mov ax,cs\n  mov ds,ax\n  mov dx,OFFSET tick\n  mov ax,251Ch\n"
          "  int 21h\n  pop ds\n"
          "  mov ax,40h\n  mov es,ax\n  mov bx,es:[6Ch]\n"
          "wait5:\n  cmp cs:counter,5\n  jb wait5\n"
          "  mov ax,es:[6Ch]\n  sub ax,bx\n  push ax\n"
          "  push ds\n  mov dx,old_off\n  mov ds,old_seg\n  mov ax,251Ch\n  int 21h\n"
          "  pop ds\n  pop dx\n  add dl,'0'\n  mov ah,2\n  int 21h\n"
          "  mov dl,byte ptr cs:counter\n  add dl,'0'\n  int 21h\n"
          "  mov ax,4C00h\n  int 21h\nEND start\n");
    load();
    const uint32_t start_ticks = (uint32_t{machine_.memory().read16(0x40, 0x6E)} << 16) |
                                 machine_.memory().read16(0x40, 0x6C);
    EXPECT_EQ(start_ticks, uint64_t{12 * 3600} * 1193182 / 65536) << "noon, as the clock was set";
    EXPECT_EQ(machine_.run(10'000'000), Stop::Exited) << machine_.fault();
    EXPECT_EQ(out_.str(), "55");
    EXPECT_GE(machine_.instructions(), 5 * Machine::kInstructionsPerTick);
    EXPECT_LT(machine_.instructions(), 6 * Machine::kInstructionsPerTick);
    EXPECT_EQ(machine_.memory().read16(0, 0x1C * 4 + 2), kVectorStubSegment)
        << "the program put the vector back";

    // The same run again takes exactly as many instructions: time is the instruction count.
    const uint64_t first = machine_.instructions();
    out_.str("");
    load();
    EXPECT_EQ(machine_.run(10'000'000), Stop::Exited);
    EXPECT_EQ(machine_.instructions(), first);
    EXPECT_EQ(out_.str(), "55");
}

TEST_F(ProgramTest, DosTimeFollowsTheTickCount) {
    // Waits until INT 1Ah reports 364 ticks more (20 seconds), then prints the seconds of 2Ch.
    build(small_program("", "  mov ah,0\n  int 1Ah\n  mov bx,dx\n  add bx,364\n"
                            "again:\n  mov ah,0\n  int 1Ah\n  cmp dx,bx\n  jb again\n"
                            "  mov ah,2Ch\n  int 21h\n  mov al,dh\n  aam\n  add ax,3030h\n"
                            "  push ax\n  mov dl,ah\n  mov ah,2\n  int 21h\n  pop dx\n"
                            "  mov ah,2\n  int 21h\n"
                            "  mov ah,2Ah\n  int 21h\n  add dl,'0'-10\n  mov ah,2\n  int 21h\n"));
    load();
    EXPECT_EQ(machine_.run(100'000'000), Stop::Exited) << machine_.fault();
    // 12:00:00 plus 364 ticks is 12:00:19.99; the 14th of the month prints as '4'.
    EXPECT_EQ(out_.str(), "194");
}

// Reads keys with INT 16h/00h until Escape and prints each as scan code and ASCII in hex.
TEST_F(ProgramTest, KeysPressedByTheHostReachInt16AndTheProgramWaitsForThem) {
    build(".MODEL SMALL\n.STACK 100h\n.CODE\n" + kHexRoutine +
          "start:\nnext:\n  mov ah,0\n  int 16h\n  cmp al,1Bh\n  je done\n"
          "  push ax\n  mov dl,ah\n  call phex\n  pop ax\n  mov dl,al\n  call phex\n"
          "  mov dl,' '\n  mov ah,2\n  int 21h\n  jmp next\n"
          "done:\n  mov ax,4C00h\n  int 21h\nEND start\n");
    load();
    EXPECT_EQ(machine_.run(1'000'000), Stop::WaitingForKey);
    const std::string waiting_at = position();
    EXPECT_EQ(machine_.run(1'000'000), Stop::WaitingForKey) << "no key came: it waits again";
    EXPECT_EQ(position(), waiting_at);
    machine_.press_key({'a', 0x1E});
    EXPECT_EQ(machine_.run(1'000'000), Stop::WaitingForKey);
    EXPECT_EQ(out_.str(), "1E61 ");
    machine_.press_key({0xE0, 0x48}); // the grey Up key
    machine_.press_key({0x00, 0x3B}); // F1
    machine_.press_key({0x1B, 0x01});
    EXPECT_EQ(machine_.run(1'000'000), Stop::Exited);
    EXPECT_EQ(out_.str(), "1E61 4800 3B00 ") << "function 00h gives the grey keys' E0h as 00h";
    EXPECT_EQ(machine_.video().text_dump(), screen({"1E61 4800 3B00"}));

    // From a stream, each byte is a key with its scan code, NUL and a scan code a key without a
    // character; the end of the input ends the run.
    std::istringstream keys(std::string("x\n\0H", 4));
    out_.str("");
    load();
    machine_.use_input(keys);
    EXPECT_EQ(machine_.run(1'000'000), Stop::InputEnded);
    EXPECT_EQ(out_.str(), "2D78 1C0D 4800 ");
}

// INT 21h/0Ah with the editing keys, then the line printed on the next line.
TEST_F(ProgramTest, BufferedInputEchoesAndEditsAsDosDoes) {
    build(small_program("buf DB 10,0,12 DUP(0)\n",
                        "  mov ah,0Ah\n  mov dx,OFFSET buf\n  int 21h\n"
                        "  mov bl,buf+1\n  mov bh,0\n  mov byte ptr buf[bx+2],'$'\n"
                        "  mov ah,2\n  mov dl,10\n  int 21h\n"
                        "  mov ah,9\n  mov dx,OFFSET buf+2\n  int 21h\n"));
    std::istringstream keys("ab\bc\x1bxyz0123456789\n");
    load();
    machine_.use_input(keys);
    EXPECT_EQ(machine_.run(1'000'000), Stop::Exited) << machine_.fault();
    // Backspace took the b back, Escape cancelled "ac" with a backslash and a new line, and the
    // ninth character on did not fit.
    EXPECT_EQ(machine_.video().text_dump(), screen({"ac\\", "xyz012345", "xyz012345"}));
}

TEST_F(ProgramTest, ProgramsThatGoWrongStopWithWhatHappenedAndWhere) {
    struct Case {
        const char* name;
        std::string code;
        Stop stop;
        const char* fault; // the start of machine.fault()
    };
    const Case cases[] = {
        {"endless loop", "forever:\n  jmp forever\n", Stop::Budget, ""},
        {"jump into the vector table", "  db 0EAh\n  dw 0,0\n", Stop::Fault,
         "execution reached the interrupt vector table"},
        {"invalid opcode", "  db 0FFh,0FFh\n", Stop::InvalidOpcode, "invalid instruction"},
        {"vector table written over",
         "  xor ax,ax\n  mov es,ax\n  xor di,di\n  mov cx,512\n  cld\n  rep stosw\n"
         "  mov ah,2\n  mov dl,'x'\n  int 21h\n",
         Stop::Fault, "INT "},
        {"stack wraps", "pushes:\n  push ax\n  jmp pushes\n", Stop::Fault,
         "the stack wrapped around"},
        {"halt with interrupts off", "  cli\n  hlt\n", Stop::Fault, "HLT with interrupts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(small_program("", c.code));
        load();
        EXPECT_EQ(machine_.run(100'000), c.stop);
        EXPECT_EQ(machine_.fault().rfind(c.fault, 0), 0u) << machine_.fault();
        if (c.stop != Stop::Budget) {
            EXPECT_NE(machine_.fault().find(" at " + position()), std::string::npos)
                << machine_.fault() << " / " << position();
        }
    }
}

// dosrun: stdin as the keyboard, the screen as a dump (with attributes on request), the limit
// from the command line, the program's exit code as its status.
TEST_F(ProgramTest, DosrunRunsAProgramHeadlessAndDumpsTheScreen) {
    build(small_program("msg DB 'Name? $'\nbuf DB 20,0,22 DUP(0)\n",
                        "  mov ah,9\n  mov dx,OFFSET msg\n  int 21h\n"
                        "  mov ah,0Ah\n  mov dx,OFFSET buf\n  int 21h\n"
                        "  mov ah,2\n  mov dl,10\n  int 21h\n"
                        "  mov ax,093Eh\n  mov bx,001Eh\n  mov cx,2\n  int 10h\n"
                        "  mov ax,4C21h\n  int 21h\n"));
    const std::string dosrun = "'" + bin_dir() + "/dosrun'";
    EXPECT_EQ(run_in(dir_.path(), "printf 'Ann\\n' | " + dosrun +
                                      " -q -a -s screen.txt prog.exe > out.txt 2> err.txt"),
              '!');
    const std::string dump = read_file(dir_ / "screen.txt");
    EXPECT_EQ(dump.substr(0, 81), std::string("Name? Ann") + std::string(71, ' ') + "\n");
    std::string grey;
    for (int i = 0; i < 80; ++i)
        grey += "07";
    EXPECT_EQ(dump.substr(81, 161), grey + "\n");
    EXPECT_EQ(dump.substr(242, 81), ">>" + std::string(78, ' ') + "\n");
    EXPECT_EQ(dump.substr(323, 161), "1E1E" + grey.substr(4) + "\n");
    EXPECT_EQ(dump.size(), 25u * (81 + 161));
    EXPECT_EQ(read_file(dir_ / "out.txt"), "") << "quiet: no copy of the output";
    EXPECT_EQ(read_file(dir_ / "err.txt"), "");

    // Without -q the output comes first, then the dump; a limit stops an endless program.
    build(small_program("", "  mov ah,2\n  mov dl,'*'\n  int 21h\nforever:\n  jmp forever\n"));
    EXPECT_EQ(run_in(dir_.path(), dosrun + " -n 5000 prog.exe < /dev/null > out.txt 2> err.txt"),
              2);
    EXPECT_EQ(read_file(dir_ / "out.txt"), "*\n" + screen({"*"}));
    EXPECT_NE(read_file(dir_ / "err.txt").find("dosrun: stopped after 5000 instructions at "),
              std::string::npos)
        << read_file(dir_ / "err.txt");
    EXPECT_EQ(run_in(dir_.path(), dosrun + " --limit x prog.exe > out.txt 2> err.txt"), 1);
    EXPECT_EQ(run_in(dir_.path(), dosrun + " missing.exe > out.txt 2> err.txt"), 1);
}

// A .386 program as a course writes one: doubleword arithmetic, scaled 32-bit addresses,
// MOVZX/MOVSX, the IMUL forms, CDQ/IDIV, the bit instructions, REP STOSD, PUSHAD/POPAD, FS, a
// near conditional jump and a countdown over ECX; each result printed as eight hex digits. It runs
// on the machine as it starts (a 386), through dosrun, and stops at its first 386 instruction
// on an 8086.
TEST_F(ProgramTest, A386ProgramRunsWithDoublewordsAnd32BitAddresses) {
    const std::string source =
        ".MODEL SMALL\n.386\n.STACK 100h\n.DATA\n"
        "table DD 10h, 20h, 30h, 40h\nbuf DD 4 DUP (0)\n"
        ".CODE\nstart:\n  mov ax,@data\n  mov ds,ax\n  mov es,ax\n"
        "  mov eax,12345678h\n  add eax,11111111h\n  call phex32\n"
        "  xor ebx,ebx\n  mov bx,OFFSET table\n  mov esi,3\n  mov eax,[ebx+esi*4]\n"
        "  call phex32\n"
        "  mov cl,0F0h\n  movzx eax,cl\n  call phex32\n  movsx eax,cl\n  call phex32\n"
        "  mov ebx,100000\n  imul eax,ebx,3\n  call phex32\n"
        "  mov eax,-7\n  cdq\n  mov ecx,2\n  idiv ecx\n  call phex32\n"
        "  xor eax,eax\n  mov edx,80000000h\n  bt edx,31\n  setc al\n  call phex32\n"
        "  bsr eax,edx\n  call phex32\n"
        "  mov eax,1\n  mov edx,0F0000000h\n  shld eax,edx,4\n  call phex32\n"
        "  mov di,OFFSET buf\n  mov eax,01010101h\n  mov cx,4\n  cld\n  rep stosd\n"
        "  mov eax,buf+12\n  call phex32\n"
        "  mov eax,5\n  pushad\n  xor eax,eax\n  popad\n  call phex32\n"
        "  mov ax,ds\n  mov fs,ax\n  mov bx,OFFSET table\n  mov eax,fs:[bx+4]\n"
        "  call phex32\n"
        "  xor eax,eax\n  mov ecx,10001h\n"
        "sum:\n  add eax,ecx\n  dec ecx\n  jnz sum\n  call phex32\n"
        "  cmp eax,eax\n  je over\n  DB 200 DUP (90h)\nover:\n"
        "  mov ax,4C07h\n  int 21h\n"
        "phex32 PROC NEAR\n  push eax\n  push cx\n  push dx\n  mov cx,8\n"
        "ph1:\n  rol eax,4\n  mov dl,al\n  and dl,0Fh\n  add dl,'0'\n  cmp dl,'9'\n"
        "  jbe ph2\n  add dl,7\nph2:\n  push eax\n  mov ah,2\n  int 21h\n  pop eax\n"
        "  loop ph1\n  mov dl,' '\n  mov ah,2\n  int 21h\n  pop dx\n  pop cx\n  pop eax\n"
        "  ret\nphex32 ENDP\nEND start\n";
    const std::string expected = "23456789 00000040 000000F0 FFFFFFF0 000493E0 FFFFFFFD "
                                 "00000001 0000001F 0000001F 01010101 00000005 00000020 "
                                 "80018001 ";
    build(source);
    load();
    EXPECT_EQ(machine_.run(10'000'000), Stop::Exited) << machine_.fault();
    EXPECT_EQ(machine_.exit_code(), 7);
    EXPECT_EQ(out_.str(), expected);

    const std::string dosrun = "'" + bin_dir() + "/dosrun'";
    EXPECT_EQ(run_in(dir_.path(), dosrun + " -s /dev/null prog.exe < /dev/null > out.txt"), 7);
    EXPECT_EQ(read_file(dir_ / "out.txt"), expected + "\n");

    EXPECT_EQ(run_in(dir_.path(), dosrun + " --cpu 8086 -q -s /dev/null prog.exe < /dev/null "
                                           "> out.txt 2> err.txt"),
              2);
    EXPECT_NE(read_file(dir_ / "err.txt").find("invalid instruction (66 B8)"), std::string::npos)
        << read_file(dir_ / "err.txt");
    EXPECT_EQ(run_in(dir_.path(), dosrun + " --cpu 87 prog.exe > out.txt 2> err.txt"), 1);
}

// A 32-bit address past the segment's 64 KB stops the program with a report, where the 386
// would raise a fault that DOS leaves unhandled.
TEST_F(ProgramTest, A32BitOffsetBeyondTheSegmentIsReported) {
    build(".MODEL SMALL\n.386\n.STACK 100h\n.CODE\nstart:\n  mov ebx,12345h\n"
          "  mov al,[ebx]\n  mov ax,4C00h\n  int 21h\nEND start\n");
    load();
    EXPECT_EQ(machine_.run(1000), Stop::Fault);
    EXPECT_EQ(machine_.fault().rfind("a 32-bit offset 00012345 lies beyond", 0), 0u)
        << machine_.fault();
    EXPECT_NE(machine_.fault().find(" at " + position()), std::string::npos) << machine_.fault();
}

// A window's Stop: another thread ends a run that has no budget to speak of, and a stop asked
// for before the run starts is not lost.
TEST(MachineStop, RequestStopEndsARunFromAnotherThread) {
    Machine machine;
    machine.reset();
    machine.memory().write8(kPspSegment, 0x100, 0xEB); // JMP $
    machine.memory().write8(kPspSegment, 0x101, 0xFE);
    std::thread stopper([&machine] { machine.request_stop(); });
    EXPECT_EQ(machine.run(std::numeric_limits<uint64_t>::max()), Stop::Requested);
    stopper.join();
    EXPECT_EQ(machine.regs().ip, 0x100);
    EXPECT_EQ(machine.run(1000), Stop::Budget) << "the request was used up";
}

// A console read through handle 0 that has to wait for the keys of its line goes on with them.
TEST_F(ProgramTest, HandleReadOfTheConsoleWaitsForItsLine) {
    build(small_program("buf DB 20 DUP('$')\n",
                        "  mov ah,3Fh\n  mov bx,0\n  mov cx,20\n  mov dx,OFFSET buf\n  int 21h\n"
                        "  mov ah,9\n  mov dx,OFFSET buf\n  int 21h\n"));
    load();
    EXPECT_EQ(machine_.run(1'000'000), Stop::WaitingForKey);
    machine_.press_key({'o', 0x18});
    EXPECT_EQ(machine_.run(1'000'000), Stop::WaitingForKey);
    machine_.press_key({'k', 0x25});
    machine_.press_key({0x0D, 0x1C});
    EXPECT_EQ(machine_.run(1'000'000), Stop::Exited) << machine_.fault();
    EXPECT_EQ(machine_.video().text_dump(), screen({"ok", "ok"}));
}

// A program that takes INT 09h over: its handler reads port 60h, counts the keys pressed,
// remembers the last code and chains to the BIOS, which puts the key in the buffer for INT 16h.
TEST_F(ProgramTest, AProgramsOwnKeyboardHandlerHearsPressesAndReleases) {
    build(".MODEL SMALL\n.STACK 100h\n.CODE\n"
          "old9 DD ?\nlast DB 0\nmakes DB '0'\n"
          "kbd PROC FAR\n  push ax\n  in al,60h\n  mov cs:last,al\n  test al,80h\n"
          "  jnz chain\n  inc cs:makes\nchain:\n  pop ax\n  jmp dword ptr cs:old9\nkbd ENDP\n"
          "start:\n  mov ax,3509h\n  int 21h\n  mov word ptr cs:old9,bx\n"
          "  mov word ptr cs:old9+2,es\n  push cs\n  pop ds\n  mov dx,OFFSET kbd\n"
          "  mov ax,2509h\n  int 21h\n"
          "next:\n  mov ah,0\n  int 16h\n  cmp al,1Bh\n  je released\n  mov dl,al\n"
          "  mov ah,2\n  int 21h\n  jmp next\n"
          "released:\n  cmp cs:last,81h\n  jne released\n"
          "  mov dl,cs:makes\n  mov ah,2\n  int 21h\n"
          "  lds dx,cs:old9\n  mov ax,2509h\n  int 21h\n"
          "  mov ax,4C00h\n  int 21h\nEND start\n");
    load();
    EXPECT_EQ(machine_.run(1'000'000), Stop::WaitingForKey);
    machine_.press_key({'a', 0x1E});
    machine_.release_key(0x1E);
    EXPECT_EQ(machine_.run(1'000'000), Stop::WaitingForKey);
    EXPECT_EQ(out_.str(), "a");
    machine_.press_key({0x1B, 0x01});
    EXPECT_EQ(machine_.run(1'000'000), Stop::Budget) << "Escape read; its release not yet";
    machine_.release_key(0x01);
    EXPECT_EQ(machine_.run(1'000'000), Stop::Exited) << machine_.fault();
    EXPECT_EQ(out_.str(), "a2");
    EXPECT_EQ(machine_.memory().read16(0, 0x09 * 4 + 2), kVectorStubSegment);
}
