// Decoder: an index from the first opcode byte to the table rows that may start with it, built
// once from the rows' encoding notation, then a match of each candidate row against the bytes.
// Rows that share an encoding are tried in the order the listing prefers (kListingSpelling).
#include "x86/decoder.h"

#include "text/text.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

namespace velkor::x86 {

namespace {

// Where several rows encode alike, the classic listing uses these spellings.
constexpr std::string_view kListingSpelling[] = {
    "JO",    "JNO",    "JB",   "JNB",   "JZ",  "JNZ",  "JBE", "JA",   "JS",
    "JNS",   "JPE",    "JPO",  "JL",    "JGE", "JLE",  "JG",  "JCXZ", "LOOP",
    "LOOPZ", "LOOPNZ", "REPZ", "REPNZ", "SHL", "XLAT", "NOP", "RET",  "WAIT"};

// Prefix rows are no instructions of their own; decode() folds them into the next one.
constexpr std::string_view kPrefixMnemonics[] = {"LOCK", "REP", "REPE", "REPZ", "REPNE", "REPNZ"};

struct SegmentPrefix {
    uint8_t byte;
    Register reg;
    std::string_view listing;
};
constexpr SegmentPrefix kSegmentPrefixes[] = {{0x26, Register::ES, "ES:"},
                                              {0x2E, Register::CS, "CS:"},
                                              {0x36, Register::SS, "SS:"},
                                              {0x3E, Register::DS, "DS:"}};

enum class OpcodeAdd : uint8_t { None, Register, Segment };
enum class Field : uint8_t { Ib, Iw, Rb, Rw, Mw, Ptr };
constexpr int kNoModrm = -1;
constexpr int kModrmReg = -2; // "/r"

// One row's encoding notation, read once.
struct Layout {
    const InstructionForm* form = nullptr;
    std::vector<uint8_t> opcode;
    OpcodeAdd add = OpcodeAdd::None;
    int modrm = kNoModrm; // kNoModrm, kModrmReg or the digit 0-7
    bool esc = false;
    std::vector<Field> fields;
};

std::optional<uint8_t> parse_hex_byte(std::string_view s) {
    unsigned v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (ec != std::errc() || ptr != s.data() + s.size() || v > 0xFF)
        return std::nullopt;
    return static_cast<uint8_t>(v);
}

// nullopt for a row the decoder leaves out (386 operand size, address size).
std::optional<Layout> read_layout(const InstructionForm& form) {
    Layout layout;
    layout.form = &form;
    std::string_view enc = form.encoding;
    while (!enc.empty()) {
        const auto space = enc.find(' ');
        const std::string_view token = enc.substr(0, space);
        enc = space == std::string_view::npos ? std::string_view{} : enc.substr(space + 1);
        if (token == "o32")
            return std::nullopt;
        if (token == "/r") {
            layout.modrm = kModrmReg;
        } else if (token.size() == 2 && token[0] == '/') {
            layout.modrm = token[1] - '0';
        } else if (token == "esc") {
            layout.esc = true;
            layout.modrm = kModrmReg;
        } else if (token == "ib") {
            layout.fields.push_back(Field::Ib);
        } else if (token == "iw") {
            layout.fields.push_back(Field::Iw);
        } else if (token == "rb") {
            layout.fields.push_back(Field::Rb);
        } else if (token == "rw") {
            layout.fields.push_back(Field::Rw);
        } else if (token == "mw") {
            layout.fields.push_back(Field::Mw);
        } else if (token == "ptr") {
            layout.fields.push_back(Field::Ptr);
        } else {
            const auto plus = token.find('+');
            const auto byte = parse_hex_byte(token.substr(0, plus));
            if (!byte)
                return std::nullopt;
            layout.opcode.push_back(*byte);
            if (plus != std::string_view::npos)
                layout.add = token.substr(plus) == "+s" ? OpcodeAdd::Segment : OpcodeAdd::Register;
        }
    }
    return layout;
}

// A row whose memory operand has no ModRM byte (CMPS m8,m8, XLAT m8) names in its operands
// what the bytes do not say; the operand-less row of the same encoding lists it.
bool operands_decodable(const Layout& layout) {
    if (layout.modrm != kNoModrm)
        return true;
    return std::none_of(layout.form->operands.begin(), layout.form->operands.end(), [](Pattern p) {
        return p == Pattern::Rm8 || p == Pattern::Rm16 || p == Pattern::Mem || p == Pattern::Mem8 ||
               p == Pattern::Mem16 || p == Pattern::Mem32;
    });
}

int listing_rank(std::string_view mnemonic) {
    return std::find(std::begin(kListingSpelling), std::end(kListingSpelling), mnemonic) !=
                   std::end(kListingSpelling)
               ? 0
               : 1;
}

bool is_prefix_mnemonic(std::string_view mnemonic) {
    return std::find(std::begin(kPrefixMnemonics), std::end(kPrefixMnemonics), mnemonic) !=
           std::end(kPrefixMnemonics);
}

// First byte -> candidate rows, preferred spelling first, otherwise in table order.
using OpcodeIndex = std::array<std::vector<Layout>, 256>;

const OpcodeIndex& opcode_index() {
    static const OpcodeIndex index = [] {
        OpcodeIndex map;
        for (const auto& form : instruction_table()) {
            if (form.cpu == Cpu::I386 || is_prefix_mnemonic(form.mnemonic))
                continue;
            const auto layout = read_layout(form);
            if (!layout)
                continue;
            if (layout->esc) {
                for (unsigned op = 0xD8; op <= 0xDF; ++op)
                    map[op].push_back(*layout);
                continue;
            }
            if (layout->opcode.empty() || !operands_decodable(*layout))
                continue;
            const uint8_t first = layout->opcode.front();
            switch (layout->add) {
            case OpcodeAdd::None:
                map[first].push_back(*layout);
                break;
            case OpcodeAdd::Register:
                for (unsigned code = 0; code < 8; ++code)
                    map[first + code].push_back(*layout);
                break;
            case OpcodeAdd::Segment:
                for (unsigned code = 0; code < 4; ++code)
                    map[first + code * 8].push_back(*layout);
                break;
            }
        }
        for (auto& rows : map)
            std::stable_sort(rows.begin(), rows.end(), [](const Layout& a, const Layout& b) {
                return listing_rank(a.form->mnemonic) < listing_rank(b.form->mnemonic);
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
        return 2;
    case Pattern::Mem32:
    case Pattern::FarPtr:
        return 4;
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
    const auto first = size == 1 ? Register::AL : Register::AX;
    return static_cast<Register>(static_cast<unsigned>(first) + (code & 7));
}

Register segment_register(unsigned code) {
    return static_cast<Register>(static_cast<unsigned>(Register::ES) + (code & 3));
}

// A register from a 3-bit code for a pattern; nullopt when the pattern has no such register.
std::optional<Register> register_for(Pattern p, unsigned code) {
    switch (p) {
    case Pattern::Reg8:
    case Pattern::Rm8:
        return general_register(1, code);
    case Pattern::Reg16:
    case Pattern::Rm16:
        return general_register(2, code);
    case Pattern::SReg:
        return code < 4 ? std::optional(segment_register(code)) : std::nullopt;
    case Pattern::SRegNoCs:
        return code < 4 && code != 1 ? std::optional(segment_register(code)) : std::nullopt;
    default:
        return std::nullopt;
    }
}

struct ModRm {
    unsigned mod = 0, reg = 0, rm = 0;
    DecodedOperand memory; // when mod != 3
};

// The r/m field's base and index registers (mod != 3, except the direct address).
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

class Matcher {
public:
    Matcher(ByteReader& reader, uint32_t start, uint16_t ip)
        : reader_(reader), pos_(start), ip_(ip) {}

    std::optional<Decoded> match(const Layout& layout) {
        const InstructionForm& form = *layout.form;
        const auto first = reader_.at(pos_);
        if (!first)
            return std::nullopt;
        unsigned added = 0; // the register code folded into the opcode
        uint32_t at = pos_ + 1;
        if (layout.esc) {
            added = *first & 7u;
        } else {
            added = static_cast<unsigned>(*first - layout.opcode.front());
            if (layout.add == OpcodeAdd::Segment)
                added /= 8;
            for (std::size_t i = 1; i < layout.opcode.size(); ++i) {
                const auto b = reader_.at(at++);
                if (!b || *b != layout.opcode[i])
                    return std::nullopt;
            }
        }
        std::optional<ModRm> modrm;
        if (layout.modrm != kNoModrm) {
            modrm = read_modrm(at);
            if (!modrm || (layout.modrm >= 0 && modrm->reg != unsigned(layout.modrm)))
                return std::nullopt;
        }

        Decoded d;
        d.form = &form;
        d.mnemonic = form.mnemonic;
        d.operand_count = operand_count(form);
        std::optional<std::size_t> reg_index, rm_index;
        for (std::size_t i = 0; i < 3; ++i) {
            const Pattern p = form.operands[i];
            if (is_register_pattern(p) && !reg_index)
                reg_index = i;
            else if ((is_rm_pattern(p) || is_register_pattern(p)) && !rm_index)
                rm_index = i;
        }
        std::size_t next_field = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(d.operand_count); ++i) {
            const Pattern p = form.operands[i];
            DecodedOperand& op = d.operands[i];
            if (layout.esc && i == 0) {
                op = immediate_operand((added << 3) | modrm->reg, 1);
            } else if (reg_index == i) {
                const unsigned code = layout.add != OpcodeAdd::None ? added : modrm->reg;
                const auto r = register_for(p, code);
                if (!r)
                    return std::nullopt;
                op = register_operand(*r);
                // IMUL reg, imm: the r/m field names the same register.
                if (layout.modrm == kModrmReg && !rm_index &&
                    (modrm->mod != 3 || modrm->rm != modrm->reg))
                    return std::nullopt;
            } else if (rm_index == i) {
                if (modrm->mod == 3) {
                    const auto r = register_for(p, modrm->rm);
                    if (!r)
                        return std::nullopt;
                    op = register_operand(*r);
                } else {
                    if (is_register_pattern(p))
                        return std::nullopt;
                    op = modrm->memory;
                    op.size = pattern_size(p);
                }
            } else if (!read_fixed_operand(p, op)) {
                if (next_field >= layout.fields.size() ||
                    !read_field(layout.fields[next_field++], p, at, op))
                    return std::nullopt;
            }
        }
        d.length = static_cast<uint8_t>(at);
        return d;
    }

private:
    std::optional<ModRm> read_modrm(uint32_t& at) {
        const auto b = reader_.at(at++);
        if (!b)
            return std::nullopt;
        ModRm m;
        m.mod = *b >> 6;
        m.reg = (*b >> 3) & 7u;
        m.rm = *b & 7u;
        if (m.mod == 3)
            return m;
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

    std::optional<uint16_t> word(uint32_t& at) {
        const auto lo = reader_.at(at++);
        const auto hi = reader_.at(at++);
        if (!lo || !hi)
            return std::nullopt;
        return static_cast<uint16_t>(*lo | *hi << 8);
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
        case Pattern::Cl:
            op = register_operand(Register::CL);
            return true;
        case Pattern::Dx:
            op = register_operand(Register::DX);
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

    bool read_field(Field field, Pattern p, uint32_t& at, DecodedOperand& op) {
        switch (field) {
        case Field::Ib: {
            const auto b = reader_.at(at++);
            if (!b || !is_immediate_pattern(p))
                return false;
            const uint32_t value =
                p == Pattern::SImm8 ? static_cast<uint16_t>(static_cast<int8_t>(*b)) : *b;
            op = immediate_operand(value, pattern_size(p));
            return true;
        }
        case Field::Iw: {
            const auto w = word(at);
            if (!w)
                return false;
            op = immediate_operand(*w, 2);
            return true;
        }
        case Field::Rb:
        case Field::Rw: {
            std::optional<uint16_t> rel;
            if (field == Field::Rb) {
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
        case Field::Mw: {
            const auto w = word(at);
            if (!w)
                return false;
            op.kind = OperandKind::Memory;
            op.direct = true;
            op.displacement = *w;
            op.displacement_size = 2;
            op.size = pattern_size(p);
            return true;
        }
        case Field::Ptr: {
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
};

std::optional<Decoded> match_opcode(ByteReader& reader, uint32_t pos, uint16_t ip, Cpu cpu) {
    const auto first = reader.at(pos);
    if (!first)
        return std::nullopt;
    for (const Layout& layout : opcode_index()[*first]) {
        if (layout.form->cpu > cpu)
            continue;
        Matcher matcher(reader, pos, ip);
        if (auto d = matcher.match(layout))
            return d;
    }
    return std::nullopt;
}

const SegmentPrefix* segment_prefix(uint8_t b) {
    for (const auto& p : kSegmentPrefixes)
        if (p.byte == b)
            return &p;
    return nullptr;
}

// The table row of a REP/REPNZ/LOCK prefix byte, in its listing spelling; built once since
// every decode() asks for each byte it reads.
const InstructionForm* prefix_form(uint8_t b) {
    static const auto rows = [] {
        std::array<const InstructionForm*, 256> map{};
        for (const auto& form : instruction_table()) {
            const auto byte = parse_hex_byte(form.encoding);
            if (!is_prefix_mnemonic(form.mnemonic) || !byte)
                continue;
            const InstructionForm*& slot = map[*byte];
            if (!slot || listing_rank(form.mnemonic) < listing_rank(slot->mnemonic))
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
    uint32_t pos = 0;
    const uint8_t first_byte = *reader.at(0);
    for (;; ++pos) {
        const auto b = reader.at(pos);
        if (!b)
            return invalid(first_byte);
        if (const auto* seg = segment_prefix(*b)) {
            prefixes.segment_override = seg->reg;
        } else if (const auto* form = prefix_form(*b)) {
            if (form->mnemonic == "LOCK")
                prefixes.lock = true;
            else
                prefixes.rep = *b;
        } else {
            break;
        }
    }
    auto d = match_opcode(reader, pos, ip, cpu);
    if (!d)
        return invalid(first_byte);
    d->segment_override = prefixes.segment_override;
    d->rep = prefixes.rep;
    d->lock = prefixes.lock;
    d->first_byte = first_byte;
    return *d;
}

Decoded decode_for_listing(const ByteFetch& fetch, uint16_t ip, Cpu cpu) {
    ByteReader reader(fetch);
    const uint8_t first = *reader.at(0);
    Decoded d;
    d.length = 1;
    d.first_byte = first;
    if (const auto* seg = segment_prefix(first)) {
        d.mnemonic = seg->listing;
        d.segment_override = seg->reg;
        return d;
    }
    if (const auto* form = prefix_form(first)) {
        d.form = form;
        d.mnemonic = form->mnemonic;
        if (form->mnemonic == "LOCK")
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

// Whether the mnemonic has rows (up to the row's processor) taking memory of another size
// than `size` (byte vs word) at this operand position.
bool size_is_ambiguous(const InstructionForm& form, std::size_t position, int size) {
    for (const auto& other : forms_of(form.mnemonic)) {
        if (other.cpu == Cpu::I386 || other.encoding == "esc")
            continue;
        const Pattern p = other.operands[position];
        if (!is_rm_pattern(p) && p != Pattern::Moffs8 && p != Pattern::Moffs16)
            continue;
        const int other_size = pattern_size(p);
        if ((other_size == 1 || other_size == 2) && other_size != size)
            return true;
    }
    return false;
}

std::string format_memory(const DecodedOperand& op) {
    std::string s = "[";
    if (op.direct)
        return s + hex(static_cast<uint32_t>(op.displacement), 4) + "]";
    s += register_name(op.base);
    if (op.index != Register::None) {
        if (op.base != Register::None)
            s += '+';
        s += register_name(op.index);
    }
    if (op.displacement_size == 1) {
        const int d = op.displacement;
        s += d < 0 ? '-' : '+';
        s += hex(static_cast<uint32_t>(d < 0 ? -d : d), 2);
    } else if (op.displacement_size == 2) {
        s += '+';
        s += hex(static_cast<uint16_t>(op.displacement), 4);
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
        if (p == Pattern::SImm8) {
            const auto v = static_cast<int8_t>(op.value);
            return (v < 0 ? "-" : "+") + hex(static_cast<uint32_t>(v < 0 ? -v : v), 2);
        }
        return hex(op.value, op.size == 1 ? 2 : 4);
    case OperandKind::Relative:
        return hex(op.value, 4);
    case OperandKind::FarAddress:
        return hex(op.far_segment, 4) + ":" + hex(op.value, 4);
    case OperandKind::Memory: {
        std::string prefix;
        if (op.size == 4 && p == Pattern::Mem32 && d.operand_count == 1) {
            prefix = "FAR ";
        } else if (d.form && d.form->encoding != "esc" && (op.size == 1 || op.size == 2) &&
                   size_is_ambiguous(*d.form, i, op.size)) {
            bool sized = false;
            for (std::size_t k = 0; k < static_cast<std::size_t>(d.operand_count); ++k)
                sized = sized || (k != i && gives_size(d.form->operands[k], d.operands[k]));
            if (!sized)
                prefix = op.size == 1 ? "BYTE PTR " : "WORD PTR ";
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
        const bool prefix_item = d.length == 1 && is_prefix_mnemonic(d.mnemonic);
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
