// Symbols, segments, groups and structures as the assembler knows them during a pass. Names are
// case-insensitive and stored in upper case, as the object file carries them, until OPTION
// CASEMAP:NONE makes them case-sensitive and kept as written; the assembler's own @ names stay
// case-insensitive either way. Labels defined inside a PROC are as global as any other (the
// MASM 5.1 rule).
#pragma once

#include "mk/lexer.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velkor::mk {

// TYPE values of code labels, as the classic assembler reports them.
constexpr int kTypeNear = 0xFFFF;
constexpr int kTypeFar = 0xFFFE;

enum class SymbolKind : uint8_t {
    Undefined,
    Label,    // code label or PROC (type near/far)
    Variable, // data (type = unit size or structure size)
    Constant, // EQU or = number
    Text,     // EQU whose value is text (alias, register, expression with forward parts)
    Segment,
    Group,
    Extern,
    Struct,
    Field,
    Record, // RECORD type; its fields are Constants (their shift count) that know their record
};

struct StructType;
struct RecordType;

struct Symbol {
    std::string name;
    SymbolKind kind = SymbolKind::Undefined;
    int64_t value = 0;      // offset or constant
    int segment = -1;       // Label/Variable: its segment; Segment: own index; Extern: segment
                            // of the EXTRN (-1 outside)
    int type = 0;           // 1 2 4 8 10, structure size, kTypeNear, kTypeFar; Extern: declared
    int length = 1;         // LENGTH
    uint64_t data_size = 0; // SIZEOF: bytes of the whole data definition
    int index = -1;         // Segment/Group/Extern/Struct: index in its table
    StructType* structure = nullptr; // Variable of a structure type, or Struct itself
    RecordType* record = nullptr;    // a RECORD, or one of its fields
    int record_field = -1;           // which field of record, -1 for the record itself
    std::string text;                // Text equate
    bool redefinable = false;        // defined with '='
    bool signed_data = false;        // SBYTE, SWORD, SDWORD: compared as signed by .IF
    bool is_public = false;
    bool defined_this_pass = false;
    bool defined_ever = false;
    int defined_seq = 0; // statement number of the definition (forward-reference test)
    int defined_line = 0;
    // Text: the last text equate of the alias chain from here (EQU of one name that is itself a
    // text equate), valid while alias_generation is the assembler's text generation.
    Symbol* alias_end = nullptr;
    uint64_t alias_generation = 0;
    bool on_alias_path = false; // met while following an alias chain: met again, a cycle
    bool expanding = false;     // its text is being evaluated: met again inside, a cycle
    bool folded = false;        // a forward EQU's text that became its number after a pass
    // The name was found to be no reserved word for the processor levels below this number
    // (0: not asked yet). A later processor only adds mnemonics, so the answer holds for the
    // levels below the one it was asked at; the name's letters, and so the answer, never change.
    uint8_t free_as_name_below = 0;
};

struct CaseInsensitiveHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        return of(s, text::packed_upper(s));
    }
    // Eight letters at a time, brought to upper case together: names are hashed at every use.
    // first_eight is text::packed_upper(s), which the symbol table has at hand already.
    static std::size_t of(std::string_view s, uint64_t first_eight) noexcept {
        uint64_t h = start(s.size(), first_eight);
        s.remove_prefix(s.size() < 8 ? s.size() : 8);
        for (; s.size() >= 8; s.remove_prefix(8)) {
            uint64_t chunk = 0;
            std::memcpy(&chunk, s.data(), 8);
            h = (h ^ text::upper_case_bytes(chunk)) * kMix;
        }
        if (!s.empty())
            h = (h ^ text::packed_upper(s)) * kMix;
        return finish(h);
    }
    // The same for a name of eight letters or fewer, whose first_eight are all of it.
    static std::size_t of_short(std::size_t size, uint64_t first_eight) noexcept {
        return finish(start(size, first_eight));
    }

private:
    static constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
    static uint64_t start(std::size_t size, uint64_t first_eight) noexcept {
        return (size * kMix ^ first_eight) * kMix;
    }
    static std::size_t finish(uint64_t h) noexcept {
        return static_cast<std::size_t>(h ^ (h >> 32)); // the table indexes by the low bits
    }
};
struct CaseInsensitiveEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (ascii_upper(a[i]) != ascii_upper(b[i]))
                return false;
        return true;
    }
};

// Open addressing keyed by the case-insensitive hash: lookups are the assembler's hottest path.
// Each slot keeps its name's first eight letters packed in upper case, so that most names are
// told apart, or found equal, by one comparison of numbers.
class SymbolTable {
public:
    Symbol* find(std::string_view name) const {
        const uint64_t first_eight = text::packed_upper(name);
        if (name.size() > 8 || compares_exactly(name))
            return find_long_or_exact(name, first_eight);
        // Most names: the packed letters and the length are the whole name.
        return probe(CaseInsensitiveHash::of_short(name.size(), first_eight), first_eight,
                     [&](const std::string& stored) { return stored.size() == name.size(); });
    }
    // Switches between case-insensitive names (the default) and case-sensitive ones; the
    // symbols made so far keep their names and are found under the new rule.
    void set_case_sensitive(bool on);
    bool case_sensitive() const { return case_sensitive_; }
    // The symbol, created Undefined when new.
    Symbol& get(std::string_view name);
    std::deque<Symbol>& all() { return symbols_; }
    const std::deque<Symbol>& all() const { return symbols_; }
    std::size_t size() const { return symbols_.size(); }

private:
    struct Slot {
        std::size_t hash = 0;
        uint64_t first_eight = 0; // text::packed_upper of the name
        Symbol* symbol = nullptr;
    };
    bool compares_exactly(std::string_view name) const {
        return case_sensitive_ && !name.empty() && name[0] != '@';
    }
    static std::size_t hash_of(std::string_view name, uint64_t first_eight, bool exact) {
        return exact ? std::hash<std::string_view>{}(name)
                     : CaseInsensitiveHash::of(name, first_eight);
    }
    // The symbol in the chain from hash whose first eight letters are first_eight and whose
    // name same_rest accepts.
    template <typename SameRest>
    Symbol* probe(std::size_t hash, uint64_t first_eight, SameRest same_rest) const {
        if (slots_.empty())
            return nullptr;
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (!slot.symbol)
                return nullptr;
            if (slot.hash == hash && slot.first_eight == first_eight &&
                same_rest(slot.symbol->name))
                return slot.symbol;
        }
    }
    Symbol* find_long_or_exact(std::string_view name, uint64_t first_eight) const;
    // Names whose first eight letters are alike in upper case: the same name when they are
    // as long and the letters after the eighth match too.
    static bool same_name(std::string_view stored, std::string_view name, bool exact) {
        if (exact)
            return stored == name;
        return stored.size() == name.size() &&
               (name.size() <= 8 || CaseInsensitiveEqual{}(stored.substr(8), name.substr(8)));
    }
    void insert(Symbol* s);
    void place(const Slot& slot);
    void grow_index();
    void rebuild_index(std::size_t slot_count);
    bool case_sensitive_ = false;
    std::deque<Symbol> symbols_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

enum class Combine : uint8_t { Private, Public, Stack, Common, Memory, At };

struct Segment {
    Symbol* symbol = nullptr;
    int align = 16; // 1 2 16 256
    Combine combine = Combine::Private;
    int64_t at_frame = 0;
    std::string class_name;
    int group = -1;                 // kept from the last pass until this pass's GROUP line
    bool grouped_this_pass = false; // (a use before that line must see the group too)
    uint32_t pc = 0;
    uint32_t length = 0; // highest offset reached
    bool declared_this_pass = false;
};

struct Group {
    Symbol* symbol = nullptr;
    std::vector<int> segments;
};

struct StructField {
    Symbol* symbol = nullptr;
    uint32_t offset = 0;
    int unit = 1;      // DB 1, DW 2 ...
    uint32_t size = 0; // bytes of the field
    bool is_string = false;
    std::vector<uint8_t> initial;
};

struct StructType {
    Symbol* symbol = nullptr;
    std::vector<StructField> fields;
    uint32_t size = 0;
};

// A RECORD: bit fields packed from the high end of its width down to bit 0.
struct RecordField {
    Symbol* symbol = nullptr;
    int width = 0;
    int shift = 0; // bit position of the field's lowest bit
    int64_t initial = 0;
    uint64_t mask() const { return ((uint64_t{1} << width) - 1) << shift; }
};

struct RecordType {
    Symbol* symbol = nullptr;
    std::vector<RecordField> fields;
    int width = 0; // bits of all fields
    int size = 1;  // bytes of an instance: 1, 2 or 4
    uint64_t mask() const { return width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }
};

// MASK (mask true) or WIDTH of a record or record field; nullopt for other symbols.
std::optional<int64_t> record_operator(const Symbol& s, bool mask);

} // namespace velkor::mk
