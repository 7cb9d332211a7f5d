// Macros and repeat blocks: the bytes expansions produce (arguments, &, <>, !, %, defaults,
// LOCAL, EXITM, PURGE, macros defining macros, recursion, REPT/IRP/IRPC/WHILE), messages that
// point at the line of the call, and runaway expansions that end with a message.
#include "assemble_helpers.h"
#include "scratch_dir.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velkor::mk::test {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;

// The body inside a code segment: body line k is line k + 1 of the source.
std::string program(const std::string& body) {
    // The body must end with a newline, or its last line and CODE ENDS run together; every body in
    // this file ends with one.
    return "CODE SEGMENT\n" + body + "CODE ENDS\nEND\n";
}

// Collects, in listing order, the text of every listing row tagged with the given source line.
// Lines produced by an expansion carry the line of the call, so for a call line the result is the
// call itself followed by the expanded lines. A line with no rows gives an empty vector.
std::vector<std::string> listed_texts(const AssemblyResult& r, int line) {
    std::vector<std::string> texts;
    for (const auto& l : r.listing)
        if (l.line == line)
            texts.push_back(l.text);
    return texts;
}

// One expansion case: title labels a failing expectation, body is wrapped by program(), and bytes
// is the whole emitted output as text in the form emitted() returns it, two hex digits per byte
// separated by single blanks.
struct BytesCase {
    const char* title;
    const char* body;
    const char* bytes;
};

// Each case must assemble with no message at all and emit exactly its bytes, so a stray warning or
// an extra byte from an expansion also fails the case.
TEST(Macro, ExpansionsAssembleTheSubstitutedBody) {
    // Worked traces: with b:=<7>, 'm 1' binds a to 1 and fills b with 7, giving 01 07, then 'm 1,
    // 2' gives 01 02. For %, N*2+1 is 13, written as 13 in the default radix and as D under .RADIX
    // 16, and both read back as 13, so both calls emit 0D; %(N-1)*2 becomes A, read back as 10. In
    // the recursion case cnt 3 emits 3 and calls cnt %2, down to IF 0 GT 0 being false, giving 03
    // 02 01.
    const BytesCase cases[] = {
        {"arguments by position, blanks around them dropped",
         "m MACRO a, b\n db a, b\nENDM\n m 1 ,  2\n", "01 02"},
        {"a missing argument is blank, a default fills it",
         "m MACRO a, b:=<7>\n db a\n db b\nENDM\n m 1\n m 1, 2\n", "01 07 01 02"},
        {"without commas blanks separate arguments",
         "m MACRO a, b, c\n db a, b, c\nENDM\n m 1 2 3\n", "01 02 03"},
        {"blanks stay inside an argument that cannot be split",
         "one MACRO a\n db a\nENDM\ntwo MACRO a, b\n db a\n db 9\nENDM\n one 1 + 2\n two 1 + 2\n",
         "03 03 09"},
        {"angle brackets pass commas as one argument",
         "m MACRO list\n db list\nENDM\n m <1, 2, 3>\n", "01 02 03"},
        {"! escapes a character, nested brackets are kept",
         "m MACRO t\n db '&t&'\nENDM\n m <a!>b>\n m <x<y>>\n m a!,b\n",
         "61 3E 62 78 3C 79 3E 61 2C 62"},
        {"%expression becomes its value in the current radix",
         "N EQU 6\nm MACRO v\n db v\nENDM\n m %N*2+1\n .RADIX 16\n m %N*2+1\n m %(N-1)*2\n",
         "0D 0D 0A"},
        {"& joins a parameter to text; in quotes only marked names change",
         "m MACRO n\nlbl&n&: db '&n&', 'n'\n dw lbl&n\nENDM\n m 5\n", "35 6E 00 00"},
        {"a parameter is replaced as a whole word only",
         "aa EQU 4\nm MACRO a\n db a, 0Ah, aa\nENDM\n m 1\n", "01 0A 04"},
        {"VARARG takes the remaining arguments",
         "m MACRO first, rest:VARARG\n db first\n db rest\nENDM\n m 1, 2, 3\n", "01 02 03"},
        {"a text equate works in an expansion", "T EQU <3>\nm MACRO\n db T\nENDM\n m\n", "03"},
        {"parameters may be named like registers or NAME",
         "m MACRO ch, name\n mov dl, ch\n db name\nENDM\n m 'A', 2\n", "B2 41 02"},
        {"a macro named like an instruction wins over it",
         "push MACRO r\n db 0EEh\nENDM\n push ax\n", "EE"},
        {"a label before a call is defined at the call",
         "m MACRO\n nop\nENDM\n db 1\nhere: m\n dw here\n", "01 90 01 00"},
        {"a redefinition replaces the macro",
         "m MACRO\n db 1\nENDM\n m\nm MACRO\n db 2\nENDM\n m\n", "01 02"},
        {"PURGE, then a new definition",
         "m MACRO\n db 1\nENDM\n m\n PURGE m\nm MACRO\n db 2\nENDM\n m\n", "01 02"},
        {"a macro defines a macro",
         "outer MACRO nm, v\nnm MACRO\n db v\nENDM\nENDM\n outer one, 1\n outer two, 2\n two\n "
         "one\n",
         "02 01"},
        {"recursion ended by IF",
         "cnt MACRO n\n IF n GT 0\n db n\n cnt %(n-1)\n ENDIF\nENDM\n cnt 3\n", "03 02 01"},
        {"IFB and IFIDNI test arguments",
         "m MACRO a\n IFB <a>\n db 0\n ELSEIFIDNI <a>, <ax>\n db 0AAh\n ELSE\n db a\n ENDIF\nENDM\n"
         " m\n m 5\n m AX\n",
         "00 05 AA"},
        {"EXITM inside IF ends the expansion and closes the IF",
         "m MACRO x\n IF x\n db 1\n EXITM\n ENDIF\n db 2\nENDM\n"
         "IF 1\n m 1\nELSE\n db 9\nENDIF\n m 0\n",
         "01 02"},
        {"EXITM in a repeat block ends that block",
         "x = 0\nREPT 5\nx = x + 1\n IF x EQ 3\n EXITM\n ENDIF\n db x\nENDM\n", "01 02"},
        {"REPT, IRP, IRPC and the FOR/FORC spellings",
         "REPT 3\n db 7\nENDM\nIRP x, <1, 2>\n db x\nENDM\nFOR x, <3>\n db x\nENDM\n"
         "IRPC c, 45\n db c\nENDM\nFORC c, <6>\n db c\nENDM\n",
         "07 07 07 01 02 03 04 05 06"},
        {"a FOR parameter with a default; an empty list runs once",
         "FOR x:=<5>, <1, , 3>\n db x\nENDM\nFOR y:=<6>, <>\n db y\nENDM\n", "01 05 03 06"},
        {"a FOR with a default inside a macro body closes at its own ENDM",
         "m MACRO\nFOR x:=<4>, <1, >\n db x\nENDM\n db 9\nENDM\n m\n", "01 04 09"},
        {"REPT 0, and blocks nested in blocks",
         "REPT 0\n db 1\nENDM\nREPT 2\nIRP v, <8, 9>\n db v\nENDM\nENDM\n", "08 09 08 09"},
        {"WHILE tests its condition before each pass",
         "x = 1\nWHILE x LE 4\n db x\nx = x * 2\nENDM\nWHILE 0\n db 9\nENDM\n", "01 02 04"},
        {"ENDIF in a body being recorded inside IF stays in the body",
         "IF 1\nm MACRO\n IF 0\n db 1\n ENDIF\n db 2\nENDM\nENDIF\n m\n", "02"},
        {"macro words in a false block are skipped as text",
         "IF 0\nm MACRO\n db 1\nENDM\nREPT 3\n db 2\nENDM\nELSE\n db 5\nENDIF\n", "05"},
    };
    for (const auto& c : cases) {
        AssemblyResult r = assemble_text(program(c.body));
        EXPECT_THAT(message_lines(r), IsEmpty()) << c.title;
        EXPECT_EQ(emitted(r), c.bytes) << c.title;
    }
}

// A ;; comment is dropped from the recorded body, and a line that holds only one is dropped whole,
// while a single ; comment is kept and ;; inside quotes is plain text. The listing of the call
// line shows what was recorded.
TEST(Macro, DoubleSemicolonCommentsAreDroppedFromTheBody) {
    AssemblyResult r = assemble_text(program("m MACRO\n"
                                             " db 1 ;; private\n"
                                             " db 2 ; public\n"
                                             ";; a whole line\n"
                                             " db ';;'\n"
                                             "ENDM\n"
                                             " m\n")); // line 8
    EXPECT_THAT(message_lines(r), IsEmpty());
    EXPECT_THAT(listed_texts(r, 8), ElementsAre(" m", " db 1", " db 2 ; public", " db ';;'"));
}

TEST(Macro, LocalLabelsAreFreshInEachCallAndAgreeAcrossPasses) {
    AssemblyResult r = assemble_text(program("m MACRO\n"
                                             " LOCAL back, ahead\n"
                                             "back: jmp ahead\n"
                                             "ahead: jmp back\n"
                                             "ENDM\n"
                                             " m\n"    // 7
                                             " m\n")); // 8
    EXPECT_THAT(message_lines(r), IsEmpty());
    // The two expansions emit identical bytes even though their labels differ, because the jumps
    // in each expansion reach only that expansion's own two labels.
    EXPECT_EQ(emitted(r), "EB 01 90 EB FB EB 01 90 EB FB");
    EXPECT_THAT(listed_texts(r, 7), ElementsAre(" m", "??0000: jmp ??0001", "??0001: jmp ??0000"));
    EXPECT_THAT(listed_texts(r, 8), ElementsAre(" m", "??0002: jmp ??0003", "??0003: jmp ??0002"));
}

// Each call numbers its LOCAL names in the order declared, the unused ones too.
TEST(Macro, LocalNamesAreNumberedInTheOrderDeclared) {
    AssemblyResult r = assemble_text(program("m MACRO\n"
                                             " LOCAL first, unused, last\n"
                                             "last: jmp first\n"
                                             "first:\n"
                                             "ENDM\n"
                                             " m\n"    // 7
                                             " m\n")); // 8
    EXPECT_THAT(message_lines(r), IsEmpty());
    EXPECT_THAT(listed_texts(r, 7), ElementsAre(" m", "??0002: jmp ??0000", "??0000:"));
    EXPECT_THAT(listed_texts(r, 8), ElementsAre(" m", "??0005: jmp ??0003", "??0003:"));
}

// Expected message lines are compared whole, so a case fails on a missing, extra or reordered
// message.
struct MessageCase {
    const char* title;
    const char* body;
    std::vector<std::string> messages;
};

TEST(Macro, MessagesPointAtTheCall) {
    const MessageCase cases[] = {
        {"an error in the body is reported at the call",
         "m MACRO\n mov ax, nowhere\nENDM\n nop\n m\n",
         {"t.asm(6): error A2009: Symbol not defined (NOWHERE)"}},
        {"nested calls report at the outermost call",
         "inner MACRO\n mov ax, nowhere\nENDM\nouter MACRO\n inner\nENDM\n\n outer\n",
         {"t.asm(9): error A2009: Symbol not defined (NOWHERE)"}},
        {"a :REQ parameter left blank",
         "m MACRO a:REQ\n db a\nENDM\n m\n m < >\n m 1\n",
         {"t.asm(5): error A2117: Missing argument for required parameter (A)",
          "t.asm(6): error A2117: Missing argument for required parameter (A)"}},
        {"a FOR parameter with :REQ left blank",
         "FOR x:REQ, <1, >\n db x\nENDM\n",
         {"t.asm(2): error A2117: Missing argument for required parameter (X)"}},
        {"too many arguments",
         "m MACRO a\nENDM\n m 1, 2\n",
         {"t.asm(4): error A2116: Too many arguments to macro (M)"}},
        {"ENDM, EXITM and LOCAL outside a macro",
         "ENDM\nEXITM\nLOCAL x\n",
         {"t.asm(2): error A2118: ENDM without MACRO or repeat block",
          "t.asm(3): error A2119: EXITM outside of macro",
          "t.asm(4): error A2119: LOCAL outside of macro"}},
        {"LOCAL after other lines",
         "m MACRO\n nop\n LOCAL x\nENDM\n m\n",
         {"t.asm(6): error A2123: LOCAL must follow MACRO line"}},
        {"PURGE removes the macro; purging it again is an error",
         "m MACRO\nENDM\n PURGE m\n m\n PURGE m\n",
         {"t.asm(5): error A2105: Unknown instruction or directive (M)",
          "t.asm(6): error A2122: Not a macro (M)"}},
        {"a macro defined in a false block does not exist",
         "IF 0\nm MACRO\nENDM\nENDIF\n m\n",
         {"t.asm(6): error A2105: Unknown instruction or directive (M)"}},
        {"bad parameter lists and reserved names; their bodies are still skipped",
         "m MACRO a, a\n db 1\nENDM\nn MACRO 5\nENDM\np MACRO x:FOO\nENDM\nax MACRO\nENDM\n"
         "db MACRO\nENDM\n",
         {"t.asm(2): error A2121: Invalid macro parameter (A)",
          "t.asm(5): error A2121: Invalid macro parameter (5)",
          "t.asm(7): error A2121: Invalid macro parameter (X)",
          "t.asm(9): error A2016: Reserved word used as symbol (AX)",
          "t.asm(11): error A2016: Reserved word used as symbol (DB)"}},
        {"an IF left open by an expansion is closed with a message",
         "m MACRO\n IF 1\nENDM\n m\n db 1\n",
         {"t.asm(5): error A2110: IF block not closed by ENDIF"}},
        {"REPT needs a known count, not negative",
         "REPT later\n db 1\nENDM\nREPT -1\nENDM\nlater EQU 2\n",
         {"t.asm(2): error A2017: Forward reference illegal",
          "t.asm(5): error A2050: Value out of range"}},
    };
    for (const auto& c : cases) {
        AssemblyResult r = assemble_text(program(c.body));
        EXPECT_EQ(message_lines(r), c.messages) << c.title;
    }
}

TEST(Macro, BlockLeftOpenAtEndOfFileIsReported) {
    AssemblyResult r = assemble_text("CODE SEGMENT\n"
                                     " db 1\n"
                                     "m MACRO\n" // 3
                                     " db 2\n"
                                     "CODE ENDS\n"
                                     "END\n");
    EXPECT_THAT(message_lines(r),
                ElementsAre("t.asm(3): error A2120: Block not closed by ENDM (M)",
                            "t.asm(6): error A2085: End of file, no END directive",
                            "t.asm(6): error A2088: Open segments (CODE)"));
}

TEST(Macro, RunawayExpansionsEndWithAMessage) {
    const MessageCase cases[] = {
        {"endless recursion",
         "m MACRO\n m\nENDM\n m\n db 1\n",
         {"t.asm(5): error A2114: Macro nesting too deep (M)"}},
        {"recursion that doubles at each level",
         "m MACRO\n m\n m\nENDM\n m\n db 1\n",
         {"t.asm(6): error A2114: Macro nesting too deep (M)"}},
        {"a huge REPT",
         "REPT 1000000000\nx = 1\nENDM\n db 1\n",
         {"t.asm(2): error A2115: Macro expansion too large"}},
        {"a WHILE that never ends",
         "WHILE 1\nx = 1\nENDM\n db 1\n",
         {"t.asm(2): error A2115: Macro expansion too large"}},
        {"calls each within the limit that together would run for long",
         "REPT 99999\nx = 1\nENDM\nREPT 99999\nx = 1\nENDM\n"
         "REPT 99999\nx = 1\nENDM\nREPT 9\nx = 1\nENDM\n db 1\n",
         {"t.asm(8): error A2115: Macro expansion too large",
          "t.asm(11): error A2115: Macro expansion too large"}},
    };
    for (const auto& c : cases) {
        AssemblyResult r = assemble_text(program(c.body));
        // The list must match exactly, so a stopped recursion reports once rather than once for
        // each level it had reached.
        EXPECT_EQ(message_lines(r), c.messages) << c.title;
        EXPECT_EQ(emitted(r), "01") << c.title; // assembly goes on after the runaway call
    }
}

// Binding arguments counts like expanding lines: a macro of a thousand parameters called three
// hundred times stops being expanded once the calls together reach the limit of a pass.
TEST(Macro, ManyCallsOfAMacroWithManyParametersEndWithMessages) {
    // Builds 'm MACRO p0, p1, ..., p999' on one line, a body of one 'db 2', then 300 calls with no
    // arguments. Each call still binds all 1000 parameters, to blanks.
    std::string text = "m MACRO p0";
    for (int k = 1; k < 1000; ++k)
        text += ", p" + std::to_string(k);
    text += "\n db 2\nENDM\n";
    for (int call = 0; call < 300; ++call)
        text += " m\n";
    AssemblyResult r = assemble_text(program(text + " db 1\n"));
    const auto messages = message_lines(r);
    ASSERT_FALSE(messages.empty());
    EXPECT_LT(messages.size(), 300u); // the first calls were expanded
    // Every message must be the expansion-size message. The line prefix differs from call to call,
    // so only the end of each message is matched.
    for (const auto& m : messages)
        EXPECT_THAT(m, EndsWith("error A2115: Macro expansion too large"));
    EXPECT_TRUE(emitted(r).ends_with("01")) << "assembly goes on after the calls";
}

TEST(Macro, RepeatedBadLineIsAbandonedAfterAHundredMessages) {
    AssemblyResult r = assemble_text(program("REPT 100000\n bad\nENDM\n db 1\n"));
    EXPECT_EQ(message_lines(r),
              std::vector<std::string>(
                  100, "t.asm(2): error A2105: Unknown instruction or directive (BAD)"));
    EXPECT_EQ(emitted(r), "01");
}

TEST(Macro, MacrosAcrossIncludeFiles) {
    namespace fs = std::filesystem;
    const velkor::testing::ScratchDir scratch("mk-macro-include");
    const fs::path dir = scratch.path();
    std::ofstream(dir / "MAC.INC") << "bad MACRO\n mov ax, nowhere\nENDM\n"
                                      "REPT 2\n db 3\n"; // no ENDM: closed with the file
    const std::string main = "CODE SEGMENT\n"
                             "INCLUDE MAC.INC\n"
                             " db 1\n"
                             " bad\n" // 4
                             "CODE ENDS\n"
                             "END\n";
    TextSource source((dir / "main.asm").string(), main);
    AssembleOptions options;
    options.want_listing = true;
    AssemblyResult r = assemble(source, options);
    std::vector<std::string> messages;
    // Diagnostics with an empty file name are labelled main.asm, and any other file name is cut to
    // its last component, so the expected lines do not depend on where the scratch directory is.
    for (const auto& d : r.diagnostics)
        messages.push_back((d.file.empty() ? "main.asm" : fs::path(d.file).filename().string()) +
                           "(" + std::to_string(d.line) +
                           "): " + format_message(d.msg, d.argument));
    EXPECT_THAT(messages, ElementsAre("MAC.INC(4): error A2120: Block not closed by ENDM (REPT)",
                                      "main.asm(4): error A2009: Symbol not defined (NOWHERE)"));
    EXPECT_EQ(emitted(r), "01");

    // Expansions do not count towards the INCLUDE nesting limit.
    std::ofstream(dir / "ONE.INC") << "db 7\n";
    // 'deep 30' calls itself through %(n-1) down to 'deep 0', 31 expansions deep, and only the
    // innermost expansion reaches the INCLUDE. A single 07 and no diagnostics show that the
    // include inside those expansions was accepted.
    const std::string deep = "CODE SEGMENT\n"
                             "deep MACRO n\n IF n GT 0\n deep %(n-1)\n ELSE\n INCLUDE ONE.INC\n"
                             " ENDIF\nENDM\n"
                             " deep 30\n"
                             "CODE ENDS\n"
                             "END\n";
    TextSource deep_source((dir / "deep.asm").string(), deep);
    r = assemble(deep_source, options);
    EXPECT_THAT(r.diagnostics, IsEmpty());
    EXPECT_EQ(emitted(r), "07");
}

} // namespace
} // namespace velkor::mk::test
