// Later-dialect conveniences: PROC ... USES (pushes at entry, pops before every RET of that
// procedure only), OPTION CASEMAP, data named by type, STRUCT, @@ labels, TEXTEQU, LENGTHOF and
// SIZEOF, DOSSEG, ECHO, INCLUDELIB, with the messages for what is not supported.
#include "assemble_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velkor::mk::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ProcUses, SavesAtEntryAndRestoresBeforeEachRet) {
    AssemblyResult r = assemble_text("OPTION CASEMAP:NONE\n"
                                     "CODE SEGMENT\n"
                                     "P PROC NEAR USES ax, bx\n"
                                     "nop\n"
                                     "ret\n"
                                     "ret 2\n"
                                     "P ENDP\n"
                                     "Q PROC FAR USES si\n"
                                     "ret\n"
                                     "Q ENDP\n"
                                     "R PROC\n"
                                     "ret\n"
                                     "R ENDP\n"
                                     "CODE ENDS\nEND\n");
    EXPECT_THAT(message_lines(r), IsEmpty());
    EXPECT_EQ(emitted(r), "50 53 90 5B 58 C3 5B 58 C2 02 00 56 5E CB C3");
}

TEST(LaterDialect, TypeNamedDataStructAndAnonymousLabels) {
    AssemblyResult r = assemble_text("pt STRUCT\n"               // 1
                                     "x WORD ?\n"                // 2
                                     "y SWORD -1\n"              // 3
                                     "pt ENDS\n"                 // 4
                                     "CODE SEGMENT\n"            // 5
                                     "ASSUME CS:CODE, DS:CODE\n" // 6
                                     "b1 BYTE 1, 'A'\n"          // 7
                                     "SBYTE -2\n"                // 8
                                     "d1 DWORD 12345678h\n"      // 9
                                     "p1 pt <5>\n"               // 10
                                     "@@: dec cx\n"              // 11
                                     "jnz @B\n"                  // 12
                                     "jmp @F\n"                  // 13
                                     "@@: inc word ptr d1\n"     // 14
                                     "jmp dword ptr d1\n"        // 15
                                     "jmp @B\n"                  // 16
                                     "mov al, TYPE d1\n"         // 17
                                     "CODE ENDS\nEND\n");
    ASSERT_THAT(message_lines(r), IsEmpty());
    const std::vector<std::pair<int, std::string>> rows = {
        {7, "01 41"},        {8, "FE"},           {9, "78 56 34 12"}, {10, "05 00 FF FF"},
        {12, "75 FD"},       {13, "EB 01 90"}, // forward: short jump and NOP, as for any label
        {14, "FF 06 03 00"}, {15, "FF 2E 03 00"}, {16, "EB F6"},      {17, "B0 04"},
    };
    for (const auto& [line, bytes] : rows)
        EXPECT_EQ(hex_bytes(listing_bytes(r, line)), bytes) << "line " << line;
}

TEST(LaterDialect, LaterProcessorsMnemonicsAreNamesUntilEnabled) {
    // STR, ENTER, SETZ are instructions of later processors; 8086 programs use them as names.
    AssemblyResult r = assemble_text("CODE SEGMENT\n"
                                     "ASSUME CS:CODE, DS:CODE\n"
                                     "str DB 'hi$'\n"
                                     "enter: lea dx, str\n"
                                     "setz DW enter\n"
                                     "CODE ENDS\nEND\n");
    EXPECT_THAT(message_lines(r), IsEmpty());
    EXPECT_EQ(hex_bytes(listing_bytes(r, 4)), "8D 16 00 00");

    AssemblyResult enabled = assemble_text(".286P\n"
                                           "CODE SEGMENT\n"
                                           "str DB 'hi$'\n" // 3
                                           "CODE ENDS\nEND\n");
    EXPECT_THAT(message_lines(enabled),
                ElementsAre("t.asm(3): error A2016: Reserved word used as symbol (STR)"));

    // A name once free stays free only below the processor it was met under: after .186 the
    // same name is PUSHA, in every pass.
    AssemblyResult later = assemble_text("CODE SEGMENT\n"
                                         "pusha: nop\n"
                                         ".186\n"
                                         "pusha: nop\n" // 4
                                         "CODE ENDS\nEND\n");
    EXPECT_THAT(message_lines(later),
                ElementsAre("t.asm(4): error A2016: Reserved word used as symbol (PUSHA)"));
}

TEST(LaterDialect, AnonymousLabelReferencesNeedALabel) {
    AssemblyResult r = assemble_text("CODE SEGMENT\n"
                                     "jmp @B\n" // 2: no @@ before
                                     "jmp @F\n" // 3: none after
                                     "CODE ENDS\nEND\n");
    EXPECT_THAT(message_lines(r), ElementsAre("t.asm(2): error A2009: Symbol not defined (@B)",
                                              "t.asm(3): error A2009: Symbol not defined (@F)"));
}

TEST(LaterDialect, TextEquatesCountsAndModuleDirectives) {
    AssemblyResult r = assemble_text("DOSSEG\n"                      // 1
                                     "INCLUDELIB helpers\n"          // 2
                                     "ECHO assembling the tables\n"  // 3
                                     "load TEXTEQU <mov ax,>\n"      // 4
                                     "cnt TEXTEQU %3 * 4\n"          // 5
                                     "same TEXTEQU cnt\n"            // 6
                                     "CODE SEGMENT\n"                // 7
                                     "arr DW 1, 2, 3, 4 DUP (0)\n"   // 8
                                     "msg DB 'hello', 0\n"           // 9
                                     "DB LENGTHOF arr, SIZEOF arr\n" // 10
                                     "DB LENGTHOF msg, SIZEOF msg\n" // 11
                                     "DB SIZEOF WORD, LENGTH arr\n"  // 12
                                     "load same\n"                   // 13
                                     "CODE ENDS\nEND\n");
    ASSERT_THAT(message_lines(r), IsEmpty());
    EXPECT_THAT(r.notes, ElementsAre("assembling the tables"));
    EXPECT_EQ(hex_bytes(listing_bytes(r, 10)), "07 0E");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 11)), "06 06");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 12)), "02 01"); // LENGTH: the first item only
    EXPECT_EQ(hex_bytes(listing_bytes(r, 13)), "B8 0C 00");
    // DOSSEG leaves a comment record of class 9Eh right after the module header.
    const std::vector<uint8_t>& o = r.object;
    ASSERT_GT(o.size(), 3u);
    const std::size_t after_header = 3 + (o[1] | o[2] << 8);
    ASSERT_GT(o.size(), after_header + 5);
    EXPECT_EQ(o[after_header], 0x88);
    EXPECT_EQ(o[after_header + 4], 0x9E);
}

TEST(LaterDialect, TextEquateMistakesAreReported) {
    AssemblyResult r = assemble_text("a TEXTEQU nothing\n"  // 1: no such text
                                     "b TEXTEQU 5\n"        // 2: neither <text> nor %
                                     "c TEXTEQU %nowhere\n" // 3
                                     "d TEXTEQU <d>\n"      // 4
                                     "CODE SEGMENT\n"
                                     "d\n" // 6: expands to itself
                                     "CODE ENDS\nEND\n");
    EXPECT_THAT(message_lines(r), ElementsAre("t.asm(1): error A2009: Symbol not defined (NOTHING)",
                                              "t.asm(2): error A2010: Syntax error",
                                              "t.asm(3): error A2009: Symbol not defined (NOWHERE)",
                                              "t.asm(6): error A2091: Expression too complex"));
}

TEST(CaseMap, NoneMakesNamesCaseSensitiveFromItsLineOn) {
    AssemblyResult r = assemble_text(".MODEL SMALL\n"
                                     "OPTION CASEMAP:NONE\n"
                                     ".DATA\n"
                                     "msg DB 1\n"
                                     "MSG DB 2\n"
                                     ".CODE\n"
                                     "PUBLIC PrintIt\n"
                                     "PrintIt PROC\n"
                                     "mov ax, @data\n" // the assembler's own names ignore case
                                     "mov al, msg\n"
                                     "mov al, MSG\n"
                                     "jmp printit\n" // 12: another name
                                     "PrintIt ENDP\n"
                                     "END\n");
    EXPECT_THAT(message_lines(r),
                ElementsAre("t.asm(12): error A2009: Symbol not defined (printit)"));
    EXPECT_EQ(hex_bytes(listing_bytes(r, 10)), "A0 00 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 11)), "A0 01 00");

    AssemblyResult fixed = assemble_text("OPTION CASEMAP:NONE\n"
                                         "CODE SEGMENT\n"
                                         "PUBLIC PrintIt\n"
                                         "PrintIt: ret\n"
                                         "CODE ENDS\nEND\n");
    ASSERT_EQ(fixed.errors, 0);
    const std::string object(fixed.object.begin(), fixed.object.end());
    EXPECT_NE(object.find("PrintIt"), std::string::npos); // the public keeps its spelling
}

TEST(CaseMap, AllKeepsNamesCaseInsensitive) {
    AssemblyResult r = assemble_text("OPTION CASEMAP:ALL\n"
                                     "CODE SEGMENT\n"
                                     "Start: jmp START\n"
                                     "CODE ENDS\nEND\n");
    EXPECT_THAT(message_lines(r), IsEmpty());
}

TEST(CaseMap, LongNamesAreToldApartAfterTheirEighthLetterUnderEitherRule) {
    AssemblyResult r = assemble_text("CODE SEGMENT\n"
                                     "ASSUME CS:CODE, DS:CODE\n"
                                     "counter_a DB 1\n"    // 3: offset 0
                                     "COUNTER_B DB 2\n"    // 4: 1
                                     "COUNTERS DB 3\n"     // 5: 2
                                     "COUNTER DB 4\n"      // 6: 3
                                     "COUNTERSX DB 5\n"    // 7: 4
                                     "mov al, COUNTER_A\n" // 8
                                     "mov al, counter_b\n" // 9
                                     "mov al, Counters\n"  // 10
                                     "mov al, counter\n"   // 11
                                     "mov al, countersx\n" // 12
                                     "mov al, COUNTER_Z\n" // 13
                                     "OPTION CASEMAP:NONE\n"
                                     "longname_c DB 6\n"    // 15: 14h, after the moves
                                     "LONGNAME_c DB 7\n"    // 16: 15h
                                     "mov al, longname_c\n" // 17
                                     "mov al, LONGNAME_c\n" // 18
                                     "mov al, LONGNAME_C\n" // 19
                                     "CODE ENDS\nEND\n");
    EXPECT_THAT(message_lines(r),
                ElementsAre("t.asm(13): error A2009: Symbol not defined (COUNTER_Z)",
                            "t.asm(19): error A2009: Symbol not defined (LONGNAME_C)"));
    const std::vector<std::pair<int, std::string>> rows = {
        {8, "A0 00 00"},  {9, "A0 01 00"},  {10, "A0 02 00"}, {11, "A0 03 00"},
        {12, "A0 04 00"}, {17, "A0 14 00"}, {18, "A0 15 00"},
    };
    for (const auto& [line, bytes] : rows)
        EXPECT_EQ(hex_bytes(listing_bytes(r, line)), bytes) << "line " << line;
}

TEST(ProcUses, BadRegistersAndUnsupportedOptionsAreNamed) {
    AssemblyResult r = assemble_text("OPTION CASEMAP:ALL, CASEMAP:NOTPUBLIC\n" // 1
                                     "OPTION M510\n"                           // 2
                                     "CODE SEGMENT\n"                          // 3
                                     "P PROC USES al\n"                        // 4
                                     "P ENDP\n"                                // 5
                                     "Q PROC USES\n"                           // 6
                                     "Q ENDP\n"                                // 7
                                     ".NOSUCH\n"                               // 8
                                     "CODE ENDS\nEND\n");
    EXPECT_THAT(message_lines(r),
                ElementsAre("t.asm(2): error A2113: OPTION not supported (M510)",
                            "t.asm(4): error A2018: Operand must be register",
                            "t.asm(6): error A2027: Operand expected",
                            "t.asm(8): error A2105: Unknown instruction or directive (.NOSUCH)"));
}

} // namespace
} // namespace velkor::mk::test
