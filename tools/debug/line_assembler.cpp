// Operands in the debugger's syntax become encoder operands; the encoder picks the form.
#include "debug/line_assembler.h"

#include "debug/command_line.h"
#include "text/text.h"
#include "x86/encoder.h"

#include <cctype>
#include <optional>
#include <string>

namespace velkor::debug {

namespace {

using x86::Operand;
using x86::OperandKind;
using x86::Register;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// A piece of the line with where it starts.
struct Piece {
    std::string_view text;
    size_t column = 0;
};

Piece trim(Piece p) {
    while (!p.text.empty() && is_blank(p.text.front()))
        p.text.remove_prefix(1), ++p.column;
    while (!p.text.empty() && (is_blank(p.text.back()) || p.text.back() == '\r'))
        p.text.remove_suffix(1);
    return p;
}

// Takes a leading word (letters, digits) off the piece.
std::string_view take_word(Piece& p) {
    p = trim(p);
    size_t n = 0;
    while (n < p.text.size() && std::isalnum(static_cast<unsigned char>(p.text[n])))
        ++n;
    const std::string_view word = p.text.substr(0, n);
    p.text.remove_prefix(n);
    p.column += n;
    return word;
}

std::vector<Piece> split_operands(Piece p) {
    std::vector<Piece> parts;
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i <= p.text.size(); ++i) {
        const char c = i < p.text.size() ? p.text[i] : ',';
        if (quote != 0) {
            if (c == quote || i == p.text.size())
                quote = 0;
            if (i < p.text.size())
                continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ',') {
            parts.push_back(trim({p.text.substr(start, i - start), p.column + start}));
            start = i + 1;
        }
    }
    return parts;
}

// A whole piece that is one hex number of at most 4 digits.
std::optional<uint16_t> hex_value(std::string_view text) {
    try {
        CommandLine number(text);
        const auto v = number.optional_number();
        if (v && number.at_end())
            return v;
    } catch (const CommandError&) {
    }
    return std::nullopt;
}

std::optional<Register> register_8086(std::string_view name) {
    const auto r = x86::parse_register(name);
    if (!r || x86::is_386_register(*r))
        return std::nullopt;
    return r;
}

std::optional<Register> segment_register(std::string_view name) {
    const auto r = register_8086(name);
    if (r && x86::register_class(*r) == x86::RegisterClass::Segment)
        return r;
    return std::nullopt;
}

// "[BX+SI+5]" or "[BX][SI]" into a memory operand.
bool parse_memory(Piece p, Operand& op) {
    op.kind = OperandKind::Memory;
    int32_t displacement = 0;
    std::string terms;
    for (char c : p.text)
        terms += (c == '[' || c == ']') ? ' ' : c;
    // Terms joined by + and -, blanks ignored; a bracket boundary acts as +.
    size_t i = 0;
    bool negative = false;
    bool expect_term = true;
    while (i < terms.size()) {
        const char c = terms[i];
        if (is_blank(c)) {
            ++i;
            continue;
        }
        if (c == '+' || c == '-') {
            negative = c == '-';
            expect_term = true;
            ++i;
            continue;
        }
        size_t n = i;
        while (n < terms.size() && std::isalnum(static_cast<unsigned char>(terms[n])))
            ++n;
        if (n == i)
            return false;
        const std::string_view term = std::string_view(terms).substr(i, n - i);
        if (const auto r = register_8086(term)) {
            if (negative)
                return false;
            if ((*r == Register::BX || *r == Register::BP) && op.base == Register::None)
                op.base = *r;
            else if ((*r == Register::SI || *r == Register::DI) && op.index == Register::None)
                op.index = *r;
            else
                return false;
        } else if (const auto v = hex_value(term)) {
            displacement += negative ? -int32_t{*v} : int32_t{*v};
        } else {
            return false;
        }
        negative = false;
        expect_term = false;
        i = n;
    }
    // Empty brackets, or an operator with nothing after it.
    if (expect_term)
        return false;
    // Direct addresses and displacements are offsets: they wrap within the segment.
    op.value = op.direct() ? (displacement & 0xFFFF) : static_cast<int16_t>(displacement);
    return true;
}

// Whether operand position i of the mnemonic takes a relative target.
bool takes_relative(std::string_view mnemonic, size_t i) {
    for (const auto& form : x86::forms_of(mnemonic))
        if (i < form.operands.size() &&
            (form.operands[i] == x86::Pattern::Rel8 || form.operands[i] == x86::Pattern::Rel16))
            return true;
    return false;
}

struct OperandText {
    Operand operand;
    bool far = false;
    x86::BranchSize branch = x86::BranchSize::Auto;
};

std::optional<OperandText> parse_operand(Piece p, std::string_view mnemonic, size_t i) {
    OperandText out;
    Operand& op = out.operand;
    // Size and distance words in front.
    for (;;) {
        Piece probe = p;
        const std::string word = text::to_upper(take_word(probe));
        Piece after = probe;
        const std::string next = text::to_upper(take_word(after));
        if ((word == "BYTE" || word == "WORD" || word == "DWORD") && next == "PTR") {
            op.size = word == "BYTE" ? 1 : (word == "WORD" ? 2 : 4);
            p = after;
        } else if (word == "FAR") {
            out.far = true;
            p = next == "PTR" ? after : probe;
        } else if (word == "SHORT" || word == "NEAR") {
            out.branch = word == "SHORT" ? x86::BranchSize::Short : x86::BranchSize::Near;
            p = next == "PTR" ? after : probe;
        } else {
            break;
        }
    }
    p = trim(p);
    if (p.text.empty())
        return std::nullopt;
    // A segment override in front of a memory operand: "ES:[DI]".
    if (p.text.size() > 3 && p.text[2] == ':')
        if (const auto seg = segment_register(p.text.substr(0, 2))) {
            op.segment_prefix = *seg;
            p.text.remove_prefix(3);
            p = trim(p);
            if (p.text.empty() || p.text.front() != '[')
                return std::nullopt;
        }
    if (p.text.front() == '[') {
        if (!parse_memory(p, op))
            return std::nullopt;
        if (out.far)
            op.size = 4;
        return out;
    }
    if (const auto r = register_8086(p.text)) {
        op = Operand::reg_op(*r);
        return out;
    }
    const size_t colon = p.text.find(':');
    if (colon != std::string_view::npos) {
        const auto seg = hex_value(trim({p.text.substr(0, colon), 0}).text);
        const auto off = hex_value(trim({p.text.substr(colon + 1), 0}).text);
        if (!seg || !off)
            return std::nullopt;
        op.kind = OperandKind::FarAddress;
        op.far_segment = *seg;
        op.value = *off;
        return out;
    }
    if (p.text.size() == 3 && (p.text[0] == '\'' || p.text[0] == '"') && p.text[2] == p.text[0]) {
        op = Operand::imm(static_cast<uint8_t>(p.text[1]));
        return out;
    }
    const auto v = hex_value(p.text);
    if (!v)
        return std::nullopt;
    if (takes_relative(mnemonic, i)) {
        op.kind = OperandKind::Relative;
        op.value = *v;
    } else {
        op = Operand::imm(*v);
    }
    return out;
}

using Result = std::variant<std::vector<uint8_t>, AssembleFailure>;

Result assemble_data(Piece operands, int width) {
    std::vector<uint8_t> bytes;
    try {
        CommandLine list(operands.text);
        while (!list.at_end())
            list.append_item(bytes, width);
    } catch (const CommandError& e) {
        return AssembleFailure{operands.column + e.column};
    }
    if (bytes.empty())
        return AssembleFailure{operands.column};
    return bytes;
}

std::optional<uint8_t> prefix_byte(std::string_view word) {
    const std::string w = text::to_upper(word);
    if (w == "REP" || w == "REPE" || w == "REPZ")
        return 0xF3;
    if (w == "REPNE" || w == "REPNZ")
        return 0xF2;
    if (w == "LOCK")
        return 0xF0;
    return std::nullopt;
}

} // namespace

Result assemble_line(std::string_view line, uint16_t ip) {
    Piece rest{line.substr(0, line.find(';')), 0};
    std::vector<uint8_t> bytes;
    for (;;) {
        rest = trim(rest);
        if (rest.text.empty())
            return bytes;
        const size_t word_column = rest.column;
        // A segment override on its own: "ES:".
        if (rest.text.size() >= 3 && rest.text[2] == ':')
            if (const auto seg = segment_register(rest.text.substr(0, 2))) {
                bytes.push_back(static_cast<uint8_t>(0x26 + 8 * x86::register_code(*seg)));
                rest.text.remove_prefix(3);
                rest.column += 3;
                continue;
            }
        Piece after = rest;
        const std::string mnemonic = text::to_upper(take_word(after));
        if (mnemonic.empty())
            return AssembleFailure{word_column};
        if (const auto prefix = prefix_byte(mnemonic)) {
            bytes.push_back(*prefix);
            rest = after;
            continue;
        }
        if (mnemonic == "DB" || mnemonic == "DW") {
            auto data = assemble_data(trim(after), mnemonic == "DW" ? 2 : 1);
            if (auto* ok = std::get_if<std::vector<uint8_t>>(&data))
                bytes.insert(bytes.end(), ok->begin(), ok->end());
            else
                return data;
            return bytes;
        }
        if (!x86::is_mnemonic_of(mnemonic, x86::Cpu::I8086))
            return AssembleFailure{word_column};
        after = trim(after);
        std::vector<Operand> operands;
        x86::EncodeOptions options;
        options.address = static_cast<uint16_t>(ip + bytes.size());
        if (!after.text.empty()) {
            const auto pieces = split_operands(after);
            for (size_t i = 0; i < pieces.size(); ++i) {
                auto parsed = parse_operand(pieces[i], mnemonic, i);
                if (!parsed)
                    return AssembleFailure{pieces[i].column};
                if (parsed->branch != x86::BranchSize::Auto)
                    options.branch = parsed->branch;
                operands.push_back(parsed->operand);
            }
        }
        const x86::Encoded encoded = x86::encode(mnemonic, operands, options);
        if (!encoded.ok())
            return AssembleFailure{after.text.empty() ? word_column : after.column};
        const auto code = encoded.span();
        bytes.insert(bytes.end(), code.begin(), code.end());
        return bytes;
    }
}

} // namespace velkor::debug
