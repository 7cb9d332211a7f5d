// Decoder: an index from the first operation byte to the table rows that may start with it,
// built once from the rows' encoding layouts, then a match of each candidate row against the
// bytes. Rows that share an encoding are tried with the listing's spelling first.
#include "x86/decoder.h"

#include "text/text.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace velkor::x86 {

namespace {

struct SegmentPrefix {
    uint8_t byte;
    Register reg;
    std::string_view listing;
};
constexpr SegmentPrefix kSegmentPrefixes[] = {
    {0x26, Register::ES, "ES:"}, {0x2E, Register::CS, "CS:"}, {0x36, Register::SS, "SS:"},
    {0x3E, Register::DS, "DS:"}, {0x64, Register::FS, "FS:"}, {0x65, Register::GS, "GS:"}};

// The 386's size prefixes: doubleword operands, 32-bit addresses.
constexpr uint8_t kOperandSizePrefix = 0x66;
constexpr uint8_t kAddressSizePrefix = 0x67;
// The one prefix row that is no repeat prefix.
constexpr uint8_t kLockPrefix = 0xF0;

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

// A row whose memory operand no byte carries (CMPS m8,m8, XLAT m8) names in its operands what
// the bytes do not say; the operand-less row of the same encoding lists it.
bool operands_decodable(const InstructionForm& form) {
    for (std::size_t i = 0; i < form.operands.size(); ++i)
        if (form.layout.places[i] == OperandPlace::Implied && is_rm_pattern(form.operands[i]))
            return false;
    return true;
}

// First operation byte -> candidate rows, the listing's spelling first, otherwise in table
// order.
using OpcodeIndex = std::array<std::vector<const InstructionForm*>, 256>;

const OpcodeIndex& opcode_index() {
    static const OpcodeIndex index = [] {
        OpcodeIndex map;
        for (const auto& form : instruction_table()) {
            const EncodingLayout& layout = form.layout;
            if (form.prefix || !operands_decodable(form))
                continue;
            const uint8_t first = layout.opcode_after_prefixes().front();
            if (layout.modrm == ModrmKind::Esc) {
                for (unsigned code = 0; code < 8; ++code)
                    map[first + code].push_back(&form);
                continue;
            }
            switch (layout.opcode_plus) {
            case OpcodePlus::None:
                map[first].push_back(&form);
                break;
            case OpcodePlus::Register:
                for (unsigned code = 0; code < 8; ++code)
                    map[first + code].push_back(&form);
                break;
            case OpcodePlus::Segment:
                for (unsigned code = 0; code < 4; ++code)
                    map[first + code * 8].push_back(&form);
                break;
            }
        }
        for (auto& rows : map)
            std::stable_partition(rows.begin(), rows.end(), [](const InstructionForm* form) {
                return form->listing_spelling;
            });
        return map;
    }();
    return index;
}

// Fetches each byte once and refuses to read past the longest instruction.
class ByteReader {
public:
    static constexpr uint32_t kMaxLength = 16;

    explicit ByteReader(const ByteFetch& fetch) : fetch_(fetch) {}

    std::optional<uint8_t> at(uint32_t i) {
        if (i >= kMaxLength)
            return std::nullopt;
        while (fetched_ <= i) {
            bytes_[fetched_] = fetch_(fetched_);
            ++fetched_;
        }
        return bytes_[i];
    }

private:
    const ByteFetch& fetch_;
    std::array<uint8_t, kMaxLength> bytes_{};
    uint32_t fetched_ = 0;
};

bool is_register_pattern(Pattern p) {
    return p == Pattern::Reg8 || p == Pattern::Reg16 || p == Pattern::Reg32 || p == Pattern::SReg ||
           p == Pattern::SRegNoCs || p == Pattern::CReg || p == Pattern::DReg;
}

bool is_system_register_pattern(Pattern p) {
    return p == Pattern::CReg || p == Pattern::DReg;
}

bool is_immediate_pattern(Pattern p) {
    return p == Pattern::Imm8 || p == Pattern::Imm16 || p == Pattern::Imm32 ||
           p == Pattern::SImm8 || p == Pattern::SImm8D;
}

// Operands whose size the operand-size prefix would change: a row with one of them does not
// stand for its bytes behind a 66h prefix (the 386 reads a doubleword form there).
bool follows_operand_size(Pattern p) {
    switch (p) {
    case Pattern::Reg16:
    case Pattern::Rm16:
    case Pattern::Mem16:
    case Pattern::Mem32:
    case Pattern::Moffs16:
    case Pattern::Imm16:
    case Pattern::SImm8:
    case Pattern::Ax:
    case Pattern::SReg:
    case Pattern::SRegNoCs:
    case Pattern::Rel16:
    case Pattern::FarPtr:
        return true;
    default:
        return false;
    }
}

int pattern_size(Pattern p) {
    switch (p) {
    case Pattern::Reg8:
    case Pattern::Rm8:
    case Pattern::Mem8:
    case Pattern::Moffs8:
    case Pattern::Imm8:
    case Pattern::Al:
    case Pattern::Cl:
    case Pattern::One:
    case Pattern::Three:
        return 1;
    case Pattern::Reg16:
    case Pattern::Rm16:
    case Pattern::Mem16:
    case Pattern::Moffs16:
    case Pattern::Imm16:
    case Pattern::SImm8:
    case Pattern::Ax:
    case Pattern::Dx:
    case Pattern::SReg:
    case Pattern::SRegNoCs:
    case Pattern::Rel8:
    case Pattern::Rel16:
    case Pattern::Fs:
    case Pattern::Gs:
        return 2;
    case Pattern::Reg32:
    case Pattern::Rm32:
    case Pattern::Mem32:
    case Pattern::Moffs32:
    case Pattern::Imm32:
    case Pattern::SImm8D:
    case Pattern::Eax:
    case Pattern::FarPtr:
        return 4;
    case Pattern::Mem64:
        return 8;
    default:
        return 0;
    }
}

DecodedOperand register_operand(Register r) {
    DecodedOperand op;
    op.kind = OperandKind::Register;
    op.reg = r;
    op.size = register_size(r);
    return op;
}

DecodedOperand immediate_operand(uint32_t value, int size) {
    DecodedOperand op;
    op.kind = OperandKind::Immediate;
    op.value = value;
    op.size = size;
    return op;
}

Register general_register(int size, unsigned code) {
    const auto first = size == 1 ? Register::AL : size == 2 ? Register::AX : Register::EAX;
    return static_cast<Register>(static_cast<unsigned>(first) + (code & 7));
}

// ES CS SS DS, and on the 386 FS (4) and GS (5).
std::optional<Register> segment_register(unsigned code, Cpu cpu) {
    if (code < 4)
        return static_cast<Register>(static_cast<unsigned>(Register::ES) + code);
    if (cpu >= Cpu::I386 && code < 6)
        return code == 4 ? Register::FS : Register::GS;
    return std::nullopt;
}

// A register from a 3-bit code for a pattern; nullopt when the pattern has no such register.
std::optional<Register> register_for(Pattern p, unsigned code, Cpu cpu) {
    static constexpr Register kControl[8] = {Register::CR0,  Register::None, Register::CR2,
                                             Register::CR3,  Register::None, Register::None,
                                             Register::None, Register::None};
    static constexpr Register kDebug[8] = {Register::DR0, Register::DR1,  Register::DR2,
                                           Register::DR3, Register::None, Register::None,
                                           Register::DR6, Register::DR7};
    const auto present = [](Register r) {
        return r == Register::None ? std::nullopt : std::optional(r);
    };
    switch (p) {
    case Pattern::Reg8:
    case Pattern::Rm8:
        return general_register(1, code);
    case Pattern::Reg16:
    case Pattern::Rm16:
        return general_register(2, code);
    case Pattern::Reg32:
    case Pattern::Rm32:
        return general_register(4, code);
    case Pattern::SReg:
        return segment_register(code, cpu);
    case Pattern::SRegNoCs:
        return code != 1 ? segment_register(code, cpu) : std::nullopt;
    case Pattern::CReg:
        return present(kControl[code & 7]);
    case Pattern::DReg:
        return present(kDebug[code & 7]);
    default:
        return std::nullopt;
    }
}

struct ModRm {
    unsigned mod = 0, reg = 0, rm = 0;
    DecodedOperand memory; // when mod != 3
};

// The r/m field's base and index registers of a 16-bit address (mod != 3, except the direct
// address).
constexpr std::array<std::pair<Register, Register>, 8> kAddressing = {{
    {Register::BX, Register::SI},
    {Register::BX, Register::DI},
    {Register::BP, Register::SI},
    {Register::BP, Register::DI},
    {Register::None, Register::SI},
    {Register::None, Register::DI},
    {Register::BP, Register::None},
    {Register::BX, Register::None},
}};

// The size prefixes in front of an instruction.
struct SizePrefixes {
    bool operand32 = false;
    bool address32 = false;
};

class Matcher {
public:
    Matcher(ByteReader& reader, uint32_t start, uint16_t ip, Cpu cpu, SizePrefixes sizes)
        : reader_(reader), pos_(start), ip_(ip), cpu_(cpu), sizes_(sizes) {}

    std::optional<Decoded> match(const InstructionForm& form) {
        const EncodingLayout& layout = form.layout;
        const auto opcode = layout.opcode_after_prefixes();
        const auto first = reader_.at(pos_);
        if (!first)
            return std::nullopt;
        // The register (or ESC) code folded into the opcode.
        unsigned added = static_cast<unsigned>(*first - opcode.front());
        if (layout.opcode_plus == OpcodePlus::Segment)
            added /= 8;
        uint32_t at = pos_ + 1;
        for (std::size_t i = 1; i < opcode.size(); ++i) {
            const auto b = reader_.at(at++);
            if (!b || *b != opcode[i])
                return std::nullopt;
        }
        // MOV to and from a control or debug register: the r/m field names a register whatever
        // the mod field says.
        const bool system_register =
            std::any_of(form.operands.begin(), form.operands.end(), is_system_register_pattern);
        std::optional<ModRm> modrm;
        if (layout.modrm != ModrmKind::None) {
            modrm = read_modrm(at, system_register);
            if (!modrm || (layout.modrm == ModrmKind::Digit && !layout.digit_ignored &&
                           modrm->reg != layout.digit))
                return std::nullopt;
        }

        Decoded d;
        d.form = &form;
        d.mnemonic = form.mnemonic;
        d.operand_count = operand_count(form);
        d.operand_size32 = layout.operand_size_prefix;
        d.address_size32 = sizes_.address32;
        for (std::size_t i = 0; i < static_cast<std::size_t>(d.operand_count); ++i) {
            const Pattern p = form.operands[i];
            DecodedOperand& op = d.operands[i];
            switch (layout.places[i]) {
            case OperandPlace::EscCode:
                op = immediate_operand((added << 3) | modrm->reg, 1);
                break;
            case OperandPlace::OpcodeRegister:
            case OperandPlace::ModrmReg:
            case OperandPlace::ModrmRegAndRm: {
                const bool in_opcode = layout.places[i] == OperandPlace::OpcodeRegister;
                const auto r = register_for(p, in_opcode ? added : modrm->reg, cpu_);
                if (!r)
                    return std::nullopt;
                op = register_operand(*r);
                // IMUL reg, imm: the r/m field names the same register.
                if (layout.places[i] == OperandPlace::ModrmRegAndRm &&
                    (modrm->mod != 3 || modrm->rm != modrm->reg))
                    return std::nullopt;
                break;
            }
            case OperandPlace::ModrmRm:
                if (modrm->mod == 3) {
                    const auto r = register_for(p, modrm->rm, cpu_);
                    if (!r)
                        return std::nullopt;
                    op = register_operand(*r);
                } else {
                    if (is_register_pattern(p))
                        return std::nullopt;
                    op = modrm->memory;
                    op.size = pattern_size(p);
                }
                break;
            case OperandPlace::Implied:
                if (!read_fixed_operand(p, op))
                    return std::nullopt;
                break;
            case OperandPlace::Field:
            case OperandPlace::None:
                break;
            }
        }
        // The fields follow the ModRM byte and its displacement, in the layout's order.
        for (std::size_t k = 0; k < layout.field_count; ++k) {
            const std::size_t i = layout.field_operand[k];
            if (!read_field(layout.field_kind[k], form.operands[i], at, d.operands[i]))
                return std::nullopt;
        }
        d.length = static_cast<uint8_t>(at);
        return d;
    }

private:
    std::optional<ModRm> read_modrm(uint32_t& at, bool registers_only) {
        const auto b = reader_.at(at++);
        if (!b)
            return std::nullopt;
        ModRm m;
        m.mod = registers_only ? 3u : *b >> 6;
        m.reg = (*b >> 3) & 7u;
        m.rm = *b & 7u;
        if (m.mod == 3)
            return m;
        if (sizes_.address32)
            return read_address32(m, at) ? std::optional(m) : std::nullopt;
        DecodedOperand& mem = m.memory;
        mem.kind = OperandKind::Memory;
        if (m.mod == 0 && m.rm == 6) {
            const auto w = word(at);
            if (!w)
                return std::nullopt;
            mem.direct = true;
            mem.displacement = *w;
            mem.displacement_size = 2;
            return m;
        }
        mem.base = kAddressing[m.rm].first;
        mem.index = kAddressing[m.rm].second;
        if (m.mod == 1) {
            const auto d8 = reader_.at(at++);
            if (!d8)
                return std::nullopt;
            mem.displacement = static_cast<int8_t>(*d8);
            mem.displacement_size = 1;
        } else if (m.mod == 2) {
            const auto w = word(at);
            if (!w)
                return std::nullopt;
            mem.displacement = static_cast<int16_t>(*w);
            mem.displacement_size = 2;
        }
        return m;
    }

    // The 386's addressing after a 67h prefix: r/m 4 brings a SIB byte (scale, index, base),
    // mod 0 with r/m 5 (or SIB base 5) a disp32 without base; ESP is no index.
    bool read_address32(ModRm& m, uint32_t& at) {
        DecodedOperand& mem = m.memory;
        mem.kind = OperandKind::Memory;
        mem.address32 = true;
        unsigned base = m.rm;
        bool has_base = true;
        if (m.rm == 4) {
            const auto sib = reader_.at(at++);
            if (!sib)
                return false;
            const unsigned index = (*sib >> 3) & 7u;
            if (index != 4) {
                mem.index = general_register(4, index);
                mem.scale = static_cast<uint8_t>(1u << (*sib >> 6));
            }
            base = *sib & 7u;
            has_base = !(base == 5 && m.mod == 0);
        } else if (m.mod == 0 && m.rm == 5) {
            has_base = false;
        }
        if (has_base)
            mem.base = general_register(4, base);
        if (m.mod == 1) {
            const auto d8 = reader_.at(at++);
            if (!d8)
                return false;
            mem.displacement = static_cast<int8_t>(*d8);
            mem.displacement_size = 1;
        } else if (m.mod == 2 || !has_base) {
            const auto d = dword(at);
            if (!d)
                return false;
            mem.displacement = static_cast<int32_t>(*d);
            mem.displacement_size = 4;
        }
        mem.direct = !has_base && mem.index == Register::None;
        return true;
    }

    std::optional<uint16_t> word(uint32_t& at) {
        const auto lo = reader_.at(at++);
        const auto hi = reader_.at(at++);
        if (!lo || !hi)
            return std::nullopt;
        return static_cast<uint16_t>(*lo | *hi << 8);
    }

    std::optional<uint32_t> dword(uint32_t& at) {
        const auto lo = word(at);
        const auto hi = word(at);
        if (!lo || !hi)
            return std::nullopt;
        return uint32_t{*lo} | uint32_t{*hi} << 16;
    }

    // Operands that the pattern alone determines.
    static bool read_fixed_operand(Pattern p, DecodedOperand& op) {
        switch (p) {
        case Pattern::Al:
            op = register_operand(Register::AL);
            return true;
        case Pattern::Ax:
            op = register_operand(Register::AX);
            return true;
        case Pattern::Eax:
            op = register_operand(Register::EAX);
            return true;
        case Pattern::Cl:
            op = register_operand(Register::CL);
            return true;
        case Pattern::Dx:
            op = register_operand(Register::DX);
            return true;
        case Pattern::Fs:
            op = register_operand(Register::FS);
            return true;
        case Pattern::Gs:
            op = register_operand(Register::GS);
            return true;
        case Pattern::One:
            op = immediate_operand(1, 1);
            return true;
        case Pattern::Three:
            op = immediate_operand(3, 1);
            return true;
        default:
            return false;
        }
    }

    bool read_field(EncodingField field, Pattern p, uint32_t& at, DecodedOperand& op) {
        switch (field) {
        case EncodingField::Ib: {
            const auto b = reader_.at(at++);
            if (!b || !is_immediate_pattern(p))
                return false;
            uint32_t value = *b;
            if (p == Pattern::SImm8)
                value = static_cast<uint16_t>(static_cast<int8_t>(*b));
            else if (p == Pattern::SImm8D)
                value = static_cast<uint32_t>(static_cast<int8_t>(*b));
            op = immediate_operand(value, pattern_size(p));
            return true;
        }
        case EncodingField::Iw: {
            const auto w = word(at);
            if (!w)
                return false;
            op = immediate_operand(*w, 2);
            return true;
        }
        case EncodingField::Id: {
            const auto d = dword(at);
            if (!d)
                return false;
            op = immediate_operand(*d, 4);
            return true;
        }
        case EncodingField::Rb:
        case EncodingField::Rw: {
            std::optional<uint16_t> rel;
            if (field == EncodingField::Rb) {
                const auto b = reader_.at(at++);
                if (b)
                    rel = static_cast<uint16_t>(static_cast<int8_t>(*b));
            } else {
                rel = word(at);
            }
            if (!rel)
                return false;
            op.kind = OperandKind::Relative;
            op.size = 2;
            op.value = static_cast<uint16_t>(ip_ + at + *rel);
            return true;
        }
        case EncodingField::Mw: {
            // A direct address: a word, or a doubleword after the address-size prefix.
            std::optional<uint32_t> address;
            if (sizes_.address32)
                address = dword(at);
            else if (const auto w = word(at))
                address = *w;
            if (!address)
                return false;
            op.kind = OperandKind::Memory;
            op.direct = true;
            op.address32 = sizes_.address32;
            op.displacement = static_cast<int32_t>(*address);
            op.displacement_size = sizes_.address32 ? 4 : 2;
            op.size = pattern_size(p);
            return true;
        }
        case EncodingField::Ptr: {
            const auto offset = word(at);
            const auto segment = word(at);
            if (!offset || !segment)
                return false;
            op.kind = OperandKind::FarAddress;
            op.size = 4;
            op.value = *offset;
            op.far_segment = *segment;
            return true;
        }
        }
        return false;
    }

    ByteReader& reader_;
    uint32_t pos_; // offset of the opcode (after the prefixes)
    uint16_t ip_;
    Cpu cpu_;
    SizePrefixes sizes_;
};

// Whether a row stands for the bytes after the size prefixes that were (or were not) given: a
// doubleword row needs 66h; behind 66h an ordinary row serves only when none of its operands
// changes size with it (MOVSB, Jcc short, CLC). A row that names 67h needs it.
bool row_fits(const InstructionForm& form, SizePrefixes sizes) {
    if (form.layout.address_size_prefix && !sizes.address32)
        return false;
    if (form.layout.operand_size_prefix != sizes.operand32) {
        if (form.layout.operand_size_prefix)
            return false;
        if (std::any_of(form.operands.begin(), form.operands.end(), follows_operand_size))
            return false;
    }
    return true;
}

std::optional<Decoded> match_opcode(ByteReader& reader, uint32_t pos, uint16_t ip, Cpu cpu,
                                    SizePrefixes sizes = {}) {
    const auto first = reader.at(pos);
    if (!first)
        return std::nullopt;
    // Rows that use a given size prefix come before those that merely tolerate it.
    const auto& rows = opcode_index()[*first];
    for (const bool exact : {true, false}) {
        for (const InstructionForm* form : rows) {
            if (form->cpu > cpu || !row_fits(*form, sizes))
                continue;
            const bool uses_prefixes = form->layout.operand_size_prefix == sizes.operand32 &&
                                       form->layout.address_size_prefix == sizes.address32;
            if (uses_prefixes != exact)
                continue;
            Matcher matcher(reader, pos, ip, cpu, sizes);
            if (auto d = matcher.match(*form))
                return d;
        }
    }
    return std::nullopt;
}

const SegmentPrefix* segment_prefix(uint8_t b, Cpu cpu) {
    for (const auto& p : kSegmentPrefixes)
        if (p.byte == b)
            return is_386_register(p.reg) && cpu < Cpu::I386 ? nullptr : &p;
    return nullptr;
}

bool is_size_prefix(uint8_t b, Cpu cpu) {
    return cpu >= Cpu::I386 && (b == kOperandSizePrefix || b == kAddressSizePrefix);
}

// The table row of a REP/REPNZ/LOCK prefix byte, in its listing spelling; built once since
// every decode() asks for each byte it reads.
const InstructionForm* prefix_form(uint8_t b) {
    static const auto rows = [] {
        std::array<const InstructionForm*, 256> map{};
        for (const auto& form : instruction_table()) {
            if (!form.prefix)
                continue;
            const InstructionForm*& slot = map[form.layout.opcode[0]];
            if (!slot || (form.listing_spelling && !slot->listing_spelling))
                slot = &form;
        }
        return map;
    }();
    return rows[b];
}

Decoded invalid(uint8_t first_byte) {
    Decoded d;
    d.length = 1;
    d.first_byte = first_byte;
    return d;
}

// Exactly digits digits: the operand's width, whatever a wider value holds.
std::string hex(uint32_t value, int digits) {
    return text::hex(value & ((uint64_t{1} << (4 * digits)) - 1), digits);
}

} // namespace

Decoded decode(const ByteFetch& fetch, uint16_t ip, Cpu cpu) {
    ByteReader reader(fetch);
    Decoded prefixes;
    SizePrefixes sizes;
    uint32_t pos = 0;
    const uint8_t first_byte = *reader.at(0);
    for (;; ++pos) {
        const auto b = reader.at(pos);
        if (!b)
            return invalid(first_byte);
        if (const auto* seg = segment_prefix(*b, cpu)) {
            prefixes.segment_override = seg->reg;
        } else if (is_size_prefix(*b, cpu)) {
            (*b == kOperandSizePrefix ? sizes.operand32 : sizes.address32) = true;
        } else if (prefix_form(*b)) {
            if (*b == kLockPrefix)
                prefixes.lock = true;
            else
                prefixes.rep = *b;
        } else {
            break;
        }
    }
    auto d = match_opcode(reader, pos, ip, cpu, sizes);
    if (!d)
        return invalid(first_byte);
    d->segment_override = prefixes.segment_override;
    d->rep = prefixes.rep;
    d->lock = prefixes.lock;
    d->first_byte = first_byte;
    return *d;
}

Decoded decode_for_listing(const ByteFetch& fetch, uint16_t ip, Cpu cpu) {
    if (is_size_prefix(fetch(0), cpu))
        return decode(fetch, ip, cpu);
    ByteReader reader(fetch);
    const uint8_t first = *reader.at(0);
    Decoded d;
    d.length = 1;
    d.first_byte = first;
    if (const auto* seg = segment_prefix(first, cpu)) {
        d.mnemonic = seg->listing;
        d.segment_override = seg->reg;
        return d;
    }
    if (const auto* form = prefix_form(first)) {
        d.form = form;
        d.mnemonic = form->mnemonic;
        if (first == kLockPrefix)
            d.lock = true;
        else
            d.rep = first;
        return d;
    }
    auto matched = match_opcode(reader, 0, ip, cpu);
    if (!matched)
        return invalid(first);
    matched->first_byte = first;
    return *matched;
}

namespace {

bool gives_size(Pattern p, const DecodedOperand& op) {
    return op.kind == OperandKind::Register && p != Pattern::Cl && p != Pattern::Dx;
}

// The size of a byte, word or doubleword memory pattern; 0 for others (pointers, LEA's Mem).
int data_memory_size(Pattern p) {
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
    case Pattern::Moffs32:
        return 4;
    default:
        return 0;
    }
}

// Whether the mnemonic has rows taking memory of another size than `size` at this operand
// position. The 386 rows count only for a 386 row, so that the 8086 forms list as they always
// have ("PUSH [BX]", not "PUSH WORD PTR [BX]").
bool size_is_ambiguous(const InstructionForm& form, std::size_t position, int size) {
    for (const auto& other : forms_of(form.mnemonic)) {
        if ((other.cpu == Cpu::I386 && form.cpu != Cpu::I386) ||
            other.layout.modrm == ModrmKind::Esc)
            continue;
        const int other_size = data_memory_size(other.operands[position]);
        if (other_size != 0 && other_size != size)
            return true;
    }
    return false;
}

std::string format_memory(const DecodedOperand& op) {
    std::string s = "[";
    if (op.direct)
        return s + hex(static_cast<uint32_t>(op.displacement), op.displacement_size == 4 ? 8 : 4) +
               "]";
    s += register_name(op.base);
    if (op.index != Register::None) {
        if (op.base != Register::None)
            s += '+';
        s += register_name(op.index);
        if (op.scale > 1)
            s += "*" + std::to_string(op.scale);
    }
    if (op.displacement_size == 1) {
        const int d = op.displacement;
        s += d < 0 ? '-' : '+';
        s += hex(static_cast<uint32_t>(d < 0 ? -d : d), 2);
    } else if (op.displacement_size == 2) {
        s += '+';
        s += hex(static_cast<uint16_t>(op.displacement), 4);
    } else if (op.displacement_size == 4) {
        s += '+';
        s += hex(static_cast<uint32_t>(op.displacement), 8);
    }
    return s + "]";
}

std::string format_operand(const Decoded& d, std::size_t i) {
    const DecodedOperand& op = d.operands[i];
    const Pattern p = d.form ? d.form->operands[i] : Pattern::None;
    switch (op.kind) {
    case OperandKind::Register:
        return std::string(register_name(op.reg));
    case OperandKind::Immediate:
        if (p == Pattern::One || p == Pattern::Three)
            return std::to_string(op.value);
        if (p == Pattern::SImm8 || p == Pattern::SImm8D) {
            const auto v = static_cast<int8_t>(op.value);
            return (v < 0 ? "-" : "+") + hex(static_cast<uint32_t>(v < 0 ? -v : v), 2);
        }
        return hex(op.value, op.size == 1 ? 2 : op.size == 4 ? 8 : 4);
    case OperandKind::Relative:
        return hex(op.value, 4);
    case OperandKind::FarAddress:
        return hex(op.far_segment, 4) + ":" + hex(op.value, 4);
    case OperandKind::Memory: {
        std::string prefix;
        if (op.size == 4 && p == Pattern::Mem32 && d.operand_count == 1) {
            prefix = "FAR ";
        } else if (d.form && d.form->layout.modrm != ModrmKind::Esc &&
                   (op.size == 1 || op.size == 2 || op.size == 4) &&
                   size_is_ambiguous(*d.form, i, op.size)) {
            // A register of the same size says it (MOV [BX],AL); MOVZX's does not.
            bool sized = false;
            for (std::size_t k = 0; k < static_cast<std::size_t>(d.operand_count); ++k)
                sized = sized || (k != i && gives_size(d.form->operands[k], d.operands[k]) &&
                                  d.operands[k].size == op.size);
            if (!sized)
                prefix = op.size == 1 ? "BYTE PTR " : op.size == 2 ? "WORD PTR " : "DWORD PTR ";
        }
        return prefix + format_memory(op);
    }
    case OperandKind::None:
        break;
    }
    return {};
}

} // namespace

std::string format_debug(const Decoded& d) {
    if (!d.valid())
        return "DB " + hex(d.first_byte, 2);
    std::string s;
    if (d.form) {
        // Prefixes decode() folded in; a listing item of its own already carries its name.
        const bool prefix_item = d.length == 1 && d.form->prefix;
        if (d.lock && !prefix_item)
            s += "LOCK ";
        if (d.rep != 0 && !prefix_item)
            s += std::string(prefix_form(d.rep)->mnemonic) + " ";
        if (d.segment_override != Register::None)
            s += std::string(register_name(d.segment_override)) + ": ";
    }
    s += d.mnemonic;
    for (std::size_t i = 0; i < static_cast<std::size_t>(d.operand_count); ++i) {
        s += i == 0 ? " " : ",";
        s += format_operand(d, i);
    }
    return s;
}

} // namespace velkor::x86
