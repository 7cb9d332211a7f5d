// Source line -> bytes, one row per instruction family, addressing mode and size choice. The
// expected bytes are worked out from the processor manuals' encodings (prefixes, opcode, ModRM
// mod/reg/rm, SIB, displacement, immediate), not taken from mk's output.
#include "assemble_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velkor::mk::test {
namespace {

// DATA: VB=0 (byte), VW=1 (word), VD=3 (dword), ARR=7 (10 words). EXTRA: VE=0 (word).
// The first line picks the processor. The line under test is line 14, at CODE:0000 right
// after BACK; FWD follows it.
constexpr int kLineUnderTest = 14;
std::string fixture(const std::string& line, const std::string& cpu = ".8086") {
    return cpu +
           "\n"
           "DATA SEGMENT\n"
           "VB DB 1\n"
           "VW DW 2\n"
           "VD DD 3\n"
           "ARR DW 10 DUP (?)\n"
           "DATA ENDS\n"
           "EXTRA SEGMENT\n"
           "VE DW 0\n"
           "EXTRA ENDS\n"
           "CODE SEGMENT\n"
           "ASSUME CS:CODE, DS:DATA, ES:EXTRA\n"
           "BACK:\n" +
           line +
           "\n"
           "FWD:\n"
           "CODE ENDS\n"
           "END\n";
}

struct Row {
    const char* line;
    const char* bytes;
};

class Encoding : public ::testing::TestWithParam<Row> {};

void expect_bytes(const Row& row, const std::string& cpu) {
    AssemblyResult r = assemble_text(fixture(row.line, cpu));
    ASSERT_EQ(r.errors, 0) << row.line << "\n"
                           << (message_lines(r).empty() ? "" : message_lines(r)[0]);
    EXPECT_EQ(hex_bytes(listing_bytes(r, kLineUnderTest)), row.bytes) << row.line;
}

TEST_P(Encoding, LineAssemblesToDocumentedBytes) {
    expect_bytes(GetParam(), ".8086");
}

const Row kMov[] = {
    {"mov ax, bx", "8B C3"}, // register to register: the reg,r/m direction
    {"mov al, bl", "8A C3"},
    {"mov ax, 1234h", "B8 34 12"}, // B8+r iw
    {"mov cl, 5", "B1 05"},
    {"mov ax, -1", "B8 FF FF"},
    {"mov al, 'A'", "B0 41"},
    {"mov ax, 'AB'", "B8 42 41"}, // first character in the high byte
    {"mov ax, vw", "A1 01 00"},   // accumulator, direct address: A1 mw
    {"mov vb, al", "A2 00 00"},
    {"mov bx, vw", "8B 1E 01 00"}, // mod 00 r/m 110: direct address
    {"mov [bx], cx", "89 0F"},
    {"mov [bp], ax", "89 46 00"}, // [BP] has no mod 00 form: disp8 of 0
    {"mov dx, [bp+si+7]", "8B 52 07"},
    {"mov ax, [bx+di+1234h]", "8B 81 34 12"},
    {"mov ax, [bx+di-2]", "8B 41 FE"}, // negative disp8
    {"mov ax, [bx+127]", "8B 47 7F"},  // the ends of disp8's reach, and one past each
    {"mov ax, [bx+128]", "8B 87 80 00"},
    {"mov ax, [bx-128]", "8B 47 80"},
    {"mov ax, [bx-129]", "8B 87 7F FF"},
    {"mov ax, arr[bx][si]", "8B 80 07 00"}, // relocatable: always disp16
    {"mov ax, [di].2", "8B 45 02"},         // a number after '.' is a displacement
    {"mov byte ptr [bx], 5", "C6 07 05"},
    {"mov word ptr [si], 1", "C7 04 01 00"},
    {"mov ds, ax", "8E D8"},
    {"mov ax, es", "8C C0"},
    {"mov vw, es", "8C 06 01 00"},
};
INSTANTIATE_TEST_SUITE_P(Mov, Encoding, ::testing::ValuesIn(kMov));

const Row kSegments[] = {
    {"mov ax, ve", "26 A1 00 00"}, // VE is reached through ES (ASSUME)
    {"mov ax, es:[di]", "26 8B 05"},
    {"mov ax, cs:[bx]", "2E 8B 07"},
    {"mov ax, ds:[bx]", "8B 07"},       // DS is the default: no prefix
    {"mov ax, ds:[bp]", "3E 8B 46 00"}, // BP defaults to SS
    {"mov ax, ss:[bp+2]", "8B 46 02"},
    // An override written before PTR belongs to the operand as much as one written after it.
    {"mov es:byte ptr [di], 0", "26 C6 05 00"},
    {"mov byte ptr es:[di], 0", "26 C6 05 00"},
    {"mov es:word ptr [bx], ax", "26 89 07"},
    {"call cs:word ptr [bx]", "2E FF 17"},
    {"cmp es:byte ptr vb, 'd'", "26 80 3E 00 00 64"},
    {"mov ds:word ptr [bp], 1", "3E C7 46 00 01 00"},
    {"mov es:word ptr ve, 1", "26 C7 06 00 00 01 00"}, // ASSUME also says ES: one prefix
    {"mov ds:byte ptr vb, 1", "C6 06 00 00 01"},       // DS is the default: none
};
INSTANTIATE_TEST_SUITE_P(SegmentOverride, Encoding, ::testing::ValuesIn(kSegments));

const Row kAlu[] = {
    {"add ax, 5", "05 05 00"}, // accumulator form
    {"add bx, 5", "83 C3 05"}, // sign-extended byte
    {"add bx, -2", "83 C3 FE"},
    {"add bx, 1234h", "81 C3 34 12"},
    {"add al, 5", "04 05"},
    {"add cl, 5", "80 C1 05"},
    {"add ax, bx", "03 C3"},
    {"add vw, ax", "01 06 01 00"},
    {"add ax, vw", "03 06 01 00"},
    {"sub byte ptr [di], 1", "80 2D 01"},
    {"cmp vw, 100h", "81 3E 01 00 00 01"},
    {"xor ax, ax", "33 C0"},
    {"and al, 0Fh", "24 0F"},
    {"or word ptr [bx], 8000h", "81 0F 00 80"},
    {"adc dx, 0", "83 D2 00"},
    {"sbb ax, cx", "1B C1"},
    {"or ax, bx", "0B C3"},
    {"or al, 1", "0C 01"},
    {"sub ax, bx", "2B C3"},
    {"sub al, 1", "2C 01"},
    {"sbb al, 1", "1C 01"},
    {"cmp al, 5", "3C 05"},
    {"cmp ax, vw", "3B 06 01 00"},
    {"cmp vb, ah", "38 26 00 00"},
    {"and vw, dx", "21 16 01 00"},
    {"test al, 1", "A8 01"},
    {"test bx, 8000h", "F7 C3 00 80"},
    {"test ax, bx", "85 C3"},
};
INSTANTIATE_TEST_SUITE_P(Arithmetic, Encoding, ::testing::ValuesIn(kAlu));

const Row kUnary[] = {
    {"inc ax", "40"},
    {"dec si", "4E"},
    {"inc bl", "FE C3"},
    {"inc vw", "FF 06 01 00"},
    {"inc byte ptr [bx]", "FE 07"},
    {"neg ax", "F7 D8"},
    {"not byte ptr [si]", "F6 14"},
    {"mul bl", "F6 E3"},
    {"imul cx", "F7 E9"},
    {"div vw", "F7 36 01 00"},
    {"idiv byte ptr [bx]", "F6 3F"},
    {"shl ax, 1", "D1 E0"},
    {"shr bl, cl", "D2 EB"},
    {"sar dx, 1", "D1 FA"},
    {"rol vb, 1", "D0 06 00 00"},
    {"rcr word ptr [bx], cl", "D3 1F"},
};
INSTANTIATE_TEST_SUITE_P(Unary, Encoding, ::testing::ValuesIn(kUnary));

const Row kStackAndMisc[] = {
    {"push ax", "50"},
    {"push ds", "1E"},
    {"push cs", "0E"},
    {"push vw", "FF 36 01 00"},
    {"pop es", "07"},
    {"pop bx", "5B"},
    {"pop word ptr [bx]", "8F 07"},
    {"xchg ax, bx", "93"},
    {"xchg bx, ax", "93"},
    {"xchg al, bl", "86 C3"},
    {"xchg vw, cx", "87 0E 01 00"},
    {"lea si, vw", "8D 36 01 00"},
    {"lea bx, [bp+si+2]", "8D 5A 02"},
    {"lds si, vd", "C5 36 03 00"},
    {"les di, [bx]", "C4 3F"},
    {"in al, 60h", "E4 60"},
    {"in ax, dx", "ED"},
    {"out dx, al", "EE"},
    {"out 43h, al", "E6 43"},
    {"int 21h", "CD 21"},
    {"int 3", "CC"},
    {"aad", "D5 0A"},
    {"aam", "D4 0A"},
    {"cbw", "98"},
    {"cwd", "99"},
    {"lahf", "9F"},
    {"xlat", "D7"},
    {"ret", "C3"},
    {"ret 4", "C2 04 00"},
    {"retf", "CB"},
    {"retf 2", "CA 02 00"},
    {"esc 5, [bx]", "D8 2F"},
    {"esc 0Fh, ax", "D9 F8"},
    {"lock xchg ax, vw", "F0 87 06 01 00"},
};
INSTANTIATE_TEST_SUITE_P(StackIoMisc, Encoding, ::testing::ValuesIn(kStackAndMisc));

const Row kStrings[] = {
    {"movsb", "A4"},
    {"rep movsw", "F3 A5"},
    {"repne scasb", "F2 AE"},
    {"repe cmpsw", "F3 A7"},
    {"stos ve", "AB"}, // destination through ES: no prefix
    {"movs ve, vw", "A5"},
    {"lods vb", "AC"},
    {"lods ve", "26 AD"}, // the source may be overridden
    {"cmps vb, byte ptr es:[di]", "A6"},
    {"rep stos byte ptr es:[di]", "F3 AA"},
    {"stos es:word ptr [di]", "AB"},
    {"movs es:byte ptr [di], vb", "A4"},
};
INSTANTIATE_TEST_SUITE_P(Strings, Encoding, ::testing::ValuesIn(kStrings));

const Row kBranches[] = {
    {"jmp back", "EB FE"}, // backward in range: short
    {"jz back", "74 FE"},
    {"loop back", "E2 FE"},
    {"jcxz back", "E3 FE"},
    {"jmp fwd", "EB 01 90"}, // forward: near reserved, short + NOP
    {"jmp short fwd", "EB 00"},
    {"jnz fwd", "75 00"},
    {"call back", "E8 FD FF"},
    {"call fwd", "E8 00 00"},
    {"jmp bx", "FF E3"},
    {"jmp [bx]", "FF 27"}, // unsized memory: near indirect
    {"jmp word ptr [bx]", "FF 27"},
    {"jmp vd", "FF 2E 03 00"}, // doubleword variable: far indirect
    {"call dword ptr [bx]", "FF 1F"},
    {"call vw", "FF 16 01 00"},
    {"jmp far ptr back", "EA 00 00 00 00"},
    {"jmp near ptr back", "E9 FD FF"}, // NEAR PTR keeps the near form in short reach
    {"call far ptr back", "9A 00 00 00 00"},
};
INSTANTIATE_TEST_SUITE_P(Branches, Encoding, ::testing::ValuesIn(kBranches));

// Every conditional jump and the remaining one-byte instructions, by their opcodes.
const Row kOpcodes[] = {
    {"jo back", "70 FE"},
    {"jno back", "71 FE"},
    {"jb back", "72 FE"},
    {"jnae back", "72 FE"},
    {"jc back", "72 FE"},
    {"jae back", "73 FE"},
    {"jnb back", "73 FE"},
    {"jnc back", "73 FE"},
    {"je back", "74 FE"},
    {"jne back", "75 FE"},
    {"jnz back", "75 FE"},
    {"jbe back", "76 FE"},
    {"jna back", "76 FE"},
    {"ja back", "77 FE"},
    {"jnbe back", "77 FE"},
    {"js back", "78 FE"},
    {"jns back", "79 FE"},
    {"jp back", "7A FE"},
    {"jpe back", "7A FE"},
    {"jnp back", "7B FE"},
    {"jpo back", "7B FE"},
    {"jl back", "7C FE"},
    {"jnge back", "7C FE"},
    {"jge back", "7D FE"},
    {"jnl back", "7D FE"},
    {"jle back", "7E FE"},
    {"jng back", "7E FE"},
    {"jg back", "7F FE"},
    {"jnle back", "7F FE"},
    {"loope back", "E1 FE"},
    {"loopz back", "E1 FE"},
    {"loopne back", "E0 FE"},
    {"loopnz back", "E0 FE"},
    {"clc", "F8"},
    {"stc", "F9"},
    {"cmc", "F5"},
    {"cld", "FC"},
    {"std", "FD"},
    {"cli", "FA"},
    {"sti", "FB"},
    {"hlt", "F4"},
    {"wait", "9B"},
    {"into", "CE"},
    {"iret", "CF"},
    {"pushf", "9C"},
    {"popf", "9D"},
    {"sahf", "9E"},
    {"daa", "27"},
    {"das", "2F"},
    {"aaa", "37"},
    {"aas", "3F"},
    {"nop", "90"},
    {"cmpsb", "A6"},
    {"scasw", "AF"},
    {"lodsw", "AD"},
    {"stosb", "AA"},
    {"repz scasb", "F3 AE"},
    {"repnz cmpsb", "F2 A6"},
    {"xlatb", "D7"},
    {"lock inc vw", "F0 FF 06 01 00"},
};
INSTANTIATE_TEST_SUITE_P(Opcodes, Encoding, ::testing::ValuesIn(kOpcodes));

const Row kData[] = {
    {"db 1, 2, 'ab'", "01 02 61 62"},
    {"db 'It''s'", "49 74 27 73"},
    {"db \"say \"\"hi\"\"\"", "73 61 79 20 22 68 69 22"},
    {"db -1, 255", "FF FF"},
    {"dw 1234h, 'AB', -2", "34 12 42 41 FE FF"},
    {"dd 12345678h", "78 56 34 12"},
    {"dq 1", "01 00 00 00 00 00 00 00"},
    {"dt 1234", "34 12 00 00 00 00 00 00 00 00"}, // packed BCD
    {"dd 1.0", "00 00 80 3F"},
    {"dq 1.0", "00 00 00 00 00 00 F0 3F"},
    {"dt 1.0", "00 00 00 00 00 00 00 80 FF 3F"},
    {"dt 'AB'", "42 41 00 00 00 00 00 00 00 00"},
    {"dw vw", "01 00"},              // an address constant: the offset
    {"dd vw", "01 00 00 00"},        // far pointer: offset, then segment
    {"db 2 dup (1, 2 dup (3))", ""}, // iterated: a LIDATA record, no enumerated bytes
};
INSTANTIATE_TEST_SUITE_P(Data, Encoding, ::testing::ValuesIn(kData));

const Row kExpressions[] = {
    {"dw 10 + 2 * 3", "10 00"},
    {"dw (10 + 2) * 3", "24 00"},
    {"dw 17 mod 5, 17 / 5", "02 00 03 00"},
    {"dw 1 shl 4 or 1, 100h shr 4", "11 00 10 00"},
    {"dw 0Fh and not 3, 6 xor 3", "0C 00 05 00"},
    {"dw 5 eq 5, 5 ne 5, 3 lt 4, 4 le 3, 5 gt 4, 4 ge 5", "FF FF 00 00 FF FF 00 00 FF FF 00 00"},
    // Precedence, loosest first: OR XOR; AND; NOT; relations; + -; * / MOD SHL SHR; unary - and
    // HIGH. Operators of one level apply left to right.
    {"dw 3 or 4 and 1, 7 or 2 xor 2", "03 00 05 00"},
    {"dw not 1 eq 2, not 0 and 0Fh, 1 eq 1 and 2", "FF FF 0F 00 02 00"},
    {"dw 2 + 3 eq 5, 1 + 2 shl 3, - 2 + 3", "FF FF 11 00 01 00"},
    {"dw 10 - 4 - 3, 64 / 4 / 2, high 1234h + 1", "03 00 08 00 13 00"},
    {"dw high 1234h, low 1234h", "12 00 34 00"},
    {"dw 101b, 17o, 17q, 0ffh, 99d", "05 00 0F 00 0F 00 FF 00 63 00"},
    {"dw type vw, type vd, length arr, size arr, type back", "02 00 04 00 0A 00 14 00 FF FF"},
    {"dw offset vd + 1", "04 00"},
    {"dw vd - vw", "02 00"}, // two addresses in one segment: a constant
    {"mov ax, seg vw", "B8 00 00"},
    {"mov al, vb + 1", "A0 01 00"},
    {"mov ax, word ptr vd + 2", "A1 05 00"},
    {"mov ax, -(3 + 4)", "B8 F9 FF"},
    {"mov ax, word ptr -2", "B8 FE FF"}, // a typed immediate
    {"mov [bx], word ptr -2", "C7 07 FE FF"},
    {"add byte ptr [si], byte ptr 1", "80 04 01"},
    {"mov ax, offset ds:vw", "B8 01 00"}, // OFFSET of an overridden variable: an immediate
    {"mov ax, offset es:ve", "B8 00 00"},
    {"mov ax, offset es:ve + 2", "B8 02 00"},
};
INSTANTIATE_TEST_SUITE_P(Expressions, Encoding, ::testing::ValuesIn(kExpressions));

// A trailing B or D makes a number binary or decimal only in a radix where it cannot be a
// digit (up to 11 and 13); H, O and Q end a number in any radix. A digit outside the radix is
// an error.
TEST(Numbers, SuffixOrDigitDependsOnTheRadix) {
    const struct {
        const char* radix;
        const char* line;
        const char* bytes;
    } cases[] = {
        {"16", "dw 1B, 1D, 10, 11b, 12d, 17o, 10h", "1B 00 1D 00 10 00 1B 01 2D 01 0F 00 10 00"},
        {"12", "dw 1B, 1D, 10", "17 00 01 00 0C 00"},
        {"2", "dw 10, 11d, 7h, 7q, 101", "02 00 0B 00 07 00 07 00 05 00"},
    };
    for (const auto& c : cases) {
        AssemblyResult r = assemble_text(std::string("CODE SEGMENT\n.RADIX ") + c.radix + "\n" +
                                         c.line + "\nCODE ENDS\nEND\n");
        EXPECT_EQ(r.errors, 0) << c.radix << ": " << c.line;
        EXPECT_EQ(emitted(r), c.bytes) << c.radix << ": " << c.line;
    }
    AssemblyResult r = assemble_text("CODE SEGMENT\n.RADIX 8\ndw 10, 8\nCODE ENDS\nEND\n");
    EXPECT_THAT(message_lines(r), ::testing::ElementsAre("t.asm(3): error A2010: Syntax error"));
}

// A code label stands for its address: as a source operand it is its offset, an immediate.
// PTR, brackets or an override read the code bytes there instead; LEA takes the address.
const Row kCodeLabels[] = {
    {"mov ax, back", "B8 00 00"}, // MOV AX, OFFSET BACK
    {"mov si, fwd", "BE 03 00"},
    {"cmp bx, back + 2", "81 FB 02 00"},
    {"mov ax, word ptr back", "2E A1 00 00"}, // the code bytes, through CS
    {"mov al, cs:back", "2E A0 00 00"},
    {"lea si, back", "2E 8D 36 00 00"},
};
INSTANTIATE_TEST_SUITE_P(CodeLabels, Encoding, ::testing::ValuesIn(kCodeLabels));

// Data after a NAME: label in the code segment leaves the name a code label, an address;
// NAME DB defines a variable.
TEST(CodeLabels, LabelBeforeDataIsStillAnAddress) {
    AssemblyResult r = assemble_text("CODE SEGMENT\n"
                                     "ASSUME CS:CODE, DS:CODE\n"
                                     "jmp start\n"     // 0000
                                     "msg: db 'hi$'\n" // 0003
                                     "var db 'ho$'\n"  // 0006
                                     "start: mov si, msg\n"
                                     "mov al, var\n"
                                     "mov dx, offset msg\n"
                                     "CODE ENDS\n"
                                     "END\n");
    ASSERT_EQ(r.errors, 0) << ::testing::PrintToString(message_lines(r));
    EXPECT_EQ(hex_bytes(listing_bytes(r, 6)), "BE 03 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 7)), "A0 06 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 8)), "BA 03 00");

    // An address needs no segment register: no ASSUME either.
    AssemblyResult unassumed = assemble_text("CODE SEGMENT\nL: mov ax, L\nCODE ENDS\nEND\n");
    ASSERT_EQ(unassumed.errors, 0) << ::testing::PrintToString(message_lines(unassumed));
    EXPECT_EQ(hex_bytes(listing_bytes(unassumed, 2)), "B8 00 00");
}

// The same for a code label of another module; a WORD external stays a variable.
TEST(CodeLabels, ExternalNearLabelIsItsAddress) {
    AssemblyResult r = assemble_text("EXTRN EP:NEAR, EV:WORD\n"
                                     "CODE SEGMENT\n"
                                     "ASSUME CS:CODE\n"
                                     "mov ax, ep\n" // 4
                                     "mov ax, ev\n" // 5
                                     "CODE ENDS\n"
                                     "END\n");
    ASSERT_EQ(r.errors, 0) << ::testing::PrintToString(message_lines(r));
    EXPECT_EQ(hex_bytes(listing_bytes(r, 4)), "B8 00 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 5)), "A1 00 00");
}

// A 10-byte structure whose SCORE lies at offset 8 after a DUP field, a second structure,
// an instance REC at DATA:0004. The line under test is line 14.
std::string structure_fixture(const std::string& line) {
    return "STU STRUC\n"
           "NAMES DW 4 DUP (?)\n"
           "SCORE DW ?\n"
           "STU ENDS\n"
           "PT STRUC\n"
           "PX DB ?\n"
           "PT ENDS\n"
           "DATA SEGMENT\n"
           "DD 0\n"
           "REC STU <>\n"
           "DATA ENDS\n"
           "CODE SEGMENT\n"
           "ASSUME CS:CODE, DS:DATA\n" +
           line + "\nCODE ENDS\nEND\n";
}

class StructureEncoding : public ::testing::TestWithParam<Row> {};

TEST_P(StructureEncoding, LineAssemblesToDocumentedBytes) {
    const Row& row = GetParam();
    AssemblyResult r = assemble_text(structure_fixture(row.line));
    ASSERT_EQ(r.errors, 0) << row.line << "\n" << ::testing::PrintToString(message_lines(r));
    EXPECT_EQ(hex_bytes(listing_bytes(r, kLineUnderTest)), row.bytes) << row.line;
}

const Row kStructures[] = {
    // The structure's name only qualifies the field: STU.SCORE is SCORE's offset, 8.
    {"mov ax, STU.score", "B8 08 00"},
    {"mov ax, score", "B8 08 00"},
    {"mov ax, [bx+STU.score]", "8B 47 08"},
    {"mov ax, [bx].STU.score", "8B 47 08"},
    {"mov ax, STU.score[bx]", "8B 47 08"},
    {"inc [bx].STU.score", "FF 47 08"}, // the field's type sizes the operand
    {"mov ax, rec.score", "A1 0C 00"},
    {"mov ax, [bx].score", "8B 47 08"},
    // LENGTH and SIZE of a field count its DUP, as those of a variable do.
    {"dw length names, size names", "04 00 08 00"},
    {"dw length rec.names, size rec.names", "04 00 08 00"},
    {"dw length score, size score", "01 00 02 00"},
    {"dw length rec, size rec, type stu", "01 00 0A 00 0A 00"},
};
INSTANTIATE_TEST_SUITE_P(Fields, StructureEncoding, ::testing::ValuesIn(kStructures));

TEST(StructureEncoding, FieldNotOfTheNamedStructureIsRefused) {
    for (const char* line : {"mov ax, [bx].PT.score", "mov ax, PT.score", "mov ax, [bx].STU"}) {
        AssemblyResult r = assemble_text(structure_fixture(line));
        EXPECT_THAT(message_lines(r),
                    ::testing::ElementsAre("t.asm(14): error A2037: Must be structure field name"))
            << line;
    }
}

// The same fixture under .386: doubleword registers and memory take the operand-size prefix
// 66h, addresses through doubleword registers the address-size prefix 67h.
class Encoding386 : public ::testing::TestWithParam<Row> {};

TEST_P(Encoding386, LineAssemblesToDocumentedBytes) {
    expect_bytes(GetParam(), ".386");
}

// Every 8086 row assembles to the same bytes under .386: the 386 rows only add forms.
INSTANTIATE_TEST_SUITE_P(Mov8086, Encoding386, ::testing::ValuesIn(kMov));
INSTANTIATE_TEST_SUITE_P(SegmentOverride8086, Encoding386, ::testing::ValuesIn(kSegments));
INSTANTIATE_TEST_SUITE_P(Arithmetic8086, Encoding386, ::testing::ValuesIn(kAlu));
INSTANTIATE_TEST_SUITE_P(Unary8086, Encoding386, ::testing::ValuesIn(kUnary));
INSTANTIATE_TEST_SUITE_P(StackIoMisc8086, Encoding386, ::testing::ValuesIn(kStackAndMisc));
INSTANTIATE_TEST_SUITE_P(Strings8086, Encoding386, ::testing::ValuesIn(kStrings));
INSTANTIATE_TEST_SUITE_P(Branches8086, Encoding386, ::testing::ValuesIn(kBranches));
INSTANTIATE_TEST_SUITE_P(Opcodes8086, Encoding386, ::testing::ValuesIn(kOpcodes));

const Row kMov386[] = {
    {"mov eax, ebx", "66 8B C3"},
    {"mov eax, 12345678h", "66 B8 78 56 34 12"},
    {"mov ecx, -1", "66 B9 FF FF FF FF"},
    {"mov eax, vd", "66 A1 03 00"}, // accumulator, direct address
    {"mov vd, eax", "66 A3 03 00"},
    {"mov ebx, vd", "66 8B 1E 03 00"},
    {"mov esi, [bx]", "66 8B 37"}, // unsized memory takes the register's size
    {"mov dword ptr [bx], 1", "66 C7 07 01 00 00 00"},
    {"mov eax, offset vd", "66 B8 03 00 00 00"}, // 16-bit offset in a 32-bit field
    {"mov fs, ax", "8E E0"},
    {"mov ax, gs", "8C E8"},
    {"mov dx, fs:[bx]", "64 8B 17"},
    {"mov al, gs:[si]", "65 8A 04"},
    {"mov eax, fs:[bx]", "64 66 8B 07"},
};
INSTANTIATE_TEST_SUITE_P(Mov, Encoding386, ::testing::ValuesIn(kMov386));

const Row kAddressing386[] = {
    {"mov eax, [ebx]", "67 66 8B 03"},
    {"mov ax, [ebx+ecx*4+8]", "67 8B 44 8B 08"}, // SIB: scale 10, index ECX, base EBX
    {"mov ax, [ecx*4+ebx+8]", "67 8B 44 8B 08"},
    {"mov ax, [ebx][ecx*2]", "67 8B 04 4B"},
    {"mov ax, [eax+edx]", "67 8B 04 10"}, // the second register indexes
    {"mov ax, [esp]", "67 8B 04 24"},     // ESP as base needs a SIB byte
    {"mov ax, [esp+4]", "67 8B 44 24 04"},
    {"mov ax, [eax+esp]", "67 8B 04 04"}, // ESP cannot index: it becomes the base
    {"mov ax, [ebp]", "67 8B 45 00"},     // [EBP] has no mod 00 form: disp8 of 0
    {"mov ax, [ebp+esi]", "67 8B 44 35 00"},
    {"mov ax, [esi*2]", "67 8B 04 75 00 00 00 00"}, // no base: disp32
    {"mov ax, [ecx-2]", "67 8B 41 FE"},
    {"mov ax, [ebx+1000h]", "67 8B 83 00 10 00 00"},
    {"mov ax, [ebx+127]", "67 8B 43 7F"},
    {"mov ax, [ebx+128]", "67 8B 83 80 00 00 00"},
    {"mov ax, [ebx-128]", "67 8B 43 80"},
    {"mov ax, [ebx-129]", "67 8B 83 7F FF FF FF"},
    {"mov ax, arr[ebx]", "67 8B 83 07 00 00 00"}, // relocatable: always disp32
    {"mov ax, arr[esi*4]", "67 8B 04 B5 07 00 00 00"},
    {"mov ax, [ebp+8]", "67 8B 45 08"},  // EBP defaults to SS: no prefix
    {"mov ax, ss:[ebx]", "36 67 8B 03"}, // EBX defaults to DS
    {"mov ax, ds:[esp]", "3E 67 8B 04 24"},
    {"lea eax, [ebx+ebx*2]", "67 66 8D 04 5B"},
    {"inc byte ptr [edi]", "67 FE 07"},
};
INSTANTIATE_TEST_SUITE_P(Addressing, Encoding386, ::testing::ValuesIn(kAddressing386));

const Row kAlu386[] = {
    {"add eax, ebx", "66 03 C3"},
    {"add eax, 5", "66 83 C0 05"}, // sign-extended byte beats the accumulator form
    {"add eax, 1000h", "66 05 00 10 00 00"},
    {"add eax, 0FFFFh", "66 05 FF FF 00 00"}, // a word FFFFh is no sign-extended byte here
    {"sub ebx, 12345h", "66 81 EB 45 23 01 00"},
    {"cmp ecx, -1", "66 83 F9 FF"},
    {"and vd, 0FFFFh", "66 81 26 03 00 FF FF 00 00"},
    {"xor eax, eax", "66 33 C0"},
    {"adc edx, 0", "66 83 D2 00"},
    {"sbb vd, ecx", "66 19 0E 03 00"},
    {"or ecx, vd", "66 0B 0E 03 00"},
    {"test eax, 1", "66 A9 01 00 00 00"},
    {"test dword ptr [bx], 80h", "66 F7 07 80 00 00 00"},
    {"test vd, edx", "66 85 16 03 00"},
    {"not eax", "66 F7 D0"},
    {"neg dword ptr [bx]", "66 F7 1F"},
    {"mul ebx", "66 F7 E3"},
    {"div ecx", "66 F7 F1"},
    {"idiv dword ptr [si]", "66 F7 3C"},
    {"inc ecx", "66 41"},
    {"dec dword ptr [bx]", "66 FF 0F"},
    {"shl eax, 4", "66 C1 E0 04"},
    {"shr edx, 1", "66 D1 EA"},
    {"sar eax, cl", "66 D3 F8"},
    {"rol vd, 8", "66 C1 06 03 00 08"},
    {"imul eax, ebx", "66 0F AF C3"},
    {"imul ax, vw", "0F AF 06 01 00"},
    {"imul eax, ecx, 10", "66 6B C1 0A"},
    {"imul eax, 1000", "66 69 C0 E8 03 00 00"}, // reg, imm = reg, reg, imm
    {"cwde", "66 98"},
    {"cdq", "66 99"},
};
INSTANTIATE_TEST_SUITE_P(Arithmetic, Encoding386, ::testing::ValuesIn(kAlu386));

const Row kNew386[] = {
    {"movzx ax, bl", "0F B6 C3"},
    {"movzx eax, byte ptr [bx]", "66 0F B6 07"},
    {"movzx eax, vw", "66 0F B7 06 01 00"},
    {"movsx eax, bl", "66 0F BE C3"},
    {"movsx ecx, word ptr [si]", "66 0F BF 0C"},
    {"bt ax, 3", "0F BA E0 03"},
    {"bts eax, ecx", "66 0F AB C8"},
    {"btr word ptr [bx], 5", "0F BA 37 05"},
    {"btc vd, 31", "66 0F BA 3E 03 00 1F"},
    {"bt vw, ax", "0F A3 06 01 00"},
    {"bsf ax, bx", "0F BC C3"},
    {"bsr ecx, vd", "66 0F BD 0E 03 00"},
    {"shld ax, bx, 4", "0F A4 D8 04"},
    {"shrd eax, edx, cl", "66 0F AD D0"},
    {"shld vw, cx, 2", "0F A4 0E 01 00 02"},
    {"lfs si, vd", "0F B4 36 03 00"},
    {"lgs bx, dword ptr [di]", "0F B5 1D"},
    {"lss sp, vd", "0F B2 26 03 00"},
    {"setz vb", "0F 94 06 00 00"},
    {"push eax", "66 50"},
    {"pop esi", "66 5E"},
    {"push fs", "0F A0"},
    {"pop fs", "0F A1"},
    {"push gs", "0F A8"},
    {"pop gs", "0F A9"},
    {"push vd", "66 FF 36 03 00"},
    {"pop dword ptr [bx]", "66 8F 07"},
    {"pushad", "66 60"},
    {"popad", "66 61"},
    {"pushfd", "66 9C"},
    {"popfd", "66 9D"},
    {"iretd", "66 CF"},
    {"xchg eax, edx", "66 92"},
    {"xchg ecx, eax", "66 91"},
    {"xchg ebx, vd", "66 87 1E 03 00"},
    {"in eax, dx", "66 ED"},
    {"out 40h, eax", "66 E7 40"},
    {"jecxz back", "67 E3 FD"},
    {"jz near ptr back", "0F 84 FC FF"}, // the near form the 386 added, asked for
    {"movsd", "66 A5"},
    {"cmpsd", "66 A7"},
    {"stosd", "66 AB"},
    {"lodsd", "66 AD"},
    {"scasd", "66 AF"},
    {"insd", "66 6D"},
    {"outsd", "66 6F"},
    {"rep stosd", "F3 66 AB"},
    {"lods vd", "66 AD"},
    {"movs dword ptr es:[di], vd", "66 A5"},
    {"movs byte ptr es:[edi], byte ptr [esi]", "67 A4"}, // ESI/EDI: address-size prefix
    {"lods dword ptr [esi]", "67 66 AD"},
    {"xlat byte ptr [ebx]", "67 D7"},
};
INSTANTIATE_TEST_SUITE_P(New386, Encoding386, ::testing::ValuesIn(kNew386));

// Every condition name of SETcc, by its opcode.
const Row kSetcc[] = {
    {"seto al", "0F 90 C0"},   {"setno al", "0F 91 C0"},  {"setb al", "0F 92 C0"},
    {"setc al", "0F 92 C0"},   {"setnae al", "0F 92 C0"}, {"setae al", "0F 93 C0"},
    {"setnb al", "0F 93 C0"},  {"setnc al", "0F 93 C0"},  {"sete al", "0F 94 C0"},
    {"setz al", "0F 94 C0"},   {"setne al", "0F 95 C0"},  {"setnz al", "0F 95 C0"},
    {"setbe al", "0F 96 C0"},  {"setna al", "0F 96 C0"},  {"seta al", "0F 97 C0"},
    {"setnbe al", "0F 97 C0"}, {"sets al", "0F 98 C0"},   {"setns al", "0F 99 C0"},
    {"setp al", "0F 9A C0"},   {"setpe al", "0F 9A C0"},  {"setnp al", "0F 9B C0"},
    {"setpo al", "0F 9B C0"},  {"setl al", "0F 9C C0"},   {"setnge al", "0F 9C C0"},
    {"setge al", "0F 9D C0"},  {"setnl al", "0F 9D C0"},  {"setle al", "0F 9E C0"},
    {"setng al", "0F 9E C0"},  {"setg bl", "0F 9F C3"},   {"setnle ch", "0F 9F C5"},
};
INSTANTIATE_TEST_SUITE_P(Setcc, Encoding386, ::testing::ValuesIn(kSetcc));

// The 186 additions (available under .386 too) and the 286 and 386 system instructions.
const Row k186And286[] = {
    {"pusha", "60"},
    {"popa", "61"},
    {"enter 8, 0", "C8 08 00 00"},
    {"leave", "C9"},
    {"bound ax, vd", "62 06 03 00"},
    {"push 5", "6A 05"},
    {"push 1234h", "68 34 12"},
    {"push back", "68 00 00"}, // a code label: its offset
    {"push word ptr -2", "6A FE"},
    {"shl byte ptr [bx], 3", "C0 27 03"},
    {"rcr vw, 2", "C1 1E 01 00 02"},
    {"imul bx, 7", "6B DB 07"},
    {"imul cx, vw, 300", "69 0E 01 00 2C 01"},
    {"insb", "6C"},
    {"insw", "6D"},
    {"outsb", "6E"},
    {"outsw", "6F"},
    {"ins byte ptr es:[di], dx", "6C"},
    {"ins ve, dx", "6D"},
    {"outs dx, vw", "6F"},
    {"outs dx, byte ptr es:[si]", "26 6E"}, // the source may be overridden
    {"arpl ax, bx", "63 D8"},
    {"clts", "0F 06"},
    {"lar ax, bx", "0F 02 C3"},
    {"lsl eax, ebx", "66 0F 03 C3"},
    {"lgdt fword ptr [bx]", "0F 01 17"},
    {"lidt fword ptr [bx]", "0F 01 1F"},
    {"sgdt fword ptr [bx]", "0F 01 07"},
    {"sidt fword ptr [bx]", "0F 01 0F"},
    {"lldt ax", "0F 00 D0"},
    {"sldt vw", "0F 00 06 01 00"},
    {"ltr bx", "0F 00 DB"},
    {"str ax", "0F 00 C8"},
    {"lmsw ax", "0F 01 F0"},
    {"smsw ax", "0F 01 E0"},
    {"verr ax", "0F 00 E0"},
    {"verw vw", "0F 00 2E 01 00"},
    {"mov eax, cr0", "0F 20 C0"}, // control and debug registers: the reg field names them
    {"mov cr0, eax", "0F 22 C0"},
    {"mov cr3, ebx", "0F 22 DB"},
    {"mov edx, dr7", "0F 21 FA"},
    {"mov dr6, ecx", "0F 23 F1"},
};
INSTANTIATE_TEST_SUITE_P(Later186To386System, Encoding386, ::testing::ValuesIn(k186And286));

// Line -> the one message it gets, under the processor the row names.
struct ErrorRow {
    const char* cpu;
    const char* line;
    const char* message;
};

class ProcessorErrors : public ::testing::TestWithParam<ErrorRow> {};

TEST_P(ProcessorErrors, LineGetsItsMessage) {
    const ErrorRow& row = GetParam();
    AssemblyResult r = assemble_text(fixture(row.line, row.cpu));
    ASSERT_EQ(r.errors, 1) << row.line << "\n" << ::testing::PrintToString(message_lines(r));
    EXPECT_EQ(message_lines(r)[0], "t.asm(14): " + std::string(row.message)) << row.line;
}

constexpr const char* kLaterCpu = "error A2090: Instruction needs a later processor";
const ErrorRow kErrorRows[] = {
    // 386 registers are reserved words on every processor: the message names the processor.
    {".8086", "mov eax, 1", kLaterCpu},
    {".8086", "inc ecx", kLaterCpu},
    {".286", "mov ax, [ebx]", kLaterCpu},
    {".286", "mov ax, fs:[bx]", kLaterCpu},
    {".286", "push fs", kLaterCpu},
    {".286", "mov gs, ax", kLaterCpu},
    {".286", "movzx ax, bl", kLaterCpu},
    {".286", "cwde", kLaterCpu},
    {".286", "setz al", kLaterCpu},
    {".286", "jecxz back", kLaterCpu},
    {".286", "imul ax, bx", kLaterCpu},
    {".186", "clts", kLaterCpu},
    {".186", "smsw ax", kLaterCpu},
    {".286", "mov eax, cr0", kLaterCpu},
    {".8086", "pusha", kLaterCpu},
    {".8086", "imul ax, 10", kLaterCpu},
    {".8086", "ins byte ptr es:[di], dx", kLaterCpu},
    {".386", "mov ax, [ebx+si]",
     "error A2131: Cannot mix 16-bit and 32-bit registers in an address"},
    {".386", "mov ax, [ebx*3]", "error A2132: Scale factor must be 1, 2, 4 or 8"},
    {".386", "mov ax, [esp*2]", "error A2048: Must be index or base register"},
    {".386", "mov ax, [eax+ebx+ecx]", "error A2046: Multiple base registers"},
    {".386", "mov [bx], 5", "error A2035: Operand must have size"},
    {".386", "movzx eax, [bx]", "error A2035: Operand must have size"},
    {".386", "add eax, 123456789h", "error A2050: Value out of range"},
    {".386", "mov ax, eax", "error A2031: Operand types must match"},
    {".386", "movzx ax, bx", "error A2052: Improper operand type"},
    {".386", "mov cr0, [bx]", "error A2052: Improper operand type"},
    {".386", "mov ax, [cr0]", "error A2048: Must be index or base register"},
    {".8086", "jz near ptr back", kLaterCpu},
    {".286", "jnz near ptr fwd", kLaterCpu},
    // A number is no jump target.
    {".8086", "call 12", "error A2052: Improper operand type"},
    {".8086", "jmp 100h", "error A2052: Improper operand type"},
    {".8086", "jz 5", "error A2052: Improper operand type"},
    // The destination of a string instruction is ES:DI, whatever the operand says.
    {".8086", "stos vw", "error A2068: Cannot address with segment register"}, // DS only
    {".8086", "movs vb, byte ptr es:[si]", "error A2068: Cannot address with segment register"},
    {".8086", "stos byte ptr ds:[di]", "error A2067: Cannot override ES for destination"},
    {".8086", "scas cs:byte ptr [di]", "error A2067: Cannot override ES for destination"},
    {".8086", "mov al, word ptr 5", "error A2031: Operand types must match"},
    {".8086", "mov ax, length 5", "error A2052: Improper operand type"},
    {".8086", "mov ax, size ax", "error A2052: Improper operand type"},
    {".8086", "mov ax, length [bx]", "error A2052: Improper operand type"},
    // A code label is an address, not a place to store into.
    {".8086", "mov back, ax", "error A2056: Immediate mode illegal"},
};
INSTANTIATE_TEST_SUITE_P(Cpu, ProcessorErrors, ::testing::ValuesIn(kErrorRows));

// Under .386 a conditional jump out of short reach takes the near form 0F 8x rel16; within
// reach it stays short, forward too. The 8086 has no near form: the jump becomes the opposite
// jump over a near JMP, with a warning, or an error under OPTION NOLJMP.
TEST(ConditionalJumps, NearFormOnlyOn386AndOnlyWhenShortCannotReach) {
    const std::string body = "C SEGMENT\n"                  // 2
                             "ASSUME CS:C\n"                // 3
                             "TOP: jz far_ahead\n"          // 4: 0000
                             "jnz near_ahead\n"             // 5
                             "near_ahead: db 200 dup (0)\n" // 6
                             "far_ahead: jc top\n"          // 7
                             "jmp top\n"                    // 8
                             "C ENDS\n"
                             "END\n";
    AssemblyResult r = assemble_text(".386\n" + body);
    ASSERT_EQ(r.errors, 0) << ::testing::PrintToString(message_lines(r));
    // jz at 0000 (4 bytes), jnz at 0004 (2 bytes), 200 bytes from 0006, far_ahead = 00CE.
    EXPECT_EQ(hex_bytes(listing_bytes(r, 4)), "0F 84 CA 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 5)), "75 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 7)), "0F 82 2E FF"); // 0000 - 00D2
    EXPECT_EQ(hex_bytes(listing_bytes(r, 8)), "E9 2B FF");    // 0000 - 00D5

    AssemblyResult on8086 = assemble_text(".8086\n" + body);
    const std::string extended =
        "warning A4140: Conditional jump out of range, extended with a near JMP";
    EXPECT_THAT(message_lines(on8086),
                ::testing::ElementsAre("t.asm(4): " + extended, "t.asm(7): " + extended));
    // jz at 0000 (5 bytes), jnz at 0005, 200 bytes from 0007, far_ahead = 00CF.
    EXPECT_EQ(hex_bytes(listing_bytes(on8086, 4)), "75 03 E9 CA 00");
    EXPECT_EQ(hex_bytes(listing_bytes(on8086, 7)), "73 03 E9 2C FF"); // 0000 - 00D4

    AssemblyResult strict = assemble_text("OPTION NOLJMP\n" + body);
    EXPECT_THAT(message_lines(strict),
                ::testing::ElementsAre("t.asm(4): error A2053: Jump out of range by 73 byte(s)",
                                       "t.asm(7): error A2053: Jump out of range by 76 byte(s)"));
}

// A chain of forward jumps at the edge of short reach: each that goes near pushes the earlier
// ones' targets out of reach in the next pass. The passes settle and every jump lands on its
// label.
TEST(ConditionalJumps, GrowingChainSettlesWithEveryJumpOnItsTarget) {
    AssemblyResult r = assemble_text(".386\n"           // 1
                                     "C SEGMENT\n"      // 2
                                     "ASSUME CS:C\n"    // 3
                                     "jz t1\n"          // 4
                                     "jz t2\n"          // 5
                                     "jz t3\n"          // 6
                                     "jz t4\n"          // 7
                                     "db 121 dup (0)\n" // 8
                                     "t1: nop\n"        // 9
                                     "nop\n"            // 10
                                     "t2: nop\n"        // 11
                                     "t3: nop\n"        // 12
                                     "db 200 dup (0)\n" // 13
                                     "t4: nop\n"        // 14
                                     "C ENDS\n"
                                     "END\n");
    ASSERT_EQ(r.errors, 0) << ::testing::PrintToString(message_lines(r));
    auto line_at = [&](int line) -> const ListingLine& {
        for (const auto& l : r.listing)
            if (l.line == line)
                return l;
        ADD_FAILURE() << "no listing line " << line;
        return r.listing.front();
    };
    const std::pair<int, int> jumps[] = {{4, 9}, {5, 11}, {6, 12}, {7, 14}}; // line, target line
    int near_jumps = 0;
    for (const auto& [jump_line, target_line] : jumps) {
        const ListingLine& jump = line_at(jump_line);
        const auto& b = jump.bytes;
        int64_t disp = 0;
        if (b.size() == 2 && b[0] == 0x74) {
            disp = static_cast<int8_t>(b[1]);
        } else {
            ASSERT_EQ(hex_bytes({b.begin(), b.begin() + 2}), "0F 84") << jump_line;
            ASSERT_EQ(b.size(), 4u);
            disp = static_cast<int16_t>(b[2] | b[3] << 8);
            ++near_jumps;
        }
        EXPECT_EQ(jump.offset + b.size() + disp, line_at(target_line).offset) << jump_line;
    }
    EXPECT_GE(near_jumps, 2); // the chain did grow beyond the one far jump
}

TEST(Segments386, FsAndGsAssumedAndUse32Refused) {
    AssemblyResult r = assemble_text(".386\n"                      // 1
                                     "F1 SEGMENT\n"                // 2
                                     "VF DW 1\n"                   // 3
                                     "F1 ENDS\n"                   // 4
                                     "G1 SEGMENT\n"                // 5
                                     "VG DD 2\n"                   // 6
                                     "G1 ENDS\n"                   // 7
                                     "C SEGMENT USE16\n"           // 8
                                     "ASSUME CS:C, FS:F1, GS:G1\n" // 9
                                     "mov ax, vf\n"                // 10
                                     "mov eax, vg\n"               // 11
                                     "C ENDS\n"                    // 12
                                     "X SEGMENT USE32\n"           // 13
                                     "nop\n"                       // 14
                                     "X ENDS\n"                    // 15
                                     "END\n");                     // 16
    EXPECT_EQ(hex_bytes(listing_bytes(r, 10)), "64 A1 00 00");
    EXPECT_EQ(hex_bytes(listing_bytes(r, 11)), "65 66 A1 00 00");
    // The segment still opens (16-bit), so nothing else follows from the refusal.
    EXPECT_THAT(message_lines(r),
                ::testing::ElementsAre("t.asm(13): error A2130: USE32 segments not supported, "
                                       "code is 16-bit real mode only"));
}

} // namespace
} // namespace velkor::mk::test
