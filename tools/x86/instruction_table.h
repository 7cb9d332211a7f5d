// The one instruction table of Velkor: every instruction form as a row of data (mnemonic,
// operand patterns, encoding, CPU level, flags read/written/undefined, how the listing treats
// it). Each row's encoding notation is read once, when the program is compiled, into an
// EncodingLayout; the encoder, the decoder and the execution engine read that, never the text.
// Rows of one mnemonic are adjacent and in preference order: the encoder takes the first row
// that fits, so shorter forms come first. A memory operand addressed through 32-bit registers
// adds the address-size prefix 67h to any row; that prefix is the encoder's, not a row's.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace velkor::x86 {

enum class Cpu : uint8_t { I8086, I186, I286, I386 };

// What an operand position of a row accepts.
enum class Pattern : uint8_t {
    None,
    Reg8,     // byte register
    Reg16,    // word register
    SReg,     // segment register
    SRegNoCs, // segment register other than CS (destination of MOV, POP)
    Rm8,      // byte register or byte memory
    Rm16,     // word register or word memory
    Reg32,    // doubleword register (386)
    Rm32,     // doubleword register or doubleword memory (386)
    Mem,      // memory of any size (LEA)
    Mem8,     // byte memory (string instructions)
    Mem16,    // word memory
    Mem32,    // doubleword memory (LDS, LES, far indirect JMP/CALL, 386 string operands)
    Mem64,    // quadword memory (BOUND with doubleword registers)
    Moffs8,   // byte memory at a direct address (MOV AL, var)
    Moffs16,  // word memory at a direct address
    Moffs32,  // doubleword memory at a direct address
    Imm8,     // immediate that fits a byte
    Imm16,    // immediate that fits a word
    Imm32,    // immediate that fits a doubleword
    SImm8,    // immediate whose word value is a sign-extended byte
    SImm8D,   // immediate whose doubleword value is a sign-extended byte
    One,      // the constant 1 (shifts)
    Three,    // the constant 3 (INT 3)
    Al,
    Ax,
    Eax,
    Cl,
    Dx,
    Fs,
    Gs,
    CReg,   // control register CR0 CR2 CR3 (MOV only)
    DReg,   // debug register DR0-DR3 DR6 DR7 (MOV only)
    Rel8,   // short relative target
    Rel16,  // near relative target
    FarPtr, // segment:offset immediate target
};

// Encoding notation, tokens separated by blanks, in this order: o32, opcode bytes, ModRM, fields.
//   hex byte   the byte itself         XX+r   opcode plus the register operand's code
//              (67 followed by more opcode bytes: the address-size prefix the row needs)
//   XX+s       opcode plus the segment register's code times 8 (ES CS SS DS only)
//   o32        operand-size prefix 66h: the row works on doublewords in a 16-bit segment
//   /r         ModRM: reg field = register operand (a control or debug register when the row
//              has one), r/m = the other operand (the register itself when the row has no
//              other: IMUL reg, imm)
//   /0 ... /7  ModRM with that digit in the reg field
//   ib iw id   immediate byte, word or doubleword      rb rw  relative byte or word
//   mw         direct address word          ptr    offset word then segment word
//   esc        ESC: opcode D8 + (imm >> 3), ModRM reg field = imm & 7
enum class OpcodePlus : uint8_t {
    None,
    Register, // XX+r: the register's code is added to the last opcode byte
    Segment,  // XX+s: the segment register's code times 8 is added to it
};

enum class ModrmKind : uint8_t {
    None,
    Register, // /r
    Digit,    // /0 ... /7: EncodingLayout::digit in the reg field
    Esc,      // esc: the reg field holds the low three bits of the ESC code
};

// The fields after the opcode and ModRM (and its displacement), in the order they follow.
enum class EncodingField : uint8_t { Ib, Iw, Id, Rb, Rw, Mw, Ptr };

// Where the bytes carry an operand of the row.
enum class OperandPlace : uint8_t {
    None,           // no operand at this position
    Implied,        // no byte carries it: the pattern names it (AL, CL, DX, FS, 1, 3), or it is
                    // the memory operand of a string instruction or XLAT (only its size and
                    // segment override count)
    OpcodeRegister, // added to the last opcode byte (OpcodePlus)
    ModrmReg,       // the ModRM reg field
    ModrmRm,        // the ModRM r/m field, register or memory (with SIB and displacement)
    ModrmRegAndRm,  // both fields (IMUL reg, imm)
    Field,          // one of the fields: the one whose field_operand names this position
    EscCode,        // ESC's code: low three bits of the opcode and the ModRM reg field
};

// A row's encoding notation, read once. How a decoder reads a row's bytes with it:
//   1. operand_size_prefix: the row applies only after a 66h prefix (in a 16-bit segment).
//   2. address_size_prefix: the row applies only after a 67h prefix; its opcode_bytes() begin
//      with that 67h (JECXZ), opcode_after_prefixes() are the ones after it.
//   3. opcode_after_prefixes(): the first byte, plus 0..7 for OpcodePlus::Register (plus 0,
//      8, 16, 24 for OpcodePlus::Segment) when the opcode is one byte long; ModrmKind::Esc
//      spans D8..DF. Further opcode bytes follow exactly; a plus always sits on the last one.
//   4. modrm: a ModRM byte follows the opcode; with ModrmKind::Digit its reg field must be
//      digit (that is how the 80/FF groups tell their rows apart), unless digit_ignored says
//      the processor does not look at it (SETcc): then any reg value is that row.
//   5. fields()[k] follow in order; field_operand[k] is the operand position each one fills.
//   6. places[i] says where operand i comes from; Implied operands come from the row's
//      pattern alone. A decoder lists a string instruction through its operand-less row (MOVSB)
//      since the bytes do not say which operands the source named.
//   7. Where rows encode alike, InstructionForm::listing_spelling picks the one to print;
//      InstructionForm::prefix rows are folded into the instruction that follows.
struct EncodingLayout {
    bool operand_size_prefix = false; // o32
    uint8_t opcode_length = 0;        // 1 to 3
    std::array<uint8_t, 3> opcode{};  // ESC: D8, the first of D8..DF
    OpcodePlus opcode_plus = OpcodePlus::None;
    ModrmKind modrm = ModrmKind::None;
    uint8_t digit = 0;                // ModrmKind::Digit: what an encoder writes in the reg field
    bool digit_ignored = false;       // ModrmKind::Digit: the processor ignores the reg field
    bool address_size_prefix = false; // the first opcode byte is the prefix 67h (JECXZ)
    uint8_t field_count = 0;
    std::array<EncodingField, 2> field_kind{};
    std::array<uint8_t, 2> field_operand{};
    std::array<OperandPlace, 3> places{};
    // places[] read back for the encoder: the operand positions of the ModRM reg and r/m
    // fields and of the opcode's +r/+s register (0 where the row has none).
    uint8_t modrm_reg_operand = 0;
    uint8_t modrm_rm_operand = 0;
    uint8_t opcode_register_operand = 0;

    std::span<const uint8_t> opcode_bytes() const { return {opcode.data(), opcode_length}; }
    // The opcode bytes after the row's own 67h: what a decoder matches after the prefixes.
    std::span<const uint8_t> opcode_after_prefixes() const {
        return opcode_bytes().subspan(address_size_prefix ? 1 : 0);
    }
    std::span<const EncodingField> fields() const { return {field_kind.data(), field_count}; }
};

struct InstructionForm {
    std::string_view mnemonic;
    std::array<Pattern, 3> operands;
    std::string_view encoding; // the notation above, as written in the table
    Cpu cpu;
    // Flag letters o d i t s z a p c.
    std::string_view flags_read;
    std::string_view flags_written;
    std::string_view flags_undefined;
    EncodingLayout layout; // the encoding, read
    uint16_t id = 0;       // the row's index in instruction_table()
    // Where several rows encode alike, the classic listing prints this row's mnemonic (JZ, not
    // JE; SHL, not SAL; REPZ, not REPE or REP).
    bool listing_spelling = false;
    // LOCK, REP and its variants: a prefix byte rather than an instruction of its own; a
    // decoder folds it into the instruction that follows.
    bool prefix = false;
};

std::span<const InstructionForm> instruction_table();
// The rows of one mnemonic (case-insensitive), empty for an unknown word.
std::span<const InstructionForm> forms_of(std::string_view mnemonic);
bool is_mnemonic(std::string_view word);
// Whether word is an instruction of the given processor or an earlier one (an assembler leaves
// the later processors' mnemonics free as names until they are enabled).
bool is_mnemonic_of(std::string_view word, Cpu cpu);
int operand_count(const InstructionForm& form);

} // namespace velkor::x86
