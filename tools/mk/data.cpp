// Data definitions: DB DW DD DQ DT with numbers, strings, reals, '?', address constants
// (offsets, segment bases, far pointers) and nested DUP; structures (STRUC fields and
// instances with <...> overrides). A DUP of constants becomes one LIDATA record; a DUP of '?'
// only reserves space; a DUP holding relocations is written out in full.
#include "mk/assembler_impl.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace velkor::mk {

namespace {

constexpr int kMaxDupDepth = 16;
constexpr std::size_t kMaxIteratedBody = 1000;

template <class Bytes> void put_le(Bytes& out, uint64_t v, int bytes) {
    if (out.empty()) // a fresh item's bytes: one allocation, not one a byte
        out.reserve(static_cast<std::size_t>(bytes));
    for (int i = 0; i < bytes; ++i)
        out.push_back(i < 8 ? static_cast<uint8_t>(v >> (8 * i)) : 0);
}

std::vector<uint8_t> real_bytes(double d, int unit) {
    std::vector<uint8_t> out;
    if (unit == 4) {
        put_le(out, std::bit_cast<uint32_t>(static_cast<float>(d)), 4);
    } else if (unit == 8) {
        put_le(out, std::bit_cast<uint64_t>(d), 8);
    } else {
        // 80-bit extended: sign, 15-bit exponent (bias 16383), 64-bit mantissa with the
        // integer bit explicit.
        const uint64_t bits = std::bit_cast<uint64_t>(d);
        const bool negative = bits >> 63;
        const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
        const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
        uint16_t exp80 = 0;
        uint64_t mantissa = 0;
        if (exponent == 0x7FF) {
            exp80 = 0x7FFF;
            mantissa = uint64_t{1} << 63 | fraction << 11;
        } else if (exponent != 0) {
            exp80 = static_cast<uint16_t>(exponent - 1023 + 16383);
            mantissa = uint64_t{1} << 63 | fraction << 11;
        } else if (fraction != 0) {
            int shift = std::countl_zero(fraction) - 11;
            exp80 = static_cast<uint16_t>(1 - 1023 + 16383 - shift);
            mantissa = fraction << (11 + shift);
        }
        put_le(out, mantissa, 8);
        put_le(out, static_cast<uint64_t>(exp80 | (negative ? 0x8000 : 0)), 2);
    }
    return out;
}

// DT with an integer: 18 packed BCD digits and a sign byte.
std::vector<uint8_t> packed_bcd(int64_t v) {
    const bool negative = v < 0;
    uint64_t mag = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    if (mag >= 1000000000000000000ull)
        fail(Msg::ValueOutOfRange);
    std::vector<uint8_t> out;
    for (int i = 0; i < 9; ++i) {
        const auto low = static_cast<uint8_t>(mag % 10);
        mag /= 10;
        const auto high = static_cast<uint8_t>(mag % 10);
        mag /= 10;
        out.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    out.push_back(negative ? 0x80 : 0);
    return out;
}

bool fits(int64_t v, int unit) {
    switch (unit) {
    case 1:
        return v >= -256 && v <= 255;
    case 2:
        return v >= -65536 && v <= 65535;
    case 4:
        return v >= -(int64_t{1} << 32) && v <= (int64_t{1} << 32) - 1;
    default:
        return true;
    }
}

// Index of the top-level DUP word, or npos.
std::size_t find_dup(std::span<const Token> t) {
    int depth = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].is('(') || t[i].is('[') || t[i].is('<'))
            ++depth;
        else if (t[i].is(')') || t[i].is(']') || t[i].is('>'))
            --depth;
        else if (depth == 0 && t[i].is_word("DUP"))
            return i;
    }
    return std::string_view::npos;
}

// The LIDATA form of a DUP (16-bit repeat and block counts); false when it does not fit.
bool iterated_block(const DataPiece& dup, std::vector<uint8_t>& out, int depth);

void flatten_plain(const DataPiece& p, std::vector<uint8_t>& bytes) {
    switch (p.kind) {
    case DataPiece::Kind::Bytes:
        bytes.insert(bytes.end(), p.bytes.begin(), p.bytes.end());
        break;
    case DataPiece::Kind::Gap:
        bytes.insert(bytes.end(), p.gap, 0);
        break;
    case DataPiece::Kind::Dup:
        for (uint32_t i = 0; i < p.count; ++i)
            for (const auto& q : p.inner)
                flatten_plain(q, bytes);
        break;
    }
}

void leaf_blocks(const std::vector<uint8_t>& bytes, std::vector<std::vector<uint8_t>>& blocks) {
    for (std::size_t at = 0; at < bytes.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, bytes.size() - at);
        std::vector<uint8_t> b;
        put_le(b, 1, 2);
        put_le(b, 0, 2);
        b.push_back(static_cast<uint8_t>(n));
        b.insert(b.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        blocks.push_back(std::move(b));
    }
}

bool iterated_block(const DataPiece& dup, std::vector<uint8_t>& out, int depth) {
    if (dup.count > 0xFFFF || depth > kMaxDupDepth || out.size() > kMaxIteratedBody)
        return false;
    put_le(out, dup.count, 2);
    const bool nested = std::any_of(dup.inner.begin(), dup.inner.end(), [](const DataPiece& p) {
        return p.kind == DataPiece::Kind::Dup;
    });
    if (!nested) {
        std::vector<uint8_t> bytes;
        for (const auto& p : dup.inner)
            flatten_plain(p, bytes);
        if (bytes.size() > kMaxIteratedBody)
            return false;
        if (!bytes.empty() && bytes.size() <= 255) {
            put_le(out, 0, 2);
            out.push_back(static_cast<uint8_t>(bytes.size()));
            out.insert(out.end(), bytes.begin(), bytes.end());
            return true;
        }
        std::vector<std::vector<uint8_t>> blocks;
        leaf_blocks(bytes, blocks);
        put_le(out, blocks.size(), 2);
        for (const auto& b : blocks)
            out.insert(out.end(), b.begin(), b.end());
        return true;
    }
    std::vector<std::vector<uint8_t>> blocks;
    for (const auto& p : dup.inner) {
        if (p.kind == DataPiece::Kind::Dup) {
            if (p.count == 0)
                continue;
            std::vector<uint8_t> b;
            if (!iterated_block(p, b, depth + 1))
                return false;
            blocks.push_back(std::move(b));
        } else {
            std::vector<uint8_t> bytes;
            flatten_plain(p, bytes);
            leaf_blocks(bytes, blocks);
        }
    }
    if (blocks.empty())
        return false;
    put_le(out, blocks.size(), 2);
    for (const auto& b : blocks)
        out.insert(out.end(), b.begin(), b.end());
    return out.size() <= kMaxIteratedBody;
}

} // namespace

uint64_t total_size(const std::vector<DataPiece>& pieces) {
    uint64_t total = 0;
    for (const auto& p : pieces)
        total += p.size();
    return total;
}

void Assembler::flatten(const DataPiece& p, std::vector<uint8_t>& bytes,
                        std::vector<PendingFixup>& fixups) {
    switch (p.kind) {
    case DataPiece::Kind::Bytes:
        for (auto f : p.fixups) {
            f.offset += static_cast<uint32_t>(bytes.size());
            fixups.push_back(f);
        }
        bytes.insert(bytes.end(), p.bytes.begin(), p.bytes.end());
        break;
    case DataPiece::Kind::Gap:
        bytes.insert(bytes.end(), p.gap, 0);
        break;
    case DataPiece::Kind::Dup:
        for (uint32_t i = 0; i < p.count; ++i) {
            for (const auto& q : p.inner)
                flatten(q, bytes, fixups);
            if (bytes.size() > 0x10000)
                fail(Msg::ValueOutOfRange);
        }
        break;
    }
}

void Assembler::data_items(std::span<const Token> t, int unit, StructType* structure, int depth,
                           std::vector<DataPiece>& out) {
    while (data_parts_.size() <= static_cast<std::size_t>(depth))
        data_parts_.emplace_back();
    auto& parts = data_parts_[static_cast<std::size_t>(depth)];
    split_commas(t, parts);
    out.reserve(out.size() + parts.size());
    for (auto part : parts) {
        // A text equate that is the whole item stands for its text, which may be a string
        // longer than a number holds or a list of items: E5 EQU "ABCDE", vals EQU <1,2,3>.
        Symbol* name = part.size() == 1 && part[0].kind == TokenKind::Name
                           ? module_.symbols().find(part[0].text)
                           : nullptr;
        if (name && name->kind == SymbolKind::Text) {
            Symbol& text = module_.alias_chain_end(*name, eval_.radix);
            if (text.expanding)
                fail(Msg::CircularEquChain);
            std::vector<Token> tokens;
            const std::string copy = text.text; // the tokens point into it
            tokenize(copy, eval_.radix, tokens);
            struct Expanding {
                Symbol& s;
                ~Expanding() { s.expanding = false; }
            } expanding{text};
            text.expanding = true;
            data_items(tokens, unit, structure, depth + 1, out);
            continue;
        }
        out.push_back(data_item(part, unit, structure, depth));
    }
}

DataPiece Assembler::data_item(std::span<const Token> t, int unit, StructType* structure,
                               int depth) {
    if (depth > kMaxDupDepth)
        fail(Msg::DupNestingTooDeep);
    while (!t.empty() && t.back().kind == TokenKind::End)
        t = t.first(t.size() - 1);
    if (t.empty())
        fail(Msg::OperandExpected);
    DataPiece piece;
    if (t.size() == 1 && t[0].kind == TokenKind::Name && t[0].text == "?") {
        piece.kind = DataPiece::Kind::Gap;
        piece.gap = static_cast<uint32_t>(unit);
        return piece;
    }
    if (auto dup = find_dup(t); dup != std::string_view::npos) {
        if (dup + 1 >= t.size() || !t[dup + 1].is('(') || !t.back().is(')') ||
            dup + 2 > t.size() - 1)
            fail(Msg::SyntaxError);
        Value count = evaluate(t.first(dup));
        if (!count.is_constant() && !count.undefined)
            fail(Msg::ConstantExpected);
        if (count.number < 0 || count.number > 0x10000)
            fail(Msg::IllegalDupCount);
        piece.kind = DataPiece::Kind::Dup;
        piece.count = count.undefined ? 0 : static_cast<uint32_t>(count.number);
        data_items(t.subspan(dup + 2, t.size() - dup - 3), unit, structure, depth + 1, piece.inner);
        if (piece.size() > 0x10000)
            fail(Msg::ValueOutOfRange);
        return piece;
    }
    if (structure) {
        if (!t[0].is('<'))
            fail(Msg::SyntaxError);
        return struct_value(*structure, t, depth);
    }
    if (t.size() == 1 && t[0].kind == TokenKind::String) {
        std::string s = unquote(t[0]);
        if (unit == 1) {
            piece.bytes.append(s.begin(), s.end());
            return piece;
        }
        if (static_cast<int>(s.size()) > std::min(unit, 4))
            fail(Msg::ValueOutOfRange);
        uint64_t v = 0;
        for (char c : s)
            v = v << 8 | static_cast<unsigned char>(c);
        put_le(piece.bytes, v, unit);
        return piece;
    }
    const bool negative_real = t.size() == 2 && t[0].is('-') && t[1].kind == TokenKind::Real;
    if ((t.size() == 1 && t[0].kind == TokenKind::Real) || negative_real) {
        if (unit < 4)
            fail(Msg::ImproperOperandType);
        const Token& r = t.back();
        if (r.bad_number)
            fail(Msg::SyntaxError);
        piece.bytes = real_bytes(negative_real ? -r.real : r.real, unit);
        return piece;
    }
    Value v = evaluate(t);
    if (v.reg != Register::None || v.base_reg != Register::None || v.index_reg != Register::None)
        fail(Msg::IllegalUseOfRegister);
    if (v.is_type && !v.relocatable()) {
        put_le(piece.bytes, static_cast<uint64_t>(v.number), unit);
        return piece;
    }
    if (v.undefined) {
        piece.bytes.append(static_cast<std::size_t>(unit), 0);
        return piece;
    }
    if (!v.relocatable()) {
        if (!fits(v.number, unit))
            fail(Msg::ValueOutOfRange);
        if (unit == 10)
            piece.bytes = packed_bcd(v.number);
        else
            put_le(piece.bytes, static_cast<uint64_t>(v.number), unit);
        return piece;
    }
    if (unit > 4 || (unit == 4 && v.is_base))
        fail(Msg::ImproperOperandType);
    std::optional<PendingFixup> f = fixup_for(v, static_cast<uint8_t>(unit), false);
    if (unit == 4 && v.base == BaseKind::Segment) {
        // A far pointer's segment is the segment's own frame, not a group's.
        f->frame = omf::Frame::Target;
    }
    put_le(piece.bytes, v.is_base ? 0 : static_cast<uint64_t>(v.number), unit);
    if (unit == 1 && v.part == BytePart::High)
        piece.bytes[0] = static_cast<uint8_t>(v.number >> 8);
    f->offset = 0;
    piece.fixups.push_back(*f);
    return piece;
}

DataPiece Assembler::struct_value(StructType& type, std::span<const Token> t, int depth) {
    if (!t.back().is('>'))
        fail(Msg::SyntaxError);
    auto inner = t.subspan(1, t.size() - 2);
    std::vector<std::span<const Token>> overrides;
    if (!inner.empty())
        overrides = split_commas(inner);
    if (overrides.size() > type.fields.size())
        fail(Msg::TooManyInitialValues);
    DataPiece piece;
    for (std::size_t i = 0; i < type.fields.size(); ++i) {
        const StructField& field = type.fields[i];
        const std::size_t start = piece.bytes.size();
        if (i < overrides.size() && !overrides[i].empty()) {
            std::vector<uint8_t> bytes;
            std::vector<PendingFixup> fixups;
            std::vector<DataPiece> items;
            data_items(overrides[i], field.unit, nullptr, depth + 1, items);
            for (const auto& p : items)
                flatten(p, bytes, fixups);
            if (bytes.size() > field.size)
                fail(Msg::TooManyInitialValues);
            while (bytes.size() < field.size)
                bytes.push_back(field.is_string ? ' ' : 0);
            for (auto f : fixups) {
                f.offset += static_cast<uint32_t>(start);
                piece.fixups.push_back(f);
            }
            piece.bytes.append(bytes.begin(), bytes.end());
        } else {
            piece.bytes.append(field.initial.begin(), field.initial.end());
        }
        // Fields may start past the previous one's end (ALIGN/EVEN inside the structure).
        const std::size_t next = i + 1 < type.fields.size() ? type.fields[i + 1].offset : type.size;
        if (piece.bytes.size() < next)
            piece.bytes.resize(next, 0);
    }
    if (piece.bytes.size() < type.size)
        piece.bytes.resize(type.size, 0);
    return piece;
}

void Assembler::emit_pieces(std::vector<DataPiece>& pieces, int unit) {
    listing_.value_unit(unit);
    for (const auto& p : pieces) {
        if (p.kind != DataPiece::Kind::Bytes)
            listing_.data_piece(p, unit);
        listing_.structure_shown(p.kind != DataPiece::Kind::Bytes);
        switch (p.kind) {
        case DataPiece::Kind::Bytes:
            emit(p.bytes, p.fixups);
            break;
        case DataPiece::Kind::Gap:
            module_.advance(p.gap);
            break;
        case DataPiece::Kind::Dup: {
            const auto size = static_cast<uint32_t>(p.size());
            if (size == 0)
                break;
            if (p.all_gap()) {
                module_.advance(size);
                break;
            }
            std::vector<uint8_t> body;
            if (!p.has_fixups() && iterated_block(p, body, 0)) {
                module_.need_segment();
                if (eval_.pass > 1 && uint64_t{module_.pc()} + size <= 0x10000)
                    image_.iterated(module_.current_segment(), module_.pc(), std::move(body));
                module_.advance(size);
                break;
            }
            std::vector<uint8_t> bytes;
            std::vector<PendingFixup> fixups;
            flatten(p, bytes, fixups);
            emit(bytes, fixups);
            break;
        }
        }
    }
    listing_.structure_shown(false);
    listing_.value_unit(1);
}

void Assembler::data_directive(Symbol* name, DataUnit unit_kind, std::span<const Token> rest) {
    const int unit = static_cast<int>(unit_kind);
    if (is_end(rest))
        fail(Msg::OperandExpected);
    // The name is defined before the values are read, so that a bad value does not also
    // leave the name undefined.
    if (name && !module_.struct_def()) {
        module_.need_segment();
        define(*name, SymbolKind::Variable, module_.pc(), module_.current_segment(), unit);
    }
    auto& pieces = data_pieces_;
    pieces.clear();
    data_items(rest, unit, nullptr, 0, pieces);
    const uint64_t total = total_size(pieces);
    const int length = !pieces.empty() && pieces[0].kind == DataPiece::Kind::Dup
                           ? static_cast<int>(pieces[0].count)
                           : 1;
    if (module_.struct_def()) {
        StructField field;
        field.offset = module_.struct_offset();
        field.unit = unit;
        field.size = static_cast<uint32_t>(total);
        field.is_string = unit == 1 && rest[0].kind == TokenKind::String;
        std::vector<PendingFixup> fixups;
        for (const auto& p : pieces)
            flatten(p, field.initial, fixups);
        if (!fixups.empty())
            fail(Msg::ImproperOperandType);
        for (const auto& p : pieces)
            listing_.data_piece(p, unit);
        if (name) {
            define(*name, SymbolKind::Field, module_.struct_offset(), -1, unit);
            name->length = length;
            name->data_size = total;
            field.symbol = name;
        }
        module_.struct_def()->fields.push_back(std::move(field));
        module_.set_struct_offset(module_.struct_offset() + static_cast<uint32_t>(total));
        if (module_.struct_offset() > 0x10000)
            fail(Msg::ValueOutOfRange);
        return;
    }
    if (name) {
        name->length = length;
        name->data_size = total;
    }
    emit_pieces(pieces, unit);
}

void Assembler::struct_instance(Symbol* name, StructType& type, std::span<const Token> rest) {
    if (module_.struct_def())
        fail(Msg::DirectiveIllegalInStructure);
    if (is_end(rest))
        fail(Msg::OperandExpected);
    const int unit = static_cast<int>(std::max<uint32_t>(type.size, 1));
    if (name) {
        module_.need_segment();
        define(*name, SymbolKind::Variable, module_.pc(), module_.current_segment(),
               static_cast<int>(type.size));
        name->structure = &type;
    }
    auto& pieces = data_pieces_;
    pieces.clear();
    data_items(rest, unit, &type, 0, pieces);
    if (name) {
        name->length = !pieces.empty() && pieces[0].kind == DataPiece::Kind::Dup
                           ? static_cast<int>(pieces[0].count)
                           : 1;
        name->data_size = total_size(pieces);
    }
    emit_pieces(pieces, 1);
}

} // namespace velkor::mk
