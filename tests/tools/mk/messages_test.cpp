// Message lines for each error class, in the form the IDE turns into clickable rows: the line
// at fault, the number and the classic wording. Many errors in one file are all reported, each
// line once, and assembly goes on after each.
#include "assemble_helpers.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velkor::mk::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::string_literals;

TEST(Messages, EachErrorClassOnItsLine) {
    AssemblyResult r = assemble_text("DATA SEGMENT\n"            // 1
                                     "V DB 300\n"                // 2
                                     "W DW 1\n"                  // 3
                                     "V DB 1\n"                  // 4
                                     "DATA ENDS\n"               // 5
                                     "CODE SEGMENT\n"            // 6
                                     "ASSUME CS:CODE, DS:DATA\n" // 7
                                     "START: mov ax, nowhere\n"  // 8
                                     "mov ax, bl\n"              // 9
                                     "mov [bx], 5\n"             // 10
                                     "mov al, 1000\n"            // 11
                                     "jcxz far_away\n"           // 12
                                     "db 200 dup (0)\n"          // 13
                                     "far_away: mov cs, ax\n"    // 14
                                     "add ax, [bx+bp]\n"         // 15
                                     "mov ax, [si+di]\n"         // 16
                                     "mov ax, [ax]\n"            // 17
                                     "shl ax, 2\n"               // 18
                                     "frobnicate ax\n"           // 19
                                     "mov ax, 5 / 0\n"           // 20
                                     "mov 5, ax\n"               // 21
                                     "inc\n"                     // 22
                                     "lea ax, bx\n"              // 23
                                     "mov ax, (1 + 2\n"          // 24
                                     "X ENDP\n"                  // 25
                                     "esc 64, [bx]\n"            // 26
                                     "CODE ENDS\n");             // 27, no END
    EXPECT_THAT(message_lines(r),
                ElementsAre("t.asm(2): error A2050: Value out of range",
                            "t.asm(4): error A2005: Symbol is multidefined (V)",
                            "t.asm(8): error A2009: Symbol not defined (NOWHERE)",
                            "t.asm(9): error A2031: Operand types must match",
                            "t.asm(10): error A2035: Operand must have size",
                            "t.asm(11): error A2050: Value out of range",
                            "t.asm(12): error A2053: Jump out of range by 71 byte(s)",
                            "t.asm(14): error A2061: Improper use of segment register",
                            "t.asm(15): error A2046: Multiple base registers",
                            "t.asm(16): error A2047: Multiple index registers",
                            "t.asm(17): error A2048: Must be index or base register",
                            "t.asm(18): error A2090: Instruction needs a later processor",
                            "t.asm(19): error A2105: Unknown instruction or directive (FROBNICATE)",
                            "t.asm(20): error A2029: Division by 0 or overflow",
                            "t.asm(21): error A2056: Immediate mode illegal",
                            "t.asm(22): error A2027: Operand expected",
                            "t.asm(23): error A2052: Improper operand type",
                            "t.asm(24): error A2010: Syntax error",
                            "t.asm(25): error A2000: Block nesting error",
                            "t.asm(26): error A2050: Value out of range",
                            "t.asm(27): error A2085: End of file, no END directive"));
    // 21 is the number of expected lines, all of them errors, since each faulty line is counted
    // once.
    EXPECT_EQ(r.errors, 21);
    // Any error withholds the object, even though most lines assembled.
    EXPECT_TRUE(r.object.empty());
}

TEST(Messages, StructureOfModuleErrors) {
    AssemblyResult r = assemble_text("EXTRN E:NEAR\n"   // 1
                                     "PUBLIC MISSING\n" // 2
                                     "A SEGMENT\n"      // 3
                                     "ASSUME CS:A\n"    // 4
                                     "P PROC\n"         // 5
                                     "E: nop\n"         // 6
                                     "B SEGMENT\n"      // 7
                                     "jmp far_label\n"  // 8
                                     "B ENDS\n"         // 9
                                     "far_label: ret\n" // 10
                                     "A ENDS\n"         // 11
                                     "A ENDS\n"         // 12
                                     "END\n");          // 13
    EXPECT_THAT(message_lines(r),
                ElementsAre("t.asm(2): error A2009: Symbol not defined (MISSING)",
                            "t.asm(6): error A2073: Symbol is already external (E)",
                            "t.asm(8): error A2064: Near JMP/CALL to different CS",
                            "t.asm(12): error A2000: Block nesting error",
                            "t.asm(13): error A2089: Open procedures (P)"));
}

// EVEN 4 and the x after PROC NEAR each give warning A4001 on their own line. Warnings are counted
// apart from errors and do not prevent the object.
TEST(Messages, WarningsDoNotStopTheObject) {
    AssemblyResult r = assemble_text("CODE SEGMENT\nASSUME CS:CODE\nnop\nEVEN 4\nP PROC NEAR x\n"
                                     "ret\nP ENDP\nCODE ENDS\nEND\n");
    EXPECT_THAT(message_lines(r), ElementsAre("t.asm(4): warning A4001: Extra characters on line",
                                              "t.asm(5): warning A4001: Extra characters on line"));
    EXPECT_EQ(r.warnings, 2);
    EXPECT_EQ(r.errors, 0);
    EXPECT_FALSE(r.object.empty());
}

TEST(Messages, TextHoldsNoColonSoTheIdeShowsItWhole) {
    // The IDE cuts a message line at its first three colons: "NAME.asm(L):", "error A2nnn:",
    // and whatever follows. A colon inside the text would cut the text itself.
    for (int i = 0; i < static_cast<int>(Msg::Count); ++i) {
        const Msg m = static_cast<Msg>(i);
        const std::string text = format_message(m, "ARG");
        // The argument ARG holds no colon, so the single colon counted must be the one that closes
        // the message number.
        EXPECT_EQ(std::count(text.begin(), text.end(), ':'), 1) << text;
        const int number = message_info(m).number;
        // Numbers from 4000 up are exactly the warnings, so the number range and is_warning must
        // agree for every message.
        EXPECT_EQ(is_warning(m), number >= 4000) << text;
        // rfind with position 0 matches only at the start of the text, so this checks that the
        // prefix is "warning A" or "error A", as is_warning says.
        EXPECT_EQ(text.rfind(is_warning(m) ? "warning A" : "error A", 0), 0u) << text;
    }
    // Without an argument nothing in parentheses is appended; with one, the argument follows the
    // text in parentheses.
    EXPECT_EQ(format_message(Msg::UnknownMnemonic),
              "error A2105: Unknown instruction or directive");
    EXPECT_EQ(format_message(Msg::SymbolNotDefined, "X"), "error A2009: Symbol not defined (X)");
}

// One row for each message no other test provokes: a small source and the first message line
// it gives. Each source is a correct program but for the one line at fault.
TEST(Messages, EachRemainingMessageHasASourceThatGivesIt) {
    const std::string kCode = "CODE SEGMENT\nASSUME CS:CODE\n"; // lines 1 and 2
    const std::string kEnd = "CODE ENDS\nEND\n";
    // nested_dup(2) gives "1 dup (1 dup (0))": depth openings, the innermost 0, then depth
    // closings. The row using 17 levels expects the DUP nesting message.
    auto nested_dup = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "1 dup (";
        return text + "0" + std::string(static_cast<std::size_t>(depth), ')');
    };
    struct Row {
        std::string source;
        const char* first_message;
    };
    // Only the first message line of each row is compared, so messages that follow from the same
    // fault do not matter to the row.
    const Row rows[] = {
        {"EXTRN X:5\n" + kCode + kEnd, "t.asm(1): error A2003: Unknown type specifier"},
        {"X = 1\nX EQU 2\n" + kCode + kEnd, "t.asm(2): error A2004: Redefinition of symbol"},
        {"A SEGMENT\nA ENDS\nG1 GROUP A\nG2 GROUP A\n" + kCode + kEnd,
         "t.asm(4): error A2012: Group name must be unique"},
        {"EXTRN E:NEAR\nPUBLIC E\n" + kCode + kEnd,
         "t.asm(2): error A2014: Illegal public declaration"},
        {"V EQU 1\nV SEGMENT\nV ENDS\n" + kCode + kEnd,
         "t.asm(2): error A2015: Symbol already different kind (V)"},
        {kCode + "ASSUME AX:CODE\n" + kEnd, "t.asm(3): error A2019: Wrong type of register"},
        {"V EQU 5\nG GROUP V\n" + kCode + kEnd,
         "t.asm(2): error A2020: Operand must be segment or group"},
        {kCode + "L LABEL 5\n" + kEnd, "t.asm(3): error A2022: Operand must be type specifier"},
        {"A SEGMENT PARA PUBLIC 'DATA'\nA ENDS\nA SEGMENT BYTE PUBLIC 'DATA'\nA ENDS\n" + kCode +
             kEnd,
         "t.asm(3): error A2024: Segment parameters are changed"},
        {"A SEGMENT FOO\nA ENDS\n" + kCode + kEnd,
         "t.asm(1): error A2025: Improper align/combine type"},
        {kCode + "mov ax, 1 2\n" + kEnd, "t.asm(3): error A2028: Operator expected"},
        {kCode + "mov ax, 1 SHL -1\n" + kEnd, "t.asm(3): error A2030: Negative shift count"},
        {kCode + "S1: mov ax, [bx].S1\n" + kEnd,
         "t.asm(3): error A2037: Must be structure field name"},
        {"D SEGMENT\nA1 DB 0\nD ENDS\n" + kCode + "B1: mov ax, B1 - A1\n" + kEnd,
         "t.asm(6): error A2040: Operands must be in same segment, or one constant"},
        {kCode + "V DW 1\nIF V\nENDIF\n" + kEnd, "t.asm(4): error A2042: Constant expected"},
        {kCode + "mov ax, SEG 5\n" + kEnd, "t.asm(3): error A2043: Operand must have segment"},
        {kCode + "db ax\n" + kEnd, "t.asm(3): error A2049: Illegal use of register"},
        {kCode + "call byte ptr [bx]\n" + kEnd, "t.asm(3): error A2057: Illegal size for operand"},
        {kCode + "movs byte ptr ds:[di], byte ptr [si]\n" + kEnd,
         "t.asm(3): error A2067: Cannot override ES for destination"},
        {"D SEGMENT\nV DW 1\nD ENDS\n" + kCode + "mov ax, V\n" + kEnd,
         "t.asm(6): error A2068: Cannot address with segment register"},
        {kCode + "db -1 dup (0)\n" + kEnd, "t.asm(3): error A2072: Illegal value for DUP count"},
        {kCode + "db " + nested_dup(17) + "\n" + kEnd,
         "t.asm(3): error A2074: DUP nesting too deep"},
        {"S STRUC\nmov ax, 1\nS ENDS\n" + kCode + kEnd,
         "t.asm(2): error A2078: Directive illegal in structure"},
        {"A EQU <B>\nB EQU <A>\n" + kCode + "mov ax, A\n" + kEnd,
         "t.asm(5): error A2083: Circular chain of EQU aliases"},
        {"db 1\n" + kCode + kEnd, "t.asm(1): error A2086: Data emitted with no segment"},
        {kCode + "V DW 1\nCODE ENDS\nEND V\n",
         "t.asm(5): error A2094: Start address must be a code label"},
    };
    for (const Row& row : rows) {
        const AssemblyResult r = assemble_text(row.source);
        const std::vector<std::string> lines = message_lines(r);
        ASSERT_FALSE(lines.empty()) << row.source;
        EXPECT_EQ(lines.front(), row.first_message) << row.source;
        // The first message must also count as an error, not only appear as text.
        EXPECT_GT(r.errors, 0) << row.source;
    }
}

TEST(Messages, CorrectProgramHasNoMessages) {
    AssemblyResult r = assemble_text("CODE SEGMENT\nASSUME CS:CODE\nS: jmp S\nCODE ENDS\nEND S\n");
    EXPECT_THAT(message_lines(r), IsEmpty());
    EXPECT_FALSE(r.object.empty());
}

TEST(Messages, PhaseErrorWhenSizesNeverSettle) {
    // The DUP count flips between 0 and 100 each pass: reported, never emitted.
    AssemblyResult r = assemble_text("CODE SEGMENT\n"
                                     "L1: db (100 - (L2 - L1)) dup (0) \n"
                                     "L2:\n"
                                     "CODE ENDS\n"
                                     "END\n");
    EXPECT_THAT(message_lines(r), ElementsAre("t.asm(3): error A2006: Phase error between passes"));
    EXPECT_TRUE(r.object.empty());
}

// Thirty text equates, each opening 150 brackets before naming the next: the nesting limit
// must hold across expansions, or the stack would overflow.
std::string nested_deep_equates() {
    // Line i reads E<i> EQU, then 150 '(' characters, the name E<i+1> and 150 ')' characters.
    // Reaching E30 from E0 therefore nests 4500 brackets in all. E30 ends the chain with 1, and
    // only 'mov ax, E0' uses it.
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "E" + std::to_string(i) + " EQU " + std::string(150, '(') + "E" +
                std::to_string(i + 1) + std::string(150, ')') + "\n";
    return text + "E30 EQU 1\nCODE SEGMENT\nmov ax, E0\nCODE ENDS\nEND\n";
}

// The nesting limit falls at the same depth however the evaluator walks its operator levels:
// each parenthesis, NOT and text equate in parentheses nests a fixed number of levels.
TEST(Messages, ExpressionNestingLimitFallsAtAFixedDepth) {
    // Concatenates text times times; a count of 0 gives an empty string.
    auto repeat = [](const std::string& text, int times) {
        std::string all;
        for (int i = 0; i < times; ++i)
            all += text;
        return all;
    };
    // parentheses(2) is "((1))".
    auto parentheses = [&](int depth) { return repeat("(", depth) + "1" + repeat(")", depth); };
    // T0 EQU <(T1)> ... T18 EQU <(T19)>, T19 EQU <last>: mov ax, T0 reaches the limit exactly.
    auto equate_chain = [](const std::string& last) {
        std::string text;
        for (int i = 0; i < 19; ++i)
            text += "T" + std::to_string(i) + " EQU <(T" + std::to_string(i + 1) + ")>\n";
        return text + "T19 EQU <" + last + ">\n";
    };
    struct Row {
        std::string definitions;
        std::string operand;
        bool too_complex;
    };
    // The limit falls between 39 and 40 parentheses, and between 195 and 196 NOT or unary minus
    // operators. The equate chain that sits exactly at the limit when it ends in 1 goes over it
    // when it ends in NOT 1.
    const Row rows[] = {
        {"", parentheses(39), false},           {"", parentheses(40), true},
        {"", repeat("NOT ", 195) + "1", false}, {"", repeat("NOT ", 196) + "1", true},
        {"", repeat("-", 195) + "1", false},    {"", repeat("-", 196) + "1", true},
        {equate_chain("1"), "T0", false},       {equate_chain("NOT 1"), "T0", true},
    };
    for (const Row& row : rows) {
        const AssemblyResult r = assemble_text(row.definitions + "CODE SEGMENT\nmov ax, " +
                                               row.operand + "\nCODE ENDS\nEND\n");
        const std::string line =
            std::to_string(std::count(row.definitions.begin(), row.definitions.end(), '\n') + 2);
        if (row.too_complex)
            EXPECT_THAT(message_lines(r),
                        ElementsAre("t.asm(" + line + "): error A2091: Expression too complex"))
                << row.operand;
        else
            EXPECT_THAT(message_lines(r), IsEmpty()) << row.operand;
    }
}

// Each equate names the next one a hundred times: expanding E1 fully would take 10^8 steps.
std::string exponential_equates() {
    // E5 is 1, and E4 down to E1 are each a hundred copies of the next name joined by '+'. Each is
    // defined after the name it refers to, and 'mov ax, E1' is the only use.
    std::string text = "E5 EQU <1>\n";
    for (int i = 4; i >= 1; --i) {
        std::string body = "E" + std::to_string(i + 1);
        // The body starts with one copy of the name, and 99 more are added with '+', making 100
        // copies.
        for (int k = 1; k < 100; ++k)
            body += "+E" + std::to_string(i + 1);
        text += "E" + std::to_string(i) + " EQU <" + body + ">\n";
    }
    return text + "CODE SEGMENT\nmov ax, E1\nCODE ENDS\nEND\n";
}

// More segments or externals than an object file can number: refused in the pass that writes
// the object too, with the line of the first one too many, and no object.
TEST(Messages, MoreSegmentsOrExternalsThanTheObjectCanNumber) {
    struct Case {
        const char* what;
        std::string line; // {} stands for the running number
        int count;
        const char* tail;
        const char* first_message;
    };
    const Case cases[] = {
        {"segments", "S{} SEGMENT\nS{} ENDS\n", 16400, "",
         "t.asm(32767): error A2095: Too many symbols"},
        {"externals", "EXTRN E{}:BYTE\n", 32800, "", "t.asm(32768): error A2095: Too many symbols"},
        // As many segments as allowed, whose classes and a group overfill the table of names
        {"names", "S{} SEGMENT 'C{}'\nS{} ENDS\n", 16383, "G GROUP S0\n",
         "t.asm(32768): error A2095: Too many symbols"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        for (int i = 0; i < c.count; ++i) {
            std::string line = c.line;
            // find restarts from the front each time. The digits put in contain no braces, so the
            // loop stops once every {} has been replaced.
            for (auto at = line.find("{}"); at != std::string::npos; at = line.find("{}"))
                line.replace(at, 2, std::to_string(i));
            text += line;
        }
        AssemblyResult r = assemble_text(text + c.tail + "END\n");
        ASSERT_FALSE(r.diagnostics.empty());
        // Only the first message is checked: it must be at the line of the first item too many.
        EXPECT_EQ(message_lines(r)[0], c.first_message);
        EXPECT_TRUE(r.object.empty());
    }
}

// Every input must finish with at least one counted error. The inputs are a circular EQU pair,
// 5000 open parentheses, a string literal of 1<<20 characters, binary bytes with an embedded NUL,
// a DUP of 60000 by 60000 bytes, and the two equate builders above.
TEST(Messages, HostileInputEndsWithMessages) {
    const std::string deep(5000, '(');
    const std::string cases[] = {
        "A EQU B\nB EQU A\nCODE SEGMENT\nmov ax, A\nCODE ENDS\nEND\n",
        "CODE SEGMENT\nmov ax, " + deep + "1\nCODE ENDS\nEND\n",
        "CODE SEGMENT\ndb '" + std::string(1 << 20, 'x') + "'\nCODE ENDS\nEND\n",
        // A string literal keeps the embedded NUL and stops at the literal's own end.
        "\x01\xff\x00garbage\x80\x81 ;\r\n\x1b["s,
        "CODE SEGMENT\ndb 60000 dup (60000 dup (1))\nCODE ENDS\nEND\n",
        nested_deep_equates(),
        exponential_equates(),
    };
    for (const auto& text : cases) {
        AssemblyResult r = assemble_text(text);
        // Only the first 60 characters identify a failing input, since some inputs are megabytes
        // long.
        EXPECT_GT(r.errors, 0) << text.substr(0, 60);
    }
}

} // namespace
} // namespace velkor::mk::test
