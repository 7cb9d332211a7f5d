// The module as the statements build it during a pass (see symbol_model.h), and the symbol
// table's index.
#include "mk/model/symbol_model.h"

#include "mk/asm_error.h"
#include "mk/lexer.h"

#include <algorithm>
#include <string>

namespace velkor::mk {

namespace {

// The hidden name of the n-th @@: label of a pass; no name a program can write.
std::string anonymous_label_name(int n) {
    return "@@ " + std::to_string(n);
}

} // namespace

void SymbolModel::start_pass() {
    current_segment_ = -1;
    segment_stack_.clear();
    assume_ = {};
    struct_def_ = nullptr;
    anonymous_labels_ = 0;
    ++text_generation_;
    symbols_.set_case_sensitive(false);
    for (auto& s : symbols_.all())
        s.defined_this_pass = false;
    for (auto& s : segments_) {
        s.pc = 0;
        s.length = 0;
        s.declared_this_pass = false;
        s.grouped_this_pass = false;
    }
    for (auto& g : groups_)
        g.segments.clear();
}

StructType& SymbolModel::add_struct(Symbol& s) {
    StructType& type = structs_.emplace_back();
    type.symbol = &s;
    s.structure = &type;
    return type;
}

RecordType& SymbolModel::add_record(Symbol& s) {
    RecordType& type = records_.emplace_back();
    type.symbol = &s;
    s.record = &type;
    return type;
}

void SymbolModel::enter_segment(int index) {
    segment_stack_.push_back(current_segment_);
    current_segment_ = index;
}

void SymbolModel::leave_segment() {
    current_segment_ = segment_stack_.empty() ? -1 : segment_stack_.back();
    if (!segment_stack_.empty())
        segment_stack_.pop_back();
}

Segment& SymbolModel::need_segment() {
    if (current_segment_ < 0)
        fail(Msg::MustBeInSegmentBlock);
    return segment(current_segment_);
}

void SymbolModel::advance_with_checks(uint32_t bytes) {
    Segment& s = need_segment();
    const uint64_t end = uint64_t{s.pc} + bytes;
    if (end > 0x10000) {
        s.pc = static_cast<uint32_t>(end & 0xFFFF);
        s.length = 0x10000;
        fail(Msg::ValueOutOfRange);
    }
    s.pc = static_cast<uint32_t>(end);
    s.length = std::max(s.length, s.pc);
}

void SymbolModel::begin_struct(StructType& type) {
    struct_def_ = &type;
    struct_def_->fields.clear();
    struct_offset_ = 0;
}

Symbol& SymbolModel::new_anonymous_label() {
    return symbols_.get(anonymous_label_name(anonymous_labels_++));
}

Symbol* SymbolModel::nearest_anonymous_label(char letter, int pass) {
    const char which = ascii_upper(letter);
    if (which != 'B' && which != 'F')
        return nullptr;
    const int n = which == 'B' ? anonymous_labels_ - 1 : anonymous_labels_;
    const std::string shown = which == 'B' ? "@B" : "@F";
    if (n < 0)
        fail(Msg::SymbolNotDefined, shown);
    Symbol& label = symbols_.get(anonymous_label_name(n));
    if (label.kind == SymbolKind::Undefined && pass > 1)
        fail(Msg::SymbolNotDefined, shown);
    return &label;
}

Symbol& SymbolModel::alias_chain_end(Symbol& s, int radix) {
    std::vector<Symbol*> path;
    std::vector<Token> tokens;
    Symbol* at = &s;
    while (at->alias_generation != text_generation_) {
        tokenize(at->text, radix, tokens);
        Symbol* next = tokens.size() == 2 && tokens[0].kind == TokenKind::Name
                           ? symbols_.find(tokens[0].text)
                           : nullptr;
        if (at->on_alias_path) {
            for (Symbol* p : path)
                p->on_alias_path = false;
            fail(Msg::CircularEquChain);
        }
        at->on_alias_path = true;
        path.push_back(at);
        if (!next || next->kind != SymbolKind::Text)
            break;
        at = next;
    }
    Symbol* end = at->alias_generation == text_generation_ ? at->alias_end : at;
    for (Symbol* p : path) {
        p->on_alias_path = false;
        p->alias_end = end;
        p->alias_generation = text_generation_;
    }
    return *end;
}

Symbol& SymbolTable::get(std::string_view name) {
    // The name's hash and packed letters are those of the name it is stored under (upper case
    // or as written), so a new symbol's slot reuses them.
    const bool exact = compares_exactly(name);
    const uint64_t first_eight = text::packed_upper(name);
    const std::size_t hash = hash_of(name, first_eight, exact);
    if (Symbol* s = probe(hash, first_eight, [&](const std::string& stored) {
            return same_name(stored, name, exact);
        }))
        return *s;
    if ((symbols_.size() + 1) * 2 > slots_.size())
        grow_index();
    symbols_.emplace_back();
    Symbol& s = symbols_.back();
    s.name = exact ? std::string(name) : to_upper(name);
    place(Slot{hash, first_eight, &s});
    return s;
}

Symbol* SymbolTable::find_long_or_exact(std::string_view name, uint64_t first_eight) const {
    const bool exact = compares_exactly(name);
    return probe(hash_of(name, first_eight, exact), first_eight,
                 [&](const std::string& stored) { return same_name(stored, name, exact); });
}

void SymbolTable::set_case_sensitive(bool on) {
    if (on == case_sensitive_)
        return;
    case_sensitive_ = on;
    rebuild_index(slots_.size());
}

void SymbolTable::rebuild_index(std::size_t slot_count) {
    slots_.assign(slot_count, Slot{});
    mask_ = slot_count == 0 ? 0 : slot_count - 1;
    for (Symbol& s : symbols_)
        insert(&s);
}

// The slots move to a table twice as large with the hashes they have. Walking the old table
// from an empty slot meets every probe chain from its start, so names that share a hash keep
// the order they were made in, and the one found first stays the same.
void SymbolTable::grow_index() {
    if (slots_.empty()) {
        rebuild_index(64);
        return;
    }
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    const std::size_t old_mask = old.size() - 1;
    std::size_t start = 0;
    while (old[start].symbol) // the table is never more than half full
        ++start;
    for (std::size_t k = 0; k < old.size(); ++k)
        if (const Slot& slot = old[(start + k) & old_mask]; slot.symbol)
            place(slot);
}

void SymbolTable::insert(Symbol* s) {
    const uint64_t first_eight = text::packed_upper(s->name);
    place(Slot{hash_of(s->name, first_eight, compares_exactly(s->name)), first_eight, s});
}

void SymbolTable::place(const Slot& slot) {
    std::size_t i = slot.hash & mask_;
    while (slots_[i].symbol)
        i = (i + 1) & mask_;
    slots_[i] = slot;
}

} // namespace velkor::mk
