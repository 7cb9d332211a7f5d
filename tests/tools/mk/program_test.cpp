// Whole programs checked record by record through the OMF dump: segment attributes, the group,
// externals and publics, LIDATA for DUP, address constants, every fixup kind (segment base,
// group-relative offset, self-relative call to an external, far pointer) and the start address.
#include "assemble_helpers.h"

#include "omf/dump.h"
#include "omf/reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace velkor::mk::test {
namespace {

std::string read_source(const std::string& name) {
    std::ifstream in(std::string(VELKOR_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string dump_of(const std::string& file) {
    // The readable dump, for checks that look for one record.
    AssemblyResult r = assemble_text(read_source(file), file);
    EXPECT_EQ(r.errors, 0) << (r.diagnostics.empty() ? "" : message_lines(r)[0]);
    return omf::dump(r.object);
}

struct RecordRow {
    uint8_t type;
    const char* body;
};

std::vector<RecordRow> records_of(const std::vector<uint8_t>& object) {
    std::vector<RecordRow> rows;
    static std::vector<std::string> bodies; // keeps the c_str()s alive for the comparison
    bodies.clear();
    bodies.reserve(64);
    for (const auto& r : omf::read_records(object)) {
        bodies.push_back(hex_bytes(std::vector<uint8_t>(r.body.begin(), r.body.end())));
        rows.push_back({r.type, bodies.back().c_str()});
    }
    return rows;
}

TEST(Program, EveryRecordKindOfALinkableModule) {
    AssemblyResult r = assemble_text(read_source("prog.asm"), "prog.asm");
    ASSERT_EQ(r.errors, 0) << message_lines(r)[0];
    // Reviewed field by field against the OMF layout (record bodies without type, length and
    // checksum; read_records has checked those).
    const RecordRow expected[] = {
        {omf::THEADR, "04 50 52 4F 47"}, // NAME prog
        // "", DATA, STK, STACK, CODE, DGROUP (the class DATA reuses the name DATA)
        {omf::LNAMES, "00 04 44 41 54 41 03 53 54 4B 05 53 54 41 43 4B 04 43 4F 44 45 06 44 "
                      "47 52 4F 55 50"},
        {omf::SEGDEF, "48 0D 00 02 02 01"}, // ACBP word/public, length 0Dh, DATA, class DATA
        {omf::SEGDEF, "74 40 00 03 04 01"}, // para/stack, 40h, STK, class STACK
        {omf::SEGDEF, "28 13 00 05 05 01"}, // byte/public, 13h, CODE, class CODE
        {omf::GRPDEF, "06 FF 01"},          // DGROUP = { DATA }
        {omf::EXTDEF, "05 50 52 49 4E 54 00 05 43 4F 55 4E 54 00"}, // PRINT, COUNT
        {omf::PUBDEF, "01 01 05 54 41 42 4C 45 00 00 00"},          // DGROUP:DATA TABLE=0
        {omf::PUBDEF, "00 03 04 4D 41 49 4E 00 00 00"},             // CODE MAIN=0
        {omf::LIDATA, "01 00 00 03 00 00 00 02 07 00"},             // 3 DUP (7): repeat 3 of 07 00
        {omf::LEDATA, "01 06 00 00 00 00 00 6F 6B 24"},             // ENTRY (far pointer), 'ok$'
        {omf::FIXUPP, "CC 00 54 03"}, // pointer at 0, frame F5, target T4 CODE
        {omf::LEDATA, "03 00 00 B8 00 00 8E D8 BA 0A 00 E8 00 00 A1 00 00 8B 1E 02 00 CB"},
        // base at 1 -> DGROUP; offset at 6 -> DATA in frame DGROUP; self-relative at 9 ->
        // PRINT; offset at 0Ch -> COUNT; offset at 10h -> DATA in frame DGROUP
        {omf::FIXUPP, "C8 01 55 01 C4 06 14 01 01 84 09 56 01 C4 0C 56 02 C4 10 14 01 01"},
        {omf::MODEND, "C1 00 03 03 00 00"}, // main, start CODE:0000 (frame F0 CODE)
    };
    const auto actual = records_of(r.object);
    ASSERT_EQ(actual.size(), std::size(expected)) << omf::dump(r.object);
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].type, expected[i].type) << "record " << i;
        EXPECT_STREQ(actual[i].body, expected[i].body) << "record " << i;
    }
}

TEST(Program, ClassicHelloWithProcFarAndForwardJump) {
    // END START names a label inside MAIN PROC FAR (visible outside it); RET in the far
    // procedure is RETF (CB); the forward JMP DONE is short + NOP (EB 02 90); the stack's
    // DUP (0) is iterated, BUF's DUP (?) only reserves space.
    const std::string dump = dump_of("hello.asm");
    EXPECT_NE(dump.find("LIDATA seg=#2 STACK offset=0000 expands to 256"), std::string::npos);
    EXPECT_NE(dump.find("    0010: 8B 47 02 B9 03 00 03 84 24 00 E2 FA EB 02 90 90\n"
                        "    0020: B8 00 4C CD 21 CB\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("LEDATA seg=#1 DATA offset=0024 size=12"), std::string::npos) << dump;
    EXPECT_NE(dump.find("MODEND main start frame=F0 seg #3 CODE target=T0 seg #3 CODE "
                        "disp=0000"),
              std::string::npos)
        << dump;
}

TEST(Program, CourseProgramWithFarProcedureInAnotherSegment) {
    // Linked and run in DOSBox by hand it prints "Sum=157" and "copied!"; here its choices:
    // COUNT from $ arithmetic, structure fields as memory operands, near call forward, far
    // call to a FAR procedure (with and without FAR PTR), REP MOVSB, LEA with a displacement.
    AssemblyResult r = assemble_text(read_source("course.asm"), "course.asm");
    ASSERT_EQ(r.errors, 0) << message_lines(r, "course.asm")[0];
    EXPECT_EQ(r.warnings, 0);
    EXPECT_EQ(hex_bytes(listing_bytes(r, 44)), "B9 05 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 49)), "03 06 29 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 56)), "E8 22 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 57)), "9A 00 00 00 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 63)), "F3 A4");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 67)), "9A 00 00 00 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 82)), "8D 55 01");
}

TEST(Program, ManyRelocationsSplitIntoRecordsWithoutCuttingAField) {
    // 2000 offsets need 4000 bytes: LEDATA records of at most 1024 bytes, each FIXUPP holding
    // the fixups of its own record only (4-byte subrecords: locat, fixdat F5/T4, index).
    AssemblyResult r = assemble_text("CODE SEGMENT\nX: DB 1\nDW 2000 DUP (OFFSET X)\n"
                                     "CODE ENDS\nEND\n");
    ASSERT_EQ(r.errors, 0);
    std::size_t fixups = 0;
    std::size_t data_bytes = 0;
    std::size_t previous_data = 0;
    for (const auto& record : omf::read_records(r.object)) {
        if (record.type == omf::LEDATA) {
            previous_data = record.body.size() - 3; // segment index, offset word
            EXPECT_LE(previous_data, omf::MAX_LEDATA);
            data_bytes += previous_data;
        } else if (record.type == omf::FIXUPP) {
            ASSERT_EQ(record.body.size() % 4, 0u);
            for (std::size_t i = 0; i < record.body.size(); i += 4) {
                const std::size_t at = (record.body[i] & 3u) << 8 | record.body[i + 1];
                EXPECT_LE(at + 2, previous_data); // the whole word lies in its record
            }
            fixups += record.body.size() / 4;
        }
    }
    EXPECT_EQ(fixups, 2000u);
    EXPECT_EQ(data_bytes, 4001u);
}

TEST(Program, AtSegmentAndGbkBytesInStringsAndComments) {
    // GBK bytes (here 中文 and a character whose second byte is a backslash) pass through
    // strings and comments untouched; an AT segment is absolute with its frame.
    AssemblyResult r = assemble_text("BIOS SEGMENT AT 40H\n"
                                     "ORG 17H\n"
                                     "KBFLAG DB ?\n"
                                     "BIOS ENDS\n"
                                     "CODE SEGMENT\n"
                                     "ASSUME CS:CODE, ES:BIOS\n"
                                     "; \xd6\xd0\xce\xc4 comment\n"
                                     "mov al, kbflag\n"
                                     "S DB '\xd6\xd0\xce\xc4', \"\xbd\x5c\"\n"
                                     "CODE ENDS\n"
                                     "END\n");
    ASSERT_EQ(r.errors, 0) << message_lines(r)[0];
    EXPECT_EQ(hex_bytes(listing_bytes(r, 8)), "26 A0 17 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 9)), "D6 D0 CE C4 BD 5C");
    const auto records = omf::read_records(r.object);
    ASSERT_GE(records.size(), 3u);
    // SEGDEF BIOS: ACBP absolute (A=0), frame 0040h, offset 0, length 18h.
    EXPECT_EQ(hex_bytes(std::vector<uint8_t>(records[2].body.begin(), records[2].body.end())),
              "00 40 00 00 18 00 02 01 01");
}

TEST(Program, StructureFieldsInstancesAndOverrides) {
    AssemblyResult r = assemble_text("PERSON STRUC\n"
                                     "PNAME DB 'abc'\n"
                                     "AGE   DW 20\n"
                                     "PERSON ENDS\n"
                                     "DATA SEGMENT\n"
                                     "P1 PERSON <>\n"
                                     "P2 PERSON <'xy', 30>\n"
                                     "DATA ENDS\n"
                                     "CODE SEGMENT\n"
                                     "ASSUME CS:CODE, DS:DATA\n"
                                     "MOV AX, P2.AGE\n"
                                     "MOV AX, [BX].AGE\n"
                                     "MOV CX, SIZE P1 + TYPE PERSON\n"
                                     "CODE ENDS\n"
                                     "END\n");
    ASSERT_EQ(r.errors, 0) << message_lines(r)[0];
    EXPECT_EQ(hex_bytes(listing_bytes(r, 6)), "61 62 63 14 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 7)), "78 79 20 1E 00"); // short string padded
    EXPECT_EQ(hex_bytes(listing_bytes(r, 11)), "A1 08 00");      // P2 at 5, AGE at 3
    EXPECT_EQ(hex_bytes(listing_bytes(r, 12)), "8B 47 03");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 13)), "B9 0A 00");
}

TEST(Program, EquatesRadixCommentBlocksAndLabelsBeforeData) {
    AssemblyResult r = assemble_text("COUNT EQU 10\n"
                                     "REG EQU CX\n"
                                     "TWICE EQU COUNT * 2\n"
                                     "N = 1\n"
                                     "N = N + 1\n"
                                     "CODE SEGMENT\n"
                                     "ASSUME CS:CODE\n"
                                     "COMMENT ~ everything here\n"
                                     "mov ax, is ignored ~\n"
                                     "  mov REG, TWICE + N\n"
                                     ".RADIX 16\n"
                                     "  mov ax, 10\n"
                                     "TEXT:\n"
                                     "  db 'x'\n"
                                     "  mov dx, offset TEXT\n"
                                     "IDX EQU <[BX+SI]>\n"
                                     "  mov al, IDX\n"
                                     "CODE ENDS\n"
                                     "END\n");
    ASSERT_EQ(r.errors, 0) << message_lines(r)[0];
    EXPECT_EQ(hex_bytes(listing_bytes(r, 10)), "B9 16 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 12)), "B8 10 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 14)), "78");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 15)), "BA 06 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 17)), "8A 00");
}

// "A1 EQU A2", "A2 EQU A3" ... defined before the last one: a chain, not a cycle, however
// long; a chain that comes back to itself is the cycle the message names.
std::string alias_chain(int length, const std::string& last) {
    std::string text = "CODE SEGMENT\nmov ax, A1\n";
    for (int i = 1; i < length; ++i)
        text += "A" + std::to_string(i) + " EQU A" + std::to_string(i + 1) + "\n";
    return text + "A" + std::to_string(length) + " EQU " + last + "\nCODE ENDS\nEND\n";
}

// "A1 EQU A2 + 1" ... "An EQU 1", also defined after the use: A1 is n.
std::string expression_chain(int length) {
    std::string text = "CODE SEGMENT\nmov ax, A1\n";
    for (int i = 1; i < length; ++i)
        text += "A" + std::to_string(i) + " EQU A" + std::to_string(i + 1) + " + 1\n";
    return text + "A" + std::to_string(length) + " EQU 1\nCODE ENDS\nEND\n";
}

TEST(Program, ChainsOfEquatesResolveAndOnlyCyclesAreCircular) {
    struct Case {
        std::string source;
        const char* bytes;   // of line 2
        const char* message; // the only one, or nullptr
    };
    const Case cases[] = {
        {alias_chain(33, "7"), "B8 07 00", nullptr},
        {alias_chain(40, "<bx>"), "8B C3", nullptr},
        {alias_chain(32000, "7"), "B8 07 00", nullptr},
        {alias_chain(40, "A1"), "", "t.asm(2): error A2083: Circular chain of EQU aliases"},
        {expression_chain(100), "B8 64 00", nullptr},
        {alias_chain(3, "A2+1"), "", "t.asm(2): error A2083: Circular chain of EQU aliases"},
        {"CODE SEGMENT\nmov ax, X\nX EQU X\nCODE ENDS\nEND\n", "",
         "t.asm(2): error A2083: Circular chain of EQU aliases"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.substr(0, 60));
        AssemblyResult r = assemble_text(c.source);
        if (c.message)
            EXPECT_EQ(message_lines(r), std::vector<std::string>{c.message});
        else
            EXPECT_EQ(r.errors, 0) << message_lines(r)[0];
        EXPECT_EQ(hex_bytes(listing_bytes(r, 2)), c.bytes);
    }
}

TEST(Program, CommentBlockOpenedThroughATextEquate) {
    AssemblyResult r = assemble_text("TM1 TEXTEQU <COMMENT>\n"
                                     "CODE SEGMENT\n"
                                     "TM1\n"                     // 3: no delimiter
                                     "TM1 * skipped\n"           // 4: the delimiter is '*'
                                     "mov ax, also skipped\n"    // 5
                                     "* db 1\n"                  // 6: ends the block
                                     "db 2\n"                    // 7
                                     "TM1 ~ opened, closed ~ \n" // 8
                                     "db 3\n"                    // 9
                                     "CODE ENDS\nEND\n");
    EXPECT_EQ(message_lines(r), std::vector<std::string>{"t.asm(3): error A2010: Syntax error"});
    EXPECT_EQ(emitted(r), "02 03");
}

TEST(Program, EquatesOfPlacesAreFixedWhereDefined) {
    AssemblyResult r = assemble_text("DATA SEGMENT\n"
                                     "BUF DB 10 DUP (1)\n"
                                     "HERE EQU $\n"
                                     "BYTES EQU THIS BYTE\n"
                                     " DB 5\n"
                                     "NUM1 = BUF + 2\n"
                                     "PTRV = OFFSET BUF\n"
                                     "DATA ENDS\n"
                                     "CODE SEGMENT\n"
                                     "ASSUME CS:CODE, DS:DATA\n"
                                     " mov al, BYTES\n"       // 11
                                     " mov al, NUM1\n"        // 12
                                     " mov bx, PTRV\n"        // 13
                                     " mov bx, OFFSET HERE\n" // 14
                                     " dw HERE, BYTES\n"      // 15
                                     "lbl = $\n"
                                     " jmp lbl\n" // 17
                                     "lbl = $\n"
                                     " jmp lbl\n" // 19
                                     "CODE ENDS\n"
                                     "END\n");
    ASSERT_EQ(r.errors, 0) << message_lines(r)[0];
    const std::pair<int, const char*> rows[] = {
        {11, "A0 0A 00"},    {12, "A0 02 00"}, {13, "BB 00 00"}, {14, "BB 0A 00"},
        {15, "0A 00 0A 00"}, {17, "EB FE"},    {19, "EB FE"},
    };
    for (const auto& [line, bytes] : rows)
        EXPECT_EQ(hex_bytes(listing_bytes(r, line)), bytes) << "line " << line;

    // "=" before the name's own first definition adds to its value from the previous pass.
    AssemblyResult counted = assemble_text("N = N + 1\nCODE SEGMENT\n mov ax, N\nCODE ENDS\n"
                                           "N = 5\nEND\n");
    ASSERT_EQ(counted.errors, 0) << message_lines(counted)[0];
    EXPECT_EQ(hex_bytes(listing_bytes(counted, 3)), "B8 06 00");
}

// A definition that fails is reported once, on its own line; the name's uses stay quiet.
TEST(Program, FailedEquateIsReportedOnceNotAtEachUse) {
    const struct {
        const char* definition;
        const char* message;
    } cases[] = {
        {"E1 = E1 + 1", "t.asm(4): error A2009: Symbol not defined (E1)"},
        {"E1 = [bx]", "t.asm(4): error A2042: Constant expected"},
        {"E1 = nowhere + 1", "t.asm(4): error A2009: Symbol not defined (NOWHERE)"},
        {"E1 EQU THIS", "t.asm(4): error A2027: Operand expected"},
    };
    for (const auto& c : cases) {
        AssemblyResult r = assemble_text(std::string("CODE SEGMENT\n"
                                                     "ASSUME CS:CODE\n"
                                                     " mov ax, E1\n") +
                                         c.definition + "\n mov ax, E1\nCODE ENDS\nEND\n");
        EXPECT_EQ(message_lines(r), std::vector<std::string>{c.message}) << c.definition;
    }
}

TEST(Program, TextEquatesStandForWholeDataItems) {
    const struct {
        const char* definition;
        const char* data; // line 4
        const char* bytes;
    } cases[] = {
        {"E5 EQU \"ABCDE\"", "db E5", "41 42 43 44 45"},
        {"msg TEXTEQU <\"Hi$\">", "db msg, 0", "48 69 24 00"},
        {"vals EQU <1,2,3>", "db vals", "01 02 03"},
        {"vals EQU <1,2,3>", "dw 0, vals", "00 00 01 00 02 00 03 00"},
        {"GREET EQU <'text$'>", "db GREET", "74 65 78 74 24"},
        {"A EQU <B>\nB EQU <'ab'>", "db A", "61 62"}, // line 4 is the data after two lines
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definition);
        const std::string definition = c.definition;
        const bool two_lines = definition.find('\n') != std::string::npos;
        AssemblyResult r = assemble_text(definition + "\nDATA SEGMENT\n" + (two_lines ? "" : "\n") +
                                         c.data + "\nDATA ENDS\nEND\n");
        ASSERT_EQ(r.errors, 0) << message_lines(r)[0];
        EXPECT_EQ(hex_bytes(listing_bytes(r, 4)), c.bytes);
    }
    AssemblyResult loop = assemble_text("L1 EQU <1,L2>\nL2 EQU <L1>\nDATA SEGMENT\n db L1\n"
                                        "DATA ENDS\nEND\n");
    EXPECT_EQ(message_lines(loop),
              std::vector<std::string>{"t.asm(4): error A2083: Circular chain of EQU aliases"});
}

TEST(Program, NamesLaterVersionsReserveAreOrdinaryNames) {
    AssemblyResult r = assemble_text("c SEGMENT\n"
                                     "ASSUME CS:c, DS:c\n"
                                     "addr DW 1\n"
                                     "repeat DB 2\n"
                                     "for: mov ax, addr\n"
                                     "  jmp for\n"
                                     "c ENDS\n"
                                     "END for\n");
    EXPECT_EQ(r.errors, 0) << (r.diagnostics.empty() ? "" : message_lines(r)[0]);
    EXPECT_EQ(hex_bytes(listing_bytes(r, 5)), "A1 00 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 6)), "EB FB");
}

TEST(Program, ForwardReferencesSettleOverPasses) {
    // The variable lies in a segment reached through ES, which pass 1 cannot know; the
    // constant is defined after its use. Neither may leave wrong code.
    AssemblyResult r = assemble_text("CODE SEGMENT\n"
                                     "ASSUME CS:CODE, ES:XDATA\n"
                                     "  mov ax, LATER\n"
                                     "  add bx, SMALL\n"
                                     "  jmp THERE\n"
                                     "THERE: nop\n"
                                     "CODE ENDS\n"
                                     "XDATA SEGMENT\n"
                                     "LATER DW 0\n"
                                     "XDATA ENDS\n"
                                     "SMALL EQU 4\n"
                                     "END\n");
    ASSERT_EQ(r.errors, 0) << message_lines(r)[0];
    EXPECT_GE(r.passes, 2);
    EXPECT_EQ(hex_bytes(listing_bytes(r, 3)), "26 A1 00 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 4)), "83 C3 04");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 5)), "EB 01 90");
}

} // namespace
} // namespace velkor::mk::test

namespace velkor::mk::test {
namespace {

TEST(Program, SegAndOffsetOfAGroupedVariableBothNameTheGroup) {
    AssemblyResult r = assemble_text("DGROUP GROUP DSEG\n"
                                     "DSEG SEGMENT\nPAD DB 16 DUP (0)\nV DW 1\nDSEG ENDS\n"
                                     "CSEG SEGMENT\n ASSUME CS:CSEG\n"
                                     "S: MOV AX, SEG V\n MOV DS, AX\n MOV BX, OFFSET V\n"
                                     "CSEG ENDS\n END S\n",
                                     "sg.asm");
    ASSERT_EQ(r.errors, 0) << message_lines(r)[0];
    const std::string dump = omf::dump(r.object);
    EXPECT_NE(dump.find("at 0001 base seg-relative frame=F5 target target=T1 grp #1 DGROUP"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("at 0006 offset seg-relative frame=F1 grp #1 DGROUP target=T0 seg #1 "
                        "DSEG disp=0000"),
              std::string::npos)
        << dump;
}

TEST(Program, OffsetThroughAGroupIsAnImmediateWithAGroupFrame) {
    AssemblyResult r = assemble_text("DGROUP GROUP DSEG\n"
                                     "DSEG SEGMENT\nFIRST DB 'x$'\nDSEG ENDS\n"
                                     "CSEG SEGMENT\n ASSUME CS:CSEG, DS:DGROUP\n"
                                     "S: MOV DX, OFFSET DGROUP:FIRST\n MOV DX, OFFSET FIRST\n"
                                     "CSEG ENDS\n END S\n",
                                     "og.asm");
    ASSERT_EQ(r.errors, 0) << message_lines(r)[0];
    std::vector<uint8_t> code;
    bool groupFrame = false;
    for (const auto& record : omf::read_records(r.object)) {
        if (record.type == omf::LEDATA && record.body.size() > 3 && record.body[0] == 2)
            code.assign(record.body.begin() + 3, record.body.end());
        // FIXUPP fix data with F=0 and frame method 1 (group): bits 6..4 of the fix data byte.
        if (record.type == omf::FIXUPP && record.body.size() > 2 &&
            ((record.body[2] >> 4) & 7) == 1)
            groupFrame = true;
    }
    // MOV DX, imm16 (BA iw) both times, never the load 8B 16 from memory.
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(code[0], 0xBA);
    EXPECT_EQ(code[3], 0xBA);
    EXPECT_TRUE(groupFrame);
}

// OFFSET through a segment register is an immediate measured in the frame the register is
// assumed to: DS the group, ES the segment itself.
TEST(Program, OffsetThroughARegisterTakesTheAssumedFrame) {
    AssemblyResult r = assemble_text("DGROUP GROUP DATA\n"
                                     "DATA SEGMENT\n"
                                     "PAD DB 3 DUP (0)\n"
                                     "VW DW 2\n"
                                     "DATA ENDS\n"
                                     "CODE SEGMENT\n"
                                     "ASSUME CS:CODE, DS:DGROUP, ES:DATA\n"
                                     "mov ax, offset ds:vw\n" // 8
                                     "mov ax, offset es:vw\n" // 9
                                     "CODE ENDS\n"
                                     "END\n");
    ASSERT_EQ(r.errors, 0) << message_lines(r)[0];
    EXPECT_EQ(hex_bytes(listing_bytes(r, 8)), "B8 03 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 9)), "B8 03 00");
    const std::string dump = omf::dump(r.object);
    for (const char* fixup :
         {"    at 0001 offset seg-relative frame=F1 grp #1 DGROUP target=T0 seg "
          "#1 DATA",
          "    at 0004 offset seg-relative frame=F5 target target=T0 seg #1 "
          "DATA"})
        EXPECT_NE(dump.find(fixup), std::string::npos) << fixup << "\n" << dump;
}

// Under ASSUME CS:CGROUP a near JMP or CALL may cross into another segment of the group: the
// field holds the target's offset in its segment, and a self-relative fixup in the group's
// frame lets the linker measure the distance. Outside such a group the jump stays refused.
TEST(Program, NearJumpBetweenSegmentsOfTheCodeGroup) {
    AssemblyResult r = assemble_text("CGROUP GROUP C1, C2\n" // 1
                                     "C1 SEGMENT\n"          // 2
                                     "ASSUME CS:CGROUP\n"    // 3
                                     "START: call sub2\n"    // 4
                                     "jmp there\n"           // 5
                                     "C1 ENDS\n"             // 6
                                     "C2 SEGMENT\n"          // 7
                                     "ASSUME CS:CGROUP\n"    // 8
                                     "nop\n"                 // 9
                                     "sub2: ret\n"           // 10
                                     "there: jmp start\n"    // 11
                                     "C2 ENDS\n"             // 12
                                     "END START\n");
    ASSERT_EQ(r.errors, 0) << message_lines(r)[0];
    EXPECT_EQ(hex_bytes(listing_bytes(r, 4)), "E8 01 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 5)), "E9 02 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 11)), "E9 00 00");
    const std::string dump = omf::dump(r.object);
    for (const char* fixup :
         {"    at 0001 offset self-relative frame=F1 grp #1 CGROUP target=T0 seg #2 C2",
          "    at 0004 offset self-relative frame=F1 grp #1 CGROUP target=T0 seg #2 C2",
          "    at 0003 offset self-relative frame=F1 grp #1 CGROUP target=T0 seg #1 C1"})
        EXPECT_NE(dump.find(fixup), std::string::npos) << fixup << "\n" << dump;

    // CS assumed to the segment itself, or the target outside the group: refused.
    for (const char* head : {"ASSUME CS:C1\n", "CGROUP GROUP C1\nASSUME CS:CGROUP\n"}) {
        AssemblyResult refused = assemble_text(std::string("C1 SEGMENT\n") + head +
                                               "call sub2\n"
                                               "C1 ENDS\n"
                                               "C2 SEGMENT\n"
                                               "sub2: ret\n"
                                               "C2 ENDS\n"
                                               "END\n");
        ASSERT_EQ(refused.diagnostics.size(), 1u) << head;
        EXPECT_EQ(format_message(refused.diagnostics[0].msg),
                  "error A2064: Near JMP/CALL to different CS")
            << head;
    }
}

} // namespace
} // namespace velkor::mk::test
