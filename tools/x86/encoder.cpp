// Instruction encoder: matches operands against the instruction table's patterns and lays out
// prefix, opcode, ModRM, displacement and immediates as each row's encoding layout says. An
// operand is first reduced, once per call, to the set of patterns it can fit (kind, register,
// memory size, and for immediates and jump targets the value and the options), so a row is
// taken or turned down by one bit test per operand.
#include "x86/encoder.h"

#include <algorithm>
#include <optional>

namespace velkor::x86 {

namespace {

// The memory size a pattern fixes: 0 when it accepts any or is no memory pattern.
int memory_size_of(Pattern p) {
    switch (p) {
    case Pattern::Rm8:
    case Pattern::Mem8:
    case Pattern::Moffs8:
        return 1;
    case Pattern::Rm16:
    case Pattern::Mem16:
    case Pattern::Moffs16:
        return 2;
    case Pattern::Rm32:
    case Pattern::Mem32:
    case Pattern::Moffs32:
        return 4;
    case Pattern::Mem64:
        return 8;
    default:
        return 0;
    }
}

bool in_range(int64_t v, int64_t low, int64_t high) {
    return v >= low && v <= high;
}

// Whether the low `bits` bits of v read back as v's sign-extended byte.
bool sign_extended_byte(int64_t v, int bits) {
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    const uint64_t w = static_cast<uint64_t>(v) & mask;
    return w <= 0x7F || w >= mask - 0x7F;
}

// The patterns an operand can fit, one bit per Pattern, values and options included: a row fits
// the operands when each operand's set holds the row's pattern at its position.
using PatternSet = uint64_t;
static_assert(static_cast<unsigned>(Pattern::FarPtr) < 64); // FarPtr: the last pattern

constexpr PatternSet bit(Pattern p) {
    return PatternSet{1} << static_cast<unsigned>(p);
}

// The value patterns an immediate fits: its value's range, the sign-extended byte forms unless
// the options want the full field, the constants 1 and 3. A relocatable value fits the full
// fields only (the linker may make it anything).
PatternSet immediate_patterns(const Operand& op, const EncodeOptions& options) {
    using P = Pattern;
    const int64_t v = op.value;
    if (op.relocatable)
        return bit(P::Imm8) | bit(P::Imm16) | bit(P::Imm32);
    PatternSet set = 0;
    if (in_range(v, -256, 255))
        set |= bit(P::Imm8);
    if (in_range(v, -65536, 65535))
        set |= bit(P::Imm16);
    if (in_range(v, -(int64_t{1} << 32), (int64_t{1} << 32) - 1))
        set |= bit(P::Imm32);
    if (!options.prefer_full_immediate) {
        if (in_range(v, -65536, 65535) && sign_extended_byte(v, 16))
            set |= bit(P::SImm8);
        if (in_range(v, -(int64_t{1} << 32), (int64_t{1} << 32) - 1) && sign_extended_byte(v, 32))
            set |= bit(P::SImm8D);
    }
    if (v == 1)
        set |= bit(P::One);
    if (v == 3)
        set |= bit(P::Three);
    return set;
}

// The jump forms a relative target may take under the options: a relocatable target is
// never short.
PatternSet relative_patterns(const Operand& op, const EncodeOptions& options) {
    using P = Pattern;
    PatternSet set = 0;
    if (!op.relocatable && options.branch != BranchSize::Near)
        set |= bit(P::Rel8);
    if (options.branch != BranchSize::Short)
        set |= bit(P::Rel16);
    return set;
}

constexpr PatternSet register_patterns(Register r) {
    using P = Pattern;
    switch (register_class(r)) {
    case RegisterClass::Byte:
        return bit(P::Reg8) | bit(P::Rm8) | (r == Register::AL ? bit(P::Al) : 0) |
               (r == Register::CL ? bit(P::Cl) : 0);
    case RegisterClass::Word:
        return bit(P::Reg16) | bit(P::Rm16) | (r == Register::AX ? bit(P::Ax) : 0) |
               (r == Register::DX ? bit(P::Dx) : 0);
    case RegisterClass::Dword:
        return bit(P::Reg32) | bit(P::Rm32) | (r == Register::EAX ? bit(P::Eax) : 0);
    case RegisterClass::Segment:
        return bit(P::SReg) | (r != Register::CS ? bit(P::SRegNoCs) : 0) |
               (r == Register::FS ? bit(P::Fs) : 0) | (r == Register::GS ? bit(P::Gs) : 0);
    case RegisterClass::Control:
        return bit(P::CReg);
    case RegisterClass::Debug:
        return bit(P::DReg);
    case RegisterClass::None:
        break;
    }
    return 0;
}

// register_patterns() of every register, looked up per operand.
constexpr std::size_t kRegisterCount = static_cast<std::size_t>(Register::DR7) + 1;
constexpr auto kRegisterPatterns = [] {
    std::array<PatternSet, kRegisterCount> sets{};
    for (std::size_t i = 0; i < sets.size(); ++i)
        sets[i] = register_patterns(static_cast<Register>(i));
    return sets;
}();

PatternSet memory_patterns(const Operand& op) {
    using P = Pattern;
    PatternSet set = bit(P::Mem);
    const bool direct = op.direct();
    auto sized = [&](int size, PatternSet patterns, Pattern moffs) {
        if (op.size == 0 || op.size == size)
            set |= patterns | (direct ? bit(moffs) : 0);
    };
    sized(1, bit(P::Rm8) | bit(P::Mem8), P::Moffs8);
    sized(2, bit(P::Rm16) | bit(P::Mem16), P::Moffs16);
    sized(4, bit(P::Rm32) | bit(P::Mem32), P::Moffs32);
    if (op.size == 0 || op.size == 8)
        set |= bit(P::Mem64);
    return set;
}

PatternSet fitting_patterns(const Operand& op, const EncodeOptions& options) {
    using P = Pattern;
    switch (op.kind) {
    case OperandKind::None:
        return bit(P::None);
    case OperandKind::Register:
        return static_cast<std::size_t>(op.reg) < kRegisterCount
                   ? kRegisterPatterns[static_cast<std::size_t>(op.reg)]
                   : 0;
    case OperandKind::Memory:
        return memory_patterns(op);
    case OperandKind::Immediate:
        return immediate_patterns(op, options);
    case OperandKind::Relative:
        return relative_patterns(op, options);
    case OperandKind::FarAddress:
        return bit(P::FarPtr);
    }
    return 0;
}

// The operands of one encode() call, looked at once: the patterns each can fit (None past the
// last) and what the prefixes and the size checks need. Nothing about a row is checked operand
// by operand: fits[] already says which values and options each pattern takes.
struct OperandFit {
    std::span<const Operand> ops;
    std::array<PatternSet, 3> fits{bit(Pattern::None), bit(Pattern::None), bit(Pattern::None)};
    Register segment_prefix = Register::None; // of the first memory operand that names one
    bool address32 = false;                   // a memory operand takes the prefix 67h
    bool has_386_operand = false;
    bool unsized_memory = false;

    OperandFit(std::span<const Operand> operands, const EncodeOptions& options) : ops(operands) {
        for (std::size_t i = 0; i < ops.size() && i < 3; ++i) {
            const Operand& op = ops[i];
            fits[i] = fitting_patterns(op, options);
            // Only the 386 has its registers, 32-bit addressing and the FS:/GS: overrides.
            if (op.kind == OperandKind::Register) {
                has_386_operand = has_386_operand || is_386_register(op.reg);
            } else if (op.kind == OperandKind::Memory) {
                const bool op_address32 = op.address32();
                has_386_operand =
                    has_386_operand || op_address32 || is_386_register(op.segment_prefix);
                if (segment_prefix == Register::None)
                    segment_prefix = op.segment_prefix;
                address32 = address32 || op_address32;
                unsized_memory = unsized_memory || op.size == 0;
            }
        }
    }

    // Whether the row takes these operands: every operand's kind, register, size and value.
    bool fits_row(const InstructionForm& form) const {
        const auto& p = form.operands;
        // Most rows of a mnemonic differ in the first operand already.
        return (fits[0] >> static_cast<unsigned>(p[0]) & 1) != 0 &&
               ((fits[1] >> static_cast<unsigned>(p[1])) &
                (fits[2] >> static_cast<unsigned>(p[2])) & 1) != 0;
    }

    // The same operands with immediates of any value fitting the immediate fields: a row that
    // fits them then refuses only the value's range.
    OperandFit ignoring_ranges() const {
        constexpr PatternSet kImmediateFields =
            bit(Pattern::Imm8) | bit(Pattern::Imm16) | bit(Pattern::Imm32);
        OperandFit loose = *this;
        for (std::size_t i = 0; i < ops.size() && i < 3; ++i)
            if (ops[i].kind == OperandKind::Immediate)
                loose.fits[i] |= kImmediateFields;
        return loose;
    }
};

uint8_t segment_prefix_byte(Register r) {
    switch (r) {
    case Register::ES:
        return 0x26;
    case Register::CS:
        return 0x2E;
    case Register::SS:
        return 0x36;
    case Register::FS:
        return 0x64;
    case Register::GS:
        return 0x65;
    default:
        return 0x3E;
    }
}

// r/m code for a base/index pair; nullopt for a pair the 8086 cannot address.
std::optional<uint8_t> rm_code(Register base, Register index) {
    using R = Register;
    // Rows: no base, BX, BP; columns: no index, SI, DI. 8: no such address.
    constexpr uint8_t kNo = 8;
    constexpr uint8_t kCodes[3][3] = {{kNo, 4, 5}, {7, 0, 1}, {6, 2, 3}};
    const int row = base == R::None ? 0 : base == R::BX ? 1 : base == R::BP ? 2 : -1;
    const int column = index == R::None ? 0 : index == R::SI ? 1 : index == R::DI ? 2 : -1;
    if (row < 0 || column < 0 || kCodes[row][column] == kNo)
        return std::nullopt;
    return kCodes[row][column];
}

class Builder {
public:
    explicit Builder(Encoded& result) : out(result) {}

    Encoded& out;
    // The bytes written so far, held here rather than in out.length: a byte store could be a
    // store to out.length, so the compiler would read it back after every byte.
    uint8_t length = 0;

    void put(uint8_t b) {
        if (length < out.bytes.size())
            out.bytes[length++] = b;
    }
    void put_word(uint64_t w) {
        put(static_cast<uint8_t>(w));
        put(static_cast<uint8_t>(w >> 8));
    }
    void put_dword(uint64_t d) {
        put_word(d);
        put_word(d >> 16);
    }
    void mark(std::size_t operand, uint8_t width) {
        out.fields[operand] = Field{static_cast<int8_t>(length), width};
    }

    // ModRM (and displacement) for reg_field and the operand at rm_index.
    bool modrm(uint8_t reg_field, const Operand& rm, std::size_t rm_index) {
        if (rm.kind == OperandKind::Register) {
            put(static_cast<uint8_t>(0xC0 | reg_field << 3 | register_code(rm.reg)));
            return true;
        }
        if (rm.address32())
            return modrm32(reg_field, rm, rm_index);
        const auto disp = static_cast<int16_t>(static_cast<uint16_t>(rm.value));
        if (rm.direct()) {
            put(static_cast<uint8_t>(reg_field << 3 | 6));
            mark(rm_index, 2);
            put_word(static_cast<uint16_t>(disp));
            return true;
        }
        auto code = rm_code(rm.base, rm.index);
        if (!code)
            return false;
        const bool bp_only = *code == 6;
        if (!rm.relocatable && disp == 0 && !bp_only) {
            put(static_cast<uint8_t>(reg_field << 3 | *code));
        } else if (!rm.relocatable && disp >= -128 && disp <= 127) {
            put(static_cast<uint8_t>(0x40 | reg_field << 3 | *code));
            mark(rm_index, 1);
            put(static_cast<uint8_t>(disp));
        } else {
            put(static_cast<uint8_t>(0x80 | reg_field << 3 | *code));
            mark(rm_index, 2);
            put_word(static_cast<uint16_t>(disp));
        }
        return true;
    }

    // 386 addressing: ModRM, a SIB byte when there is an index or the base is ESP, then disp8
    // or disp32. A relocatable displacement takes the full field.
    bool modrm32(uint8_t reg_field, const Operand& rm, std::size_t rm_index) {
        const bool base_ok = rm.base == Register::None || is_dword_register(rm.base);
        const bool index_ok = rm.index == Register::None ||
                              (is_dword_register(rm.index) && rm.index != Register::ESP);
        const auto scale_bits = scale_code(rm.scale);
        if (!base_ok || !index_ok || !scale_bits)
            return false;
        const auto disp = static_cast<int32_t>(static_cast<uint32_t>(rm.value));
        const bool no_base = rm.base == Register::None;
        const bool sib = rm.index != Register::None || rm.base == Register::ESP;
        uint8_t mod = 2;
        if (no_base)
            mod = 0; // SIB base 101 with mod 00: disp32 and no base
        else if (!rm.relocatable && disp == 0 && rm.base != Register::EBP)
            mod = 0;
        else if (!rm.relocatable && disp >= -128 && disp <= 127)
            mod = 1;
        const uint8_t rm_bits = sib ? 4 : register_code(rm.base);
        put(static_cast<uint8_t>(mod << 6 | reg_field << 3 | rm_bits));
        if (sib) {
            const uint8_t index_bits = rm.index == Register::None ? 4 : register_code(rm.index);
            const uint8_t base_bits = no_base ? 5 : register_code(rm.base);
            put(static_cast<uint8_t>(*scale_bits << 6 | index_bits << 3 | base_bits));
        }
        if (mod == 1) {
            mark(rm_index, 1);
            put(static_cast<uint8_t>(disp));
        } else if (mod == 2 || no_base) {
            mark(rm_index, 4);
            put_dword(static_cast<uint32_t>(disp));
        }
        return true;
    }

    static std::optional<uint8_t> scale_code(uint8_t scale) {
        switch (scale) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 4:
            return 2;
        case 8:
            return 3;
        default:
            return std::nullopt;
        }
    }
};

// Lays out one matched row. Returns false when the operands cannot be encoded after all
// (a base/index pair the processor lacks).
// Writes into result, which the caller hands over empty; on a jump out of range only the error
// and the distance are set.
bool emit(const InstructionForm& form, const OperandFit& fit, const EncodeOptions& options,
          Encoded& result) {
    const EncodingLayout& layout = form.layout;
    const std::span<const Operand> ops = fit.ops;
    Builder b(result);
    b.out.form = &form;
    if (fit.segment_prefix != Register::None)
        b.put(segment_prefix_byte(fit.segment_prefix));
    if (fit.address32)
        b.put(0x67);
    if (layout.operand_size_prefix)
        b.put(0x66);
    const std::size_t reg_at = layout.modrm_reg_operand;
    const std::size_t rm_at = layout.modrm_rm_operand;
    uint8_t plus = 0;
    if (layout.opcode_plus != OpcodePlus::None) {
        plus = register_code(ops[layout.opcode_register_operand].reg);
        if (layout.opcode_plus == OpcodePlus::Segment)
            plus = static_cast<uint8_t>(plus * 8);
    }
    const auto opcode = layout.opcode_bytes();
    for (std::size_t k = 0; k + 1 < opcode.size(); ++k)
        b.put(opcode[k]);
    switch (layout.modrm) {
    case ModrmKind::None:
        b.put(static_cast<uint8_t>(opcode.back() + plus));
        break;
    case ModrmKind::Register:
        b.put(opcode.back());
        if (!b.modrm(register_code(ops[reg_at].reg), ops[rm_at], rm_at))
            return false;
        break;
    case ModrmKind::Digit:
        b.put(opcode.back());
        if (!b.modrm(layout.digit, ops[rm_at], rm_at))
            return false;
        break;
    case ModrmKind::Esc: {
        const auto code = static_cast<uint64_t>(ops[0].value);
        b.put(static_cast<uint8_t>(opcode.back() | ((code >> 3) & 7)));
        if (!b.modrm(static_cast<uint8_t>(code & 7), ops[rm_at], rm_at))
            return false;
        break;
    }
    }
    bool relative = false;
    for (std::size_t k = 0; k < layout.field_count; ++k) {
        const std::size_t i = layout.field_operand[k];
        const auto value = static_cast<uint64_t>(ops[i].value);
        switch (layout.field_kind[k]) {
        case EncodingField::Ib:
            b.mark(i, 1);
            b.put(static_cast<uint8_t>(value));
            break;
        case EncodingField::Iw:
        case EncodingField::Mw:
            b.mark(i, 2);
            b.put_word(value);
            break;
        case EncodingField::Id:
            b.mark(i, 4);
            b.put_dword(value);
            break;
        case EncodingField::Rb: // the displacement is known once the length is
            relative = true;
            b.mark(i, 1);
            b.put(0);
            break;
        case EncodingField::Rw:
            relative = true;
            b.mark(i, 2);
            b.put_word(0);
            break;
        case EncodingField::Ptr:
            b.mark(i, 2);
            b.put_word(value);
            b.out.far_segment_field = Field{static_cast<int8_t>(b.length), 2};
            b.put_word(ops[i].far_segment);
            break;
        }
    }
    result.length = b.length;
    if (relative) {
        const Field f = b.out.fields[0];
        const int64_t disp =
            ops[0].relocatable ? 0 : ops[0].value - (int64_t{options.address} + b.length);
        if (f.width == 1) {
            if (disp < -128 || disp > 127) {
                result = Encoded{};
                result.error = EncodeError::JumpOutOfRange;
                result.out_of_range_by = disp < -128 ? -128 - disp : disp - 127;
                return true;
            }
            b.out.bytes[static_cast<std::size_t>(f.position)] = static_cast<uint8_t>(disp);
        } else {
            b.out.bytes[static_cast<std::size_t>(f.position)] = static_cast<uint8_t>(disp);
            b.out.bytes[static_cast<std::size_t>(f.position) + 1] = static_cast<uint8_t>(disp >> 8);
        }
    }
    return true;
}

// When a memory operand of unknown size matched a sized pattern, another row taking the
// operand at a different size makes the instruction ambiguous.
bool size_is_ambiguous(const InstructionForm& chosen, std::span<const InstructionForm> forms,
                       const OperandFit& fit, const EncodeOptions& options) {
    if (!fit.unsized_memory)
        return false;
    const std::span<const Operand> ops = fit.ops;
    for (std::size_t i = 0; i < ops.size() && i < 3; ++i) {
        if (ops[i].kind != OperandKind::Memory || ops[i].size != 0)
            continue;
        const int size = memory_size_of(chosen.operands[i]);
        if (size == 0)
            continue;
        for (const auto& other : forms) {
            if (&other == &chosen || other.cpu > options.cpu)
                continue;
            const int other_size = memory_size_of(other.operands[i]);
            if (other_size != 0 && other_size != size && fit.fits_row(other))
                return true;
        }
    }
    return false;
}

int known_size(const Operand& op) {
    if (op.kind == OperandKind::Register)
        return register_size(op.reg);
    if (op.kind == OperandKind::Memory)
        return op.size;
    return 0;
}

} // namespace

Encoded encode(std::string_view mnemonic, std::span<const Operand> operands,
               const EncodeOptions& options) {
    return encode(forms_of(mnemonic), operands, options);
}

Encoded encode(std::span<const InstructionForm> forms, std::span<const Operand> operands,
               const EncodeOptions& options) {
    Encoded result;
    if (forms.empty()) {
        result.error = EncodeError::UnknownMnemonic;
        return result;
    }
    if (operands.size() > 3) {
        result.error = EncodeError::WrongOperandCount;
        return result;
    }
    const OperandFit fit(operands, options);
    if (options.cpu < Cpu::I386 && fit.has_386_operand) {
        result.error = EncodeError::CpuLevel;
        return result;
    }
    bool later_cpu_fits = false;
    bool layout_refused = false; // a row fit, but not an address the processor has
    std::optional<int64_t> jump_out_of_range_by;
    for (const auto& form : forms) {
        if (!fit.fits_row(form))
            continue;
        if (form.cpu > options.cpu) {
            later_cpu_fits = true;
            continue;
        }
        if (size_is_ambiguous(form, forms, fit, options)) {
            result.error = EncodeError::MissingSize;
            return result;
        }
        const bool laid_out = emit(form, fit, options, result);
        if (laid_out && result.ok())
            return result;
        if (laid_out)
            jump_out_of_range_by = result.out_of_range_by;
        else
            layout_refused = true;
        result = Encoded{};
    }
    if (jump_out_of_range_by) {
        result.error = EncodeError::JumpOutOfRange;
        result.out_of_range_by = *jump_out_of_range_by;
        return result;
    }
    if (later_cpu_fits || layout_refused) {
        result.error = later_cpu_fits ? EncodeError::CpuLevel : EncodeError::ImproperOperand;
        return result;
    }
    bool count_fits = false;
    bool fits_without_ranges = false;
    const OperandFit any_value = fit.ignoring_ranges();
    for (const auto& form : forms) {
        if (static_cast<std::size_t>(operand_count(form)) == operands.size())
            count_fits = true;
        if (any_value.fits_row(form))
            fits_without_ranges = true;
    }
    if (!count_fits)
        result.error = EncodeError::WrongOperandCount;
    else if (fits_without_ranges)
        result.error = EncodeError::ValueOutOfRange;
    else if (operands.size() == 2 && known_size(operands[0]) && known_size(operands[1]) &&
             known_size(operands[0]) != known_size(operands[1]) &&
             operands[0].kind != operands[1].kind)
        result.error = EncodeError::SizeMismatch;
    else if (operands.size() == 2 && operands[0].kind == OperandKind::Register &&
             operands[1].kind == OperandKind::Register &&
             register_size(operands[0].reg) != register_size(operands[1].reg))
        result.error = EncodeError::SizeMismatch;
    else
        result.error = EncodeError::ImproperOperand;
    return result;
}

} // namespace velkor::x86
