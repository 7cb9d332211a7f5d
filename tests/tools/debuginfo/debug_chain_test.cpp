// The debug information through the real tools as the IDE runs them: mk -g writes line numbers
// and named places into the object, on carries them into NAME.dbg (read back here) and into the
// map's line-number section. INCLUDE files, macro calls, data inside code, several objects, a
// .COM program, and objects without the records.
#include "debuginfo/debug_info.h"
#include "debugsession/debug_session.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace velkor::debuginfo;

namespace {

namespace fs = std::filesystem;

// A procedure, data, a STRUC variable, an INCLUDE file with code, a macro called twice, bytes of
// data between instructions and a FAR procedure. Line numbers matter: the rows below name them.
const char* kMain = "print   macro text\n"              // 1
                    "        mov dx, offset text\n"     // 2
                    "        mov ah, 9\n"               // 3
                    "        int 21h\n"                 // 4
                    "        endm\n"                    // 5
                    "student struc\n"                   // 6
                    "        sname db 8 dup (?)\n"      // 7
                    "        age   dw ?\n"              // 8
                    "student ends\n"                    // 9
                    "data    segment\n"                 // 10
                    "msg     db 'Hello$'\n"             // 11
                    "nums    dw 10 dup (0)\n"           // 12
                    "one     student <>\n"              // 13
                    "data    ends\n"                    // 14
                    "stack   segment stack\n"           // 15
                    "        dw 64 dup (?)\n"           // 16
                    "stack   ends\n"                    // 17
                    "code    segment\n"                 // 18
                    "        assume cs:code, ds:data\n" // 19
                    "start:  mov ax, data\n"            // 20
                    "        mov ds, ax\n"              // 21
                    "        print msg\n"               // 22
                    "        call newline\n"            // 23
                    "        print msg\n"               // 24
                    "        call far ptr farp\n"       // 25
                    "        mov ax, 4c00h\n"           // 26
                    "        int 21h\n"                 // 27
                    "crlf    db 13, 10, '$'\n"          // 28
                    "        include io.inc\n"          // 29
                    "farp    proc far\n"                // 30
                    "        ret\n"                     // 31
                    "farp    endp\n"                    // 32
                    "code    ends\n"                    // 33
                    "        end start\n";              // 34

const char* kInclude = "; helpers kept apart\n" // 1
                       "newline proc near\n"    // 2
                       "        mov dl, 13\n"   // 3
                       "        mov ah, 2\n"    // 4
                       "        int 21h\n"      // 5
                       "        ret\n"          // 6
                       "newline endp\n";        // 7

class DebugChain : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("VELKOR_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        bin_ = bin;
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Runs a tool in the test folder.
    int run(const std::string& tool, const std::string& args) {
        const std::string command =
            "cd '" + dir_.string() + "' && '" + bin_ + "/" + tool + "' " + args + " > out.txt 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string install() const { return "'" + bin_ + "/'"; }
    DebugInfo debug_info(const std::string& name) {
        std::string error;
        auto info = read_debug_info(dir_ / name, error);
        EXPECT_TRUE(info) << error;
        return info ? *info : DebugInfo{};
    }

    std::string bin_;
    velkor::testing::ScratchDir scratch_{
        std::string("debug-chain-") +
        ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    fs::path dir_ = scratch_.path();
};

struct Row {
    std::string file;
    int line;
    uint16_t paragraph, begin;
    uint32_t end;
};

std::vector<Row> rows_of(const DebugInfo& info) {
    std::vector<Row> rows;
    for (const LineCode& l : info.lines)
        rows.push_back({info.files.at(l.file), l.line, l.paragraph, l.begin, l.end});
    return rows;
}

void expect_rows(const DebugInfo& info, const std::vector<Row>& expected) {
    const std::vector<Row> rows = rows_of(info);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const Row& e = expected[i];
        EXPECT_TRUE(r.file == e.file && r.line == e.line && r.paragraph == e.paragraph &&
                    r.begin == e.begin && r.end == e.end)
            << "row " << i << ": " << r.file << "(" << r.line << ") " << r.paragraph << ":"
            << r.begin << ".." << r.end << ", expected " << e.file << "(" << e.line << ") "
            << e.paragraph << ":" << e.begin << ".." << e.end;
    }
}

} // namespace

TEST_F(DebugChain, LinesAndSymbolsOfTheBuildForm) {
    write("hello.asm", kMain);
    write("io.inc", kInclude);
    ASSERT_EQ(run("mk", install() + " hello -g"), 0) << read("hello.log");
    ASSERT_EQ(run("on", install() + " hello"), 0) << read("hello.lng");
    const DebugInfo info = debug_info("hello.dbg");

    EXPECT_EQ(info.files, (std::vector<std::string>{"hello.asm", "io.inc"}));
    EXPECT_EQ(info.segments,
              (std::vector<Segment>{
                  {"DATA", "-", 0x0, 0x24}, {"STACK", "-", 0x3, 0x80}, {"CODE", "-", 0xB, 0x2B}}));
    // Each macro call is one row of its own line; the data at 20h ends line 27's code; the
    // included procedure's lines are in io.inc.
    expect_rows(info, {{"hello.asm", 20, 0xB, 0x00, 0x03},
                       {"hello.asm", 21, 0xB, 0x03, 0x05},
                       {"hello.asm", 22, 0xB, 0x05, 0x0C},
                       {"hello.asm", 23, 0xB, 0x0C, 0x0F},
                       {"hello.asm", 24, 0xB, 0x0F, 0x16},
                       {"hello.asm", 25, 0xB, 0x16, 0x1B},
                       {"hello.asm", 26, 0xB, 0x1B, 0x1E},
                       {"hello.asm", 27, 0xB, 0x1E, 0x20},
                       {"hello.asm", 31, 0xB, 0x2A, 0x2B},
                       {"io.inc", 3, 0xB, 0x23, 0x25},
                       {"io.inc", 4, 0xB, 0x25, 0x27},
                       {"io.inc", 5, 0xB, 0x27, 0x29},
                       {"io.inc", 6, 0xB, 0x29, 0x2A}});

    const std::vector<Symbol> expected = {
        {SymbolKind::Segment, "DATA", 0x0, 0x00, "segment", 0x24, 1},
        {SymbolKind::Segment, "STACK", 0x3, 0x00, "segment", 0x80, 1},
        {SymbolKind::Segment, "CODE", 0xB, 0x00, "segment", 0x2B, 1},
        {SymbolKind::Variable, "MSG", 0x0, 0x00, "byte", 1, 6},     // a string
        {SymbolKind::Variable, "NUMS", 0x0, 0x06, "word", 2, 10},   // a DUP array
        {SymbolKind::Variable, "ONE", 0x0, 0x1A, "STUDENT", 10, 1}, // a STRUC variable
        {SymbolKind::Variable, "CRLF", 0xB, 0x20, "byte", 1, 3},
        {SymbolKind::Label, "START", 0xB, 0x00, "near", 0, 1},
        {SymbolKind::Procedure, "NEWLINE", 0xB, 0x23, "near", 7, 1},
        {SymbolKind::Procedure, "FARP", 0xB, 0x2A, "far", 1, 1},
    };
    EXPECT_EQ(info.symbols.size(), expected.size());
    for (const Symbol& want : expected) {
        const auto found = std::find_if(info.symbols.begin(), info.symbols.end(),
                                        [&](const Symbol& s) { return s.name == want.name; });
        ASSERT_NE(found, info.symbols.end()) << want.name;
        EXPECT_EQ(*found, want) << want.name << ": " << symbol_kind_name(found->kind) << " "
                                << found->paragraph << ":" << found->offset << " " << found->type
                                << " " << found->size << " " << found->count;
    }

    // The map's line-number section: a block for each source file, four pairs a row.
    ASSERT_EQ(run("on", "hello.obj -o map.exe -map hello.map"), 0) << read("out.txt");
    const std::string map = read("hello.map");
    EXPECT_NE(
        map.find("Line numbers for hello.obj(hello.asm) segment CODE\r\n\r\n"
                 "    20 000B:0000       21 000B:0003       22 000B:0005       23 000B:000C\r\n"
                 "    24 000B:000F       25 000B:0016       26 000B:001B       27 000B:001E\r\n"
                 "    31 000B:002A\r\n"),
        std::string::npos)
        << map;
    EXPECT_NE(
        map.find("Line numbers for hello.obj(io.inc) segment CODE\r\n\r\n"
                 "     3 000B:0023        4 000B:0025        5 000B:0027        6 000B:0029\r\n"),
        std::string::npos)
        << map;
}

TEST_F(DebugChain, WithoutTheOptionTheProgramIsTheSameAndHasNoDebugFile) {
    write("hello.asm", kMain);
    write("io.inc", kInclude);
    ASSERT_EQ(run("mk", install() + " hello -l -g"), 0) << read("hello.log");
    EXPECT_TRUE(fs::exists(dir_ / "hello.lst"));
    ASSERT_EQ(run("on", "hello.obj -o debug.exe -map debug.map"), 0) << read("out.txt");
    const std::string with_records = read("hello.obj");
    ASSERT_TRUE(fs::exists(dir_ / "debug.dbg"));

    ASSERT_EQ(run("mk", install() + " hello"), 0) << read("hello.log");
    EXPECT_LT(read("hello.obj").size(), with_records.size());
    write("plain.dbg", "an old debug file of an earlier build");
    ASSERT_EQ(run("on", "hello.obj -o plain.exe -map plain.map"), 0) << read("out.txt");
    // The records change nothing in the program; without them there is no debug file (an old
    // one is removed) and no line-number section.
    EXPECT_EQ(read("plain.exe"), read("debug.exe"));
    EXPECT_FALSE(fs::exists(dir_ / "plain.dbg"));
    EXPECT_EQ(read("plain.map").find("Line numbers"), std::string::npos);
    EXPECT_NE(read("debug.map").find("Line numbers"), std::string::npos);
}

// A macro that calls another is one line: the outermost call's, in the file that holds it.
TEST_F(DebugChain, NestedMacroCallsBelongToTheOutermostCallInItsFile) {
    write("nest.asm", "outer   macro\n"           // 1
                      "        inner\n"           // 2
                      "        nop\n"             // 3
                      "        endm\n"            // 4
                      "inner   macro\n"           // 5
                      "        mov ax, 1\n"       // 6
                      "        endm\n"            // 7
                      "code    segment\n"         // 8
                      "        assume cs:code\n"  // 9
                      "start:  outer\n"           // 10
                      "        include mac.inc\n" // 11
                      "        mov ax, 4c00h\n"   // 12
                      "        int 21h\n"         // 13
                      "code    ends\n"            // 14
                      "        end start\n");     // 15
    write("mac.inc", "; a call from an included file\n"
                     "        outer\n");
    ASSERT_EQ(run("mk", install() + " nest -g"), 0) << read("nest.log");
    ASSERT_EQ(run("on", install() + " nest"), 0) << read("nest.lng");
    expect_rows(debug_info("nest.dbg"), {{"nest.asm", 10, 0x0, 0x0, 0x4},
                                         {"nest.asm", 12, 0x0, 0x8, 0xB},
                                         {"nest.asm", 13, 0x0, 0xB, 0xD},
                                         {"mac.inc", 2, 0x0, 0x4, 0x8}});
}

TEST_F(DebugChain, SeveralObjectsBringTheirFilesAndLinesTogether) {
    write("main.asm", "extrn show:near\n"
                      "code segment public\n"
                      "  assume cs:code\n"
                      "start: call show\n"
                      "  mov ax, 4c00h\n"
                      "  int 21h\n"
                      "code ends\n"
                      "stack segment stack\n"
                      "  dw 32 dup (?)\n"
                      "stack ends\n"
                      "end start\n");
    write("sub.asm", "public show\n"
                     "code segment public\n"
                     "  assume cs:code\n"
                     "show proc near\n"
                     "  mov dl, 'A'\n"
                     "  ret\n"
                     "show endp\n"
                     "code ends\n"
                     "end\n");
    ASSERT_EQ(run("mk", "-g main.asm"), 0) << read("out.txt");
    ASSERT_EQ(run("mk", "-g sub.asm"), 0) << read("out.txt");
    ASSERT_EQ(run("on", "main.obj sub.obj -o prog.exe"), 0) << read("out.txt");
    const DebugInfo info = debug_info("prog.dbg");
    EXPECT_EQ(info.files, (std::vector<std::string>{"main.asm", "sub.asm"}));
    // main's code is 8 bytes; sub's part of CODE starts at the next paragraph (10h).
    expect_rows(info, {{"main.asm", 4, 0x0, 0x0, 0x3},
                       {"main.asm", 5, 0x0, 0x3, 0x6},
                       {"main.asm", 6, 0x0, 0x6, 0x8},
                       {"sub.asm", 5, 0x0, 0x10, 0x12},
                       {"sub.asm", 6, 0x0, 0x12, 0x13}});
    const auto show = std::find_if(info.symbols.begin(), info.symbols.end(),
                                   [](const Symbol& s) { return s.name == "SHOW"; });
    ASSERT_NE(show, info.symbols.end());
    EXPECT_EQ(*show, (Symbol{SymbolKind::Procedure, "SHOW", 0x0, 0x10, "near", 3, 1}));
    // The segment both objects have a part of is named once, whole.
    EXPECT_EQ(std::count_if(info.symbols.begin(), info.symbols.end(),
                            [](const Symbol& s) { return s.name == "CODE"; }),
              1);
}

TEST_F(DebugChain, ComProgramKeepsParagraphsFromTheImageStart) {
    write("tiny.asm", "code segment\n"
                      "  assume cs:code, ds:code\n"
                      "  org 100h\n"
                      "start: mov dx, offset msg\n"
                      "  mov ah, 9\n"
                      "  int 21h\n"
                      "  .if ah == 9\n"
                      "  ret\n"
                      "  .endif\n"
                      "  ret\n"
                      "msg db 'hi$'\n"
                      "code ends\n"
                      "end start\n");
    ASSERT_EQ(run("mk", "-g tiny.asm"), 0) << read("out.txt");
    ASSERT_EQ(run("on", "-com tiny.obj"), 0) << read("out.txt");
    const DebugInfo info = debug_info("tiny.dbg");
    expect_rows(info, {{"tiny.asm", 4, 0x0, 0x100, 0x103},
                       {"tiny.asm", 5, 0x0, 0x103, 0x105},
                       {"tiny.asm", 6, 0x0, 0x105, 0x107},
                       {"tiny.asm", 7, 0x0, 0x107, 0x10C},
                       {"tiny.asm", 8, 0x0, 0x10C, 0x10D},
                       {"tiny.asm", 10, 0x0, 0x10D, 0x10E}});
    // The labels .IF generates are the assembler's, not the program's.
    std::vector<std::string> names;
    for (const Symbol& s : info.symbols)
        names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"CODE", "START", "MSG"}));
    const auto msg = std::find_if(info.symbols.begin(), info.symbols.end(),
                                  [](const Symbol& s) { return s.name == "MSG"; });
    ASSERT_NE(msg, info.symbols.end());
    EXPECT_EQ(*msg, (Symbol{SymbolKind::Variable, "MSG", 0x0, 0x10E, "byte", 1, 3}));
}

// The debug file drives a debug session on the program it was written for: a breakpoint on a
// source line stops there, Step Into enters the included procedure, Step Out returns to the
// next line, a macro call is stepped over as one line; a variable is where its symbol says.
TEST_F(DebugChain, TheSessionStopsOnTheLinesOfTheDebugFile) {
    using namespace velkor::debugsession;
    write("hello.asm", kMain);
    write("io.inc", kInclude);
    ASSERT_EQ(run("mk", install() + " hello -g"), 0) << read("hello.log");
    ASSERT_EQ(run("on", install() + " hello"), 0) << read("hello.lng");
    const DebugInfo info = debug_info("hello.dbg");

    DebugSession session;
    std::ostringstream screen;
    session.machine().dos().set_mirror(&screen);
    session.machine().dos().set_working_folder(dir_);
    std::string error;
    ASSERT_TRUE(session.load(dir_ / "hello.exe", "", {}, error)) << error;
    session.set_line_map(line_map_of(info).relocated(session.image_segment()));
    EXPECT_EQ(session.current_line(), (SourceLine{"hello.asm", 20}));

    ASSERT_NE(session.add_line_breakpoint("hello.asm", 23).id, 0u);
    EXPECT_EQ(session.continue_run().kind, StopKind::Breakpoint);
    EXPECT_EQ(session.current_line(), (SourceLine{"hello.asm", 23}));
    EXPECT_EQ(session.step_into().kind, StopKind::StepDone);
    EXPECT_EQ(session.current_line(), (SourceLine{"io.inc", 3}));
    EXPECT_EQ(session.step_out().kind, StopKind::StepDone);
    EXPECT_EQ(session.current_line(), (SourceLine{"hello.asm", 24}));
    EXPECT_EQ(session.step_over().kind, StopKind::StepDone); // the macro call, whole
    EXPECT_EQ(session.current_line(), (SourceLine{"hello.asm", 25}));

    const auto msg = std::find_if(info.symbols.begin(), info.symbols.end(),
                                  [](const Symbol& s) { return s.name == "MSG"; });
    ASSERT_NE(msg, info.symbols.end());
    const auto segment = static_cast<uint16_t>(session.image_segment() + msg->paragraph);
    std::string text;
    for (uint16_t i = 0; i < msg->count; ++i)
        text += static_cast<char>(session.machine().memory().read8(segment, msg->offset + i));
    EXPECT_EQ(text, "Hello$");
}
