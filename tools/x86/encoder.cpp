// Instruction encoder: matches operands against the instruction table's patterns and lays out
// prefix, opcode, ModRM, displacement and immediates as each row's encoding string says.
#include "x86/encoder.h"

#include <charconv>
#include <optional>

namespace velkor::x86 {

namespace {

bool is_register_pattern(Pattern p) {
    return p == Pattern::Reg8 || p == Pattern::Reg16 || p == Pattern::SReg ||
           p == Pattern::SRegNoCs;
}

bool is_rm_pattern(Pattern p) {
    switch (p) {
    case Pattern::Rm8:
    case Pattern::Rm16:
    case Pattern::Mem:
    case Pattern::Mem8:
    case Pattern::Mem16:
    case Pattern::Mem32:
        return true;
    default:
        return false;
    }
}

bool is_immediate_pattern(Pattern p) {
    return p == Pattern::Imm8 || p == Pattern::Imm16 || p == Pattern::SImm8;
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
    case Pattern::Mem32:
        return 4;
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
    case Pattern::SReg:
        return is_reg(op, RegisterClass::Segment);
    case Pattern::SRegNoCs:
        return is_reg(op, RegisterClass::Segment) && op.reg != Register::CS;
    case Pattern::Rm8:
        return is_reg(op, RegisterClass::Byte) || memory_fits(op, 1);
    case Pattern::Rm16:
        return is_reg(op, RegisterClass::Word) || memory_fits(op, 2);
    case Pattern::Mem:
        return op.kind == OperandKind::Memory;
    case Pattern::Mem8:
        return memory_fits(op, 1);
    case Pattern::Mem16:
        return memory_fits(op, 2);
    case Pattern::Mem32:
        return memory_fits(op, 4);
    case Pattern::Moffs8:
        return memory_fits(op, 1) && op.direct();
    case Pattern::Moffs16:
        return memory_fits(op, 2) && op.direct();
    case Pattern::Imm8:
        return op.kind == OperandKind::Immediate &&
               (op.relocatable || !rules.check_ranges || (v >= -256 && v <= 255));
    case Pattern::Imm16:
        return op.kind == OperandKind::Immediate &&
               (op.relocatable || !rules.check_ranges || (v >= -65536 && v <= 65535));
    case Pattern::SImm8: {
        if (!plain_imm || options.prefer_full_immediate || v < -65536 || v > 65535)
            return false;
        const auto w = static_cast<uint16_t>(v);
        return w <= 0x7F || w >= 0xFF80;
    }
    case Pattern::One:
        return plain_imm && v == 1;
    case Pattern::Three:
        return plain_imm && v == 3;
    case Pattern::Al:
        return op.kind == OperandKind::Register && op.reg == Register::AL;
    case Pattern::Ax:
        return op.kind == OperandKind::Register && op.reg == Register::AX;
    case Pattern::Cl:
        return op.kind == OperandKind::Register && op.reg == Register::CL;
    case Pattern::Dx:
        return op.kind == OperandKind::Register && op.reg == Register::DX;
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
    for (std::size_t i = 0; i < 3; ++i) {
        const Operand none;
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
    void mark(std::size_t operand, uint8_t width) {
        out.fields[operand] = Field{static_cast<int8_t>(out.length), width};
    }

    // ModRM (and displacement) for reg_field and the operand at rm_index.
    bool modrm(uint8_t reg_field, const Operand& rm, std::size_t rm_index) {
        if (rm.kind == OperandKind::Register) {
            put(static_cast<uint8_t>(0xC0 | reg_field << 3 | register_code(rm.reg)));
            return true;
        }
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
    for (std::size_t i = 0; i < ops.size() && i < 3; ++i) {
        if (is_register_pattern(form.operands[i]) && !reg_index)
            reg_index = i;
        else if (is_rm_pattern(form.operands[i]) && !rm_index)
            rm_index = i;
    }
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].kind == OperandKind::Memory && ops[i].segment_prefix != Register::None) {
            b.put(segment_prefix_byte(ops[i].segment_prefix));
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
        if (token == "/r" || (token.size() == 2 && token[0] == '/')) {
            uint8_t reg_field = token == "/r" ? (reg_index ? register_code(ops[*reg_index].reg) : 0)
                                              : static_cast<uint8_t>(token[1] - '0');
            if (!rm_index || !b.modrm(reg_field, ops[*rm_index], *rm_index))
                return false;
        } else if (token == "ib" || token == "iw") {
            auto i = take_immediate();
            if (!i)
                return false;
            b.mark(*i, token == "ib" ? 1 : 2);
            if (token == "ib")
                b.put(static_cast<uint8_t>(ops[*i].value));
            else
                b.put_word(static_cast<uint64_t>(ops[*i].value));
        } else if (token == "rb" || token == "rw") {
            rel_index = 0;
            b.mark(0, token == "rb" ? 1 : 2);
            if (token == "rb")
                b.put(0);
            else
                b.put_word(0);
        } else if (token == "mw") {
            std::size_t i =
                form.operands[0] == Pattern::Moffs8 || form.operands[0] == Pattern::Moffs16 ? 0 : 1;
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
                    if (ops[i].kind == OperandKind::Register && form.operands[i] != Pattern::Ax) {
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
    bool later_cpu_fits = false;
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
        if (!emit(form, operands, options, attempt))
            continue;
        if (attempt.error == EncodeError::JumpOutOfRange) {
            jump_failure = attempt;
            continue;
        }
        return attempt;
    }
    if (jump_failure.error == EncodeError::JumpOutOfRange)
        return jump_failure;
    if (later_cpu_fits) {
        result.error = EncodeError::CpuLevel;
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
