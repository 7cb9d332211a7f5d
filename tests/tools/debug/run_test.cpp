// Running programs: T, P and G on code entered with A, breakpoints, the end of a program,
// programs built by the project's own mk and on (the end-to-end course programs among them), and
// the debug program itself over pipes.
#include "session_script.h"
#include "toolchain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace velkor::debug;
using namespace velkor::debug::testing;
namespace fs = std::filesystem;

namespace {

// Prints "Hi" with INT 21h/09 and ends with exit code 3.
const std::string kHelloProgram = "a 100\n"
                                  "mov ah,9\n"
                                  "mov dx,110\n"
                                  "int 21\n"
                                  "mov ax,4c03\n"
                                  "int 21\n"
                                  "\n"
                                  "e 110 'Hi$'\n";

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(Run, GoRunsToTheEndAndThenWantsAReload) {
    Script s(kHelloProgram + "g\ng\n");
    const std::string out = s.run();
    EXPECT_NE(out.find("-Hi\nProgram terminated normally (03)\n-"), std::string::npos) << out;
    EXPECT_NE(out.find("Program terminated; reload it with L\n"), std::string::npos) << out;
}

TEST(Run, TraceShowsEachStepAndProceedStepsOverTheCall) {
    // 100: CALL 108; 103: INT 20 ... 108: INC BX; RET
    Script s("a 100\ncall 108\nint 20\n\na 108\ninc bx\nret\n\nt\nt\nr ip\n100\np\n");
    const std::string out = s.run();
    // T enters the call, then executes INC BX.
    EXPECT_NE(out.find("IP=0108   NV UP EI PL NZ NA PO NC\n0F00:0108 43            INC     BX"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("AX=0000  BX=0001"), std::string::npos) << out;
    // P from 100 runs the whole call and stops after it, BX incremented once more.
    EXPECT_NE(out.find("AX=0000  BX=0002  CX=0000"), std::string::npos) << out;
    EXPECT_NE(out.find("IP=0103   NV UP EI PL NZ NA PO NC\n0F00:0103 CD20          INT     20"),
              std::string::npos)
        << out;
}

TEST(Run, ProceedRunsALoopToItsEnd) {
    Script s("a 100\nmov cx,3\ninc bx\nloop 103\nint 20\n\nt 2\np\n");
    const std::string out = s.run();
    EXPECT_NE(out.find("AX=0000  BX=0003  CX=0000"), std::string::npos) << out;
    EXPECT_NE(out.find("IP=0106   NV UP EI PL NZ NA PE NC\n0F00:0106 CD20          INT     20"),
              std::string::npos)
        << out;
}

TEST(Run, HaltStopsAndAnUnsupportedInterruptIsNotedOnItsOwnLine) {
    Script s("a 100\nmov dl,2a\nmov ah,2\nint 21\nhlt\nint 33\nint 20\n\ng\ng\n");
    const std::string out = s.run();
    EXPECT_NE(out.find("-*\nAX=022A"), std::string::npos) << out;
    EXPECT_NE(out.find("IP=0107   NV UP EI PL NZ NA PO NC\n0F00:0107 CD33          INT     33"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("-[debug: INT 33h is not supported; ignored]\n"
                       "Program terminated normally (00)\n"),
              std::string::npos)
        << out;
}

TEST(Run, DivideErrorEndsTheProgram) {
    Script s("a 100\nmov ax,1\nmov bl,0\ndiv bl\nint 20\n\ng\n");
    EXPECT_NE(s.run().find("-Divide overflow\nProgram terminated normally (FF)\n"),
              std::string::npos);
}

TEST(Run, AProgramGoneWrongStopsWithWhatHappenedAndWhere) {
    struct Case {
        const char* script;
        const char* report;
    };
    const Case cases[] = {
        {"e 100 ea 00 00 00 00\ng\n", // JMP 0000:0000
         "-Program stopped: execution reached the interrupt vector table and BIOS data area at "
         "0000:0000\nAX="},
        {"a 100\nmov sp,20\npush ax\njmp 103\n\ng\n",
         "-Program stopped: the stack wrapped around past SS:0000 at 0F00:0104\nAX="},
        // A 64 KB stack set up with SP = 0: its first push goes to FFFE, as it should.
        {"a 100\nmov sp,0\npush ax\npush ax\nint 20\n\ng\n", "-Program terminated normally (00)\n"},
    };
    for (const Case& c : cases) {
        Script s(c.script);
        const std::string out = s.run();
        EXPECT_NE(out.find(c.report), std::string::npos) << out;
    }
}

TEST(Run, GoStopsAtABreakpointAndPutsTheCodeBack) {
    Script s(kHelloProgram + "g 105\nu 105 l 1\ng\n");
    const std::string out = s.run();
    EXPECT_NE(out.find("IP=0105   NV UP EI PL NZ NA PO NC\n0F00:0105 CD21          INT     21"),
              std::string::npos)
        << out;
    EXPECT_EQ(count(out, "0F00:0105 CD21          INT     21\n"), 2u)
        << "the breakpoint's INT 3 is gone again:\n"
        << out;
    EXPECT_NE(out.find("Hi\nProgram terminated normally (03)"), std::string::npos) << out;
}

TEST(Run, BufferedInputComesFromTheSameInputAsTheCommands) {
    // Reads a line into 200 (INT 21h/0A), then prints it back with INT 21h/09 after a '$'.
    Script s("a 100\n"
             "mov ah,a\nmov dx,200\nint 21\n"
             "mov bl,[201]\nmov bh,0\nmov byte ptr [bx+202],24\n"
             "mov ah,9\nmov dx,202\nint 21\n"
             "int 20\n\n"
             "e 200 10\n"
             "g\n"
             "typed text\n"
             "r\n");
    const std::string out = s.run();
    EXPECT_NE(out.find("typed text\nProgram terminated normally (00)\n-AX="), std::string::npos)
        << out;
}

TEST(Run, ExeBuiltByMkAndOnRunsUnderG) {
    ScratchDir dir("run");
    {
        std::ofstream src(dir / "greet.asm");
        src << ".MODEL SMALL\n.STACK 100h\n.DATA\nmsg DB 'Hello from mk$'\n.CODE\nstart:\n"
               "  mov ax,@data\n  mov ds,ax\n  mov ah,9\n  mov dx,OFFSET msg\n  int 21h\n"
               "  mov ax,4C05h\n  int 21h\nEND start\n";
    }
    ASSERT_TRUE(build_with_mk_and_on(dir.path(), "greet"));
    Script s("g\n");
    s.session.start((dir / "greet.exe").string(), "");
    EXPECT_EQ(s.run(), "-Hello from mk\nProgram terminated normally (05)\n-\n");
}

TEST(Run, ProgramBuiltByMkAndOnWritesAFileAndReadsItBack) {
    ScratchDir dir("files");
    {
        // Creates NOTES.TXT, writes a line, opens it again, reads it and shows it on handle 1;
        // any failed call ends with the error code as the exit code.
        std::ofstream src(dir / "notes.asm");
        src << ".MODEL SMALL\n.STACK 100h\n.DATA\n"
               "fname DB 'C:\\notes.txt',0\n"
               "msg DB 'saved line',13,10\nmsglen EQU $ - msg\n"
               "buf DB 40 DUP(0)\nhandle DW ?\n"
               ".CODE\nstart:\n"
               "  mov ax,@data\n  mov ds,ax\n"
               "  mov ah,3Ch\n  mov cx,0\n  mov dx,OFFSET fname\n  int 21h\n  jc fail\n"
               "  mov bx,ax\n  mov ah,40h\n  mov cx,msglen\n  mov dx,OFFSET msg\n  int 21h\n"
               "  jc fail\n  mov ah,3Eh\n  int 21h\n"
               "  mov ax,3D00h\n  mov dx,OFFSET fname\n  int 21h\n  jc fail\n"
               "  mov handle,ax\n  mov bx,ax\n  mov ah,3Fh\n  mov cx,40\n"
               "  mov dx,OFFSET buf\n  int 21h\n  jc fail\n"
               "  mov cx,ax\n  mov bx,1\n  mov ah,40h\n  int 21h\n"
               "  mov bx,handle\n  mov ah,3Eh\n  int 21h\n"
               "  mov ax,4C00h\n  int 21h\n"
               "fail:\n  mov ah,4Ch\n  int 21h\nEND start\n";
    }
    ASSERT_TRUE(build_with_mk_and_on(dir.path(), "notes"));
    Script s("g\n");
    s.session.set_working_folder(dir.path().string());
    s.session.start((dir / "notes.exe").string(), "");
    EXPECT_EQ(s.run(), "-saved line\nProgram terminated normally (00)\n-\n");
    EXPECT_EQ(read_file(dir / "NOTES.TXT"), "saved line\r\n");
}

TEST(Run, TheProgramLoadsANamedComAndTalksOverPipes) {
    ScratchDir dir("pipe");
    {
        // The tail's first word, read from the PSP's FCB at 5Dh, then the end with code 07.
        std::ofstream com(dir / "echo.com", std::ios::binary);
        const unsigned char code[] = {0xB4, 0x02, 0x8A, 0x16, 0x5D, 0x00, 0xCD, 0x21, // putchar
                                      0xB8, 0x07, 0x4C, 0xCD, 0x21};                  // exit 7
        com.write(reinterpret_cast<const char*>(code), sizeof code);
    }
    ASSERT_EQ(run_in(dir.path(),
                     "printf 'g\\nq\\n' | '" + bin_dir() + "/debug' echo.com zebra > out.txt 2>&1"),
              0);
    EXPECT_EQ(read_file(dir / "out.txt"), "-Z\nProgram terminated normally (07)\n-");
}

// --limit bounds each G of a script; a wrong count is refused before anything runs.
TEST(Run, TheLimitOnTheCommandLineEndsAnEndlessLoopEachG) {
    ScratchDir dir("limit");
    {
        std::ofstream com(dir / "loop.com", std::ios::binary);
        const unsigned char code[] = {0xEB, 0xFE}; // JMP $
        com.write(reinterpret_cast<const char*>(code), sizeof code);
    }
    const std::string debug = "'" + bin_dir() + "/debug'";
    ASSERT_EQ(run_in(dir.path(),
                     "printf 'g\ng\nq\n' | " + debug + " --limit 5000 loop.com > out.txt 2>&1"),
              0);
    const std::string out = read_file(dir / "out.txt");
    EXPECT_EQ(count(out, "Program stopped after 5000 instructions (G continues)\n"), 2) << out;
    EXPECT_EQ(count(out, "0F00:0100 EBFE"), 2) << "where it stopped, each time: " << out;
    for (const char* count : {"0", "-3", "12x"})
        EXPECT_EQ(run_in(dir.path(), "printf 'q\n' | " + debug + " --limit " + count +
                                         " loop.com > bad.txt 2>&1"),
                  1)
            << count;
    EXPECT_NE(read_file(dir / "bad.txt").find("--limit takes a number"), std::string::npos);
}

// A line a program reads with INT 21h/0Ah is shown once: echoed by the debugger for piped input,
// left to the console when one shows what is typed (the IDE's debug window).
TEST(Run, ALineReadByTheProgramIsShownOnce) {
    ScratchDir dir("line");
    {
        std::ofstream com(dir / "line.com", std::ios::binary);
        std::string code = {'\xB4', '\x0A', '\xBA', '\x20', '\x01', '\xCD', '\x21', // read a line
                            '\xB8', '\x00', '\x4C', '\xCD', '\x21'};                // exit 0
        code.resize(0x20, '\0');
        code += std::string{'\x10', '\0'} + std::string(0x10, '\0'); // buffer at 0120h
        com << code;
    }
    struct Case {
        const char* options;
        size_t shown;
    };
    for (const Case& c : {Case{"", 1}, Case{"--console ", 0}}) {
        ASSERT_EQ(run_in(dir.path(), "printf 'g\\nzebra\\nq\\n' | '" + bin_dir() + "/debug' " +
                                         c.options + "line.com > out.txt 2>&1"),
                  0);
        const std::string out = read_file(dir / "out.txt");
        size_t shown = 0;
        for (size_t at = out.find("zebra"); at != std::string::npos; at = out.find("zebra", at + 1))
            ++shown;
        EXPECT_EQ(shown, c.shown) << c.options << out;
        EXPECT_NE(out.find("Program terminated normally (00)"), std::string::npos) << out;
    }
}

TEST(Run, AFolderNamedAsTheProgramEndsWithAMessageAndStatusOne) {
    ScratchDir dir("folder");
    std::filesystem::create_directory(dir / "x.exe");
    EXPECT_EQ(run_in(dir.path(), "'" + bin_dir() + "/debug' x.exe < /dev/null > out.txt 2>&1"), 1);
    EXPECT_EQ(read_file(dir / "out.txt"), "cannot read x.exe: it is a folder\n");
}

namespace {

struct CourseProgram {
    const char* name;
    bool com = false;
};

class CoursePrograms : public ::testing::TestWithParam<CourseProgram> {};

} // namespace

// The end-to-end course programs, built by mk and on and run under G: what they print must be
// what they print in DOSBox.
TEST_P(CoursePrograms, PrintUnderGWhatTheyPrintInDos) {
    const CourseProgram& p = GetParam();
    const fs::path programs = fs::path(VELKOR_E2E_PROGRAMS);
    ScratchDir dir(std::string("course-") + p.name);
    fs::copy_file(programs / (std::string(p.name) + ".asm"), dir / (std::string(p.name) + ".asm"));
    ASSERT_TRUE(build_with_mk_and_on(dir.path(), p.name, p.com));
    Script s("g\n");
    s.session.start((dir / (std::string(p.name) + (p.com ? ".com" : ".exe"))).string(), "");
    const std::string out = s.run();
    std::string expected = read_file(programs / (std::string(p.name) + ".txt"));
    std::erase(expected, '\r');
    // The debugger ends an unfinished last line before its own message.
    if (!expected.empty() && !expected.ends_with('\n'))
        expected += '\n';
    ASSERT_TRUE(out.starts_with("-")) << out;
    const size_t end = out.find("Program terminated normally");
    ASSERT_NE(end, std::string::npos) << out;
    EXPECT_EQ(out.substr(1, end - 1), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CoursePrograms,
    ::testing::Values(CourseProgram{"hello"}, CourseProgram{"arith"}, CourseProgram{"procs"},
                      CourseProgram{"strings"}, CourseProgram{"segments"},
                      CourseProgram{"duptable"}, CourseProgram{"groups"}, CourseProgram{"simpseg"},
                      CourseProgram{"later"}, CourseProgram{"macros"}, CourseProgram{"arith386"},
                      CourseProgram{"tinyseg", true}, CourseProgram{"comprog", true}),
    [](const ::testing::TestParamInfo<CourseProgram>& row) { return row.param.name; });
