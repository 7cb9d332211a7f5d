// The one instruction table of Velkor: every instruction form as a row of data (mnemonic,
// operand patterns, encoding, CPU level, flags read/written/undefined). The encoder, the decoder
// and the execution engine read the same rows. Rows of one mnemonic are adjacent
// and in preference order: the encoder takes the first row that fits, so shorter forms come first.
// A memory operand addressed through 32-bit registers adds the address-size prefix 67h to any
// row; that prefix is the encoder's, not a row's.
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

// Encoding notation, tokens separated by blanks:
//   hex byte   the byte itself         XX+r   opcode plus the register operand's code
//   XX+s       opcode plus the segment register's code times 8 (ES CS SS DS only)
//   o32        operand-size prefix 66h: the row works on doublewords in a 16-bit segment
//   /r         ModRM: reg field = register operand (a control or debug register when the row
//              has one), r/m = the other operand (the register itself when the row has no
//              other: IMUL reg, imm)
//   /0 ... /7  ModRM with that digit in the reg field
//   ib iw id   immediate byte, word or doubleword      rb rw  relative byte or word
//   mw         direct address word          ptr    offset word then segment word
//   esc        ESC: opcode D8 + (imm >> 3), ModRM reg field = imm & 7
struct InstructionForm {
    std::string_view mnemonic;
    std::array<Pattern, 3> operands;
    std::string_view encoding;
    Cpu cpu;
    // Flag letters o d i t s z a p c.
    std::string_view flags_read;
    std::string_view flags_written;
    std::string_view flags_undefined;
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
