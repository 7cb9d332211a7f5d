// The instruction table rows (Intel 8086/8088 user's manual encodings, with a few 186 rows to
// carry the CPU level) and the mnemonic index over them. Edit rows here only: the encoder and
// the disassembler both derive from this table. Flag letters: o d i t s z a p c.
#include "x86/instruction_table.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>

namespace velkor::x86 {

namespace {

using enum Pattern;
constexpr Cpu k86 = Cpu::I8086;
constexpr Cpu k186 = Cpu::I186;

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
// 80/81/83 groups with /op.
#define VELKOR_ALU(NAME, RM8_R8, RM16_R16, R8_RM8, R16_RM16, AL_IMM, AX_IMM, DIGIT, READ, WRITE,   \
                   UNDEF)                                                                          \
    {NAME, ops(Al, Imm8), AL_IMM " ib", k86, READ, WRITE, UNDEF},                                  \
        {NAME, ops(Ax, Imm16), AX_IMM " iw", k86, READ, WRITE, UNDEF},                             \
        {NAME, ops(Rm16, SImm8), "83 /" DIGIT " ib", k86, READ, WRITE, UNDEF},                     \
        {NAME, ops(Rm8, Imm8), "80 /" DIGIT " ib", k86, READ, WRITE, UNDEF},                       \
        {NAME, ops(Rm16, Imm16), "81 /" DIGIT " iw", k86, READ, WRITE, UNDEF},                     \
        {NAME, ops(Reg8, Rm8), R8_RM8 " /r", k86, READ, WRITE, UNDEF},                             \
        {NAME, ops(Reg16, Rm16), R16_RM16 " /r", k86, READ, WRITE, UNDEF},                         \
        {NAME, ops(Rm8, Reg8), RM8_R8 " /r", k86, READ, WRITE, UNDEF}, {                           \
        NAME, ops(Rm16, Reg16), RM16_R16 " /r", k86, READ, WRITE, UNDEF                            \
    }

#define VELKOR_SHIFT(NAME, DIGIT, READ, WRITE, UNDEF)                                              \
    {NAME, ops(Rm8, One), "d0 /" DIGIT, k86, READ, WRITE, UNDEF},                                  \
        {NAME, ops(Rm16, One), "d1 /" DIGIT, k86, READ, WRITE, UNDEF},                             \
        {NAME, ops(Rm8, Cl), "d2 /" DIGIT, k86, READ, WRITE, UNDEF},                               \
        {NAME, ops(Rm16, Cl), "d3 /" DIGIT, k86, READ, WRITE, UNDEF},                              \
        {NAME, ops(Rm8, Imm8), "c0 /" DIGIT " ib", k186, READ, WRITE, UNDEF}, {                    \
        NAME, ops(Rm16, Imm8), "c1 /" DIGIT " ib", k186, READ, WRITE, UNDEF                        \
    }

#define VELKOR_UNARY(NAME, DIGIT, WRITE, UNDEF)                                                    \
    {NAME, ops(Rm8), "f6 /" DIGIT, k86, "", WRITE, UNDEF}, {                                       \
        NAME, ops(Rm16), "f7 /" DIGIT, k86, "", WRITE, UNDEF                                       \
    }

#define VELKOR_JCC(NAME, OPCODE, READ)                                                             \
    { NAME, ops(Rel8), OPCODE " rb", k86, READ, "", "" }

#define VELKOR_STRING(NAME, OP8, OP16, READ, WRITE)                                                \
    {NAME "B", ops(), OP8, k86, READ, WRITE, ""}, {                                                \
        NAME "W", ops(), OP16, k86, READ, WRITE, ""                                                \
    }

constexpr InstructionForm kTable[] = {
    {"AAA", ops(), "37", k86, "a", "ac", "oszp"},
    {"AAD", ops(), "d5 0a", k86, "", "szp", "oac"},
    {"AAM", ops(), "d4 0a", k86, "", "szp", "oac"},
    {"AAS", ops(), "3f", k86, "a", "ac", "oszp"},
    VELKOR_ALU("ADC", "10", "11", "12", "13", "14", "15", "2", "c", kArith, ""),
    VELKOR_ALU("ADD", "00", "01", "02", "03", "04", "05", "0", "", kArith, ""),
    VELKOR_ALU("AND", "20", "21", "22", "23", "24", "25", "4", "", kLogic, "a"),
    {"BOUND", ops(Reg16, Mem32), "62 /r", k186, "", "", ""},
    {"CALL", ops(Rel16), "e8 rw", k86, "", "", ""},
    {"CALL", ops(FarPtr), "9a ptr", k86, "", "", ""},
    {"CALL", ops(Rm16), "ff /2", k86, "", "", ""},
    {"CALL", ops(Mem32), "ff /3", k86, "", "", ""},
    {"CBW", ops(), "98", k86, "", "", ""},
    {"CLC", ops(), "f8", k86, "", "c", ""},
    {"CLD", ops(), "fc", k86, "", "d", ""},
    {"CLI", ops(), "fa", k86, "", "i", ""},
    {"CMC", ops(), "f5", k86, "c", "c", ""},
    VELKOR_ALU("CMP", "38", "39", "3a", "3b", "3c", "3d", "7", "", kArith, ""),
    {"CMPS", ops(Mem8, Mem8), "a6", k86, "d", kArith, ""},
    {"CMPS", ops(Mem16, Mem16), "a7", k86, "d", kArith, ""},
    VELKOR_STRING("CMPS", "a6", "a7", "d", kArith),
    {"CWD", ops(), "99", k86, "", "", ""},
    {"DAA", ops(), "27", k86, "ac", "szapc", "o"},
    {"DAS", ops(), "2f", k86, "ac", "szapc", "o"},
    {"DEC", ops(Reg16), "48+r", k86, "", "oszap", ""},
    {"DEC", ops(Rm8), "fe /1", k86, "", "oszap", ""},
    {"DEC", ops(Rm16), "ff /1", k86, "", "oszap", ""},
    VELKOR_UNARY("DIV", "6", "", "oszapc"),
    {"ENTER", ops(Imm16, Imm8), "c8 iw ib", k186, "", "", ""},
    {"ESC", ops(Imm8, Rm16), "esc", k86, "", "", ""},
    {"ESC", ops(Imm8, Rm8), "esc", k86, "", "", ""},
    {"HLT", ops(), "f4", k86, "", "", ""},
    VELKOR_UNARY("IDIV", "7", "", "oszapc"),
    VELKOR_UNARY("IMUL", "5", "oc", "szap"),
    {"IMUL", ops(Reg16, Rm16, SImm8), "6b /r ib", k186, "", "oc", "szap"},
    {"IMUL", ops(Reg16, Rm16, Imm16), "69 /r iw", k186, "", "oc", "szap"},
    {"IN", ops(Al, Imm8), "e4 ib", k86, "", "", ""},
    {"IN", ops(Ax, Imm8), "e5 ib", k86, "", "", ""},
    {"IN", ops(Al, Dx), "ec", k86, "", "", ""},
    {"IN", ops(Ax, Dx), "ed", k86, "", "", ""},
    {"INC", ops(Reg16), "40+r", k86, "", "oszap", ""},
    {"INC", ops(Rm8), "fe /0", k86, "", "oszap", ""},
    {"INC", ops(Rm16), "ff /0", k86, "", "oszap", ""},
    {"INSB", ops(), "6c", k186, "d", "", ""},
    {"INSW", ops(), "6d", k186, "d", "", ""},
    {"INT", ops(Three), "cc", k86, "", "it", ""},
    {"INT", ops(Imm8), "cd ib", k86, "", "it", ""},
    {"INTO", ops(), "ce", k86, "o", "it", ""},
    {"IRET", ops(), "cf", k86, "", "odiszapct", ""},
    VELKOR_JCC("JA", "77", "zc"),
    VELKOR_JCC("JAE", "73", "c"),
    VELKOR_JCC("JB", "72", "c"),
    VELKOR_JCC("JBE", "76", "zc"),
    VELKOR_JCC("JC", "72", "c"),
    {"JCXZ", ops(Rel8), "e3 rb", k86, "", "", ""},
    VELKOR_JCC("JE", "74", "z"),
    VELKOR_JCC("JG", "7f", "szo"),
    VELKOR_JCC("JGE", "7d", "so"),
    VELKOR_JCC("JL", "7c", "so"),
    VELKOR_JCC("JLE", "7e", "szo"),
    {"JMP", ops(Rel8), "eb rb", k86, "", "", ""},
    {"JMP", ops(Rel16), "e9 rw", k86, "", "", ""},
    {"JMP", ops(FarPtr), "ea ptr", k86, "", "", ""},
    {"JMP", ops(Rm16), "ff /4", k86, "", "", ""},
    {"JMP", ops(Mem32), "ff /5", k86, "", "", ""},
    VELKOR_JCC("JNA", "76", "zc"),
    VELKOR_JCC("JNAE", "72", "c"),
    VELKOR_JCC("JNB", "73", "c"),
    VELKOR_JCC("JNBE", "77", "zc"),
    VELKOR_JCC("JNC", "73", "c"),
    VELKOR_JCC("JNE", "75", "z"),
    VELKOR_JCC("JNG", "7e", "szo"),
    VELKOR_JCC("JNGE", "7c", "so"),
    VELKOR_JCC("JNL", "7d", "so"),
    VELKOR_JCC("JNLE", "7f", "szo"),
    VELKOR_JCC("JNO", "71", "o"),
    VELKOR_JCC("JNP", "7b", "p"),
    VELKOR_JCC("JNS", "79", "s"),
    VELKOR_JCC("JNZ", "75", "z"),
    VELKOR_JCC("JO", "70", "o"),
    VELKOR_JCC("JP", "7a", "p"),
    VELKOR_JCC("JPE", "7a", "p"),
    VELKOR_JCC("JPO", "7b", "p"),
    VELKOR_JCC("JS", "78", "s"),
    VELKOR_JCC("JZ", "74", "z"),
    {"LAHF", ops(), "9f", k86, "szapc", "", ""},
    {"LDS", ops(Reg16, Mem), "c5 /r", k86, "", "", ""},
    {"LEA", ops(Reg16, Mem), "8d /r", k86, "", "", ""},
    {"LEAVE", ops(), "c9", k186, "", "", ""},
    {"LES", ops(Reg16, Mem), "c4 /r", k86, "", "", ""},
    {"LOCK", ops(), "f0", k86, "", "", ""},
    {"LODS", ops(Mem8), "ac", k86, "d", "", ""},
    {"LODS", ops(Mem16), "ad", k86, "d", "", ""},
    VELKOR_STRING("LODS", "ac", "ad", "d", ""),
    {"LOOP", ops(Rel8), "e2 rb", k86, "", "", ""},
    {"LOOPE", ops(Rel8), "e1 rb", k86, "z", "", ""},
    {"LOOPNE", ops(Rel8), "e0 rb", k86, "z", "", ""},
    {"LOOPNZ", ops(Rel8), "e0 rb", k86, "z", "", ""},
    {"LOOPZ", ops(Rel8), "e1 rb", k86, "z", "", ""},
    {"MOV", ops(Al, Moffs8), "a0 mw", k86, "", "", ""},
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
    {"MOVS", ops(Mem8, Mem8), "a4", k86, "d", "", ""},
    {"MOVS", ops(Mem16, Mem16), "a5", k86, "d", "", ""},
    VELKOR_STRING("MOVS", "a4", "a5", "d", ""),
    VELKOR_UNARY("MUL", "4", "oc", "szap"),
    VELKOR_UNARY("NEG", "3", kArith, ""),
    {"NOP", ops(), "90", k86, "", "", ""},
    VELKOR_UNARY("NOT", "2", "", ""),
    VELKOR_ALU("OR", "08", "09", "0a", "0b", "0c", "0d", "1", "", kLogic, "a"),
    {"OUT", ops(Imm8, Al), "e6 ib", k86, "", "", ""},
    {"OUT", ops(Imm8, Ax), "e7 ib", k86, "", "", ""},
    {"OUT", ops(Dx, Al), "ee", k86, "", "", ""},
    {"OUT", ops(Dx, Ax), "ef", k86, "", "", ""},
    {"OUTSB", ops(), "6e", k186, "d", "", ""},
    {"OUTSW", ops(), "6f", k186, "d", "", ""},
    {"POP", ops(Reg16), "58+r", k86, "", "", ""},
    {"POP", ops(SRegNoCs), "07+s", k86, "", "", ""},
    {"POP", ops(Rm16), "8f /0", k86, "", "", ""},
    {"POPA", ops(), "61", k186, "", "", ""},
    {"POPF", ops(), "9d", k86, "", "odiszapct", ""},
    {"PUSH", ops(Reg16), "50+r", k86, "", "", ""},
    {"PUSH", ops(SReg), "06+s", k86, "", "", ""},
    {"PUSH", ops(Rm16), "ff /6", k86, "", "", ""},
    {"PUSH", ops(SImm8), "6a ib", k186, "", "", ""},
    {"PUSH", ops(Imm16), "68 iw", k186, "", "", ""},
    {"PUSHA", ops(), "60", k186, "", "", ""},
    {"PUSHF", ops(), "9c", k86, "odiszapct", "", ""},
    VELKOR_SHIFT("RCL", "2", "c", "oc", ""),
    VELKOR_SHIFT("RCR", "3", "c", "oc", ""),
    {"REP", ops(), "f3", k86, "", "", ""},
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
    VELKOR_SHIFT("ROL", "0", "", "oc", ""),
    VELKOR_SHIFT("ROR", "1", "", "oc", ""),
    {"SAHF", ops(), "9e", k86, "", "szapc", ""},
    VELKOR_SHIFT("SAL", "4", "", "oszpc", "a"),
    VELKOR_SHIFT("SAR", "7", "", "oszpc", "a"),
    VELKOR_ALU("SBB", "18", "19", "1a", "1b", "1c", "1d", "3", "c", kArith, ""),
    {"SCAS", ops(Mem8), "ae", k86, "d", kArith, ""},
    {"SCAS", ops(Mem16), "af", k86, "d", kArith, ""},
    VELKOR_STRING("SCAS", "ae", "af", "d", kArith),
    VELKOR_SHIFT("SHL", "4", "", "oszpc", "a"),
    VELKOR_SHIFT("SHR", "5", "", "oszpc", "a"),
    {"STC", ops(), "f9", k86, "", "c", ""},
    {"STD", ops(), "fd", k86, "", "d", ""},
    {"STI", ops(), "fb", k86, "", "i", ""},
    {"STOS", ops(Mem8), "aa", k86, "d", "", ""},
    {"STOS", ops(Mem16), "ab", k86, "d", "", ""},
    VELKOR_STRING("STOS", "aa", "ab", "d", ""),
    VELKOR_ALU("SUB", "28", "29", "2a", "2b", "2c", "2d", "5", "", kArith, ""),
    {"TEST", ops(Al, Imm8), "a8 ib", k86, "", kLogic, "a"},
    {"TEST", ops(Ax, Imm16), "a9 iw", k86, "", kLogic, "a"},
    {"TEST", ops(Rm8, Imm8), "f6 /0 ib", k86, "", kLogic, "a"},
    {"TEST", ops(Rm16, Imm16), "f7 /0 iw", k86, "", kLogic, "a"},
    {"TEST", ops(Reg8, Rm8), "84 /r", k86, "", kLogic, "a"},
    {"TEST", ops(Reg16, Rm16), "85 /r", k86, "", kLogic, "a"},
    {"TEST", ops(Rm8, Reg8), "84 /r", k86, "", kLogic, "a"},
    {"TEST", ops(Rm16, Reg16), "85 /r", k86, "", kLogic, "a"},
    {"WAIT", ops(), "9b", k86, "", "", ""},
    {"FWAIT", ops(), "9b", k86, "", "", ""},
    {"XCHG", ops(Ax, Reg16), "90+r", k86, "", "", ""},
    {"XCHG", ops(Reg16, Ax), "90+r", k86, "", "", ""},
    {"XCHG", ops(Reg8, Rm8), "86 /r", k86, "", "", ""},
    {"XCHG", ops(Rm8, Reg8), "86 /r", k86, "", "", ""},
    {"XCHG", ops(Reg16, Rm16), "87 /r", k86, "", "", ""},
    {"XCHG", ops(Rm16, Reg16), "87 /r", k86, "", "", ""},
    {"XLAT", ops(), "d7", k86, "", "", ""},
    {"XLAT", ops(Mem8), "d7", k86, "", "", ""},
    {"XLATB", ops(), "d7", k86, "", "", ""},
    VELKOR_ALU("XOR", "30", "31", "32", "33", "34", "35", "6", "", kLogic, "a"),
};

#undef VELKOR_ALU
#undef VELKOR_SHIFT
#undef VELKOR_UNARY
#undef VELKOR_JCC
#undef VELKOR_STRING

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

struct MnemonicHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        std::size_t h = 1469598103934665603ull;
        for (char c : s)
            h = (h ^ static_cast<unsigned char>(upper(c))) * 1099511628211ull;
        return h;
    }
};
struct MnemonicEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (upper(a[i]) != upper(b[i]))
                return false;
        return true;
    }
};
using MnemonicIndex = std::unordered_map<std::string_view, std::span<const InstructionForm>,
                                         MnemonicHash, MnemonicEqual>;

// Mnemonic -> its rows; rows of one mnemonic must be adjacent.
const MnemonicIndex& mnemonic_index() {
    static const auto index = [] {
        MnemonicIndex map;
        std::size_t i = 0;
        const std::size_t n = std::size(kTable);
        while (i < n) {
            std::size_t j = i;
            while (j < n && kTable[j].mnemonic == kTable[i].mnemonic)
                ++j;
            map.emplace(kTable[i].mnemonic, std::span<const InstructionForm>(kTable + i, j - i));
            i = j;
        }
        return map;
    }();
    return index;
}

} // namespace

std::span<const InstructionForm> instruction_table() {
    return kTable;
}

std::span<const InstructionForm> forms_of(std::string_view mnemonic) {
    const auto& index = mnemonic_index();
    auto it = index.find(mnemonic);
    return it == index.end() ? std::span<const InstructionForm>{} : it->second;
}

bool is_mnemonic(std::string_view word) {
    return !forms_of(word).empty();
}

int operand_count(const InstructionForm& form) {
    int n = 0;
    while (n < 3 && form.operands[static_cast<std::size_t>(n)] != Pattern::None)
        ++n;
    return n;
}

} // namespace velkor::x86
