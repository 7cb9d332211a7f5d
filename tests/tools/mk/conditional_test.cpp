// Conditional assembly: which branch of IF/ELSEIF/ELSE chains is assembled (the bytes tell),
// nesting inside false blocks, the .ERR forms and their messages, and the nesting errors with
// the lines they point at.
#include "assemble_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velkor::mk::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The source body inside a code segment; the program ends on line body lines + 3.
std::string program(const std::string& body) {
    return "CODE SEGMENT\n" + body + "CODE ENDS\nEND\n";
}

struct BranchCase {
    const char* title;
    const char* body;
    const char* bytes;
};

TEST(Conditional, AssemblesTheChosenBranchOnly) {
    const BranchCase cases[] = {
        {"IF true", "IF 1\ndb 1\nENDIF\ndb 9\n", "01 09"},
        {"IF false", "IF 0\ndb 1\nENDIF\ndb 9\n", "09"},
        {"IF with ELSE", "IF 2-2\ndb 1\nELSE\ndb 2\nENDIF\n", "02"},
        {"IFE", "IFE 0\ndb 1\nELSE\ndb 2\nENDIF\n", "01"},
        {"expression with an equate", "N EQU 3\nIF N GT 2\ndb 1\nENDIF\n", "01"},
        {"ELSEIF chain takes the first true branch only",
         "IF 0\ndb 1\nELSEIF 1\ndb 2\nELSEIF 1\ndb 3\nELSE\ndb 4\nENDIF\n", "02"},
        {"ELSEIF chain falls to ELSE", "IF 0\ndb 1\nELSEIFE 1\ndb 2\nELSE\ndb 4\nENDIF\n", "04"},
        {"IFDEF and IFNDEF", "X EQU 1\nIFDEF X\ndb 1\nENDIF\nIFNDEF Y\ndb 2\nENDIF\n", "01 02"},
        {"ELSEIFDEF", "IFDEF NOPE\ndb 1\nELSEIFNDEF NOPE\ndb 2\nENDIF\n", "02"},
        {"IFB and IFNB", "IFB <>\ndb 1\nENDIF\nIFNB < >\ndb 2\nENDIF\nIFNB <x>\ndb 3\nENDIF\n",
         "01 03"},
        {"IFIDN is case-sensitive, IFIDNI not",
         "IFIDN <ax>,<AX>\ndb 1\nENDIF\nIFIDNI <ax>,<AX>\ndb 2\nENDIF\n", "02"},
        {"IFDIF and IFDIFI", "IFDIF <a>,<A>\ndb 1\nENDIF\nIFDIFI <a>,<A>\ndb 2\nENDIF\n", "01"},
        {"IF1 and IF2: the output is that of the last pass", "IF1\ndb 1\nENDIF\nIF2\ndb 2\nENDIF\n",
         "02"},
        {"nested: inner blocks of a false block stay closed",
         "IF 0\nIF 1\ndb 1\nELSE\ndb 2\nENDIF\ndb 3\nELSE\nIF 0\ndb 4\nELSE\ndb 5\nENDIF\nENDIF\n",
         "05"},
        {"a false block may hold anything", "IF 0\n@@@ ))) junk 'unclosed\nfrob ax\nENDIF\ndb 7\n",
         "07"},
        {"lower case and a comment", "  if 1 ; yes\ndb 1\n  else\ndb 2\n  endif ; done\n", "01"},
        {"names that begin like IF, ELSE, ENDIF or INCLUDE are names",
         "IFX EQU 1\nELSEX EQU 2\nendifx EQU 3\n  ifdefs db IFX, ELSEX, ENDIFX\nINCLUDER db 4\n",
         "01 02 03 04"},
    };
    for (const auto& c : cases) {
        AssemblyResult r = assemble_text(program(c.body));
        EXPECT_THAT(message_lines(r), IsEmpty()) << c.title;
        EXPECT_EQ(emitted(r), c.bytes) << c.title;
    }
}

struct MessageCase {
    const char* title;
    const char* body;
    std::vector<std::string> messages;
};

TEST(Conditional, ForcedErrorsAndNestingErrorsOnTheirLines) {
    const MessageCase cases[] = {
        {".ERR in a false block is skipped, in a true one reported",
         "IF 0\n.ERR\nENDIF\n.ERR\n",
         {"t.asm(5): error A2087: Forced error"}},
        {".ERRE and .ERRNZ",
         ".ERRE 1\n.ERRE 0\n.ERRNZ 0\n.ERRNZ 5\n",
         {"t.asm(3): error A2097: Forced error - expression equals 0",
          "t.asm(5): error A2098: Forced error - expression not equal 0"}},
        {".ERRDEF and .ERRNDEF",
         "X EQU 1\n.ERRNDEF X\n.ERRDEF X\n.ERRNDEF Y\n",
         {"t.asm(4): error A2100: Forced error - symbol defined",
          "t.asm(5): error A2099: Forced error - symbol not defined"}},
        {".ERRB and .ERRNB",
         ".ERRB <a>\n.ERRB <>\n.ERRNB <>\n.ERRNB <a>\n",
         {"t.asm(3): error A2101: Forced error - string blank",
          "t.asm(5): error A2102: Forced error - string not blank"}},
        {".ERRIDN(I) and .ERRDIF(I)",
         ".ERRIDN <a>,<A>\n.ERRIDNI <a>,<A>\n.ERRDIF <a>,<a>\n.ERRDIFI <a>,<B>\n",
         {"t.asm(3): error A2103: Forced error - strings identical",
          "t.asm(5): error A2104: Forced error - strings different"}},
        {".ERR2 fires in the final pass, .ERR1 leaves no message",
         ".ERR1\n.ERR2\n",
         {"t.asm(3): error A2087: Forced error"}},
        {"ELSE and ENDIF without IF, second ELSE",
         "ELSE\nENDIF\nIF 1\nELSE\nELSE\nENDIF\n",
         {"t.asm(2): error A2109: ELSE without IF", "t.asm(3): error A2109: ENDIF without IF",
          "t.asm(6): error A2109: ELSE without IF"}},
        {"line numbers after a skipped block stay right",
         "IF 0\nx\ny\nENDIF\nmov ax, nowhere\n",
         {"t.asm(6): error A2009: Symbol not defined (NOWHERE)"}},
        {"bad condition is reported and the block skipped",
         "IF\ndb 1\nENDIF\nIF Z\ndb 2\nENDIF\n",
         {"t.asm(2): error A2027: Operand expected",
          "t.asm(5): error A2009: Symbol not defined (Z)"}},
        {"the conditional words are reserved",
         "EXTRN IFDEF:BYTE\nPUBLIC ENDIF\n",
         {"t.asm(2): error A2016: Reserved word used as symbol (IFDEF)",
          "t.asm(3): error A2016: Reserved word used as symbol (ENDIF)"}},
    };
    for (const auto& c : cases) {
        AssemblyResult r = assemble_text(program(c.body));
        EXPECT_EQ(message_lines(r), c.messages) << c.title;
    }
}

TEST(Conditional, IfLeftOpenAtEndNamesTheIfLine) {
    AssemblyResult r = assemble_text("CODE SEGMENT\n"
                                     "IF 1\n"       // 2
                                     "IF 0\n"       // 3
                                     "ENDIF\n"      // 4
                                     "IFDEF CODE\n" // 5
                                     "CODE ENDS\n"
                                     "END\n");
    EXPECT_THAT(message_lines(r),
                ElementsAre("t.asm(2): error A2110: IF block not closed by ENDIF",
                            "t.asm(5): error A2110: IF block not closed by ENDIF"));
}

} // namespace
} // namespace velkor::mk::test
