// The instruction table rows (8086/8088 user's manual encodings; the 186, 286 and 386 rows from
// the later processors' manuals, as they run in 16-bit real-mode segments), their encoding
// notation read into layouts by the compiler, and the mnemonic index over them. Edit rows here
// only: the encoder, the decoder and the execution engine all derive from this table. A row
// whose notation does not read (an unknown token, a field without an operand to carry) stops
// the build.
#include "x86/instruction_table.h"

#include "text/text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace velkor::x86 {

namespace {

using enum Pattern;
// The cpu column holds one of these four levels. is_mnemonic_of counts a row for a processor when
// the row's level compares <= that processor, so a row is usable on its own level and on any that
// compares above it.
constexpr Cpu k86 = Cpu::I8086;
constexpr Cpu k186 = Cpu::I186;
constexpr Cpu k286 = Cpu::I286;
constexpr Cpu k386 = Cpu::I386;

// Flag letters: o d i t s z a p c.
constexpr std::string_view kArith = "oszapc";
// The logic rows (AND, OR, XOR, TEST) write these flags and pass "a" as the undefined column
// instead, so every flag letter in kArith is still named in one of the two columns.
constexpr std::string_view kLogic = "oszpc";
// Every flag letter. IRET, IRETD, POPF and POPFD list it as written, and PUSHF and PUSHFD list it
// as read.
constexpr std::string_view kAll = "odiszapct";

// The listing column: how the classic listing treats a row (InstructionForm::listing_spelling
// and ::prefix); left out for most rows.
enum Listing : uint8_t { kPlain = 0, kListed = 1, kPrefix = 2, kListedPrefix = 3 };

// The ModRM column: whether the processor reads the reg field of a /digit row (it does not
// for SETcc); left out for most rows.
enum RegField : bool { kDigitRead = false, kDigitIgnored = true };

// A row as written below; kTable adds its layout and id.
struct Row {
    // kMnemonicIndex requires all rows of one mnemonic to sit next to each other in kRows. A
    // second, separate run of the same mnemonic stops the build.
    std::string_view mnemonic;
    // Unused trailing entries stay None. place_operands rejects a None that is followed by a real
    // pattern, so the operands always fill a prefix of the array.
    std::array<Pattern, 3> operands;
    // Space-separated tokens in the order o32, opcode bytes (the last may take +r or +s), a ModRM
    // token, then fields. read_layout turns them into the row's EncodingLayout.
    std::string_view encoding;
    Cpu cpu;
    // Flag columns are strings of the letters listed above. An empty string means no flag in that
    // role.
    std::string_view flags_read;
    std::string_view flags_written;
    std::string_view flags_undefined;
    // A bit set: kListed sets bit 0, which kTable copies to listing_spelling; kPrefix sets bit 1,
    // copied to prefix. kListedPrefix sets both bits.
    Listing listing = kPlain;
    // kDigitIgnored is accepted only on a /digit row; read_layout throws for any other row.
    RegField reg_field = kDigitRead;
};

// clang-format off

// A parenthesised operand list handed to a macro, as the row's operand array.
#define VELKOR_OPERANDS(...) {__VA_ARGS__}

// The eight ALU operations share one layout: opcodes op*8 + 0..5 (given in full) and the
// 80/81/83 groups with /op; the 386 rows repeat the word rows with the operand-size prefix.
#define VELKOR_ALU(NAME, RM8_R8, RM16_R16, R8_RM8, R16_RM16, AL_IMM, AX_IMM, DIGIT, READ, WRITE, \
                   UNDEF)                                                                        \
    {NAME, {Al, Imm8},     AL_IMM " ib",            k86,  READ, WRITE, UNDEF},                   \
    {NAME, {Ax, Imm16},    AX_IMM " iw",            k86,  READ, WRITE, UNDEF},                   \
    {NAME, {Rm16, SImm8},  "83 /" DIGIT " ib",      k86,  READ, WRITE, UNDEF},                   \
    {NAME, {Rm8, Imm8},    "80 /" DIGIT " ib",      k86,  READ, WRITE, UNDEF},                   \
    {NAME, {Rm16, Imm16},  "81 /" DIGIT " iw",      k86,  READ, WRITE, UNDEF},                   \
    {NAME, {Reg8, Rm8},    R8_RM8 " /r",            k86,  READ, WRITE, UNDEF},                   \
    {NAME, {Reg16, Rm16},  R16_RM16 " /r",          k86,  READ, WRITE, UNDEF},                   \
    {NAME, {Rm8, Reg8},    RM8_R8 " /r",            k86,  READ, WRITE, UNDEF},                   \
    {NAME, {Rm16, Reg16},  RM16_R16 " /r",          k86,  READ, WRITE, UNDEF},                   \
    {NAME, {Rm32, SImm8D}, "o32 83 /" DIGIT " ib",  k386, READ, WRITE, UNDEF},                   \
    {NAME, {Eax, Imm32},   "o32 " AX_IMM " id",     k386, READ, WRITE, UNDEF},                   \
    {NAME, {Rm32, Imm32},  "o32 81 /" DIGIT " id",  k386, READ, WRITE, UNDEF},                   \
    {NAME, {Reg32, Rm32},  "o32 " R16_RM16 " /r",   k386, READ, WRITE, UNDEF},                   \
    {NAME, {Rm32, Reg32},  "o32 " RM16_R16 " /r",   k386, READ, WRITE, UNDEF}

// The D0 to D3 group shifts by one or by CL, and C0/C1 shift by an immediate from the 186 on. The
// doubleword rows reuse the word opcodes behind o32. In each shift the One operand, and CL, are
// carried by no byte; place_operands marks them Implied.
#define VELKOR_SHIFT(NAME, DIGIT, READ, WRITE, UNDEF, LISTING)                          \
    {NAME, {Rm8, One},     "d0 /" DIGIT,            k86,  READ, WRITE, UNDEF, LISTING}, \
    {NAME, {Rm16, One},    "d1 /" DIGIT,            k86,  READ, WRITE, UNDEF, LISTING}, \
    {NAME, {Rm8, Cl},      "d2 /" DIGIT,            k86,  READ, WRITE, UNDEF, LISTING}, \
    {NAME, {Rm16, Cl},     "d3 /" DIGIT,            k86,  READ, WRITE, UNDEF, LISTING}, \
    {NAME, {Rm8, Imm8},    "c0 /" DIGIT " ib",      k186, READ, WRITE, UNDEF, LISTING}, \
    {NAME, {Rm16, Imm8},   "c1 /" DIGIT " ib",      k186, READ, WRITE, UNDEF, LISTING}, \
    {NAME, {Rm32, One},    "o32 d1 /" DIGIT,        k386, READ, WRITE, UNDEF, LISTING}, \
    {NAME, {Rm32, Cl},     "o32 d3 /" DIGIT,        k386, READ, WRITE, UNDEF, LISTING}, \
    {NAME, {Rm32, Imm8},   "o32 c1 /" DIGIT " ib",  k386, READ, WRITE, UNDEF, LISTING}

// F6/F7 group: the single operand goes in the ModRM r/m field and DIGIT in the reg field. The read
// column is always empty here.
#define VELKOR_UNARY(NAME, DIGIT, WRITE, UNDEF)                                \
    {NAME, {Rm8},          "f6 /" DIGIT,            k86,  "",   WRITE, UNDEF}, \
    {NAME, {Rm16},         "f7 /" DIGIT,            k86,  "",   WRITE, UNDEF}, \
    {NAME, {Rm32},         "o32 f7 /" DIGIT,        k386, "",   WRITE, UNDEF}

// The condition codes: name suffix, low nibble of the opcode (7x short jump, 0F 8x near jump,
// 0F 9x SETcc), the flags the condition reads, and whether the listing spells it so.
#define VELKOR_CONDITIONS(ROW)       \
    ROW("A",   "7", "zc",  kListed), \
    ROW("AE",  "3", "c",   kPlain),  \
    ROW("B",   "2", "c",   kListed), \
    ROW("BE",  "6", "zc",  kListed), \
    ROW("C",   "2", "c",   kPlain),  \
    ROW("E",   "4", "z",   kPlain),  \
    ROW("G",   "f", "szo", kListed), \
    ROW("GE",  "d", "so",  kListed), \
    ROW("L",   "c", "so",  kListed), \
    ROW("LE",  "e", "szo", kListed), \
    ROW("NA",  "6", "zc",  kPlain),  \
    ROW("NAE", "2", "c",   kPlain),  \
    ROW("NB",  "3", "c",   kListed), \
    ROW("NBE", "7", "zc",  kPlain),  \
    ROW("NC",  "3", "c",   kPlain),  \
    ROW("NE",  "5", "z",   kPlain),  \
    ROW("NG",  "e", "szo", kPlain),  \
    ROW("NGE", "c", "so",  kPlain),  \
    ROW("NL",  "d", "so",  kPlain),  \
    ROW("NLE", "f", "szo", kPlain),  \
    ROW("NO",  "1", "o",   kListed), \
    ROW("NP",  "b", "p",   kPlain),  \
    ROW("NS",  "9", "s",   kListed), \
    ROW("NZ",  "5", "z",   kListed), \
    ROW("O",   "0", "o",   kListed), \
    ROW("P",   "a", "p",   kPlain),  \
    ROW("PE",  "a", "p",   kListed), \
    ROW("PO",  "b", "p",   kListed), \
    ROW("S",   "8", "s",   kListed), \
    ROW("Z",   "4", "z",   kListed)

// Short form first: the near form serves targets out of short reach (386).
#define VELKOR_JCC(SUFFIX, CC, READ, LISTING)                                     \
    {"J" SUFFIX,   {Rel8},  "7" CC " rb",           k86,  READ, "", "", LISTING}, \
    {"J" SUFFIX,   {Rel16}, "0f 8" CC " rw",        k386, READ, "", "", LISTING}

// The processor ignores SETcc's reg field; the assembler writes 0 there.
#define VELKOR_SETCC(SUFFIX, CC, READ, LISTING)                                                \
    {"SET" SUFFIX, {Rm8},   "0f 9" CC " /0",        k386, READ, "", "", LISTING, kDigitIgnored}

// The operandless B, W and D spellings. The D row reuses the word opcode behind o32, so it differs
// from the W row only by the operand-size prefix.
#define VELKOR_STRING(NAME, OP8, OP16, READ, WRITE)                         \
    {NAME "B", {},          OP8,                    k86,  READ, WRITE, ""}, \
    {NAME "W", {},          OP16,                   k86,  READ, WRITE, ""}, \
    {NAME "D", {},          "o32 " OP16,            k386, READ, WRITE, ""}

// A string instruction with operands takes the element size from them; P8 P16 P32 are the
// parenthesised operand lists with the sized memory patterns.
#define VELKOR_STRING_OPERANDS(NAME, P8, P16, P32, OP8, OP16, CPU, READ, WRITE) \
    {NAME, VELKOR_OPERANDS P8,  OP8,                CPU,  READ, WRITE, ""},     \
    {NAME, VELKOR_OPERANDS P16, OP16,               CPU,  READ, WRITE, ""},     \
    {NAME, VELKOR_OPERANDS P32, "o32 " OP16,        k386, READ, WRITE, ""}

// The bit tests: BTx rm, reg (0F xx /r) and BTx rm, imm8 (0F BA /digit ib).
#define VELKOR_BIT_TEST(NAME, OPCODE, DIGIT)                                  \
    {NAME, {Rm16, Reg16},  "0f " OPCODE " /r",      k386, "",   "c", "osap"}, \
    {NAME, {Rm32, Reg32},  "o32 0f " OPCODE " /r",  k386, "",   "c", "osap"}, \
    {NAME, {Rm16, Imm8},   "0f ba /" DIGIT " ib",   k386, "",   "c", "osap"}, \
    {NAME, {Rm32, Imm8},   "o32 0f ba /" DIGIT " ib", k386, "", "c", "osap"}

// A word or doubleword register from r/m of the same size (BSF, BSR, LAR, LSL, IMUL).
#define VELKOR_REG_RM(NAME, OPCODE, CPU, WRITE, UNDEF)                         \
    {NAME, {Reg16, Rm16},  OPCODE " /r",            CPU,  "",   WRITE, UNDEF}, \
    {NAME, {Reg32, Rm32},  "o32 " OPCODE " /r",     k386, "",   WRITE, UNDEF}

// Double shifts: SHxD rm, reg, imm8 and SHxD rm, reg, CL.
#define VELKOR_DOUBLE_SHIFT(NAME, IMM_OPCODE, CL_OPCODE)                                \
    {NAME, {Rm16, Reg16, Imm8}, "0f " IMM_OPCODE " /r ib",     k386, "", "oszpc", "a"}, \
    {NAME, {Rm32, Reg32, Imm8}, "o32 0f " IMM_OPCODE " /r ib", k386, "", "oszpc", "a"}, \
    {NAME, {Rm16, Reg16, Cl},   "0f " CL_OPCODE " /r",         k386, "", "oszpc", "a"}, \
    {NAME, {Rm32, Reg32, Cl},   "o32 0f " CL_OPCODE " /r",     k386, "", "oszpc", "a"}

// Zero and sign extension: reg16 from rm8, reg32 from rm8 or rm16.
#define VELKOR_EXTEND(NAME, FROM8, FROM16)                               \
    {NAME, {Reg16, Rm8},   "0f " FROM8 " /r",       k386, "",   "", ""}, \
    {NAME, {Reg32, Rm8},   "o32 0f " FROM8 " /r",   k386, "",   "", ""}, \
    {NAME, {Reg32, Rm16},  "o32 0f " FROM16 " /r",  k386, "",   "", ""}

// Far pointer loads: reg16 from m16:16, reg32 from m16:32.
#define VELKOR_FAR_LOAD(NAME, OPCODE, CPU)                               \
    {NAME, {Reg16, Mem},   OPCODE " /r",            CPU,  "",   "", ""}, \
    {NAME, {Reg32, Mem},   "o32 " OPCODE " /r",     k386, "",   "", ""}

// 286 system instructions on a word r/m or a descriptor-table memory operand.
#define VELKOR_SYSTEM(NAME, P, OPCODE) \
    {NAME, {P},            OPCODE,                  k286, "",   "", ""}

// One row per instruction form; the flag columns name the flags read, written and left
// undefined. Columns:
//   mnemonic  operands               encoding        cpu   read     written  undef     listing
constexpr Row kRows[] = {
    {"AAA",    {},                    "37",           k86,  "a",     "ac",    "oszp"},
    {"AAD",    {},                    "d5 0a",        k86,  "",      "szp",   "oac"},
    {"AAM",    {},                    "d4 0a",        k86,  "",      "szp",   "oac"},
    {"AAS",    {},                    "3f",           k86,  "a",     "ac",    "oszp"},
    VELKOR_ALU("ADC", "10", "11", "12", "13", "14", "15", "2", "c", kArith, ""),
    VELKOR_ALU("ADD", "00", "01", "02", "03", "04", "05", "0", "", kArith, ""),
    VELKOR_ALU("AND", "20", "21", "22", "23", "24", "25", "4", "", kLogic, "a"),
    {"ARPL",   {Rm16, Reg16},         "63 /r",        k286, "",      "z",     ""},
    {"BOUND",  {Reg16, Mem32},        "62 /r",        k186, "",      "",      ""},
    {"BOUND",  {Reg32, Mem64},        "o32 62 /r",    k386, "",      "",      ""},
    VELKOR_REG_RM("BSF", "0f bc", k386, "z", "osapc"),
    VELKOR_REG_RM("BSR", "0f bd", k386, "z", "osapc"),
    VELKOR_BIT_TEST("BT", "a3", "4"),
    VELKOR_BIT_TEST("BTC", "bb", "7"),
    VELKOR_BIT_TEST("BTR", "b3", "6"),
    VELKOR_BIT_TEST("BTS", "ab", "5"),
    {"CALL",   {Rel16},               "e8 rw",        k86,  "",      "",      ""},
    {"CALL",   {FarPtr},              "9a ptr",       k86,  "",      "",      ""},
    {"CALL",   {Rm16},                "ff /2",        k86,  "",      "",      ""},
    {"CALL",   {Mem32},               "ff /3",        k86,  "",      "",      ""},
    {"CBW",    {},                    "98",           k86,  "",      "",      ""},
    {"CDQ",    {},                    "o32 99",       k386, "",      "",      ""},
    {"CLC",    {},                    "f8",           k86,  "",      "c",     ""},
    {"CLD",    {},                    "fc",           k86,  "",      "d",     ""},
    {"CLI",    {},                    "fa",           k86,  "",      "i",     ""},
    {"CLTS",   {},                    "0f 06",        k286, "",      "",      ""},
    {"CMC",    {},                    "f5",           k86,  "c",     "c",     ""},
    VELKOR_ALU("CMP", "38", "39", "3a", "3b", "3c", "3d", "7", "", kArith, ""),
    VELKOR_STRING_OPERANDS("CMPS", (Mem8, Mem8), (Mem16, Mem16), (Mem32, Mem32),
                           "a6", "a7", k86, "d", kArith),
    VELKOR_STRING("CMPS", "a6", "a7", "d", kArith),
    {"CWD",    {},                    "99",           k86,  "",      "",      ""},
    {"CWDE",   {},                    "o32 98",       k386, "",      "",      ""},
    {"DAA",    {},                    "27",           k86,  "ac",    "szapc", "o"},
    {"DAS",    {},                    "2f",           k86,  "ac",    "szapc", "o"},
    {"DEC",    {Reg16},               "48+r",         k86,  "",      "oszap", ""},
    {"DEC",    {Rm8},                 "fe /1",        k86,  "",      "oszap", ""},
    {"DEC",    {Rm16},                "ff /1",        k86,  "",      "oszap", ""},
    {"DEC",    {Reg32},               "o32 48+r",     k386, "",      "oszap", ""},
    {"DEC",    {Rm32},                "o32 ff /1",    k386, "",      "oszap", ""},
    VELKOR_UNARY("DIV", "6", "", "oszapc"),
    {"ENTER",  {Imm16, Imm8},         "c8 iw ib",     k186, "",      "",      ""},
    {"ESC",    {Imm8, Rm16},          "esc",          k86,  "",      "",      ""},
    {"ESC",    {Imm8, Rm8},           "esc",          k86,  "",      "",      ""},
    {"HLT",    {},                    "f4",           k86,  "",      "",      ""},
    VELKOR_UNARY("IDIV", "7", "", "oszapc"),
    VELKOR_UNARY("IMUL", "5", "oc", "szap"),
    // IMUL reg, imm multiplies the register by the immediate into itself.
    {"IMUL",   {Reg16, SImm8},        "6b /r ib",     k186, "",      "oc",    "szap"},
    {"IMUL",   {Reg16, Imm16},        "69 /r iw",     k186, "",      "oc",    "szap"},
    {"IMUL",   {Reg16, Rm16, SImm8},  "6b /r ib",     k186, "",      "oc",    "szap"},
    {"IMUL",   {Reg16, Rm16, Imm16},  "69 /r iw",     k186, "",      "oc",    "szap"},
    VELKOR_REG_RM("IMUL", "0f af", k386, "oc", "szap"),
    {"IMUL",   {Reg32, SImm8D},       "o32 6b /r ib", k386, "",      "oc",    "szap"},
    {"IMUL",   {Reg32, Imm32},        "o32 69 /r id", k386, "",      "oc",    "szap"},
    {"IMUL",   {Reg32, Rm32, SImm8D}, "o32 6b /r ib", k386, "",      "oc",    "szap"},
    {"IMUL",   {Reg32, Rm32, Imm32},  "o32 69 /r id", k386, "",      "oc",    "szap"},
    {"IN",     {Al, Imm8},            "e4 ib",        k86,  "",      "",      ""},
    {"IN",     {Ax, Imm8},            "e5 ib",        k86,  "",      "",      ""},
    {"IN",     {Eax, Imm8},           "o32 e5 ib",    k386, "",      "",      ""},
    {"IN",     {Al, Dx},              "ec",           k86,  "",      "",      ""},
    {"IN",     {Ax, Dx},              "ed",           k86,  "",      "",      ""},
    {"IN",     {Eax, Dx},             "o32 ed",       k386, "",      "",      ""},
    {"INC",    {Reg16},               "40+r",         k86,  "",      "oszap", ""},
    {"INC",    {Rm8},                 "fe /0",        k86,  "",      "oszap", ""},
    {"INC",    {Rm16},                "ff /0",        k86,  "",      "oszap", ""},
    {"INC",    {Reg32},               "o32 40+r",     k386, "",      "oszap", ""},
    {"INC",    {Rm32},                "o32 ff /0",    k386, "",      "oszap", ""},
    VELKOR_STRING_OPERANDS("INS", (Mem8, Dx), (Mem16, Dx), (Mem32, Dx), "6c", "6d", k186, "d", ""),
    {"INSB",   {},                    "6c",           k186, "d",     "",      ""},
    {"INSW",   {},                    "6d",           k186, "d",     "",      ""},
    {"INSD",   {},                    "o32 6d",       k386, "d",     "",      ""},
    {"INT",    {Three},               "cc",           k86,  "",      "it",    ""},
    {"INT",    {Imm8},                "cd ib",        k86,  "",      "it",    ""},
    {"INTO",   {},                    "ce",           k86,  "o",     "it",    ""},
    {"IRET",   {},                    "cf",           k86,  "",      kAll,    ""},
    {"IRETD",  {},                    "o32 cf",       k386, "",      kAll,    ""},
    VELKOR_CONDITIONS(VELKOR_JCC),
    {"JCXZ",   {Rel8},                "e3 rb",        k86,  "",      "",      "",       kListed},
    {"JECXZ",  {Rel8},                "67 e3 rb",     k386, "",      "",      ""},
    {"JMP",    {Rel8},                "eb rb",        k86,  "",      "",      ""},
    {"JMP",    {Rel16},               "e9 rw",        k86,  "",      "",      ""},
    {"JMP",    {FarPtr},              "ea ptr",       k86,  "",      "",      ""},
    {"JMP",    {Rm16},                "ff /4",        k86,  "",      "",      ""},
    {"JMP",    {Mem32},               "ff /5",        k86,  "",      "",      ""},
    {"LAHF",   {},                    "9f",           k86,  "szapc", "",      ""},
    VELKOR_REG_RM("LAR", "0f 02", k286, "z", ""),
    VELKOR_FAR_LOAD("LDS", "c5", k86),
    {"LEA",    {Reg16, Mem},          "8d /r",        k86,  "",      "",      ""},
    {"LEA",    {Reg32, Mem},          "o32 8d /r",    k386, "",      "",      ""},
    {"LEAVE",  {},                    "c9",           k186, "",      "",      ""},
    VELKOR_FAR_LOAD("LES", "c4", k86),
    VELKOR_FAR_LOAD("LFS", "0f b4", k386),
    VELKOR_SYSTEM("LGDT", Mem, "0f 01 /2"),
    VELKOR_FAR_LOAD("LGS", "0f b5", k386),
    VELKOR_SYSTEM("LIDT", Mem, "0f 01 /3"),
    VELKOR_SYSTEM("LLDT", Rm16, "0f 00 /2"),
    VELKOR_SYSTEM("LMSW", Rm16, "0f 01 /6"),
    {"LOCK",   {},                    "f0",           k86,  "",      "",      "",       kPrefix},
    VELKOR_STRING_OPERANDS("LODS", (Mem8), (Mem16), (Mem32), "ac", "ad", k86, "d", ""),
    VELKOR_STRING("LODS", "ac", "ad", "d", ""),
    {"LOOP",   {Rel8},                "e2 rb",        k86,  "",      "",      "",       kListed},
    {"LOOPE",  {Rel8},                "e1 rb",        k86,  "z",     "",      ""},
    {"LOOPNE", {Rel8},                "e0 rb",        k86,  "z",     "",      ""},
    {"LOOPNZ", {Rel8},                "e0 rb",        k86,  "z",     "",      "",       kListed},
    {"LOOPZ",  {Rel8},                "e1 rb",        k86,  "z",     "",      "",       kListed},
    VELKOR_REG_RM("LSL", "0f 03", k286, "z", ""),
    VELKOR_FAR_LOAD("LSS", "0f b2", k386),
    VELKOR_SYSTEM("LTR", Rm16, "0f 00 /3"),
    {"MOV",    {Al, Moffs8},          "a0 mw",        k86,  "",      "",      ""},
    {"MOV",    {Ax, Moffs16},         "a1 mw",        k86,  "",      "",      ""},
    {"MOV",    {Moffs8, Al},          "a2 mw",        k86,  "",      "",      ""},
    {"MOV",    {Moffs16, Ax},         "a3 mw",        k86,  "",      "",      ""},
    {"MOV",    {Reg8, Imm8},          "b0+r ib",      k86,  "",      "",      ""},
    {"MOV",    {Reg16, Imm16},        "b8+r iw",      k86,  "",      "",      ""},
    {"MOV",    {Reg8, Rm8},           "8a /r",        k86,  "",      "",      ""},
    {"MOV",    {Reg16, Rm16},         "8b /r",        k86,  "",      "",      ""},
    {"MOV",    {Rm8, Reg8},           "88 /r",        k86,  "",      "",      ""},
    {"MOV",    {Rm16, Reg16},         "89 /r",        k86,  "",      "",      ""},
    {"MOV",    {Rm16, SReg},          "8c /r",        k86,  "",      "",      ""},
    {"MOV",    {SRegNoCs, Rm16},      "8e /r",        k86,  "",      "",      ""},
    {"MOV",    {Rm8, Imm8},           "c6 /0 ib",     k86,  "",      "",      ""},
    {"MOV",    {Rm16, Imm16},         "c7 /0 iw",     k86,  "",      "",      ""},
    {"MOV",    {Eax, Moffs32},        "o32 a1 mw",    k386, "",      "",      ""},
    {"MOV",    {Moffs32, Eax},        "o32 a3 mw",    k386, "",      "",      ""},
    {"MOV",    {Reg32, Imm32},        "o32 b8+r id",  k386, "",      "",      ""},
    {"MOV",    {Reg32, Rm32},         "o32 8b /r",    k386, "",      "",      ""},
    {"MOV",    {Rm32, Reg32},         "o32 89 /r",    k386, "",      "",      ""},
    {"MOV",    {Rm32, Imm32},         "o32 c7 /0 id", k386, "",      "",      ""},
    {"MOV",    {Reg32, CReg},         "0f 20 /r",     k386, "",      "",      "oszapc"},
    {"MOV",    {CReg, Reg32},         "0f 22 /r",     k386, "",      "",      "oszapc"},
    {"MOV",    {Reg32, DReg},         "0f 21 /r",     k386, "",      "",      "oszapc"},
    {"MOV",    {DReg, Reg32},         "0f 23 /r",     k386, "",      "",      "oszapc"},
    VELKOR_STRING_OPERANDS("MOVS", (Mem8, Mem8), (Mem16, Mem16), (Mem32, Mem32),
                           "a4", "a5", k86, "d", ""),
    VELKOR_STRING("MOVS", "a4", "a5", "d", ""),
    VELKOR_EXTEND("MOVSX", "be", "bf"),
    VELKOR_EXTEND("MOVZX", "b6", "b7"),
    VELKOR_UNARY("MUL", "4", "oc", "szap"),
    VELKOR_UNARY("NEG", "3", kArith, ""),
    {"NOP",    {},                    "90",           k86,  "",      "",      "",       kListed},
    VELKOR_UNARY("NOT", "2", "", ""),
    VELKOR_ALU("OR", "08", "09", "0a", "0b", "0c", "0d", "1", "", kLogic, "a"),
    {"OUT",    {Imm8, Al},            "e6 ib",        k86,  "",      "",      ""},
    {"OUT",    {Imm8, Ax},            "e7 ib",        k86,  "",      "",      ""},
    {"OUT",    {Imm8, Eax},           "o32 e7 ib",    k386, "",      "",      ""},
    {"OUT",    {Dx, Al},              "ee",           k86,  "",      "",      ""},
    {"OUT",    {Dx, Ax},              "ef",           k86,  "",      "",      ""},
    {"OUT",    {Dx, Eax},             "o32 ef",       k386, "",      "",      ""},
    VELKOR_STRING_OPERANDS("OUTS", (Dx, Mem8), (Dx, Mem16), (Dx, Mem32), "6e", "6f", k186, "d", ""),
    {"OUTSB",  {},                    "6e",           k186, "d",     "",      ""},
    {"OUTSW",  {},                    "6f",           k186, "d",     "",      ""},
    {"OUTSD",  {},                    "o32 6f",       k386, "d",     "",      ""},
    {"POP",    {Reg16},               "58+r",         k86,  "",      "",      ""},
    {"POP",    {Fs},                  "0f a1",        k386, "",      "",      ""},
    {"POP",    {Gs},                  "0f a9",        k386, "",      "",      ""},
    {"POP",    {SRegNoCs},            "07+s",         k86,  "",      "",      ""},
    {"POP",    {Rm16},                "8f /0",        k86,  "",      "",      ""},
    {"POP",    {Reg32},               "o32 58+r",     k386, "",      "",      ""},
    {"POP",    {Rm32},                "o32 8f /0",    k386, "",      "",      ""},
    {"POPA",   {},                    "61",           k186, "",      "",      ""},
    {"POPAD",  {},                    "o32 61",       k386, "",      "",      ""},
    {"POPF",   {},                    "9d",           k86,  "",      kAll,    ""},
    {"POPFD",  {},                    "o32 9d",       k386, "",      kAll,    ""},
    {"PUSH",   {Reg16},               "50+r",         k86,  "",      "",      ""},
    {"PUSH",   {Fs},                  "0f a0",        k386, "",      "",      ""},
    {"PUSH",   {Gs},                  "0f a8",        k386, "",      "",      ""},
    {"PUSH",   {SReg},                "06+s",         k86,  "",      "",      ""},
    {"PUSH",   {Rm16},                "ff /6",        k86,  "",      "",      ""},
    {"PUSH",   {SImm8},               "6a ib",        k186, "",      "",      ""},
    {"PUSH",   {Imm16},               "68 iw",        k186, "",      "",      ""},
    {"PUSH",   {Reg32},               "o32 50+r",     k386, "",      "",      ""},
    {"PUSH",   {Rm32},                "o32 ff /6",    k386, "",      "",      ""},
    {"PUSHA",  {},                    "60",           k186, "",      "",      ""},
    {"PUSHAD", {},                    "o32 60",       k386, "",      "",      ""},
    {"PUSHF",  {},                    "9c",           k86,  kAll,    "",      ""},
    {"PUSHFD", {},                    "o32 9c",       k386, kAll,    "",      ""},
    VELKOR_SHIFT("RCL", "2", "c", "oc", "", kPlain),
    VELKOR_SHIFT("RCR", "3", "c", "oc", "", kPlain),
    {"REP",    {},                    "f3",           k86,  "",      "",      "",       kPrefix},
    {"REPE",   {},                    "f3",           k86,  "",      "",      "",       kPrefix},
    {"REPNE",  {},                    "f2",           k86,  "",      "",      "",       kPrefix},
    {"REPNZ",  {},                    "f2",           k86,  "",      "",      "",       kListedPrefix},
    {"REPZ",   {},                    "f3",           k86,  "",      "",      "",       kListedPrefix},
    {"RET",    {},                    "c3",           k86,  "",      "",      "",       kListed},
    {"RET",    {Imm16},               "c2 iw",        k86,  "",      "",      "",       kListed},
    {"RETF",   {},                    "cb",           k86,  "",      "",      ""},
    {"RETF",   {Imm16},               "ca iw",        k86,  "",      "",      ""},
    {"RETN",   {},                    "c3",           k86,  "",      "",      ""},
    {"RETN",   {Imm16},               "c2 iw",        k86,  "",      "",      ""},
    VELKOR_SHIFT("ROL", "0", "", "oc", "", kPlain),
    VELKOR_SHIFT("ROR", "1", "", "oc", "", kPlain),
    {"SAHF",   {},                    "9e",           k86,  "",      "szapc", ""},
    VELKOR_SHIFT("SAL", "4", "", "oszpc", "a", kPlain),
    VELKOR_SHIFT("SAR", "7", "", "oszpc", "a", kPlain),
    VELKOR_ALU("SBB", "18", "19", "1a", "1b", "1c", "1d", "3", "c", kArith, ""),
    VELKOR_STRING_OPERANDS("SCAS", (Mem8), (Mem16), (Mem32), "ae", "af", k86, "d", kArith),
    VELKOR_STRING("SCAS", "ae", "af", "d", kArith),
    VELKOR_CONDITIONS(VELKOR_SETCC),
    VELKOR_SYSTEM("SGDT", Mem, "0f 01 /0"),
    VELKOR_SHIFT("SHL", "4", "", "oszpc", "a", kListed),
    VELKOR_DOUBLE_SHIFT("SHLD", "a4", "a5"),
    VELKOR_SHIFT("SHR", "5", "", "oszpc", "a", kPlain),
    VELKOR_DOUBLE_SHIFT("SHRD", "ac", "ad"),
    VELKOR_SYSTEM("SIDT", Mem, "0f 01 /1"),
    VELKOR_SYSTEM("SLDT", Rm16, "0f 00 /0"),
    VELKOR_SYSTEM("SMSW", Rm16, "0f 01 /4"),
    {"STC",    {},                    "f9",           k86,  "",      "c",     ""},
    {"STD",    {},                    "fd",           k86,  "",      "d",     ""},
    {"STI",    {},                    "fb",           k86,  "",      "i",     ""},
    VELKOR_STRING_OPERANDS("STOS", (Mem8), (Mem16), (Mem32), "aa", "ab", k86, "d", ""),
    VELKOR_STRING("STOS", "aa", "ab", "d", ""),
    VELKOR_SYSTEM("STR", Rm16, "0f 00 /1"),
    VELKOR_ALU("SUB", "28", "29", "2a", "2b", "2c", "2d", "5", "", kArith, ""),
    {"TEST",   {Al, Imm8},            "a8 ib",        k86,  "",      kLogic,  "a"},
    {"TEST",   {Ax, Imm16},           "a9 iw",        k86,  "",      kLogic,  "a"},
    {"TEST",   {Rm8, Imm8},           "f6 /0 ib",     k86,  "",      kLogic,  "a"},
    {"TEST",   {Rm16, Imm16},         "f7 /0 iw",     k86,  "",      kLogic,  "a"},
    {"TEST",   {Reg8, Rm8},           "84 /r",        k86,  "",      kLogic,  "a"},
    {"TEST",   {Reg16, Rm16},         "85 /r",        k86,  "",      kLogic,  "a"},
    {"TEST",   {Rm8, Reg8},           "84 /r",        k86,  "",      kLogic,  "a"},
    {"TEST",   {Rm16, Reg16},         "85 /r",        k86,  "",      kLogic,  "a"},
    {"TEST",   {Eax, Imm32},          "o32 a9 id",    k386, "",      kLogic,  "a"},
    {"TEST",   {Rm32, Imm32},         "o32 f7 /0 id", k386, "",      kLogic,  "a"},
    {"TEST",   {Reg32, Rm32},         "o32 85 /r",    k386, "",      kLogic,  "a"},
    {"TEST",   {Rm32, Reg32},         "o32 85 /r",    k386, "",      kLogic,  "a"},
    {"VERR",   {Rm16},                "0f 00 /4",     k286, "",      "z",     ""},
    {"VERW",   {Rm16},                "0f 00 /5",     k286, "",      "z",     ""},
    {"WAIT",   {},                    "9b",           k86,  "",      "",      "",       kListed},
    {"FWAIT",  {},                    "9b",           k86,  "",      "",      ""},
    {"XCHG",   {Ax, Reg16},           "90+r",         k86,  "",      "",      ""},
    {"XCHG",   {Reg16, Ax},           "90+r",         k86,  "",      "",      ""},
    {"XCHG",   {Reg8, Rm8},           "86 /r",        k86,  "",      "",      ""},
    {"XCHG",   {Rm8, Reg8},           "86 /r",        k86,  "",      "",      ""},
    {"XCHG",   {Reg16, Rm16},         "87 /r",        k86,  "",      "",      ""},
    {"XCHG",   {Rm16, Reg16},         "87 /r",        k86,  "",      "",      ""},
    {"XCHG",   {Eax, Reg32},          "o32 90+r",     k386, "",      "",      ""},
    {"XCHG",   {Reg32, Eax},          "o32 90+r",     k386, "",      "",      ""},
    {"XCHG",   {Reg32, Rm32},         "o32 87 /r",    k386, "",      "",      ""},
    {"XCHG",   {Rm32, Reg32},         "o32 87 /r",    k386, "",      "",      ""},
    {"XLAT",   {},                    "d7",           k86,  "",      "",      "",       kListed},
    {"XLAT",   {Mem8},                "d7",           k86,  "",      "",      "",       kListed},
    {"XLATB",  {},                    "d7",           k86,  "",      "",      ""},
    VELKOR_ALU("XOR", "30", "31", "32", "33", "34", "35", "6", "", kLogic, "a"),
};

// clang-format on

#undef VELKOR_OPERANDS
#undef VELKOR_ALU
#undef VELKOR_SHIFT
#undef VELKOR_UNARY
#undef VELKOR_CONDITIONS
#undef VELKOR_JCC
#undef VELKOR_SETCC
#undef VELKOR_STRING
#undef VELKOR_STRING_OPERANDS
#undef VELKOR_BIT_TEST
#undef VELKOR_REG_RM
#undef VELKOR_DOUBLE_SHIFT
#undef VELKOR_EXTEND
#undef VELKOR_FAR_LOAD
#undef VELKOR_SYSTEM

// Operands a ModRM reg field or an opcode's +r/+s carries.
constexpr bool is_register_field_pattern(Pattern p) {
    // CReg and DReg are left out on purpose. The /r case of place_operands gives them the reg
    // field in a pass of their own, before these patterns are considered.
    return p == Reg8 || p == Reg16 || p == Reg32 || p == SReg || p == SRegNoCs;
}

// The sized memory patterns are included here even though is_implied_pattern also lists them. A /r
// or /digit row that names one carries it in r/m, so BOUND's Mem32 and CALL's Mem32 are placed and
// never reach the implied check.
constexpr bool is_register_or_memory_pattern(Pattern p) {
    return p == Rm8 || p == Rm16 || p == Rm32 || p == Mem || p == Mem8 || p == Mem16 ||
           p == Mem32 || p == Mem64;
}

// SImm8 and SImm8D count as immediates, so the ib field of an 83 /digit or 6B /r row finds them.
constexpr bool is_immediate_pattern(Pattern p) {
    return p == Imm8 || p == Imm16 || p == Imm32 || p == SImm8 || p == SImm8D;
}

// Operands no byte of the row carries: fixed registers and constants, and the memory operands
// of string instructions and XLAT.
constexpr bool is_implied_pattern(Pattern p) {
    // Checked only for operands that nothing else placed. For example, CMPS {Mem8, Mem8} "a6" has
    // no ModRM and no fields, so both operands become Implied. IN {Al, Imm8} "e4 ib" leaves only
    // Al for this check.
    return p == Al || p == Ax || p == Eax || p == Cl || p == Dx || p == Fs || p == Gs || p == One ||
           p == Three || p == Mem8 || p == Mem16 || p == Mem32;
}

// Lower-case digits only. An upper-case 'A' returns -1, which read_layout reports as an unknown
// encoding token, so the rows spell opcode bytes in lower case. For "0f" the byte is 0*16+15 = 15.
constexpr int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Which operand each part of the encoding carries, in the order the encoder has always used:
// a control or debug register takes the reg field, else the first register; the r/m field
// takes the next register or memory operand; each immediate field the next immediate.
constexpr void place_operands(const Row& row, EncodingLayout& layout) {
    // Each check below throws. Because kTable is built in a constant expression, reaching a throw
    // makes that expression non-constant, and the build stops.
    const auto& ops = row.operands;
    // count is the index of the first None, which is the row's operand count once the gap check
    // below has passed.
    std::size_t count = 0;
    while (count < 3 && ops[count] != None)
        ++count;
    // For example, {Rm16, None, Imm8} would give count 1 and then fail here on Imm8.
    for (std::size_t i = count; i < 3; ++i)
        if (ops[i] != None)
            throw "operand patterns have a gap";
    // Records where operand i lives and refuses to place it twice. It also stores i as the operand
    // that supplies the ModRM reg field, the r/m field, or the opcode's +r/+s register, which the
    // layout keeps as separate indexes.
    auto place = [&layout](std::size_t i, OperandPlace where) {
        if (layout.places[i] != OperandPlace::None)
            throw "two parts of the encoding carry one operand";
        layout.places[i] = where;
        const auto position = static_cast<uint8_t>(i);
        if (where == OperandPlace::ModrmReg || where == OperandPlace::ModrmRegAndRm)
            layout.modrm_reg_operand = position;
        if (where == OperandPlace::ModrmRm || where == OperandPlace::ModrmRegAndRm)
            layout.modrm_rm_operand = position;
        if (where == OperandPlace::OpcodeRegister)
            layout.opcode_register_operand = position;
    };
    // There are at most three operands, so index 3 serves as "no operand" for every search below.
    constexpr std::size_t kNone = 3;
    switch (layout.modrm) {
    // The control or debug register wins the reg field wherever it stands. For MOV {Reg32, CReg}
    // "0f 20 /r" this pass sets reg = 1, and the next pass sends operand 0 to r/m.
    case ModrmKind::Register: {
        std::size_t reg = kNone, rm = kNone;
        for (std::size_t i = 0; i < count; ++i)
            if (ops[i] == CReg || ops[i] == DReg)
                reg = i;
        // Left to right, the first register-field operand takes reg, and the first other register
        // or memory operand takes r/m. MOV {Rm8, Reg8} "88 /r" gives rm = 0 and reg = 1; MOV
        // {Reg16, Rm16} gives reg = 0 and rm = 1.
        for (std::size_t i = 0; i < count; ++i) {
            if (i == reg)
                continue;
            if (is_register_field_pattern(ops[i]) && reg == kNone)
                reg = i;
            else if ((is_register_or_memory_pattern(ops[i]) || is_register_field_pattern(ops[i])) &&
                     rm == kNone)
                rm = i;
        }
        // A /r row must name a register to put in the reg field; a row whose only operand is Rm16
        // would stop the build here.
        if (reg == kNone)
            throw "/r without a register operand";
        // One register fills both fields. IMUL {Reg16, SImm8} "6b /r ib" puts operand 0 in reg and
        // r/m alike, which is how the register multiplies itself by the immediate.
        if (rm == kNone) {
            place(reg, OperandPlace::ModrmRegAndRm);
        } else {
            place(reg, OperandPlace::ModrmReg);
            place(rm, OperandPlace::ModrmRm);
        }
        break;
    }
    // Only r/m comes from an operand; the reg field holds layout.digit. For ADD {Rm16, SImm8} "83
    // /0 ib", rm = 0, and the immediate is left for the field pass. Plain Reg patterns do not
    // qualify, so a /digit row must name an Rm or Mem pattern.
    case ModrmKind::Digit: {
        std::size_t rm = kNone;
        for (std::size_t i = 0; i < count && rm == kNone; ++i)
            if (is_register_or_memory_pattern(ops[i]))
                rm = i;
        if (rm == kNone)
            throw "/digit without a register or memory operand";
        place(rm, OperandPlace::ModrmRm);
        break;
    }
    // read_layout has already set opcode D8 for the esc token. Here the code operand must come
    // first and the register or memory operand second, as in both ESC rows.
    case ModrmKind::Esc:
        if (ops[0] != Imm8 || !is_register_or_memory_pattern(ops[1]))
            throw "esc takes a code and a register or memory operand";
        place(0, OperandPlace::EscCode);
        place(1, OperandPlace::ModrmRm);
        break;
    case ModrmKind::None:
        break;
    }
    // The first register-field operand supplies the opcode's low bits. XCHG {Ax, Reg16} "90+r"
    // places operand 1 here and leaves Ax to be implied; POP {SRegNoCs} "07+s" places the segment
    // register.
    if (layout.opcode_plus != OpcodePlus::None) {
        std::size_t reg = kNone;
        for (std::size_t i = 0; i < count && reg == kNone; ++i)
            if (is_register_field_pattern(ops[i]))
                reg = i;
        if (reg == kNone)
            throw "+r or +s without a register operand";
        place(reg, OperandPlace::OpcodeRegister);
    }
    // Immediate fields take immediate operands from left to right, each search starting after the
    // last one used. ENTER {Imm16, Imm8} "c8 iw ib" gives iw operand 0 and ib operand 1. IMUL
    // {Reg16, Rm16, SImm8} "6b /r ib" gives ib operand 2. A field's width is not compared with the
    // pattern's width.
    std::size_t next_immediate = 0;
    for (std::size_t k = 0; k < layout.field_count; ++k) {
        std::size_t at = kNone;
        switch (layout.field_kind[k]) {
        case EncodingField::Ib:
        case EncodingField::Iw:
        case EncodingField::Id:
            for (std::size_t i = next_immediate; i < count && at == kNone; ++i)
                if (is_immediate_pattern(ops[i]))
                    at = i;
            // When no immediate was found, at is kNone and this moves past every operand, but the
            // check after the switch throws first.
            next_immediate = at + 1;
            break;
        // A relative target must be the first operand: every Rel8 and Rel16 row has it alone, e.g.
        // JCXZ "e3 rb".
        case EncodingField::Rb:
        case EncodingField::Rw:
            if (ops[0] == Rel8 || ops[0] == Rel16)
                at = 0;
            break;
        // The moffs operand may stand on either side. MOV {Moffs8, Al} "a2 mw" places operand 0
        // here, and Al becomes Implied.
        case EncodingField::Mw:
            for (std::size_t i = 0; i < count && at == kNone; ++i)
                if (ops[i] == Moffs8 || ops[i] == Moffs16 || ops[i] == Moffs32)
                    at = i;
            break;
        case EncodingField::Ptr:
            if (ops[0] == FarPtr)
                at = 0;
            break;
        }
        if (at == kNone)
            throw "a field without an operand to carry";
        place(at, OperandPlace::Field);
        // field_operand maps field k back to its operand, so a layout can be walked field by field
        // as well as operand by operand.
        layout.field_operand[k] = static_cast<uint8_t>(at);
    }
    // Every operand still unplaced must be one the processor knows without a byte. INT {Three}
    // "cc" and the shift rows' One pass; an unplaced Imm8 would stop the build.
    for (std::size_t i = 0; i < count; ++i) {
        if (layout.places[i] != OperandPlace::None)
            continue;
        if (!is_implied_pattern(ops[i]))
            throw "an operand that no part of the encoding carries";
        layout.places[i] = OperandPlace::Implied;
    }
}

// One row's notation read into its layout. Tokens come in the order o32, opcode bytes, ModRM,
// fields; anything else stops the build.
constexpr EncodingLayout read_layout(const Row& row) {
    // Stages only move forward. enter allows repeating the current stage, so several opcode bytes
    // or fields in a row are fine, while a token from an earlier stage throws.
    enum Stage { kPrefixStage, kOpcodeStage, kModrmStage, kFieldStage };
    EncodingLayout layout;
    Stage stage = kPrefixStage;
    auto enter = [&stage](Stage next) {
        if (next < stage)
            throw "encoding tokens out of order";
        stage = next;
    };
    // Tokens are split on single spaces. A doubled space yields an empty token, which fails the
    // size test in the opcode branch and throws before any character is read.
    std::string_view rest = row.encoding;
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        const std::string_view token = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
        // The index of the matched name is cast to EncodingField below, so this list is read in
        // that enum's order: ib, iw, id, rb, rw, mw, ptr.
        constexpr std::string_view kFields[] = {"ib", "iw", "id", "rb", "rw", "mw", "ptr"};
        const auto field = std::find(std::begin(kFields), std::end(kFields), token);
        // o32 is valid only as the first token. Setting the stage to opcode right after means a
        // second o32 falls back a stage and throws.
        if (token == "o32") {
            enter(kPrefixStage);
            layout.operand_size_prefix = true;
            stage = kOpcodeStage;
        } else if (token == "esc") {
            enter(kOpcodeStage);
            if (layout.opcode_length != 0)
                throw "esc is the whole opcode";
            layout.opcode[layout.opcode_length++] = 0xD8;
            layout.modrm = ModrmKind::Esc;
            stage = kFieldStage;
        } else if (token == "/r" ||
                   (token.size() == 2 && token[0] == '/' && token[1] >= '0' && token[1] <= '7')) {
            enter(kModrmStage);
            if (layout.opcode_length == 0)
                throw "ModRM before the opcode";
            layout.modrm = token == "/r" ? ModrmKind::Register : ModrmKind::Digit;
            layout.digit = token == "/r" ? 0 : static_cast<uint8_t>(token[1] - '0');
            stage = kFieldStage;
        } else if (field != std::end(kFields)) {
            enter(kFieldStage);
            if (layout.field_count == layout.field_kind.size())
                throw "too many fields";
            layout.field_kind[layout.field_count++] =
                static_cast<EncodingField>(field - std::begin(kFields));
        } else {
            // An opcode byte is two hex digits, or four characters with '+' third and 'r' or 's'
            // fourth. "b8+r" gives byte 0xB8 with OpcodePlus::Register, and "48" gives 0x48.
            enter(kOpcodeStage);
            const bool plus = token.size() == 4 && token[2] == '+';
            if ((token.size() != 2 && !plus) || hex_digit(token[0]) < 0 || hex_digit(token[1]) < 0)
                throw "unknown encoding token";
            if (plus && token[3] != 'r' && token[3] != 's')
                throw "unknown opcode addend";
            // Once a +r or +s byte is read, any further opcode byte throws, so the addend always
            // sits on the last opcode byte.
            if (layout.opcode_plus != OpcodePlus::None)
                throw "+r or +s sits on the last opcode byte";
            if (layout.opcode_length == layout.opcode.size())
                throw "too many opcode bytes";
            layout.opcode[layout.opcode_length++] =
                static_cast<uint8_t>(hex_digit(token[0]) * 16 + hex_digit(token[1]));
            if (plus)
                layout.opcode_plus = token[3] == 'r' ? OpcodePlus::Register : OpcodePlus::Segment;
        }
    }
    // Catches an empty encoding and one holding only o32 or fields.
    if (layout.opcode_length == 0)
        throw "an encoding without an opcode";
    // A first opcode byte of 67 followed by more bytes is marked as the address-size prefix;
    // JECXZ's "67 e3 rb" gives opcode {0x67, 0xE3} with this flag set. A lone "67" would not be
    // marked.
    layout.address_size_prefix = layout.opcode_length > 1 && layout.opcode[0] == 0x67;
    // Only the SETcc rows, through VELKOR_SETCC, use kDigitIgnored.
    if (row.reg_field == kDigitIgnored) {
        if (layout.modrm != ModrmKind::Digit)
            throw "only a /digit row can ignore its reg field";
        layout.digit_ignored = true;
    }
    // Runs last because placing operands reads the ModRM kind, the opcode addend and the field
    // list just parsed.
    place_operands(row, layout);
    return layout;
}

// One InstructionForm per Row, in kRows order; the id is the row's index, so it must fit in
// uint16_t. Being constexpr, any throw from read_layout here stops the build instead of failing at
// run time.
constexpr auto kTable = [] {
    std::array<InstructionForm, std::size(kRows)> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Row& row = kRows[i];
        table[i] = InstructionForm{row.mnemonic,
                                   row.operands,
                                   row.encoding,
                                   row.cpu,
                                   row.flags_read,
                                   row.flags_written,
                                   row.flags_undefined,
                                   read_layout(row),
                                   static_cast<uint16_t>(i),
                                   (row.listing & kListed) != 0,
                                   (row.listing & kPrefix) != 0};
    }
    return table;
}();

// A mnemonic of at most seven characters packed into one number, upper case, with its length
// in the top byte: the assembler asks for every word it meets, so the look-up compares numbers.
constexpr std::size_t kMaxPackedMnemonic = 7;
// The length is ORed into bits 56 and up. Because every packable word has length 1 to 7, a real
// key is never 0, which MnemonicSlot uses to mean empty.
constexpr uint64_t packed_mnemonic(std::string_view word) {
    return text::packed_upper(word) | static_cast<uint64_t>(word.size()) << 56;
}

// Mnemonic -> its rows (which must be adjacent), as an open-addressed hash table built by the
// compiler: nothing to set up when the program starts.
struct MnemonicSlot {
    // Zero marks an unused slot; probing stops at the first one.
    uint64_t key = 0; // 0: empty
    // first and count select the mnemonic's run in kTable.
    uint16_t first = 0;
    uint16_t count = 0;
};
// 1024 slots. Probing ends only at an empty slot, so the number of distinct mnemonics must stay
// below this.
constexpr std::size_t kMnemonicBits = 10;
constexpr std::size_t kMnemonicSlots = std::size_t{1} << kMnemonicBits;

// Multiplicative hashing: the top kMnemonicBits bits of the 64-bit product give a slot from 0 to
// 1023.
constexpr std::size_t mnemonic_slot(uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kMnemonicBits));
}

// Walks kTable in runs of equal mnemonic and inserts one slot per run with linear probing,
// wrapping past the last slot.
constexpr auto kMnemonicIndex = [] {
    std::array<MnemonicSlot, kMnemonicSlots> slots{};
    std::size_t i = 0;
    const std::size_t n = kTable.size();
    while (i < n) {
        std::size_t j = i;
        while (j < n && kTable[j].mnemonic == kTable[i].mnemonic)
            ++j;
        if (kTable[i].mnemonic.size() > kMaxPackedMnemonic)
            throw "mnemonic too long to pack";
        const uint64_t key = packed_mnemonic(kTable[i].mnemonic);
        std::size_t slot = mnemonic_slot(key);
        // Meeting this run's own key means the same mnemonic already formed an earlier, separate
        // run. For example, MOV rows split by another mnemonic would throw here.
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

// Rows in kRows order, so a form's position in this span equals its id.
std::span<const InstructionForm> instruction_table() {
    return kTable;
}

// Empty and over-long words are refused before packing because the index holds neither. The probe
// starts at the hash slot and steps until it finds the key or an empty slot, giving the mnemonic's
// adjacent rows or an empty span.
std::span<const InstructionForm> forms_of(std::string_view mnemonic) {
    if (mnemonic.empty() || mnemonic.size() > kMaxPackedMnemonic)
        return {};
    const uint64_t key = packed_mnemonic(mnemonic);
    for (std::size_t slot = mnemonic_slot(key); kMnemonicIndex[slot].key != 0;
         slot = (slot + 1) % kMnemonicSlots)
        if (kMnemonicIndex[slot].key == key)
            return std::span<const InstructionForm>(kTable.data() + kMnemonicIndex[slot].first,
                                                    kMnemonicIndex[slot].count);
    return {};
}

// True when the word has at least one row at any processor level.
bool is_mnemonic(std::string_view word) {
    return !forms_of(word).empty();
}

// The SETcc mnemonics, whose rows are all k386, count only for a cpu that k386 compares <= to. A
// mnemonic with both k86 and k386 rows counts for every level from k86 on.
bool is_mnemonic_of(std::string_view word, Cpu cpu) {
    const auto forms = forms_of(word);
    return std::any_of(forms.begin(), forms.end(),
                       [cpu](const InstructionForm& f) { return f.cpu <= cpu; });
}

// Counts up to the first None. The build-time gap check guarantees nothing follows a None, so this
// is the row's full operand count, from 0 to 3.
int operand_count(const InstructionForm& form) {
    int n = 0;
    while (n < 3 && form.operands[static_cast<std::size_t>(n)] != Pattern::None)
        ++n;
    return n;
}

} // namespace velkor::x86
