// What the listing needs, gathered while a pass runs (see listing_recorder.h).
#include "mk/listing/listing_recorder.h"

#include "text/text.h"

#include <algorithm>

namespace velkor::mk {

namespace {

// A row shows this many values at most, however much a line emits (a long string, a big DUP
// of relocations): the listing stays readable and its size bounded.
constexpr std::size_t kMaxItemsPerLine = 64;
constexpr std::size_t kMaxBytesPerLine = 64;
constexpr std::size_t kMaxPageText = 60;

std::size_t fixup_width(omf::Location location) {
    switch (location) {
    case omf::Location::LowByte:
    case omf::Location::HighByte:
        return 1;
    case omf::Location::Offset:
    case omf::Location::Base:
    case omf::Location::LoaderOffset:
        return 2;
    case omf::Location::Pointer:
    case omf::Location::Offset32:
    case omf::Location::LoaderOffset32:
        return 4;
    case omf::Location::Pointer48:
        return 6;
    }
    return 2;
}

bool add_item(ListingLine& line, ListingItem item) {
    if (line.items.size() >= kMaxItemsPerLine) {
        line.items_cut = true;
        return false;
    }
    line.items.push_back(std::move(item));
    return true;
}

ListingItem value_item(std::span<const uint8_t> bytes, ListingItem::Mark mark = {},
                       bool segment_value = false) {
    ListingItem item;
    item.mark = mark;
    item.segment_value = segment_value;
    item.bytes.assign(bytes.begin(), bytes.end());
    return item;
}

// Splits emitted bytes into the values a row shows: each fixup's field with its mark (a far
// pointer as offset and segment), each instruction operand field, else units of the data size.
void add_values(ListingLine& line, std::span<const uint8_t> bytes,
                std::span<const PendingFixup> fixups, int unit,
                std::span<const x86::Field> fields) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t width = 1;
        const auto fixup = std::find_if(fixups.begin(), fixups.end(),
                                        [&](const PendingFixup& f) { return f.offset == i; });
        const auto field = std::find_if(fields.begin(), fields.end(), [&](const x86::Field& f) {
            return f.position >= 0 && static_cast<std::size_t>(f.position) == i && f.width >= 2;
        });
        bool added = true;
        if (fixup != fixups.end() && i + fixup_width(fixup->location) <= bytes.size()) {
            width = fixup_width(fixup->location);
            const auto mark = fixup->target == omf::Target::External
                                  ? ListingItem::Mark::External
                                  : ListingItem::Mark::Relocatable;
            const bool pointer = fixup->location == omf::Location::Pointer ||
                                 fixup->location == omf::Location::Pointer48;
            if (pointer) {
                // The offset part, then the segment the linker fills; the mark goes last.
                added = add_item(line, value_item(bytes.subspan(i, width - 2))) &&
                        add_item(line, value_item(bytes.subspan(i + width - 2, 2), mark, true));
            } else {
                added = add_item(line, value_item(bytes.subspan(i, width), mark,
                                                  fixup->location == omf::Location::Base));
            }
        } else {
            if (field != fields.end() && i + field->width <= bytes.size())
                width = field->width;
            else if (unit > 1 && i + static_cast<std::size_t>(unit) <= bytes.size())
                width = static_cast<std::size_t>(unit);
            added = add_item(line, value_item(bytes.subspan(i, width)));
        }
        if (!added)
            return;
        i += width;
    }
}

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// The text after a directive word on the line (TITLE text, SUBTTL text).
std::string text_after_word(std::string_view line, std::string_view word) {
    const auto at = to_upper(line).find(word);
    if (at == std::string::npos)
        return {};
    return std::string(trimmed(line.substr(at + word.size())).substr(0, kMaxPageText));
}

bool places_nothing(Directive d) {
    switch (d) {
    case Directive::Equ:
    case Directive::Group:
    case Directive::Struc:
    case Directive::Record:
    case Directive::Assume:
    case Directive::Public:
    case Directive::Extrn:
    case Directive::End:
    case Directive::Name:
    case Directive::Title:
    case Directive::Subttl:
    case Directive::Page:
    case Directive::Comment:
    case Directive::Radix:
    case Directive::Cpu8086:
    case Directive::Cpu186:
    case Directive::Cpu286:
    case Directive::Cpu386:
    case Directive::Coprocessor:
    case Directive::Listing:
    case Directive::Model:
    case Directive::Option:
    case Directive::Dosseg:
    case Directive::IncludeLib:
    case Directive::Echo:
    case Directive::TextEqu:
        return true;
    default:
        return false;
    }
}

} // namespace

void ListingRecorder::reset(bool may_be_last_pass) {
    recording_ = wanted_ && may_be_last_pass;
    lines_.clear();
    line_ = nullptr;
    controls_ = {};
}

void ListingRecorder::record_line(const SourceLine& line, const std::string& file,
                                  const SourceStack& source, const Place& place) {
    ListingLine& l = lines_.emplace_back();
    l.line = line.number;
    l.file = file;
    l.text = std::string(line.text);
    l.include_level = source.include_level();
    l.expansion_level = source.expansion_level();
    l.listed = controls_.on;
    l.macros = controls_.macros;
    // Tentative: a line that never reaches the statement parser (IF, INCLUDE, a COMMENT block)
    // loses its offset when the next line begins.
    const std::string_view statement_text = trimmed(line.text);
    if (!statement_text.empty() && statement_text.front() != ';') {
        l.in_structure = place.in_structure;
        l.segment = place.segment;
        l.offset = place.offset;
    }
    line_ = &l;
}

void ListingRecorder::false_block_line() {
    if (line_ && !controls_.false_blocks)
        line_->listed = false;
}

void ListingRecorder::record_directive(const DirectiveInfo& info, std::string_view line_text) {
    if (info.directive == Directive::Listing) {
        const std::string_view w = info.word;
        if (w == ".LIST" || w == ".XLIST")
            controls_.on = w == ".LIST";
        else if (w == ".LALL")
            controls_.macros = MacroListing::All;
        else if (w == ".SALL")
            controls_.macros = MacroListing::None;
        else if (w == ".XALL")
            controls_.macros = MacroListing::CodeOnly;
        else if (w == ".LFCOND" || w == ".SFCOND")
            controls_.false_blocks = w == ".LFCOND";
        else if (w == ".TFCOND")
            controls_.false_blocks = !controls_.false_blocks;
        if (line_) // .XLIST itself is not listed, .LIST is
            line_->listed = controls_.on;
    }
    if (!line_)
        return;
    ListingLine& l = *line_;
    if (places_nothing(info.directive))
        without_offset(l);
    switch (info.directive) {
    case Directive::Segment:
    case Directive::SimplifiedSegment:
        opens_segment_ = true;
        break;
    case Directive::Title:
        l.page_control = PageControl::Title;
        l.page_text = text_after_word(line_text, "TITLE");
        break;
    case Directive::Subttl:
        l.page_control = PageControl::Subtitle;
        l.page_text = text_after_word(line_text, "SUBTTL");
        break;
    default:
        break;
    }
}

void ListingRecorder::page(PageControl control, int lines, int width) {
    if (!line_)
        return;
    line_->page_control = control;
    line_->page_lines = lines;
    line_->page_width = width;
}

void ListingRecorder::procedure_end(const Symbol& procedure, uint32_t length) {
    controls_.procedure_lengths[&procedure] = length;
}

void ListingRecorder::equate(const Symbol& s) {
    if (!line_)
        return;
    without_offset(*line_);
    if (s.kind == SymbolKind::Text)
        line_->equated_text = s.text;
    else
        line_->equated_number = s.value;
}

void ListingRecorder::record_bytes(std::span<const uint8_t> bytes,
                                   std::span<const PendingFixup> fixups) {
    ListingLine& l = *line_;
    if (l.bytes.size() < kMaxBytesPerLine)
        l.bytes.insert(l.bytes.end(), bytes.begin(),
                       bytes.begin() + static_cast<std::ptrdiff_t>(std::min(
                                           bytes.size(), kMaxBytesPerLine - l.bytes.size())));
    if (!structure_shown_)
        add_values(l, bytes, fixups, unit_, fields_);
}

void ListingRecorder::data_piece(const DataPiece& piece, int unit) {
    if (!line_)
        return;
    ListingLine& l = *line_;
    switch (piece.kind) {
    case DataPiece::Kind::Bytes:
        add_values(l, piece.bytes, piece.fixups, unit, {});
        break;
    case DataPiece::Kind::Gap: {
        ListingItem unknown;
        unknown.kind = ListingItem::Kind::Unknown;
        unknown.count = piece.gap;
        add_item(l, std::move(unknown));
        break;
    }
    case DataPiece::Kind::Dup: {
        ListingItem open;
        open.kind = ListingItem::Kind::DupOpen;
        open.count = piece.count;
        if (!add_item(l, std::move(open)))
            return;
        for (const auto& inner : piece.inner)
            data_piece(inner, unit);
        // Past the cap too: the brackets stay balanced.
        ListingItem close;
        close.kind = ListingItem::Kind::DupClose;
        l.items.push_back(std::move(close));
        break;
    }
    }
}

ListingTables ListingRecorder::tables(const SymbolModel& module) const {
    const auto& segments = module.segments();
    ListingTables tables;
    auto segment_name = [&](int index) {
        return index >= 0 && static_cast<std::size_t>(index) < segments.size()
                   ? segments[static_cast<std::size_t>(index)].symbol->name
                   : std::string();
    };
    for (const auto& s : segments) {
        ListedSegment listed;
        listed.name = s.symbol->name;
        listed.length = s.length;
        listed.align = s.align;
        listed.class_name = s.class_name;
        switch (s.combine) {
        case Combine::Private:
            listed.combine = "NONE";
            break;
        case Combine::Public:
            listed.combine = "PUBLIC";
            break;
        case Combine::Stack:
            listed.combine = "STACK";
            break;
        case Combine::Common:
            listed.combine = "COMMON";
            break;
        case Combine::Memory:
            listed.combine = "MEMORY";
            break;
        case Combine::At:
            listed.combine = "AT " + text::hex(static_cast<uint64_t>(s.at_frame) & 0xFFFF, 4);
            break;
        }
        tables.segments.push_back(std::move(listed));
    }
    for (const auto& g : module.groups())
        tables.groups.push_back(ListedGroup{g.symbol->name, g.segments});
    for (const Symbol& s : module.symbols().all()) {
        ListedSymbol listed;
        listed.name = s.name;
        listed.value = s.value;
        listed.type = s.type;
        listed.length = s.length;
        listed.is_public = s.is_public;
        switch (s.kind) {
        case SymbolKind::Label: {
            const auto procedure = controls_.procedure_lengths.find(&s);
            const bool far = s.type == kTypeFar;
            if (procedure == controls_.procedure_lengths.end()) {
                listed.kind = far ? ListedSymbol::Kind::FarLabel : ListedSymbol::Kind::NearLabel;
            } else {
                listed.kind =
                    far ? ListedSymbol::Kind::FarProcedure : ListedSymbol::Kind::NearProcedure;
                listed.length = static_cast<int>(procedure->second);
            }
            listed.segment = segment_name(s.segment);
            break;
        }
        case SymbolKind::Variable:
            listed.kind = ListedSymbol::Kind::Variable;
            listed.segment = segment_name(s.segment);
            if (s.structure)
                listed.type_name = s.structure->symbol->name;
            break;
        case SymbolKind::Constant:
            listed.kind = ListedSymbol::Kind::Number;
            break;
        case SymbolKind::Text:
            listed.kind = ListedSymbol::Kind::Text;
            listed.text = s.text;
            break;
        case SymbolKind::Extern:
            listed.kind = ListedSymbol::Kind::External;
            listed.value = 0;
            break;
        case SymbolKind::Struct:
            listed.kind = ListedSymbol::Kind::Structure;
            listed.value = s.structure ? s.structure->size : 0;
            break;
        default: // segments and groups have their own table; fields belong to structures
            continue;
        }
        tables.symbols.push_back(std::move(listed));
    }
    std::sort(tables.symbols.begin(), tables.symbols.end(),
              [](const ListedSymbol& a, const ListedSymbol& b) { return a.name < b.name; });
    return tables;
}

} // namespace velkor::mk
