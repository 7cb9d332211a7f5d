// RECORD: named bit fields packed into a byte, word or (with .386) doubleword. The first field
// takes the highest bits; a record narrower than its unit is right-aligned. A field's name
// stands for its shift count; MASK and WIDTH give its bits and width; an instance
// `name RECNAME <v1,,v3>` packs the given values over the fields' defaults.
#include "mk/assembler_impl.h"

namespace velkor::mk {

void Assembler::record_directive(Symbol& name, std::span<const Token> rest) {
    if (name.kind != SymbolKind::Undefined && name.kind != SymbolKind::Record)
        fail(Msg::SymbolDifferentKind, name.name);
    if (name.defined_this_pass)
        fail(Msg::SymbolMultidefined, name.name);
    if (is_end(rest))
        fail(Msg::OperandExpected);
    if (!name.record)
        module_.add_record(name);
    RecordType& record = *name.record;
    record.fields.clear();
    record.width = 0;
    name.kind = SymbolKind::Record;
    name.defined_this_pass = name.defined_ever = true;
    const int max_width = cpu_ >= x86::Cpu::I386 ? 32 : 16;
    for (auto part : split_commas(rest)) {
        // field:width[=initial]
        if (part.size() < 3 || part[0].kind != TokenKind::Name || !part[1].is(':'))
            fail(Msg::SyntaxError);
        std::size_t equals = 2;
        while (equals < part.size() && !part[equals].is('='))
            ++equals;
        const Value width = evaluate(part.subspan(2, equals - 2));
        if (!width.is_constant() || width.undefined)
            fail(Msg::ConstantExpected);
        if (width.number < 1 || record.width + width.number > max_width)
            fail(Msg::ValueOutOfRange);
        RecordField field;
        field.symbol = &name_symbol(part[0]);
        field.width = static_cast<int>(width.number);
        if (equals < part.size()) {
            const Value initial = evaluate(part.subspan(equals + 1));
            if (!initial.is_constant() || initial.undefined)
                fail(Msg::ConstantExpected);
            field.initial = initial.number;
        }
        record.width += field.width;
        record.fields.push_back(field);
    }
    int shift = record.width;
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        RecordField& field = record.fields[i];
        shift -= field.width;
        field.shift = shift;
        if (static_cast<uint64_t>(field.initial) & ~(field.mask() >> shift))
            fail(Msg::ValueOutOfRange);
        define(*field.symbol, SymbolKind::Constant, shift, -1, 0);
        field.symbol->record = &record;
        field.symbol->record_field = static_cast<int>(i);
    }
    record.size = record.width <= 8 ? 1 : record.width <= 16 ? 2 : 4;
    name.type = record.size;
}

uint64_t Assembler::record_value(const RecordType& record, std::span<const Token> t) {
    // <v1, , v3>: a blank keeps the field's default.
    if (is_end(t) || !t[0].is('<'))
        fail(Msg::SyntaxError);
    std::size_t close = t.size();
    while (close > 1 && !t[close - 1].is('>'))
        --close;
    if (close <= 1 || !is_end(t.subspan(close)))
        fail(Msg::SyntaxError);
    const auto inside = t.subspan(1, close - 2);
    std::vector<std::span<const Token>> values;
    if (!is_end(inside))
        values = split_commas(inside);
    if (values.size() > record.fields.size())
        fail(Msg::TooManyInitialValues);
    uint64_t packed = 0;
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        const RecordField& field = record.fields[i];
        uint64_t v = static_cast<uint64_t>(field.initial);
        if (i < values.size() && !is_end(values[i])) {
            const Value given = evaluate(values[i]);
            if (!given.is_constant())
                fail(Msg::ConstantExpected);
            v = static_cast<uint64_t>(given.number);
        }
        if (v & ~(field.mask() >> field.shift))
            fail(Msg::ValueOutOfRange);
        packed |= v << field.shift;
    }
    return packed;
}

void Assembler::record_instance(Symbol* name, RecordType& record, std::span<const Token> rest) {
    if (module_.struct_def())
        fail(Msg::DirectiveIllegalInStructure);
    if (is_end(rest))
        fail(Msg::OperandExpected);
    if (name) {
        module_.need_segment();
        define(*name, SymbolKind::Variable, module_.pc(), module_.current_segment(), record.size);
    }
    auto bytes_of = [&](uint64_t v) {
        DataPiece piece;
        for (int i = 0; i < record.size; ++i)
            piece.bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return piece;
    };
    std::vector<DataPiece> pieces;
    for (auto item : split_commas(rest)) {
        // count DUP (<...>)
        std::size_t dup = 0;
        while (dup < item.size() && !item[dup].is_word("DUP"))
            ++dup;
        if (dup == item.size()) {
            pieces.push_back(bytes_of(record_value(record, item)));
            continue;
        }
        const Value count = evaluate(item.subspan(0, dup));
        if (!count.is_constant() || count.undefined || count.number < 0 || count.number > 0xFFFF)
            fail(Msg::IllegalDupCount);
        auto body = item.subspan(dup + 1);
        if (body.size() < 2 || !body[0].is('(') || !body[body.size() - 1].is(')'))
            fail(Msg::SyntaxError);
        DataPiece repeated;
        repeated.kind = DataPiece::Kind::Dup;
        repeated.count = static_cast<uint32_t>(count.number);
        repeated.inner.push_back(bytes_of(record_value(record, body.subspan(1, body.size() - 2))));
        pieces.push_back(std::move(repeated));
    }
    if (name) {
        name->length = !pieces.empty() && pieces[0].kind == DataPiece::Kind::Dup
                           ? static_cast<int>(pieces[0].count)
                           : 1;
        name->data_size = total_size(pieces);
    }
    emit_pieces(pieces, record.size);
}

std::optional<int64_t> record_operator(const Symbol& s, bool mask) {
    if (!s.record)
        return std::nullopt;
    if (s.record_field < 0)
        return mask ? static_cast<int64_t>(s.record->mask()) : s.record->width;
    const RecordField& field = s.record->fields[static_cast<std::size_t>(s.record_field)];
    return mask ? static_cast<int64_t>(field.mask()) : field.width;
}

} // namespace velkor::mk
