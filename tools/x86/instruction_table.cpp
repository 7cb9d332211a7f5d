// The instruction table rows (8086/8088 user's manual encodings; the 186, 286 and 386 rows from
// the later processors' manuals, as they run in 16-bit real-mode segments) and the mnemonic
// index over them. Edit rows here only: the encoder and the disassembler both derive from this
// table. Flag letters: o d i t s z a p c.
#include "x86/instruction_table.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>

namespace velkor::x86 {

namespace {

using enum Pattern;
constexpr Cpu k86 = Cpu::I8086;
constexpr Cpu k186 = Cpu::I186;
constexpr Cpu k286 = Cpu::I286;
constexpr Cpu k386 = Cpu::I386;

// Operand pattern lists, for short rows.
constexpr std::array<Pattern, 3> ops() {
    return {None, None, None};
}
constexpr std::array<Pattern, 3> ops(Pattern a) {
    return {a, None, None};
}
constexpr std::array<Pattern, 3> ops(Pattern a, Pattern b) {
    return {a, b, None};
}
constexpr std::array<Pattern, 3> ops(Pattern a, Pattern b, Pattern c) {
    return {a, b, c};
}

constexpr std::string_view kArith = "oszapc";
constexpr std::string_view kLogic = "oszpc";

// The eight ALU operations share one layout: opcodes op*8 + 0..5 (given in full) and the
// 80/81/83 groups with /op; the 386 rows repeat the word rows with the operand-size prefix.
#define VELKOR_ALU(NAME, RM8_R8, RM16_R16, R8_RM8, R16_RM16, AL_IMM, AX_IMM, DIGIT, READ, WRITE,   \
                   UNDEF)                                                                          \
    {NAME, ops(Al, Imm8), AL_IMM " ib", k86, READ, WRITE, UNDEF},                                  \
        {NAME, ops(Ax, Imm16), AX_IMM " iw", k86, READ, WRITE, UNDEF},                             \
        {NAME, ops(Rm16, SImm8), "83 /" DIGIT " ib", k86, READ, WRITE, UNDEF},                     \
        {NAME, ops(Rm8, Imm8), "80 /" DIGIT " ib", k86, READ, WRITE, UNDEF},                       \
        {NAME, ops(Rm16, Imm16), "81 /" DIGIT " iw", k86, READ, WRITE, UNDEF},                     \
        {NAME, ops(Reg8, Rm8), R8_RM8 " /r", k86, READ, WRITE, UNDEF},                             \
        {NAME, ops(Reg16, Rm16), R16_RM16 " /r", k86, READ, WRITE, UNDEF},                         \
        {NAME, ops(Rm8, Reg8), RM8_R8 " /r", k86, READ, WRITE, UNDEF},                             \
        {NAME, ops(Rm16, Reg16), RM16_R16 " /r", k86, READ, WRITE, UNDEF},                         \
        {NAME, ops(Rm32, SImm8D), "o32 83 /" DIGIT " ib", k386, READ, WRITE, UNDEF},               \
        {NAME, ops(Eax, Imm32), "o32 " AX_IMM " id", k386, READ, WRITE, UNDEF},                    \
        {NAME, ops(Rm32, Imm32), "o32 81 /" DIGIT " id", k386, READ, WRITE, UNDEF},                \
        {NAME, ops(Reg32, Rm32), "o32 " R16_RM16 " /r", k386, READ, WRITE, UNDEF},                 \
        {NAME, ops(Rm32, Reg32), "o32 " RM16_R16 " /r", k386, READ, WRITE, UNDEF},

#define VELKOR_SHIFT(NAME, DIGIT, READ, WRITE, UNDEF)                                              \
    {NAME, ops(Rm8, One), "d0 /" DIGIT, k86, READ, WRITE, UNDEF},                                  \
        {NAME, ops(Rm16, One), "d1 /" DIGIT, k86, READ, WRITE, UNDEF},                             \
        {NAME, ops(Rm8, Cl), "d2 /" DIGIT, k86, READ, WRITE, UNDEF},                               \
        {NAME, ops(Rm16, Cl), "d3 /" DIGIT, k86, READ, WRITE, UNDEF},                              \
        {NAME, ops(Rm8, Imm8), "c0 /" DIGIT " ib", k186, READ, WRITE, UNDEF},                      \
        {NAME, ops(Rm16, Imm8), "c1 /" DIGIT " ib", k186, READ, WRITE, UNDEF},                     \
        {NAME, ops(Rm32, One), "o32 d1 /" DIGIT, k386, READ, WRITE, UNDEF},                        \
        {NAME, ops(Rm32, Cl), "o32 d3 /" DIGIT, k386, READ, WRITE, UNDEF},                         \
        {NAME, ops(Rm32, Imm8), "o32 c1 /" DIGIT " ib", k386, READ, WRITE, UNDEF},

#define VELKOR_UNARY(NAME, DIGIT, WRITE, UNDEF)                                                    \
    {NAME, ops(Rm8), "f6 /" DIGIT, k86, "", WRITE, UNDEF},                                         \
        {NAME, ops(Rm16), "f7 /" DIGIT, k86, "", WRITE, UNDEF},                                    \
        {NAME, ops(Rm32), "o32 f7 /" DIGIT, k386, "", WRITE, UNDEF},

// The condition codes: name suffix, low nibble of the opcode (7x short jump, 0F 8x near jump,
// 0F 9x SETcc) and the flags the condition reads.
#define VELKOR_CONDITIONS(ROW)                                                                     \
    ROW("A", "7", "zc")                                                                            \
    ROW("AE", "3", "c")                                                                            \
    ROW("B", "2", "c")                                                                             \
    ROW("BE", "6", "zc")                                                                           \
    ROW("C", "2", "c")                                                                             \
    ROW("E", "4", "z")                                                                             \
    ROW("G", "f", "szo")                                                                           \
    ROW("GE", "d", "so")                                                                           \
    ROW("L", "c", "so")                                                                            \
    ROW("LE", "e", "szo")                                                                          \
    ROW("NA", "6", "zc")                                                                           \
    ROW("NAE", "2", "c")                                                                           \
    ROW("NB", "3", "c")                                                                            \
    ROW("NBE", "7", "zc")                                                                          \
    ROW("NC", "3", "c")                                                                            \
    ROW("NE", "5", "z")                                                                            \
    ROW("NG", "e", "szo")                                                                          \
    ROW("NGE", "c", "so")                                                                          \
    ROW("NL", "d", "so")                                                                           \
    ROW("NLE", "f", "szo")                                                                         \
    ROW("NO", "1", "o")                                                                            \
    ROW("NP", "b", "p")                                                                            \
    ROW("NS", "9", "s")                                                                            \
    ROW("NZ", "5", "z")                                                                            \
    ROW("O", "0", "o")                                                                             \
    ROW("P", "a", "p")                                                                             \
    ROW("PE", "a", "p")                                                                            \
    ROW("PO", "b", "p")                                                                            \
    ROW("S", "8", "s")                                                                             \
    ROW("Z", "4", "z")

// Short form first: the near form serves targets out of short reach (386).
#define VELKOR_JCC(SUFFIX, CC, READ)                                                               \
    {"J" SUFFIX, ops(Rel8), "7" CC " rb", k86, READ, "", ""},                                      \
        {"J" SUFFIX, ops(Rel16), "0f 8" CC " rw", k386, READ, "", ""},

#define VELKOR_SETCC(SUFFIX, CC, READ)                                                             \
    {"SET" SUFFIX, ops(Rm8), "0f 9" CC " /0", k386, READ, "", ""},

#define VELKOR_STRING(NAME, OP8, OP16, READ, WRITE)                                                \
    {NAME "B", ops(), OP8, k86, READ, WRITE, ""}, {NAME "W", ops(), OP16, k86, READ, WRITE, ""},   \
        {NAME "D", ops(), "o32 " OP16, k386, READ, WRITE, ""},

// A string instruction with operands takes the element size from them; P8 P16 P32 are the
// operand lists with the sized memory patterns.
#define VELKOR_STRING_OPERANDS(NAME, P8, P16, P32, OP8, OP16, CPU, READ, WRITE)                    \
    {NAME, P8, OP8, CPU, READ, WRITE, ""}, {NAME, P16, OP16, CPU, READ, WRITE, ""},                \
        {NAME, P32, "o32 " OP16, k386, READ, WRITE, ""},

// The bit tests: BTx rm, reg (0F xx /r) and BTx rm, imm8 (0F BA /digit ib).
#define VELKOR_BIT_TEST(NAME, OPCODE, DIGIT)                                                       \
    {NAME, ops(Rm16, Reg16), "0f " OPCODE " /r", k386, "", "c", "osap"},                           \
        {NAME, ops(Rm32, Reg32), "o32 0f " OPCODE " /r", k386, "", "c", "osap"},                   \
        {NAME, ops(Rm16, Imm8), "0f ba /" DIGIT " ib", k386, "", "c", "osap"},                     \
        {NAME, ops(Rm32, Imm8), "o32 0f ba /" DIGIT " ib", k386, "", "c", "osap"},

// A word or doubleword register from r/m of the same size (BSF, BSR, LAR, LSL, IMUL).
#define VELKOR_REG_RM(NAME, OPCODE, CPU, WRITE, UNDEF)                                             \
    {NAME, ops(Reg16, Rm16), OPCODE " /r", CPU, "", WRITE, UNDEF},                                 \
        {NAME, ops(Reg32, Rm32), "o32 " OPCODE " /r", k386, "", WRITE, UNDEF},

// Double shifts: SHxD rm, reg, imm8 and SHxD rm, reg, CL.
#define VELKOR_DOUBLE_SHIFT(NAME, IMM_OPCODE, CL_OPCODE)                                           \
    {NAME, ops(Rm16, Reg16, Imm8), "0f " IMM_OPCODE " /r ib", k386, "", "oszpc", "a"},             \
        {NAME, ops(Rm32, Reg32, Imm8), "o32 0f " IMM_OPCODE " /r ib", k386, "", "oszpc", "a"},     \
        {NAME, ops(Rm16, Reg16, Cl), "0f " CL_OPCODE " /r", k386, "", "oszpc", "a"},               \
        {NAME, ops(Rm32, Reg32, Cl), "o32 0f " CL_OPCODE " /r", k386, "", "oszpc", "a"},

// Zero and sign extension: reg16 from rm8, reg32 from rm8 or rm16.
#define VELKOR_EXTEND(NAME, FROM8, FROM16)                                                         \
    {NAME, ops(Reg16, Rm8), "0f " FROM8 " /r", k386, "", "", ""},                                  \
        {NAME, ops(Reg32, Rm8), "o32 0f " FROM8 " /r", k386, "", "", ""},                          \
        {NAME, ops(Reg32, Rm16), "o32 0f " FROM16 " /r", k386, "", "", ""},

// Far pointer loads: reg16 from m16:16, reg32 from m16:32.
#define VELKOR_FAR_LOAD(NAME, OPCODE, CPU)                                                         \
    {NAME, ops(Reg16, Mem), OPCODE " /r", CPU, "", "", ""},                                        \
        {NAME, ops(Reg32, Mem), "o32 " OPCODE " /r", k386, "", "", ""},

// 286 system instructions on a word r/m or a descriptor-table memory operand.
#define VELKOR_SYSTEM(NAME, P, OPCODE) {NAME, ops(P), OPCODE, k286, "", "", ""},

constexpr InstructionForm kTable[] = {
    {"AAA", ops(), "37", k86, "a", "ac", "oszp"},
    {"AAD", ops(), "d5 0a", k86, "", "szp", "oac"},
    {"AAM", ops(), "d4 0a", k86, "", "szp", "oac"},
    {"AAS", ops(), "3f", k86, "a", "ac", "oszp"},
    VELKOR_ALU("ADC", "10", "11", "12", "13", "14", "15", "2", "c", kArith, "")
        VELKOR_ALU("ADD", "00", "01", "02", "03", "04", "05", "0", "", kArith, "")
            VELKOR_ALU("AND", "20", "21", "22", "23", "24", "25", "4", "", kLogic,
                       "a"){"ARPL", ops(Rm16, Reg16), "63 /r", k286, "", "z", ""},
    {"BOUND", ops(Reg16, Mem32), "62 /r", k186, "", "", ""},
    {"BOUND", ops(Reg32, Mem64), "o32 62 /r", k386, "", "", ""},
    VELKOR_REG_RM("BSF", "0f bc", k386, "z", "osapc")
        VELKOR_REG_RM("BSR", "0f bd", k386, "z", "osapc") VELKOR_BIT_TEST("BT", "a3", "4")
            VELKOR_BIT_TEST("BTC", "bb", "7") VELKOR_BIT_TEST("BTR", "b3", "6")
                VELKOR_BIT_TEST("BTS", "ab", "5"){"CALL", ops(Rel16), "e8 rw", k86, "", "", ""},
    {"CALL", ops(FarPtr), "9a ptr", k86, "", "", ""},
    {"CALL", ops(Rm16), "ff /2", k86, "", "", ""},
    {"CALL", ops(Mem32), "ff /3", k86, "", "", ""},
    {"CBW", ops(), "98", k86, "", "", ""},
    {"CDQ", ops(), "o32 99", k386, "", "", ""},
    {"CLC", ops(), "f8", k86, "", "c", ""},
    {"CLD", ops(), "fc", k86, "", "d", ""},
    {"CLI", ops(), "fa", k86, "", "i", ""},
    {"CLTS", ops(), "0f 06", k286, "", "", ""},
    {"CMC", ops(), "f5", k86, "c", "c", ""},
    VELKOR_ALU("CMP", "38", "39", "3a", "3b", "3c", "3d", "7", "", kArith, "")
        VELKOR_STRING_OPERANDS("CMPS", ops(Mem8, Mem8), ops(Mem16, Mem16), ops(Mem32, Mem32), "a6",
                               "a7", k86, "d", kArith)
            VELKOR_STRING("CMPS", "a6", "a7", "d", kArith){"CWD", ops(), "99", k86, "", "", ""},
    {"CWDE", ops(), "o32 98", k386, "", "", ""},
    {"DAA", ops(), "27", k86, "ac", "szapc", "o"},
    {"DAS", ops(), "2f", k86, "ac", "szapc", "o"},
    {"DEC", ops(Reg16), "48+r", k86, "", "oszap", ""},
    {"DEC", ops(Rm8), "fe /1", k86, "", "oszap", ""},
    {"DEC", ops(Rm16), "ff /1", k86, "", "oszap", ""},
    {"DEC", ops(Reg32), "o32 48+r", k386, "", "oszap", ""},
    {"DEC", ops(Rm32), "o32 ff /1", k386, "", "oszap", ""},
    VELKOR_UNARY("DIV", "6", "", "oszapc"){"ENTER", ops(Imm16, Imm8), "c8 iw ib", k186, "", "", ""},
    {"ESC", ops(Imm8, Rm16), "esc", k86, "", "", ""},
    {"ESC", ops(Imm8, Rm8), "esc", k86, "", "", ""},
    {"HLT", ops(), "f4", k86, "", "", ""},
    VELKOR_UNARY("IDIV", "7", "", "oszapc") VELKOR_UNARY("IMUL", "5", "oc", "szap")
    // IMUL reg, imm multiplies the register by the immediate into itself.
    {"IMUL", ops(Reg16, SImm8), "6b /r ib", k186, "", "oc", "szap"},
    {"IMUL", ops(Reg16, Imm16), "69 /r iw", k186, "", "oc", "szap"},
    {"IMUL", ops(Reg16, Rm16, SImm8), "6b /r ib", k186, "", "oc", "szap"},
    {"IMUL", ops(Reg16, Rm16, Imm16), "69 /r iw", k186, "", "oc", "szap"},
    VELKOR_REG_RM("IMUL", "0f af", k386, "oc", "szap"){"IMUL", ops(Reg32, SImm8D), "o32 6b /r ib",
                                                       k386, "", "oc", "szap"},
    {"IMUL", ops(Reg32, Imm32), "o32 69 /r id", k386, "", "oc", "szap"},
    {"IMUL", ops(Reg32, Rm32, SImm8D), "o32 6b /r ib", k386, "", "oc", "szap"},
    {"IMUL", ops(Reg32, Rm32, Imm32), "o32 69 /r id", k386, "", "oc", "szap"},
    {"IN", ops(Al, Imm8), "e4 ib", k86, "", "", ""},
    {"IN", ops(Ax, Imm8), "e5 ib", k86, "", "", ""},
    {"IN", ops(Eax, Imm8), "o32 e5 ib", k386, "", "", ""},
    {"IN", ops(Al, Dx), "ec", k86, "", "", ""},
    {"IN", ops(Ax, Dx), "ed", k86, "", "", ""},
    {"IN", ops(Eax, Dx), "o32 ed", k386, "", "", ""},
    {"INC", ops(Reg16), "40+r", k86, "", "oszap", ""},
    {"INC", ops(Rm8), "fe /0", k86, "", "oszap", ""},
    {"INC", ops(Rm16), "ff /0", k86, "", "oszap", ""},
    {"INC", ops(Reg32), "o32 40+r", k386, "", "oszap", ""},
    {"INC", ops(Rm32), "o32 ff /0", k386, "", "oszap", ""},
    VELKOR_STRING_OPERANDS("INS", ops(Mem8, Dx), ops(Mem16, Dx), ops(Mem32, Dx), "6c", "6d", k186,
                           "d", ""){"INSB", ops(), "6c", k186, "d", "", ""},
    {"INSW", ops(), "6d", k186, "d", "", ""},
    {"INSD", ops(), "o32 6d", k386, "d", "", ""},
    {"INT", ops(Three), "cc", k86, "", "it", ""},
    {"INT", ops(Imm8), "cd ib", k86, "", "it", ""},
    {"INTO", ops(), "ce", k86, "o", "it", ""},
    {"IRET", ops(), "cf", k86, "", "odiszapct", ""},
    {"IRETD", ops(), "o32 cf", k386, "", "odiszapct", ""},
    VELKOR_CONDITIONS(VELKOR_JCC){"JCXZ", ops(Rel8), "e3 rb", k86, "", "", ""},
    {"JECXZ", ops(Rel8), "67 e3 rb", k386, "", "", ""},
    {"JMP", ops(Rel8), "eb rb", k86, "", "", ""},
    {"JMP", ops(Rel16), "e9 rw", k86, "", "", ""},
    {"JMP", ops(FarPtr), "ea ptr", k86, "", "", ""},
    {"JMP", ops(Rm16), "ff /4", k86, "", "", ""},
    {"JMP", ops(Mem32), "ff /5", k86, "", "", ""},
    {"LAHF", ops(), "9f", k86, "szapc", "", ""},
    VELKOR_REG_RM("LAR", "0f 02", k286, "z", "")
        VELKOR_FAR_LOAD("LDS", "c5", k86){"LEA", ops(Reg16, Mem), "8d /r", k86, "", "", ""},
    {"LEA", ops(Reg32, Mem), "o32 8d /r", k386, "", "", ""},
    {"LEAVE", ops(), "c9", k186, "", "", ""},
    VELKOR_FAR_LOAD("LES", "c4", k86) VELKOR_FAR_LOAD("LFS", "0f b4", k386)
        VELKOR_SYSTEM("LGDT", Mem, "0f 01 /2") VELKOR_FAR_LOAD("LGS", "0f b5", k386)
            VELKOR_SYSTEM("LIDT", Mem, "0f 01 /3") VELKOR_SYSTEM("LLDT", Rm16, "0f 00 /2")
                VELKOR_SYSTEM("LMSW", Rm16, "0f 01 /6"){"LOCK", ops(), "f0", k86, "", "", ""},
    VELKOR_STRING_OPERANDS("LODS", ops(Mem8), ops(Mem16), ops(Mem32), "ac", "ad", k86, "d", "")
        VELKOR_STRING("LODS", "ac", "ad", "d", ""){"LOOP", ops(Rel8), "e2 rb", k86, "", "", ""},
    {"LOOPE", ops(Rel8), "e1 rb", k86, "z", "", ""},
    {"LOOPNE", ops(Rel8), "e0 rb", k86, "z", "", ""},
    {"LOOPNZ", ops(Rel8), "e0 rb", k86, "z", "", ""},
    {"LOOPZ", ops(Rel8), "e1 rb", k86, "z", "", ""},
    VELKOR_REG_RM("LSL", "0f 03", k286, "z", "") VELKOR_FAR_LOAD("LSS", "0f b2", k386)
        VELKOR_SYSTEM("LTR", Rm16, "0f 00 /3"){"MOV", ops(Al, Moffs8), "a0 mw", k86, "", "", ""},
    {"MOV", ops(Ax, Moffs16), "a1 mw", k86, "", "", ""},
    {"MOV", ops(Moffs8, Al), "a2 mw", k86, "", "", ""},
    {"MOV", ops(Moffs16, Ax), "a3 mw", k86, "", "", ""},
    {"MOV", ops(Reg8, Imm8), "b0+r ib", k86, "", "", ""},
    {"MOV", ops(Reg16, Imm16), "b8+r iw", k86, "", "", ""},
    {"MOV", ops(Reg8, Rm8), "8a /r", k86, "", "", ""},
    {"MOV", ops(Reg16, Rm16), "8b /r", k86, "", "", ""},
    {"MOV", ops(Rm8, Reg8), "88 /r", k86, "", "", ""},
    {"MOV", ops(Rm16, Reg16), "89 /r", k86, "", "", ""},
    {"MOV", ops(Rm16, SReg), "8c /r", k86, "", "", ""},
    {"MOV", ops(SRegNoCs, Rm16), "8e /r", k86, "", "", ""},
    {"MOV", ops(Rm8, Imm8), "c6 /0 ib", k86, "", "", ""},
    {"MOV", ops(Rm16, Imm16), "c7 /0 iw", k86, "", "", ""},
    {"MOV", ops(Eax, Moffs32), "o32 a1 mw", k386, "", "", ""},
    {"MOV", ops(Moffs32, Eax), "o32 a3 mw", k386, "", "", ""},
    {"MOV", ops(Reg32, Imm32), "o32 b8+r id", k386, "", "", ""},
    {"MOV", ops(Reg32, Rm32), "o32 8b /r", k386, "", "", ""},
    {"MOV", ops(Rm32, Reg32), "o32 89 /r", k386, "", "", ""},
    {"MOV", ops(Rm32, Imm32), "o32 c7 /0 id", k386, "", "", ""},
    {"MOV", ops(Reg32, CReg), "0f 20 /r", k386, "", "", "oszapc"},
    {"MOV", ops(CReg, Reg32), "0f 22 /r", k386, "", "", "oszapc"},
    {"MOV", ops(Reg32, DReg), "0f 21 /r", k386, "", "", "oszapc"},
    {"MOV", ops(DReg, Reg32), "0f 23 /r", k386, "", "", "oszapc"},
    VELKOR_STRING_OPERANDS("MOVS", ops(Mem8, Mem8), ops(Mem16, Mem16), ops(Mem32, Mem32), "a4",
                           "a5", k86, "d", "") VELKOR_STRING("MOVS", "a4", "a5", "d", "")
        VELKOR_EXTEND("MOVSX", "be", "bf") VELKOR_EXTEND("MOVZX", "b6", "b7")
            VELKOR_UNARY("MUL", "4", "oc", "szap")
                VELKOR_UNARY("NEG", "3", kArith, ""){"NOP", ops(), "90", k86, "", "", ""},
    VELKOR_UNARY("NOT", "2", "", "")
        VELKOR_ALU("OR", "08", "09", "0a", "0b", "0c", "0d", "1", "", kLogic,
                   "a"){"OUT", ops(Imm8, Al), "e6 ib", k86, "", "", ""},
    {"OUT", ops(Imm8, Ax), "e7 ib", k86, "", "", ""},
    {"OUT", ops(Imm8, Eax), "o32 e7 ib", k386, "", "", ""},
    {"OUT", ops(Dx, Al), "ee", k86, "", "", ""},
    {"OUT", ops(Dx, Ax), "ef", k86, "", "", ""},
    {"OUT", ops(Dx, Eax), "o32 ef", k386, "", "", ""},
    VELKOR_STRING_OPERANDS("OUTS", ops(Dx, Mem8), ops(Dx, Mem16), ops(Dx, Mem32), "6e", "6f", k186,
                           "d", ""){"OUTSB", ops(), "6e", k186, "d", "", ""},
    {"OUTSW", ops(), "6f", k186, "d", "", ""},
    {"OUTSD", ops(), "o32 6f", k386, "d", "", ""},
    {"POP", ops(Reg16), "58+r", k86, "", "", ""},
    {"POP", ops(Fs), "0f a1", k386, "", "", ""},
    {"POP", ops(Gs), "0f a9", k386, "", "", ""},
    {"POP", ops(SRegNoCs), "07+s", k86, "", "", ""},
    {"POP", ops(Rm16), "8f /0", k86, "", "", ""},
    {"POP", ops(Reg32), "o32 58+r", k386, "", "", ""},
    {"POP", ops(Rm32), "o32 8f /0", k386, "", "", ""},
    {"POPA", ops(), "61", k186, "", "", ""},
    {"POPAD", ops(), "o32 61", k386, "", "", ""},
    {"POPF", ops(), "9d", k86, "", "odiszapct", ""},
    {"POPFD", ops(), "o32 9d", k386, "", "odiszapct", ""},
    {"PUSH", ops(Reg16), "50+r", k86, "", "", ""},
    {"PUSH", ops(Fs), "0f a0", k386, "", "", ""},
    {"PUSH", ops(Gs), "0f a8", k386, "", "", ""},
    {"PUSH", ops(SReg), "06+s", k86, "", "", ""},
    {"PUSH", ops(Rm16), "ff /6", k86, "", "", ""},
    {"PUSH", ops(SImm8), "6a ib", k186, "", "", ""},
    {"PUSH", ops(Imm16), "68 iw", k186, "", "", ""},
    {"PUSH", ops(Reg32), "o32 50+r", k386, "", "", ""},
    {"PUSH", ops(Rm32), "o32 ff /6", k386, "", "", ""},
    {"PUSHA", ops(), "60", k186, "", "", ""},
    {"PUSHAD", ops(), "o32 60", k386, "", "", ""},
    {"PUSHF", ops(), "9c", k86, "odiszapct", "", ""},
    {"PUSHFD", ops(), "o32 9c", k386, "odiszapct", "", ""},
    VELKOR_SHIFT("RCL", "2", "c", "oc", "")
        VELKOR_SHIFT("RCR", "3", "c", "oc", ""){"REP", ops(), "f3", k86, "", "", ""},
    {"REPE", ops(), "f3", k86, "", "", ""},
    {"REPNE", ops(), "f2", k86, "", "", ""},
    {"REPNZ", ops(), "f2", k86, "", "", ""},
    {"REPZ", ops(), "f3", k86, "", "", ""},
    {"RET", ops(), "c3", k86, "", "", ""},
    {"RET", ops(Imm16), "c2 iw", k86, "", "", ""},
    {"RETF", ops(), "cb", k86, "", "", ""},
    {"RETF", ops(Imm16), "ca iw", k86, "", "", ""},
    {"RETN", ops(), "c3", k86, "", "", ""},
    {"RETN", ops(Imm16), "c2 iw", k86, "", "", ""},
    VELKOR_SHIFT("ROL", "0", "", "oc", "")
        VELKOR_SHIFT("ROR", "1", "", "oc", ""){"SAHF", ops(), "9e", k86, "", "szapc", ""},
    VELKOR_SHIFT("SAL", "4", "", "oszpc", "a") VELKOR_SHIFT("SAR", "7", "", "oszpc", "a")
        VELKOR_ALU("SBB", "18", "19", "1a", "1b", "1c", "1d", "3", "c", kArith, "")
            VELKOR_STRING_OPERANDS("SCAS", ops(Mem8), ops(Mem16), ops(Mem32), "ae", "af", k86, "d",
                                   kArith) VELKOR_STRING("SCAS", "ae", "af", "d", kArith)
                VELKOR_CONDITIONS(VELKOR_SETCC) VELKOR_SYSTEM("SGDT", Mem, "0f 01 /0") VELKOR_SHIFT(
                    "SHL", "4", "", "oszpc", "a") VELKOR_DOUBLE_SHIFT("SHLD", "a4", "a5")
                    VELKOR_SHIFT("SHR", "5", "", "oszpc", "a")
                        VELKOR_DOUBLE_SHIFT("SHRD", "ac", "ad")
                            VELKOR_SYSTEM("SIDT", Mem, "0f 01 /1")
                                VELKOR_SYSTEM("SLDT", Rm16, "0f 00 /0") VELKOR_SYSTEM(
                                    "SMSW", Rm16, "0f 01 /4"){"STC", ops(), "f9", k86, "", "c", ""},
    {"STD", ops(), "fd", k86, "", "d", ""},
    {"STI", ops(), "fb", k86, "", "i", ""},
    VELKOR_STRING_OPERANDS("STOS", ops(Mem8), ops(Mem16), ops(Mem32), "aa", "ab", k86, "d", "")
        VELKOR_STRING("STOS", "aa", "ab", "d", "") VELKOR_SYSTEM("STR", Rm16, "0f 00 /1")
            VELKOR_ALU("SUB", "28", "29", "2a", "2b", "2c", "2d", "5", "", kArith,
                       ""){"TEST", ops(Al, Imm8), "a8 ib", k86, "", kLogic, "a"},
    {"TEST", ops(Ax, Imm16), "a9 iw", k86, "", kLogic, "a"},
    {"TEST", ops(Rm8, Imm8), "f6 /0 ib", k86, "", kLogic, "a"},
    {"TEST", ops(Rm16, Imm16), "f7 /0 iw", k86, "", kLogic, "a"},
    {"TEST", ops(Reg8, Rm8), "84 /r", k86, "", kLogic, "a"},
    {"TEST", ops(Reg16, Rm16), "85 /r", k86, "", kLogic, "a"},
    {"TEST", ops(Rm8, Reg8), "84 /r", k86, "", kLogic, "a"},
    {"TEST", ops(Rm16, Reg16), "85 /r", k86, "", kLogic, "a"},
    {"TEST", ops(Eax, Imm32), "o32 a9 id", k386, "", kLogic, "a"},
    {"TEST", ops(Rm32, Imm32), "o32 f7 /0 id", k386, "", kLogic, "a"},
    {"TEST", ops(Reg32, Rm32), "o32 85 /r", k386, "", kLogic, "a"},
    {"TEST", ops(Rm32, Reg32), "o32 85 /r", k386, "", kLogic, "a"},
    {"VERR", ops(Rm16), "0f 00 /4", k286, "", "z", ""},
    {"VERW", ops(Rm16), "0f 00 /5", k286, "", "z", ""},
    {"WAIT", ops(), "9b", k86, "", "", ""},
    {"FWAIT", ops(), "9b", k86, "", "", ""},
    {"XCHG", ops(Ax, Reg16), "90+r", k86, "", "", ""},
    {"XCHG", ops(Reg16, Ax), "90+r", k86, "", "", ""},
    {"XCHG", ops(Reg8, Rm8), "86 /r", k86, "", "", ""},
    {"XCHG", ops(Rm8, Reg8), "86 /r", k86, "", "", ""},
    {"XCHG", ops(Reg16, Rm16), "87 /r", k86, "", "", ""},
    {"XCHG", ops(Rm16, Reg16), "87 /r", k86, "", "", ""},
    {"XCHG", ops(Eax, Reg32), "o32 90+r", k386, "", "", ""},
    {"XCHG", ops(Reg32, Eax), "o32 90+r", k386, "", "", ""},
    {"XCHG", ops(Reg32, Rm32), "o32 87 /r", k386, "", "", ""},
    {"XCHG", ops(Rm32, Reg32), "o32 87 /r", k386, "", "", ""},
    {"XLAT", ops(), "d7", k86, "", "", ""},
    {"XLAT", ops(Mem8), "d7", k86, "", "", ""},
    {"XLATB", ops(), "d7", k86, "", "", ""},
    VELKOR_ALU("XOR", "30", "31", "32", "33", "34", "35", "6", "", kLogic, "a")};

#undef VELKOR_ALU
#undef VELKOR_SHIFT
#undef VELKOR_UNARY
#undef VELKOR_JCC
#undef VELKOR_STRING
#undef VELKOR_CONDITIONS
#undef VELKOR_SETCC
#undef VELKOR_STRING_OPERANDS
#undef VELKOR_BIT_TEST
#undef VELKOR_REG_RM
#undef VELKOR_DOUBLE_SHIFT
#undef VELKOR_EXTEND
#undef VELKOR_FAR_LOAD
#undef VELKOR_SYSTEM

// A mnemonic of at most seven characters packed into one number, upper case, with its length
// in the top byte: the assembler asks for every word it meets, so the look-up compares numbers.
constexpr std::size_t kMaxPackedMnemonic = 7;
constexpr uint64_t packed_mnemonic(std::string_view word) {
    uint64_t key = static_cast<uint64_t>(word.size()) << 56;
    for (std::size_t k = 0; k < word.size(); ++k) {
        const char c = word[k];
        key |= static_cast<uint64_t>(
                   static_cast<unsigned char>(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c))
               << (8 * k);
    }
    return key;
}

// Mnemonic -> its rows (which must be adjacent), as an open-addressed hash table built by the
// compiler: nothing to set up when the program starts.
struct MnemonicSlot {
    uint64_t key = 0; // 0: empty
    uint16_t first = 0;
    uint16_t count = 0;
};
constexpr std::size_t kMnemonicBits = 10;
constexpr std::size_t kMnemonicSlots = std::size_t{1} << kMnemonicBits;

constexpr std::size_t mnemonic_slot(uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kMnemonicBits));
}

constexpr auto kMnemonicIndex = [] {
    std::array<MnemonicSlot, kMnemonicSlots> slots{};
    std::size_t i = 0;
    const std::size_t n = std::size(kTable);
    while (i < n) {
        std::size_t j = i;
        while (j < n && kTable[j].mnemonic == kTable[i].mnemonic)
            ++j;
        if (kTable[i].mnemonic.size() > kMaxPackedMnemonic)
            throw "mnemonic too long to pack";
        const uint64_t key = packed_mnemonic(kTable[i].mnemonic);
        std::size_t slot = mnemonic_slot(key);
        while (slots[slot].key != 0) {
            if (slots[slot].key == key)
                throw "rows of one mnemonic must be adjacent";
            slot = (slot + 1) % kMnemonicSlots;
        }
        slots[slot] = {key, static_cast<uint16_t>(i), static_cast<uint16_t>(j - i)};
        i = j;
    }
    return slots;
}();

} // namespace

std::span<const InstructionForm> instruction_table() {
    return kTable;
}

std::span<const InstructionForm> forms_of(std::string_view mnemonic) {
    if (mnemonic.empty() || mnemonic.size() > kMaxPackedMnemonic)
        return {};
    const uint64_t key = packed_mnemonic(mnemonic);
    for (std::size_t slot = mnemonic_slot(key); kMnemonicIndex[slot].key != 0;
         slot = (slot + 1) % kMnemonicSlots)
        if (kMnemonicIndex[slot].key == key)
            return std::span<const InstructionForm>(kTable + kMnemonicIndex[slot].first,
                                                    kMnemonicIndex[slot].count);
    return {};
}

bool is_mnemonic(std::string_view word) {
    return !forms_of(word).empty();
}

bool is_mnemonic_of(std::string_view word, Cpu cpu) {
    const auto forms = forms_of(word);
    return std::any_of(forms.begin(), forms.end(),
                       [cpu](const InstructionForm& f) { return f.cpu <= cpu; });
}

int operand_count(const InstructionForm& form) {
    int n = 0;
    while (n < 3 && form.operands[static_cast<std::size_t>(n)] != Pattern::None)
        ++n;
    return n;
}

} // namespace velkor::x86
