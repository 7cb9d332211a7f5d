// Instruction statements (8086 to 386 real mode): prefixes, operand conversion (segment override
// from ASSUME, relocations), the jump and call sizes MASM 5 picks (backward in range: short;
// forward JMP: near reserved, short + NOP when it fits), RET near/far from the enclosing PROC,
// string instructions with operands, and the classification of refused operands into messages.
#include "mk/assembler_impl.h"

#include "x86/instruction_table.h"

#include <array>
#include <utility>

namespace velkor::mk {

namespace {

// A mnemonic of the instruction table as one number (text::packed_upper): mnemonics have at most
// seven letters, so equal numbers are equal words. The words tested for are packed by the
// compiler.
consteval uint64_t word(std::string_view w) {
    return text::packed_upper(w);
}

bool is_conditional_jump(uint64_t m) {
    if ((m & 0xFF) == 'J')
        return m != word("JMP");
    return m == word("LOOP") || m == word("LOOPE") || m == word("LOOPZ") || m == word("LOOPNE") ||
           m == word("LOOPNZ");
}

bool is_prefix(const Token& t) {
    // Every statement's first word is asked: most fail on the letter without a comparison.
    if (t.kind != TokenKind::Name || t.text.empty() ||
        (ascii_upper(t.text[0]) != 'L' && ascii_upper(t.text[0]) != 'R'))
        return false;
    return t.is_word("LOCK") || t.is_word("REP") || t.is_word("REPE") || t.is_word("REPZ") ||
           t.is_word("REPNE") || t.is_word("REPNZ");
}

// String instructions with operands: which operand (if any) addresses DS:SI and may be
// overridden; the others address ES:DI.
struct StringForm {
    uint64_t mnemonic;
    int source_operand; // -1: none
};
constexpr StringForm kStringForms[] = {
    {word("MOVS"), 1},  {word("CMPS"), 0}, {word("LODS"), 0}, {word("STOS"), -1},
    {word("SCAS"), -1}, {word("XLAT"), 0}, {word("INS"), -1}, {word("OUTS"), 1},
};

const StringForm* string_form(uint64_t m) {
    for (const auto& f : kStringForms)
        if (m == f.mnemonic)
            return &f;
    return nullptr;
}

Register default_segment(const Value& v) {
    const Register b = v.base_reg;
    return b == Register::BP || b == Register::EBP || b == Register::ESP ? Register::SS
                                                                         : Register::DS;
}

constexpr Register kSegmentSearch[] = {Register::DS, Register::SS, Register::ES,
                                       Register::CS, Register::FS, Register::GS};

// Checks the registers of a 386 address and puts them where the processor takes them:
// ESP can only be the base.
void settle_address_registers(x86::Operand& op, uint8_t scale) {
    op.scale = op.index == Register::None ? 1 : scale;
    const bool base32 = x86::is_dword_register(op.base);
    const bool index32 = x86::is_dword_register(op.index);
    if (op.base != Register::None && op.index != Register::None && base32 != index32)
        fail(Msg::MixedAddressSizes);
    if (op.index != Register::ESP)
        return;
    if (scale != 1 || op.base == Register::ESP)
        fail(Msg::MustBeIndexOrBase);
    std::swap(op.base, op.index);
}

std::size_t slot_of(Register r) {
    return x86::register_code(r);
}

// A self-relative field the linker completes holds the target's offset in its own segment.
void store_word(uint8_t* at, int64_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// LEA and the pointer loads take the address of their memory operand.
bool loads_address(uint64_t m) {
    return m == word("LEA") || m == word("LDS") || m == word("LES") || m == word("LFS") ||
           m == word("LGS") || m == word("LSS");
}

// A code label, as an operand its own address, unless OFFSET or brackets made it something else.
bool is_code_label(const Value& v) {
    return v.relocatable() && (v.type == kTypeNear || v.type == kTypeFar) && !v.memory &&
           !v.brackets && !v.offset && !v.is_base;
}

} // namespace

Assembler::Home Assembler::home_of(const Value& v) const {
    Home home;
    auto from_segment = [&](int index) {
        const Segment& s = module_.segment(index);
        home.segment = s.symbol;
        if (s.group >= 0)
            home.group = module_.group(s.group).symbol;
    };
    if (v.frame)
        (v.frame->kind == SymbolKind::Group ? home.group : home.segment) = v.frame;
    else if (v.base == BaseKind::Segment && v.base_index >= 0)
        from_segment(v.base_index);
    else if (v.base == BaseKind::External && v.symbol && v.symbol->segment >= 0)
        from_segment(v.symbol->segment);
    return home;
}

bool Assembler::reaches(Register r, const Home& home) const {
    const Symbol* a = module_.assumes()[slot_of(r)];
    return a && (a == home.segment || a == home.group);
}

bool Assembler::reached_through_es(const Value& v) const {
    const Home home = home_of(v);
    return (!home.segment && !home.group) || reaches(Register::ES, home);
}

// The segment register that reaches v's variable (ASSUME), or None when v names no segment.
// *frame_out receives the group or segment symbol the register is assumed to.
Register Assembler::segment_register_for(const Value& v, Register default_reg, Symbol** frame_out) {
    *frame_out = nullptr;
    if (v.seg_reg != Register::None) {
        *frame_out = module_.assumes()[slot_of(v.seg_reg)];
        return v.seg_reg;
    }
    const Home home = home_of(v);
    if (!home.segment && !home.group)
        return Register::None;
    if (reaches(default_reg, home)) {
        *frame_out = module_.assumes()[slot_of(default_reg)];
        return default_reg;
    }
    for (Register r : kSegmentSearch) {
        if (reaches(r, home)) {
            *frame_out = module_.assumes()[slot_of(r)];
            return r;
        }
    }
    if (v.base == BaseKind::External && !v.frame)
        return Register::None;
    fail(Msg::CannotAddressWithSegmentRegister);
}

std::optional<PendingFixup> Assembler::fixup_for(const Value& v, uint8_t width,
                                                 bool self_relative) {
    if (!v.relocatable())
        return std::nullopt;
    PendingFixup f;
    f.self_relative = self_relative;
    switch (v.base) {
    case BaseKind::Segment:
        f.target = omf::Target::Segment;
        break;
    case BaseKind::Group:
        f.target = omf::Target::Group;
        break;
    default:
        f.target = omf::Target::External;
    }
    f.target_index = static_cast<unsigned>(v.base_index);
    f.frame = omf::Frame::Target;
    if (v.is_base)
        f.location = omf::Location::Base;
    else if (width == 1)
        f.location = v.part == BytePart::High ? omf::Location::HighByte : omf::Location::LowByte;
    else if (width == 4)
        f.location = omf::Location::Pointer;
    else
        f.location = omf::Location::Offset;
    if (v.is_base && width != 2)
        fail(Msg::ImproperOperandType);
    // Offsets of variables in a grouped segment are measured from the group.
    const Symbol* frame = v.frame;
    if (!frame && v.base == BaseKind::Segment && !v.is_base && !self_relative) {
        const Segment& s = module_.segment(v.base_index);
        if (s.group >= 0)
            frame = module_.group(s.group).symbol;
    }
    if (frame && frame->kind == SymbolKind::Group) {
        f.frame = omf::Frame::Group;
        f.frame_index = static_cast<unsigned>(frame->index);
    }
    return f;
}

x86::Operand Assembler::to_operand(const Value& v, bool string_operand,
                                   std::vector<PendingFixup>& fixups, int operand_index) {
    x86::Operand op;
    if (v.reg != Register::None) {
        if (v.seg_reg != Register::None || v.memory)
            fail(Msg::IllegalUseOfRegister);
        return x86::Operand::reg_op(v.reg);
    }
    const bool memory = v.memory || v.brackets || v.seg_reg != Register::None ||
                        (v.frame != nullptr && !v.is_base && !v.offset);
    if (memory && !v.is_base) {
        op.kind = x86::OperandKind::Memory;
        op.size = v.type > 0 && v.type <= 10 ? v.type : 0;
        if (v.symbol && v.symbol->structure && !v.type_explicit && v.type > 10)
            op.size = v.type;
        op.base = v.base_reg;
        op.index = v.index_reg;
        settle_address_registers(op, v.scale);
        op.value = v.number;
        op.relocatable = v.relocatable() || v.undefined;
        if (v.base == BaseKind::Group)
            fail(Msg::ImproperOperandType);
        Symbol* frame = nullptr;
        const Register def = default_segment(v);
        Register seg = Register::None;
        if (!v.undefined)
            seg = segment_register_for(v, def, &frame);
        else if (v.seg_reg != Register::None)
            seg = v.seg_reg;
        if (seg != Register::None && seg != def)
            op.segment_prefix = seg;
        if (string_operand)
            return op;
        if (auto f = fixup_for(v, 2, false)) {
            if (frame && frame->kind == SymbolKind::Group) {
                f->frame = omf::Frame::Group;
                f->frame_index = static_cast<unsigned>(frame->index);
            } else if (frame && frame->kind == SymbolKind::Segment && !v.frame) {
                f->frame = omf::Frame::Target;
            }
            fixups[static_cast<std::size_t>(operand_index)] = *f;
        }
        return op;
    }
    if (v.is_type && !v.relocatable()) {
        op = x86::Operand::imm(v.number);
        return op;
    }
    op = x86::Operand::imm(v.number, v.relocatable() || v.undefined);
    if (v.relocatable()) {
        PendingFixup f = *fixup_for(v, 2, false);
        fixups[static_cast<std::size_t>(operand_index)] = f;
    }
    return op;
}

void Assembler::emit_encoded(const x86::Encoded& e, const std::vector<PendingFixup>& operand_fixups,
                             std::span<const int> fixup_operands) {
    std::array<PendingFixup, 3> fixups; // one per operand at most: no allocation
    std::size_t fixup_count = 0;
    for (int i : fixup_operands) {
        const auto index = static_cast<std::size_t>(i);
        const x86::Field field = e.fields[index];
        if (field.position < 0)
            continue;
        PendingFixup f = operand_fixups[index];
        if (field.width == 1 && f.location != omf::Location::LowByte &&
            f.location != omf::Location::HighByte) {
            if (f.self_relative || f.location == omf::Location::Base)
                fail(Msg::ImproperOperandType);
            f.location = omf::Location::LowByte;
        }
        f.offset = static_cast<uint32_t>(field.position);
        fixups.at(fixup_count++) = f;
    }
    emit(e, std::span<const PendingFixup>(fixups.data(), fixup_count));
}

void Assembler::encode_failure(const x86::Encoded& e) {
    switch (e.error) {
    case x86::EncodeError::UnknownMnemonic:
        fail(Msg::UnknownMnemonic);
    case x86::EncodeError::WrongOperandCount:
        fail(Msg::OperandExpected);
    case x86::EncodeError::SizeMismatch:
        fail(Msg::OperandTypesMustMatch);
    case x86::EncodeError::MissingSize:
        fail(Msg::OperandMustHaveSize);
    case x86::EncodeError::ValueOutOfRange:
        fail(Msg::ValueOutOfRange);
    case x86::EncodeError::JumpOutOfRange:
        fail(Msg::JumpOutOfRange, std::to_string(e.out_of_range_by));
    case x86::EncodeError::CpuLevel:
        fail(Msg::InstructionNeedsLaterCpu);
    default:
        fail(Msg::ImproperOperandType);
    }
}

void Assembler::instruction(std::span<const Token> t, std::span<const x86::InstructionForm> forms) {
    if (!proc_uses_.empty() &&
        (t[0].is_word("RET") || t[0].is_word("RETF") || t[0].is_word("RETN")))
        for (auto reg = proc_uses_.back().rbegin(); reg != proc_uses_.back().rend(); ++reg)
            generated_statement("POP " + *reg);
    std::size_t i = 0;
    while (is_prefix(t[i]) && t[i + 1].kind == TokenKind::Name && x86::is_mnemonic(t[i + 1].text)) {
        x86::Encoded p = x86::encode(t[i].text, {}, {cpu_});
        emit(p);
        ++i;
    }
    const Token& mnemonic_token = t[i];
    std::string_view mnemonic = mnemonic_token.text;
    auto operand_tokens = t.subspan(i + 1);
    // At most three operands: fixed storage, no allocation per instruction. (The POPs generated
    // above for RET are whole statements of their own, done before it is filled.)
    std::array<Value, 3>& value_store = operand_values_;
    std::size_t value_count = 0;
    if (operand_tokens[0].kind != TokenKind::End) {
        split_commas(operand_tokens, operand_parts_);
        if (operand_parts_.size() > 3)
            fail(Msg::ExtraCharacters);
        for (auto part : operand_parts_) {
            if (part.empty())
                fail(Msg::OperandExpected);
            value_store[value_count++] = evaluate(part);
        }
    }
    const std::span<const Value> values(value_store.data(), value_count);

    uint64_t key = text::packed_upper(mnemonic);
    if (const bool conditional = is_conditional_jump(key);
        conditional || key == word("JMP") || key == word("CALL")) {
        if (values.size() != 1)
            fail(values.empty() ? Msg::OperandExpected : Msg::ExtraCharacters);
        branch(mnemonic, conditional, values[0]);
        return;
    }
    if (key == word("RET")) {
        const bool far = !proc_stack_.empty() && proc_stack_.back()->type == kTypeFar;
        mnemonic = far ? "RETF" : "RET";
        key = text::packed_upper(mnemonic);
        forms = x86::forms_of(mnemonic);
    } else if (i > 0) { // after a prefix
        forms = x86::forms_of(mnemonic);
    }
    const StringForm* string = values.empty() ? nullptr : string_form(key);
    std::vector<PendingFixup>& fixups = operand_fixups_;
    if (!values.empty())
        fixups.assign(values.size(), PendingFixup{});
    else
        fixups.clear();
    std::vector<x86::Operand>& ops = operands_;
    ops.clear();
    std::vector<int>& fixup_operands = fixup_operands_;
    fixup_operands.clear();
    for (std::size_t k = 0; k < values.size(); ++k) {
        const Value& v = values[k];
        if (string && v.reg != Register::None) { // the DX of INS and OUTS
            ops.push_back(x86::Operand::reg_op(v.reg));
            continue;
        }
        if (string) {
            if (!v.memory && !v.brackets)
                fail(Msg::ImproperOperandType);
            const bool destination = static_cast<int>(k) != string->source_operand;
            // ES:DI cannot be overridden: the destination must be one ES reaches.
            if (destination && v.seg_reg != Register::None && v.seg_reg != Register::ES)
                fail(Msg::CannotOverrideEs);
            x86::Operand op = to_operand(v, true, fixups, static_cast<int>(k));
            if (destination) {
                if (v.seg_reg == Register::None && !v.undefined && !reached_through_es(v))
                    fail(Msg::CannotAddressWithSegmentRegister); // ASSUME ES is missing
                op.segment_prefix = Register::None;
            }
            // The registers are implied; only 32-bit ones (ESI, EDI) leave a trace: the
            // address-size prefix.
            if (!op.address32())
                op.base = op.index = Register::None;
            op.value = 0;
            op.relocatable = false;
            ops.push_back(op);
            continue;
        }
        if (is_code_label(v) && loads_address(key)) {
            Value address = v;
            address.memory = true;
            ops.push_back(to_operand(address, false, fixups, static_cast<int>(k)));
        } else {
            ops.push_back(to_operand(v, false, fixups, static_cast<int>(k)));
        }
        if (v.relocatable())
            fixup_operands.push_back(static_cast<int>(k));
    }
    // A typed immediate (WORD PTR -2) sizes an unsized memory destination and must agree with
    // a register.
    if (ops.size() == 2 && ops[1].kind == x86::OperandKind::Immediate && values[1].type_explicit &&
        values[1].type > 0 && values[1].type <= 4) {
        if (ops[0].kind == x86::OperandKind::Memory && ops[0].size == 0)
            ops[0].size = values[1].type;
        else if (ops[0].kind == x86::OperandKind::Register &&
                 x86::register_size(ops[0].reg) != values[1].type)
            fail(Msg::OperandTypesMustMatch);
    }
    // ESC carries a 6-bit coprocessor opcode.
    if (!ops.empty() && ops[0].kind == x86::OperandKind::Immediate &&
        (ops[0].value < 0 || ops[0].value > 63) && key == word("ESC"))
        fail(Msg::ValueOutOfRange);
    if (ops.size() == 2 && ops[1].kind == x86::OperandKind::Memory && ops[1].size == 0 &&
        key == word("ESC"))
        ops[1].size = 2;
    if (ops.size() == 2 && ops[0].kind == x86::OperandKind::Immediate && key != word("OUT") &&
        key != word("ESC") && key != word("ENTER"))
        fail(Msg::ImmediateModeIllegal);
    if (!ops.empty() && ops[0].kind == x86::OperandKind::Register && ops[0].reg == Register::CS &&
        (key == word("MOV") || key == word("POP")))
        fail(Msg::ImproperUseOfSegmentRegister);
    x86::EncodeOptions options;
    options.cpu = cpu_;
    options.address = module_.pc();
    x86::Encoded e = x86::encode(forms, ops, options);
    if (!e.ok()) {
        if (e.error == x86::EncodeError::WrongOperandCount) {
            std::size_t most = 0;
            for (const auto& f : forms)
                most = std::max(most, static_cast<std::size_t>(x86::operand_count(f)));
            fail(ops.size() > most ? Msg::ExtraCharacters : Msg::OperandExpected);
        }
        encode_failure(e);
    }
    emit_encoded(e, fixups, fixup_operands);
}

bool Assembler::emit_extended_conditional(std::string_view mnemonic, const x86::Operand& target,
                                          const x86::EncodeOptions& options,
                                          std::optional<PendingFixup> fixup) {
    // The jump's opcode, from its short form aimed just past itself.
    x86::Operand here;
    here.kind = x86::OperandKind::Relative;
    here.value = options.address + 2;
    x86::EncodeOptions short_options = options;
    short_options.branch = x86::BranchSize::Short;
    const x86::Encoded jcc =
        x86::encode(mnemonic, std::span<const x86::Operand>(&here, 1), short_options);
    if (!jcc.ok() || jcc.length != 2 || (jcc.bytes[0] & 0xF0) != 0x70)
        return false; // JCXZ and LOOP have no opposite
    x86::EncodeOptions jmp_options = options;
    jmp_options.address = options.address + 2;
    jmp_options.branch = x86::BranchSize::Near;
    const x86::Encoded jmp =
        x86::encode("JMP", std::span<const x86::Operand>(&target, 1), jmp_options);
    if (!jmp.ok())
        return false;
    std::vector<uint8_t> bytes{static_cast<uint8_t>(jcc.bytes[0] ^ 1),
                               static_cast<uint8_t>(jmp.length)};
    bytes.insert(bytes.end(), jmp.span().begin(), jmp.span().end());
    std::vector<PendingFixup> list;
    if (fixup) {
        fixup->offset = static_cast<uint32_t>(2 + jmp.fields[0].position);
        list.push_back(*fixup);
        store_word(bytes.data() + fixup->offset, target.value);
    }
    emit(bytes, list);
    return true;
}

void Assembler::branch(std::string_view mnemonic, bool conditional, const Value& target) {
    const bool is_call = equals_upper(mnemonic, "CALL");
    x86::EncodeOptions options;
    options.cpu = cpu_;
    options.address = module_.pc();
    std::vector<PendingFixup>& fixups = operand_fixups_; // free: branch is the whole statement
    fixups.assign(1, PendingFixup{});
    // Indirect: through a register or a memory operand.
    const bool data_symbol =
        target.symbol &&
        (target.symbol->kind == SymbolKind::Variable ||
         (target.symbol->kind == SymbolKind::Extern && target.type > 0 && target.type <= 10));
    const bool explicit_data_type = target.type_explicit && target.type > 0 && target.type <= 10;
    if (target.reg != Register::None || target.brackets || data_symbol || explicit_data_type ||
        (target.seg_reg != Register::None)) {
        if (conditional)
            fail(Msg::ImproperOperandType);
        Value v = target;
        if (v.type == kTypeNear)
            v.type = 2;
        else if (v.type == kTypeFar)
            v.type = 4;
        x86::Operand op = to_operand(v, false, fixups, 0);
        if (op.kind == x86::OperandKind::Memory && op.size == 0)
            op.size = 2;
        if (op.kind == x86::OperandKind::Memory && op.size != 2 && op.size != 4)
            fail(Msg::IllegalSizeForOperand);
        x86::Encoded e = x86::encode(mnemonic, std::span<const x86::Operand>(&op, 1), options);
        if (!e.ok())
            encode_failure(e);
        constexpr int kOperand = 0;
        emit_encoded(e, fixups,
                     v.relocatable() ? std::span<const int>(&kOperand, 1) : std::span<const int>());
        return;
    }
    // A number is no place to go: CALL 12 is refused, not a call to offset 12.
    if (target.is_base || target.is_type || (!target.relocatable() && !target.undefined))
        fail(Msg::ImproperOperandType);
    const bool far = target.type == kTypeFar;
    // NEAR PTR asks for the near form; conditional jumps have it from the 386 on.
    const bool forced_near = target.type_explicit && target.type == kTypeNear;
    if (forced_near && conditional && cpu_ < x86::Cpu::I386)
        fail(Msg::InstructionNeedsLaterCpu);
    if (far) {
        if (conditional)
            fail(Msg::ImproperOperandType);
        x86::Operand op;
        op.kind = x86::OperandKind::FarAddress;
        op.value = target.number;
        op.relocatable = true;
        x86::Encoded e = x86::encode(mnemonic, std::span<const x86::Operand>(&op, 1), options);
        if (!e.ok())
            encode_failure(e);
        PendingFixup pointer;
        std::size_t fixup_count = 0;
        if (target.relocatable()) {
            pointer = *fixup_for(target, 4, false);
            pointer.location = omf::Location::Pointer;
            pointer.offset = static_cast<uint32_t>(e.fields[0].position);
            fixup_count = 1;
        } else if (!target.undefined) {
            fail(Msg::ImproperOperandType);
        }
        emit(e, std::span<const PendingFixup>(&pointer, fixup_count));
        return;
    }
    x86::Operand op;
    op.kind = x86::OperandKind::Relative;
    std::optional<PendingFixup> fixup;
    if (target.base == BaseKind::External) {
        op.relocatable = true;
        fixup = fixup_for(target, 2, true);
    } else if (target.undefined) {
        op.value = options.address + 2; // unknown yet: assume near reach
        if (!conditional)
            options.branch = x86::BranchSize::Near;
    } else {
        if (target.base == BaseKind::Group)
            fail(Msg::ImproperOperandType);
        op.value = target.number;
        if (target.base == BaseKind::Segment && target.base_index != module_.current_segment()) {
            // Another segment of the group CS is assumed to: a near jump the linker
            // measures within the group.
            const Symbol* code_group = module_.assumes()[slot_of(Register::CS)];
            const auto group_of = [&](int segment) {
                const int g = module_.segment(segment).group;
                return g >= 0 ? module_.group(g).symbol : nullptr;
            };
            if (!code_group || code_group->kind != SymbolKind::Group ||
                group_of(target.base_index) != code_group ||
                group_of(module_.current_segment()) != code_group)
                fail(Msg::NearJumpToDifferentCs);
            op.relocatable = true;
            fixup = fixup_for(target, 2, true);
            fixup->frame = omf::Frame::Group;
            fixup->frame_index = static_cast<unsigned>(code_group->index);
        }
    }
    const bool forward_jmp =
        !conditional && !is_call && target.forward && !target.short_jump && !forced_near;
    const bool stays_near =
        conditional && cpu_ >= x86::Cpu::I386 && near_conditionals_.contains(seq_);
    if (target.short_jump)
        options.branch = x86::BranchSize::Short;
    else if (forward_jmp || is_call || stays_near || forced_near)
        options.branch = x86::BranchSize::Near;
    // Before the 386 a conditional jump has only the short form; one that cannot reach its
    // target becomes the opposite jump over a near JMP, and stays so in later passes.
    // OPTION NOLJMP asks for the old error instead. A jump the programmer wrote gets a warning
    // (the lesson that conditional jumps are short is not lost); a .IF's own jumps do not.
    const bool extendable = conditional && cpu_ < x86::Cpu::I386 && control_flow_.long_jumps();
    auto extend = [&] {
        if (!emit_extended_conditional(mnemonic, op, options, fixup))
            return false;
        if (!control_flow_.generating())
            warn(Msg::WarnJumpExtended);
        return true;
    };
    if (extendable && near_conditionals_.contains(seq_) && extend())
        return;
    x86::Encoded e = x86::encode(mnemonic, std::span<const x86::Operand>(&op, 1), options);
    if (!e.ok() && extendable && (e.error == x86::EncodeError::JumpOutOfRange || op.relocatable) &&
        extend()) {
        near_conditionals_.insert(seq_);
        return;
    }
    if (!e.ok())
        encode_failure(e);
    if (conditional && e.form && e.form->operands[0] == x86::Pattern::Rel16)
        near_conditionals_.insert(seq_);
    if (forward_jmp && !op.relocatable && !target.undefined) {
        // MASM 5: the forward JMP kept its near size; when the target is in short reach the
        // jump is short and a NOP fills the third byte.
        x86::EncodeOptions short_options = options;
        short_options.branch = x86::BranchSize::Short;
        x86::Encoded s =
            x86::encode(mnemonic, std::span<const x86::Operand>(&op, 1), short_options);
        if (s.ok() && s.length + 1 == e.length) {
            s.bytes[s.length++] = 0x90;
            e = s;
        }
    }
    std::vector<PendingFixup> list;
    if (fixup) {
        fixup->offset = static_cast<uint32_t>(e.fields[0].position);
        list.push_back(*fixup);
        store_word(e.bytes.data() + e.fields[0].position, op.value);
    }
    emit(e, list);
}

} // namespace velkor::mk
