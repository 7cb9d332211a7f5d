// The module as the statements build it during a pass: the symbol table, the segments, groups,
// external names, structure and record types, where the next bytes go (the open segment and
// the ones it interrupted, or the structure being defined), the ASSUMEs, and the @@: labels.
// start_pass() forgets what a pass defines but keeps what the last pass learned (each symbol's
// last definition, each segment's group), which later passes use for forward references.
#pragma once

#include "mk/model/symbols.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

namespace velkor::mk {

class SymbolModel {
public:
    void start_pass();

    SymbolTable& symbols() { return symbols_; }
    const SymbolTable& symbols() const { return symbols_; }
    std::vector<Segment>& segments() { return segments_; }
    const std::vector<Segment>& segments() const { return segments_; }
    Segment& segment(int index) { return segments_[static_cast<std::size_t>(index)]; }
    const Segment& segment(int index) const { return segments_[static_cast<std::size_t>(index)]; }
    std::vector<Group>& groups() { return groups_; }
    const std::vector<Group>& groups() const { return groups_; }
    Group& group(int index) { return groups_[static_cast<std::size_t>(index)]; }
    const Group& group(int index) const { return groups_[static_cast<std::size_t>(index)]; }
    std::vector<Symbol*>& externs() { return externs_; }
    const std::vector<Symbol*>& externs() const { return externs_; }
    // A new STRUC or RECORD type named by s (kept across passes, like the symbol).
    StructType& add_struct(Symbol& s);
    RecordType& add_record(Symbol& s);
    bool has_user_types() const { return !structs_.empty() || !records_.empty(); }

    // The segment the next bytes go to, -1 outside any.
    int current_segment() const { return current_segment_; }
    uint32_t pc() const { return current_segment_ >= 0 ? segment(current_segment_).pc : 0; }
    // Opens a segment inside the current one; leave_segment() returns to that one.
    void enter_segment(int index);
    void leave_segment();
    // The open segment; outside any, an error.
    Segment& need_segment();
    // Moves the open segment's offset on by bytes (an error past 64K, where it wraps). Every
    // statement that makes bytes comes here: a move within a segment is done in line.
    void advance(uint32_t bytes) {
        if (current_segment_ >= 0) {
            Segment& s = segment(current_segment_);
            const uint64_t end = uint64_t{s.pc} + bytes;
            if (end <= 0x10000) {
                s.pc = static_cast<uint32_t>(end);
                s.length = std::max(s.length, s.pc);
                return;
            }
        }
        advance_with_checks(bytes);
    }
    // The segments interrupted by the current one, outermost first.
    const std::vector<int>& interrupted_segments() const { return segment_stack_; }

    // The STRUC being defined, nullptr outside one, and the offset within it.
    StructType* struct_def() const { return struct_def_; }
    uint32_t struct_offset() const { return struct_offset_; }
    void begin_struct(StructType& type);
    void end_struct() { struct_def_ = nullptr; }
    void set_struct_offset(uint32_t offset) { struct_offset_ = offset; }

    // ASSUME: the segment or group each segment register stands for (ES CS SS DS FS GS, by
    // register code), nullptr for NOTHING.
    std::array<Symbol*, 6>& assumes() { return assume_; }
    const std::array<Symbol*, 6>& assumes() const { return assume_; }

    // Counts changes of any symbol's text or text-ness, which end remembered alias chains.
    uint64_t text_generation() const { return text_generation_; }
    void texts_changed() { ++text_generation_; }
    // The text equate whose text stands for s: s itself, or the last of the chain of equates
    // naming one another (A EQU B, B EQU C ...), followed without recursion and remembered.
    // The texts are read in the given radix.
    Symbol& alias_chain_end(Symbol& s, int radix);

    // The next @@: label of the pass.
    Symbol& new_anonymous_label();
    // @B and @F: the nearest @@: label before and after this line; nullptr for other names.
    // In passes after the first, a label not found is an error.
    // Every name in an expression is asked: the others are turned away in line.
    Symbol* anonymous_label_reference(std::string_view name, int pass) {
        return name.size() == 2 && name[0] == '@' ? nearest_anonymous_label(name[1], pass)
                                                  : nullptr;
    }

private:
    void advance_with_checks(uint32_t bytes);
    // @B or @F by its letter (B or F in either case); nullptr for another letter.
    Symbol* nearest_anonymous_label(char which, int pass);

    SymbolTable symbols_;
    std::vector<Segment> segments_;
    std::vector<Group> groups_;
    std::vector<Symbol*> externs_;
    std::deque<StructType> structs_;
    std::deque<RecordType> records_;
    int current_segment_ = -1;
    std::vector<int> segment_stack_;
    StructType* struct_def_ = nullptr;
    uint32_t struct_offset_ = 0;
    std::array<Symbol*, 6> assume_{};
    uint64_t text_generation_ = 1;
    int anonymous_labels_ = 0; // @@: labels met so far in this pass
};

} // namespace velkor::mk
