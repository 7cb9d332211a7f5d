// Encodes one instruction from a mnemonic and resolved operands by picking the first row of the
// instruction table that fits. Callers (mk, later the debugger's A command) resolve symbols and
// segment registers first; the encoder reports where each operand's value landed so that the
// caller can attach relocations, and classifies a refusal the way an assembler reports it.
#pragma once

#include "x86/instruction_table.h"
#include "x86/registers.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace velkor::x86 {

enum class OperandKind : uint8_t { None, Register, Memory, Immediate, Relative, FarAddress };

struct Operand {
    OperandKind kind = OperandKind::None;
    Register reg = Register::None; // Register operand
    // Memory: size in bytes (0 = not known), base BX/BP, index SI/DI, displacement; or 386
    // addressing: base any doubleword register, index any but ESP, times scale 1/2/4/8.
    int size = 0;
    Register base = Register::None;
    Register index = Register::None;
    uint8_t scale = 1;
    Register segment_prefix = Register::None; // emitted before the opcode when set
    // Displacement, immediate value, relative target offset, or far target offset.
    int64_t value = 0;
    // The value is only known to the linker: force full-size fields, no short forms.
    bool relocatable = false;
    uint16_t far_segment = 0; // FarAddress

    bool direct() const {
        return kind == OperandKind::Memory && base == Register::None && index == Register::None;
    }
    // Addressed through doubleword registers: takes the address-size prefix 67h.
    bool address32() const {
        return kind == OperandKind::Memory && (is_dword_register(base) || is_dword_register(index));
    }
    static Operand reg_op(Register r) {
        Operand o;
        o.kind = OperandKind::Register;
        o.reg = r;
        return o;
    }
    static Operand imm(int64_t v, bool reloc = false) {
        Operand o;
        o.kind = OperandKind::Immediate;
        o.value = v;
        o.relocatable = reloc;
        return o;
    }
};

enum class BranchSize : uint8_t { Auto, Short, Near };

struct EncodeOptions {
    Cpu cpu = Cpu::I8086;
    uint32_t address = 0; // offset of the instruction's first byte (relative targets)
    BranchSize branch = BranchSize::Auto;
    bool prefer_full_immediate = false; // no sign-extended byte form (MASM: forward value)
};

enum class EncodeError : uint8_t {
    None,
    UnknownMnemonic,
    WrongOperandCount,
    ImproperOperand, // no row accepts these operand kinds
    SizeMismatch,    // operand sizes disagree
    MissingSize,     // memory operand without size where it decides the form
    ValueOutOfRange, // immediate too large for the operand
    JumpOutOfRange,  // relative target beyond a short jump; see out_of_range_by
    CpuLevel,        // a row fits, or an operand exists, only on a later processor
};

// A field that carries an operand's value: byte position in the instruction and width.
struct Field {
    int8_t position = -1;
    uint8_t width = 0;
};

struct Encoded {
    std::array<uint8_t, 16> bytes{};
    uint8_t length = 0;
    std::array<Field, 3> fields{}; // per operand: where its value (disp/imm/rel) is stored
    Field far_segment_field;       // FarAddress: the segment word
    const InstructionForm* form = nullptr;
    EncodeError error = EncodeError::None;
    int64_t out_of_range_by = 0;

    std::span<const uint8_t> span() const { return {bytes.data(), length}; }
    bool ok() const { return error == EncodeError::None; }
};

Encoded encode(std::string_view mnemonic, std::span<const Operand> operands,
               const EncodeOptions& options = {});
// The same with the mnemonic's rows (forms_of()) already looked up.
Encoded encode(std::span<const InstructionForm> forms, std::span<const Operand> operands,
               const EncodeOptions& options = {});

} // namespace velkor::x86
