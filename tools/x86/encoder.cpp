// Instruction encoder: matches operands against the instruction table's patterns and lays out
// prefix, opcode, ModRM, displacement and immediates as each row's encoding string says.
#include "x86/encoder.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace velkor::x86 {

namespace {

bool is_register_pattern(Pattern p) {
    return p == Pattern::Reg8 || p == Pattern::Reg16 || p == Pattern::Reg32 || p == Pattern::SReg ||
           p == Pattern::SRegNoCs;
}

bool is_system_register_pattern(Pattern p) {
    return p == Pattern::CReg || p == Pattern::DReg;
}

bool is_rm_pattern(Pattern p) {
    switch (p) {
    case Pattern::Rm8:
    case Pattern::Rm16:
    case Pattern::Rm32:
    case Pattern::Mem:
    case Pattern::Mem8:
    case Pattern::Mem16:
    case Pattern::Mem32:
    case Pattern::Mem64:
        return true;
    default:
        return false;
    }
}

bool is_immediate_pattern(Pattern p) {
    return p == Pattern::Imm8 || p == Pattern::Imm16 || p == Pattern::Imm32 ||
           p == Pattern::SImm8 || p == Pattern::SImm8D;
}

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

bool memory_fits(const Operand& op, int size) {
    return op.kind == OperandKind::Memory && (op.size == 0 || op.size == size);
}

bool is_reg(const Operand& op, RegisterClass c) {
    return op.kind == OperandKind::Register && register_class(op.reg) == c;
}

bool is_this_reg(const Operand& op, Register r) {
    return op.kind == OperandKind::Register && op.reg == r;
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

struct MatchRules {
    bool check_ranges = true; // false: immediates of any value fit (to classify errors)
};

bool matches(Pattern p, const Operand& op, const EncodeOptions& options, MatchRules rules) {
    const int64_t v = op.value;
    const bool plain_imm = op.kind == OperandKind::Immediate && !op.relocatable;
    switch (p) {
    case Pattern::None:
        return op.kind == OperandKind::None;
    case Pattern::Reg8:
        return is_reg(op, RegisterClass::Byte);
    case Pattern::Reg16:
        return is_reg(op, RegisterClass::Word);
    case Pattern::Reg32:
        return is_reg(op, RegisterClass::Dword);
    case Pattern::SReg:
        return is_reg(op, RegisterClass::Segment);
    case Pattern::SRegNoCs:
        return is_reg(op, RegisterClass::Segment) && op.reg != Register::CS;
    case Pattern::Rm8:
        return is_reg(op, RegisterClass::Byte) || memory_fits(op, 1);
    case Pattern::Rm16:
        return is_reg(op, RegisterClass::Word) || memory_fits(op, 2);
    case Pattern::Rm32:
        return is_reg(op, RegisterClass::Dword) || memory_fits(op, 4);
    case Pattern::Mem:
        return op.kind == OperandKind::Memory;
    case Pattern::Mem8:
        return memory_fits(op, 1);
    case Pattern::Mem16:
        return memory_fits(op, 2);
    case Pattern::Mem32:
        return memory_fits(op, 4);
    case Pattern::Mem64:
        return memory_fits(op, 8);
    case Pattern::Moffs8:
        return memory_fits(op, 1) && op.direct();
    case Pattern::Moffs16:
        return memory_fits(op, 2) && op.direct();
    case Pattern::Moffs32:
        return memory_fits(op, 4) && op.direct();
    case Pattern::Imm8:
        return op.kind == OperandKind::Immediate &&
               (op.relocatable || !rules.check_ranges || in_range(v, -256, 255));
    case Pattern::Imm16:
        return op.kind == OperandKind::Immediate &&
               (op.relocatable || !rules.check_ranges || in_range(v, -65536, 65535));
    case Pattern::Imm32:
        return op.kind == OperandKind::Immediate &&
               (op.relocatable || !rules.check_ranges ||
                in_range(v, -(int64_t{1} << 32), (int64_t{1} << 32) - 1));
    case Pattern::SImm8:
        return plain_imm && !options.prefer_full_immediate && in_range(v, -65536, 65535) &&
               sign_extended_byte(v, 16);
    case Pattern::SImm8D:
        return plain_imm && !options.prefer_full_immediate &&
               in_range(v, -(int64_t{1} << 32), (int64_t{1} << 32) - 1) &&
               sign_extended_byte(v, 32);
    case Pattern::One:
        return plain_imm && v == 1;
    case Pattern::Three:
        return plain_imm && v == 3;
    case Pattern::Al:
        return is_this_reg(op, Register::AL);
    case Pattern::Ax:
        return is_this_reg(op, Register::AX);
    case Pattern::Eax:
        return is_this_reg(op, Register::EAX);
    case Pattern::Cl:
        return is_this_reg(op, Register::CL);
    case Pattern::Dx:
        return is_this_reg(op, Register::DX);
    case Pattern::Fs:
        return is_this_reg(op, Register::FS);
    case Pattern::Gs:
        return is_this_reg(op, Register::GS);
    case Pattern::CReg:
        return is_reg(op, RegisterClass::Control);
    case Pattern::DReg:
        return is_reg(op, RegisterClass::Debug);
    case Pattern::Rel8:
        return op.kind == OperandKind::Relative && !op.relocatable &&
               options.branch != BranchSize::Near;
    case Pattern::Rel16:
        return op.kind == OperandKind::Relative && options.branch != BranchSize::Short;
    case Pattern::FarPtr:
        return op.kind == OperandKind::FarAddress;
    }
    return false;
}

bool row_matches(const InstructionForm& form, std::span<const Operand> ops,
                 const EncodeOptions& options, MatchRules rules = {}) {
    static const Operand none; // built once: this is asked for every row of every instruction
    for (std::size_t i = 0; i < 3; ++i) {
        const Operand& op = i < ops.size() ? ops[i] : none;
        if (!matches(form.operands[i], op, options, rules))
            return false;
    }
    return true;
}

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
    if (base == R::BX && index == R::SI)
        return 0;
    if (base == R::BX && index == R::DI)
        return 1;
    if (base == R::BP && index == R::SI)
        return 2;
    if (base == R::BP && index == R::DI)
        return 3;
    if (base == R::None && index == R::SI)
        return 4;
    if (base == R::None && index == R::DI)
        return 5;
    if (base == R::BP && index == R::None)
        return 6;
    if (base == R::BX && index == R::None)
        return 7;
    return std::nullopt;
}

class Builder {
public:
    Encoded out;

    void put(uint8_t b) {
        if (out.length < out.bytes.size())
            out.bytes[out.length++] = b;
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
        out.fields[operand] = Field{static_cast<int8_t>(out.length), width};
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

std::optional<uint8_t> parse_hex_byte(std::string_view s) {
    unsigned v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (ec != std::errc() || v > 0xFF)
        return std::nullopt;
    return static_cast<uint8_t>(v);
}

// Lays out one matched row. Returns false when the operands cannot be encoded after all
// (a base/index pair the processor lacks).
bool emit(const InstructionForm& form, std::span<const Operand> ops, const EncodeOptions& options,
          Encoded& result) {
    Builder b;
    b.out.form = &form;
    std::optional<std::size_t> reg_index, rm_index, rel_index;
    // A control or debug register takes the reg field; the general register is then the r/m.
    for (std::size_t i = 0; i < ops.size() && i < 3; ++i)
        if (is_system_register_pattern(form.operands[i]))
            reg_index = i;
    for (std::size_t i = 0; i < ops.size() && i < 3; ++i) {
        const Pattern p = form.operands[i];
        if (reg_index == i)
            continue;
        if (is_register_pattern(p) && !reg_index)
            reg_index = i;
        else if ((is_rm_pattern(p) || is_register_pattern(p)) && !rm_index)
            rm_index = i;
    }
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].kind == OperandKind::Memory && ops[i].segment_prefix != Register::None) {
            b.put(segment_prefix_byte(ops[i].segment_prefix));
            break;
        }
    }
    for (const Operand& op : ops) {
        if (op.address32()) {
            b.put(0x67);
            break;
        }
    }
    std::size_t next_immediate = 0;
    auto take_immediate = [&]() -> std::optional<std::size_t> {
        for (std::size_t i = next_immediate; i < ops.size() && i < 3; ++i) {
            if (is_immediate_pattern(form.operands[i])) {
                next_immediate = i + 1;
                return i;
            }
        }
        return std::nullopt;
    };
    std::string_view enc = form.encoding;
    while (!enc.empty()) {
        auto space = enc.find(' ');
        std::string_view token = enc.substr(0, space);
        enc = space == std::string_view::npos ? std::string_view{} : enc.substr(space + 1);
        if (token == "o32") {
            b.put(0x66);
        } else if (token == "/r" || (token.size() == 2 && token[0] == '/')) {
            uint8_t reg_field = token == "/r" ? (reg_index ? register_code(ops[*reg_index].reg) : 0)
                                              : static_cast<uint8_t>(token[1] - '0');
            // IMUL reg, imm: the register is both source and destination.
            const auto rm_at = rm_index ? rm_index : token == "/r" ? reg_index : std::nullopt;
            if (!rm_at || !b.modrm(reg_field, ops[*rm_at], *rm_at))
                return false;
        } else if (token == "ib" || token == "iw" || token == "id") {
            auto i = take_immediate();
            if (!i)
                return false;
            const auto value = static_cast<uint64_t>(ops[*i].value);
            if (token == "ib") {
                b.mark(*i, 1);
                b.put(static_cast<uint8_t>(value));
            } else if (token == "iw") {
                b.mark(*i, 2);
                b.put_word(value);
            } else {
                b.mark(*i, 4);
                b.put_dword(value);
            }
        } else if (token == "rb" || token == "rw") {
            rel_index = 0;
            b.mark(0, token == "rb" ? 1 : 2);
            if (token == "rb")
                b.put(0);
            else
                b.put_word(0);
        } else if (token == "mw") {
            std::size_t i = memory_size_of(form.operands[0]) != 0 ? 0 : 1;
            b.mark(i, 2);
            b.put_word(static_cast<uint64_t>(ops[i].value));
        } else if (token == "ptr") {
            b.mark(0, 2);
            b.put_word(static_cast<uint64_t>(ops[0].value));
            b.out.far_segment_field = Field{static_cast<int8_t>(b.out.length), 2};
            b.put_word(ops[0].far_segment);
        } else if (token == "esc") {
            const auto code = static_cast<uint64_t>(ops[0].value);
            b.put(static_cast<uint8_t>(0xD8 | ((code >> 3) & 7)));
            if (!b.modrm(static_cast<uint8_t>(code & 7), ops[1], 1))
                return false;
        } else {
            auto plus = token.find('+');
            auto opcode = parse_hex_byte(token.substr(0, plus));
            if (!opcode)
                return false;
            uint8_t add = 0;
            if (plus != std::string_view::npos) {
                for (std::size_t i = 0; i < ops.size(); ++i)
                    if (ops[i].kind == OperandKind::Register && form.operands[i] != Pattern::Ax &&
                        form.operands[i] != Pattern::Eax) {
                        add = register_code(ops[i].reg);
                        if (token.substr(plus) == "+s")
                            add = static_cast<uint8_t>(add * 8);
                        break;
                    }
            }
            b.put(static_cast<uint8_t>(*opcode + add));
        }
    }
    if (rel_index) {
        const Field f = b.out.fields[0];
        const int64_t disp =
            ops[0].relocatable ? 0 : ops[0].value - (int64_t{options.address} + b.out.length);
        if (f.width == 1) {
            if (disp < -128 || disp > 127) {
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
    result = b.out;
    return true;
}

// When a memory operand of unknown size matched a sized pattern, another row taking the
// operand at a different size makes the instruction ambiguous.
bool size_is_ambiguous(const InstructionForm& chosen, std::span<const InstructionForm> forms,
                       std::span<const Operand> ops, const EncodeOptions& options) {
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
            if (other_size != 0 && other_size != size && row_matches(other, ops, options))
                return true;
        }
    }
    return false;
}

// An operand only the 386 has: its registers, 32-bit addressing, FS:/GS: overrides.
bool needs_386(const Operand& op) {
    return (op.kind == OperandKind::Register && is_386_register(op.reg)) || op.address32() ||
           (op.kind == OperandKind::Memory && is_386_register(op.segment_prefix));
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
    Encoded result;
    auto forms = forms_of(mnemonic);
    if (forms.empty()) {
        result.error = EncodeError::UnknownMnemonic;
        return result;
    }
    if (operands.size() > 3) {
        result.error = EncodeError::WrongOperandCount;
        return result;
    }
    if (options.cpu < Cpu::I386 && std::any_of(operands.begin(), operands.end(), needs_386)) {
        result.error = EncodeError::CpuLevel;
        return result;
    }
    bool later_cpu_fits = false;
    bool layout_refused = false; // a row fit, but not an address the processor has
    Encoded jump_failure;
    for (const auto& form : forms) {
        if (!row_matches(form, operands, options))
            continue;
        if (form.cpu > options.cpu) {
            later_cpu_fits = true;
            continue;
        }
        if (size_is_ambiguous(form, forms, operands, options)) {
            result.error = EncodeError::MissingSize;
            return result;
        }
        Encoded attempt;
        if (!emit(form, operands, options, attempt)) {
            layout_refused = true;
            continue;
        }
        if (attempt.error == EncodeError::JumpOutOfRange) {
            jump_failure = attempt;
            continue;
        }
        return attempt;
    }
    if (jump_failure.error == EncodeError::JumpOutOfRange)
        return jump_failure;
    if (later_cpu_fits || layout_refused) {
        result.error = later_cpu_fits ? EncodeError::CpuLevel : EncodeError::ImproperOperand;
        return result;
    }
    bool count_fits = false;
    bool fits_without_ranges = false;
    for (const auto& form : forms) {
        if (static_cast<std::size_t>(operand_count(form)) == operands.size())
            count_fits = true;
        if (row_matches(form, operands, options, MatchRules{false}))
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
