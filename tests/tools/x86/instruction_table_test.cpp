// The instruction table as data: every row is well-formed (known encoding tokens, flag letters,
// operand lists without gaps), its layout says what its notation says, operands sit where the
// processor manuals put them, the listing and prefix columns are consistent, the rows of one
// mnemonic are found together in any letter case, and every row can be encoded from operands
// that fit its patterns.
#include "x86/encoder.h"
#include "x86/instruction_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::x86 {
namespace {

bool is_hex_byte(std::string_view t) {
    return t.size() == 2 && std::isxdigit(static_cast<unsigned char>(t[0])) &&
           std::isxdigit(static_cast<unsigned char>(t[1]));
}

bool known_token(std::string_view t) {
    static constexpr std::string_view kWords[] = {"/r", "/0", "/1", "/2",  "/3",  "/4",
                                                  "/5", "/6", "/7", "ib",  "iw",  "id",
                                                  "rb", "rw", "mw", "o32", "ptr", "esc"};
    if (std::find(std::begin(kWords), std::end(kWords), t) != std::end(kWords))
        return true;
    if (is_hex_byte(t))
        return true;
    return t.size() == 4 && is_hex_byte(t.substr(0, 2)) &&
           (t.substr(2) == "+r" || t.substr(2) == "+s");
}

TEST(InstructionTable, RowsAreWellFormed) {
    for (const auto& row : instruction_table()) {
        SCOPED_TRACE(std::string(row.mnemonic) + " " + std::string(row.encoding));
        EXPECT_FALSE(row.mnemonic.empty());
        EXPECT_TRUE(std::all_of(row.mnemonic.begin(), row.mnemonic.end(), [](char c) {
            return std::isupper(static_cast<unsigned char>(c));
        }));
        std::string_view enc = row.encoding;
        EXPECT_FALSE(enc.empty());
        while (!enc.empty()) {
            auto space = enc.find(' ');
            EXPECT_TRUE(known_token(enc.substr(0, space))) << enc.substr(0, space);
            enc = space == std::string_view::npos ? std::string_view{} : enc.substr(space + 1);
        }
        for (auto flags : {row.flags_read, row.flags_written, row.flags_undefined})
            for (char f : flags)
                EXPECT_NE(std::string_view("oditszapc").find(f), std::string_view::npos) << f;
        // Operands are listed without gaps.
        const int n = operand_count(row);
        for (int i = n; i < 3; ++i)
            EXPECT_EQ(row.operands[static_cast<std::size_t>(i)], Pattern::None);
        EXPECT_EQ(&instruction_table()[row.id], &row);
    }
}

// The layout printed back in the notation, written apart from the table's reader.
std::string notation_of(const EncodingLayout& layout) {
    std::string s = layout.operand_size_prefix ? "o32 " : "";
    if (layout.modrm == ModrmKind::Esc) {
        s += "esc ";
    } else {
        static constexpr char kHex[] = "0123456789abcdef";
        for (const uint8_t byte : layout.opcode_bytes()) {
            s += kHex[byte >> 4];
            s += kHex[byte & 15];
            s += ' ';
        }
        if (layout.opcode_plus != OpcodePlus::None) {
            s.pop_back();
            s += layout.opcode_plus == OpcodePlus::Register ? "+r " : "+s ";
        }
    }
    if (layout.modrm == ModrmKind::Register)
        s += "/r ";
    else if (layout.modrm == ModrmKind::Digit)
        s += "/" + std::to_string(layout.digit) + " ";
    static constexpr std::string_view kFields[] = {"ib", "iw", "id", "rb", "rw", "mw", "ptr"};
    for (const EncodingField field : layout.fields())
        s += std::string(kFields[static_cast<std::size_t>(field)]) + " ";
    s.pop_back();
    return s;
}

TEST(InstructionTable, EveryLayoutSaysWhatItsNotationSays) {
    for (const auto& row : instruction_table())
        EXPECT_EQ(notation_of(row.layout), row.encoding) << row.mnemonic;
}

// Where each operand of a row is encoded, as the processor manuals lay the forms out: the
// ModRM reg field holds the register (a control or debug register when there is one), r/m the
// other operand; +r takes the general register, not AX; immediates fill the fields in order.
TEST(InstructionTable, OperandsSitWhereTheManualsPutThem) {
    using enum OperandPlace;
    using P = Pattern;
    struct Case {
        std::string_view mnemonic;
        std::array<Pattern, 3> operands;
        std::array<OperandPlace, 3> places;
        std::array<uint8_t, 2> field_operand; // for the rows with fields
    } cases[] = {
        {"MOV", {P::Rm16, P::SReg}, {ModrmRm, ModrmReg, None}, {}},
        {"MOV", {P::SRegNoCs, P::Rm16}, {ModrmReg, ModrmRm, None}, {}},
        {"MOV", {P::Reg32, P::CReg}, {ModrmRm, ModrmReg, None}, {}},
        {"MOV", {P::DReg, P::Reg32}, {ModrmReg, ModrmRm, None}, {}},
        {"MOV", {P::Al, P::Moffs8}, {Implied, Field, None}, {1, 0}},
        {"MOV", {P::Moffs16, P::Ax}, {Field, Implied, None}, {0, 0}},
        {"MOV", {P::Rm8, P::Imm8}, {ModrmRm, Field, None}, {1, 0}},
        {"XCHG", {P::Reg16, P::Ax}, {OpcodeRegister, Implied, None}, {}},
        {"XCHG", {P::Ax, P::Reg16}, {Implied, OpcodeRegister, None}, {}},
        {"POP", {P::SRegNoCs}, {OpcodeRegister, None, None}, {}},
        {"IMUL", {P::Reg16, P::SImm8}, {ModrmRegAndRm, Field, None}, {1, 0}},
        {"IMUL", {P::Reg16, P::Rm16, P::Imm16}, {ModrmReg, ModrmRm, Field}, {2, 0}},
        {"SHLD", {P::Rm16, P::Reg16, P::Cl}, {ModrmRm, ModrmReg, Implied}, {}},
        {"ENTER", {P::Imm16, P::Imm8}, {Field, Field, None}, {0, 1}},
        {"OUT", {P::Imm8, P::Al}, {Field, Implied, None}, {0, 0}},
        {"ESC", {P::Imm8, P::Rm8}, {EscCode, ModrmRm, None}, {}},
        {"MOVS", {P::Mem8, P::Mem8}, {Implied, Implied, None}, {}},
        {"INT", {P::Three}, {Implied, None, None}, {}},
        {"JMP", {P::FarPtr}, {Field, None, None}, {0, 0}},
        {"BT", {P::Rm32, P::Imm8}, {ModrmRm, Field, None}, {1, 0}},
    };
    for (const auto& c : cases) {
        const auto forms = forms_of(c.mnemonic);
        const auto row = std::find_if(forms.begin(), forms.end(), [&](const InstructionForm& f) {
            return f.operands == c.operands;
        });
        ASSERT_NE(row, forms.end()) << c.mnemonic;
        SCOPED_TRACE(std::string(c.mnemonic) + " " + std::string(row->encoding));
        EXPECT_EQ(row->layout.places, c.places);
        for (std::size_t k = 0; k < row->layout.field_count; ++k)
            EXPECT_EQ(row->layout.field_operand[k], c.field_operand[k]) << "field " << k;
    }
}

// What a decoder needs beyond the notation's tokens: JECXZ alone carries the address-size
// prefix in its opcode (and is matched by the byte after it); SETcc alone has a reg field the
// processor ignores.
TEST(InstructionTable, RowsNamingAPrefixOrIgnoringTheRegFieldAreMarked) {
    for (const auto& row : instruction_table()) {
        SCOPED_TRACE(std::string(row.mnemonic) + " " + std::string(row.encoding));
        const bool jecxz = row.mnemonic == "JECXZ";
        EXPECT_EQ(row.layout.address_size_prefix, jecxz);
        if (jecxz) {
            const auto opcode = row.layout.opcode_after_prefixes();
            EXPECT_EQ(std::vector<uint8_t>(opcode.begin(), opcode.end()),
                      std::vector<uint8_t>{0xE3});
        }
        EXPECT_EQ(row.layout.digit_ignored, row.mnemonic.starts_with("SET"));
    }
}

// Rows that encode alike (same notation, same operand patterns) under several mnemonics name
// exactly one of them as the listing's spelling; the columns hold for every row of a mnemonic;
// a prefix is a lone opcode byte without operands.
TEST(InstructionTable, ListingAndPrefixColumnsAreConsistent) {
    const auto table = instruction_table();
    int aliased_groups = 0;
    for (const auto& row : table) {
        for (const auto& other : forms_of(row.mnemonic)) {
            EXPECT_EQ(other.listing_spelling, row.listing_spelling) << row.mnemonic;
            EXPECT_EQ(other.prefix, row.prefix) << row.mnemonic;
        }
        if (row.prefix) {
            EXPECT_EQ(operand_count(row), 0) << row.mnemonic;
            EXPECT_EQ(row.layout.opcode_length, 1) << row.mnemonic;
            EXPECT_EQ(row.layout.modrm, ModrmKind::None) << row.mnemonic;
            EXPECT_EQ(row.layout.field_count, 0) << row.mnemonic;
        }
        // Each group once, from its first row.
        auto alike = [&](const InstructionForm& f) {
            return f.encoding == row.encoding && f.operands == row.operands;
        };
        if (&*std::find_if(table.begin(), table.end(), alike) != &row)
            continue;
        std::vector<std::string_view> names, spelled;
        for (const auto& f : table) {
            if (!alike(f) || std::find(names.begin(), names.end(), f.mnemonic) != names.end())
                continue;
            names.push_back(f.mnemonic);
            if (f.listing_spelling)
                spelled.push_back(f.mnemonic);
        }
        if (names.size() < 2)
            continue;
        ++aliased_groups;
        EXPECT_EQ(spelled.size(), 1u)
            << row.encoding << ": " << names.front() << " and " << names.size() - 1 << " more";
    }
    EXPECT_GT(aliased_groups, 0);
}

// Doubleword operands exist from the 386 on: a row with the operand-size prefix or a
// doubleword pattern must not be offered to an earlier processor.
TEST(InstructionTable, DoublewordRowsNeedThe386) {
    auto doubleword = [](Pattern p) {
        switch (p) {
        case Pattern::Reg32:
        case Pattern::Rm32:
        case Pattern::Mem64:
        case Pattern::Moffs32:
        case Pattern::Imm32:
        case Pattern::SImm8D:
        case Pattern::Eax:
        case Pattern::Fs:
        case Pattern::Gs:
        case Pattern::CReg:
        case Pattern::DReg:
            return true;
        default:
            return false;
        }
    };
    int checked = 0;
    for (const auto& row : instruction_table()) {
        const bool prefixed = row.encoding.starts_with("o32 ");
        if (prefixed || std::any_of(row.operands.begin(), row.operands.end(), doubleword)) {
            EXPECT_EQ(row.cpu, Cpu::I386) << row.mnemonic << " " << row.encoding;
            ++checked;
        }
        EXPECT_EQ(row.encoding.find("o32"), prefixed ? 0u : std::string_view::npos)
            << "the prefix leads: " << row.mnemonic << " " << row.encoding;
    }
    EXPECT_GT(checked, 0);
}

TEST(InstructionTable, AllRowsOfAMnemonicAreFoundTogether) {
    for (const auto& row : instruction_table()) {
        const auto in_table =
            std::count_if(instruction_table().begin(), instruction_table().end(),
                          [&](const InstructionForm& f) { return f.mnemonic == row.mnemonic; });
        EXPECT_EQ(static_cast<long>(forms_of(row.mnemonic).size()), in_table) << row.mnemonic;
    }
    // Any letter case finds the same rows, at every mnemonic length.
    for (const auto& row : instruction_table()) {
        std::string lower(row.mnemonic);
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(forms_of(lower).data(), forms_of(row.mnemonic).data()) << lower;
        lower[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(lower[0])));
        EXPECT_EQ(forms_of(lower).data(), forms_of(row.mnemonic).data()) << lower;
    }
    // Words that are no mnemonic, up to and past the longest packed length.
    for (std::string_view word : {"M", "MO", "NOSUCH", "MOVSBXX", "MOVSBXXX", "MOV ", "M\xC3\xA4V"})
        EXPECT_TRUE(forms_of(word).empty()) << word;
}

Operand sample(Pattern p) {
    Operand memory;
    memory.kind = OperandKind::Memory;
    memory.base = Register::BX;
    switch (p) {
    case Pattern::Reg8:
    case Pattern::Rm8:
        return Operand::reg_op(Register::DL);
    case Pattern::Reg16:
    case Pattern::Rm16:
        return Operand::reg_op(Register::DX);
    case Pattern::Reg32:
    case Pattern::Rm32:
        return Operand::reg_op(Register::EDX);
    case Pattern::SReg:
    case Pattern::SRegNoCs:
        return Operand::reg_op(Register::ES);
    case Pattern::Mem:
    case Pattern::Mem16:
        memory.size = 2;
        return memory;
    case Pattern::Mem8:
        memory.size = 1;
        return memory;
    case Pattern::Mem32:
        memory.size = 4;
        return memory;
    case Pattern::Mem64:
        memory.size = 8;
        return memory;
    case Pattern::Moffs8:
    case Pattern::Moffs16:
    case Pattern::Moffs32: {
        Operand direct;
        direct.kind = OperandKind::Memory;
        direct.size = p == Pattern::Moffs8 ? 1 : p == Pattern::Moffs16 ? 2 : 4;
        direct.value = 0x1234;
        return direct;
    }
    case Pattern::Imm8:
    case Pattern::SImm8:
    case Pattern::SImm8D:
        return Operand::imm(5);
    case Pattern::Imm16:
        return Operand::imm(0x1234);
    case Pattern::Imm32:
        return Operand::imm(0x12345678);
    case Pattern::One:
        return Operand::imm(1);
    case Pattern::Three:
        return Operand::imm(3);
    case Pattern::Al:
        return Operand::reg_op(Register::AL);
    case Pattern::Ax:
        return Operand::reg_op(Register::AX);
    case Pattern::Eax:
        return Operand::reg_op(Register::EAX);
    case Pattern::Fs:
        return Operand::reg_op(Register::FS);
    case Pattern::Gs:
        return Operand::reg_op(Register::GS);
    case Pattern::CReg:
        return Operand::reg_op(Register::CR3);
    case Pattern::DReg:
        return Operand::reg_op(Register::DR7);
    case Pattern::Cl:
        return Operand::reg_op(Register::CL);
    case Pattern::Dx:
        return Operand::reg_op(Register::DX);
    case Pattern::Rel8:
    case Pattern::Rel16: {
        Operand rel;
        rel.kind = OperandKind::Relative;
        rel.value = 0x10;
        return rel;
    }
    case Pattern::FarPtr: {
        Operand far;
        far.kind = OperandKind::FarAddress;
        far.value = 0x10;
        far.far_segment = 0x2000;
        return far;
    }
    case Pattern::None:
        break;
    }
    return {};
}

TEST(InstructionTable, EveryRowEncodesFromFittingOperands) {
    for (const auto& row : instruction_table()) {
        std::vector<Operand> ops;
        for (int i = 0; i < operand_count(row); ++i)
            ops.push_back(sample(row.operands[static_cast<std::size_t>(i)]));
        EncodeOptions options;
        options.cpu = row.cpu;
        Encoded e = encode(row.mnemonic, ops, options);
        EXPECT_TRUE(e.ok()) << row.mnemonic << " " << row.encoding << " error "
                            << static_cast<int>(e.error);
        EXPECT_GT(e.length, 0) << row.mnemonic;
    }
}

} // namespace
} // namespace velkor::x86
