// Expressions and operands with MASM's operators and precedence, lowest first:
// SHORT; OR XOR; AND; NOT; EQ NE LT LE GT GE; + -; * / MOD SHL SHR; unary + -; HIGH LOW;
// OFFSET SEG TYPE THIS LENGTH SIZE and PTR; ':' (segment override); '.' (field); then
// primaries with brackets and indexing (table[bx], [bx][si]).
#include "mk/expression/expression_evaluator.h"

#include "mk/asm_error.h"
#include "x86/registers.h"

#include <algorithm>
#include <array>

namespace velkor::mk {

namespace {

constexpr int kMaxDepth = 200;
constexpr int kMaxTextDepth = 32;
constexpr int kMaxTextExpansions = 10000; // per statement

// The words with a meaning in expressions: the operators, then the types.
enum class Keyword : uint8_t {
    None,
    Mod,
    Shl,
    Shr,
    And,
    Or,
    Xor,
    Not,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Ptr,
    Seg,
    Offset,
    Type,
    This,
    Short,
    High,
    Low,
    Dup,
    Length,
    Size,
    Mask,
    Width,
    LengthOf,
    SizeOf,
    Byte,
    Word,
    Dword,
    Fword,
    Qword,
    Tbyte,
    Sbyte,
    Sword,
    Sdword,
    Near,
    Far
};
constexpr auto kFirstTypeKeyword = Keyword::Byte;

struct KeywordSpelling {
    std::string_view word;
    Keyword keyword;
    int type; // type words: the size, kTypeNear or kTypeFar
};
constexpr KeywordSpelling kKeywords[] = {
    {"MOD", Keyword::Mod, 0},
    {"SHL", Keyword::Shl, 0},
    {"SHR", Keyword::Shr, 0},
    {"AND", Keyword::And, 0},
    {"OR", Keyword::Or, 0},
    {"XOR", Keyword::Xor, 0},
    {"NOT", Keyword::Not, 0},
    {"EQ", Keyword::Eq, 0},
    {"NE", Keyword::Ne, 0},
    {"LT", Keyword::Lt, 0},
    {"LE", Keyword::Le, 0},
    {"GT", Keyword::Gt, 0},
    {"GE", Keyword::Ge, 0},
    {"PTR", Keyword::Ptr, 0},
    {"SEG", Keyword::Seg, 0},
    {"OFFSET", Keyword::Offset, 0},
    {"TYPE", Keyword::Type, 0},
    {"THIS", Keyword::This, 0},
    {"SHORT", Keyword::Short, 0},
    {"HIGH", Keyword::High, 0},
    {"LOW", Keyword::Low, 0},
    {"DUP", Keyword::Dup, 0},
    {"LENGTH", Keyword::Length, 0},
    {"SIZE", Keyword::Size, 0},
    {"MASK", Keyword::Mask, 0},
    {"WIDTH", Keyword::Width, 0},
    {"LENGTHOF", Keyword::LengthOf, 0},
    {"SIZEOF", Keyword::SizeOf, 0},
    {"BYTE", Keyword::Byte, 1},
    {"WORD", Keyword::Word, 2},
    {"DWORD", Keyword::Dword, 4},
    {"FWORD", Keyword::Fword, 6},
    {"QWORD", Keyword::Qword, 8},
    {"TBYTE", Keyword::Tbyte, 10},
    {"SBYTE", Keyword::Sbyte, 1},
    {"SWORD", Keyword::Sword, 2},
    {"SDWORD", Keyword::Sdword, 4},
    {"NEAR", Keyword::Near, kTypeNear},
    {"FAR", Keyword::Far, kTypeFar},
};
static_assert(std::size(kKeywords) == static_cast<std::size_t>(Keyword::Far));
constexpr std::size_t kLongestKeyword = 8;

using text::packed_upper;

// Every name in an expression is classified: the packed name is hashed to the one slot its
// keyword could be in and compared once. The multiplier is the first one found that gives
// each keyword a slot of its own.
class KeywordTable {
public:
    constexpr KeywordTable() {
        for (uint64_t candidate = 1;; ++candidate) {
            multiplier_ = candidate * 0x9E3779B97F4A7C15ull | 1;
            slots_ = {};
            bool distinct = true;
            for (const KeywordSpelling& k : kKeywords) {
                Slot& slot = slots_[slot_of(packed_upper(k.word))];
                if (slot.keyword != Keyword::None)
                    distinct = false;
                slot = {packed_upper(k.word), static_cast<uint8_t>(k.word.size()), k.keyword};
            }
            if (distinct)
                return;
        }
    }
    constexpr Keyword find(std::string_view w) const {
        if (w.size() < 2 || w.size() > kLongestKeyword)
            return Keyword::None;
        const uint64_t key = packed_upper(w);
        const Slot& slot = slots_[slot_of(key)];
        return slot.key == key && slot.size == w.size() ? slot.keyword : Keyword::None;
    }

private:
    static constexpr int kSlotBits = 7;
    struct Slot {
        uint64_t key = 0;
        uint8_t size = 0; // "OR" and "OR\0" pack alike
        Keyword keyword = Keyword::None;
    };
    constexpr std::size_t slot_of(uint64_t key) const {
        return static_cast<std::size_t>((key * multiplier_) >> (64 - kSlotBits));
    }
    uint64_t multiplier_ = 0;
    std::array<Slot, std::size_t{1} << kSlotBits> slots_{};
};
constexpr KeywordTable kKeywordTable;

Keyword keyword_of(std::string_view word) {
    return kKeywordTable.find(word);
}
bool is_operator_keyword(Keyword k) {
    return k != Keyword::None && k < kFirstTypeKeyword;
}
bool is_type_keyword(Keyword k) {
    return k >= kFirstTypeKeyword;
}
int type_of_keyword(Keyword k) {
    static constexpr auto kTypes = [] {
        std::array<int, std::size(kKeywords) + 1> types{};
        for (const KeywordSpelling& spelling : kKeywords)
            types[static_cast<std::size_t>(spelling.keyword)] = spelling.type;
        return types;
    }();
    return kTypes[static_cast<std::size_t>(k)];
}

bool is_base_register(Register r) {
    return r == Register::BX || r == Register::BP;
}
bool is_index_register(Register r) {
    return r == Register::SI || r == Register::DI;
}
using x86::is_dword_register;

void merge_registers(Value& into, const Value& from) {
    if (from.base_reg != Register::None) {
        // 386 addressing: any doubleword register may index; the second one does.
        const bool second_as_index =
            into.base_reg != Register::None && into.index_reg == Register::None &&
            is_dword_register(into.base_reg) && is_dword_register(from.base_reg);
        if (second_as_index) {
            into.index_reg = from.base_reg;
            into.scale = 1;
        } else if (into.base_reg != Register::None) {
            fail(Msg::MultipleBaseRegisters);
        } else {
            into.base_reg = from.base_reg;
        }
    }
    if (from.index_reg != Register::None) {
        if (into.index_reg != Register::None)
            fail(Msg::MultipleIndexRegisters);
        into.index_reg = from.index_reg;
        into.scale = from.scale;
    }
    if (from.seg_reg != Register::None)
        into.seg_reg = from.seg_reg;
    if (from.frame)
        into.frame = from.frame;
    into.offset = into.offset || from.offset;
}

bool has_registers(const Value& v) {
    return v.base_reg != Register::None || v.index_reg != Register::None;
}

// A doubleword register alone in brackets, which a scale factor may multiply.
bool is_scalable_register(const Value& v) {
    return is_dword_register(v.base_reg) && v.index_reg == Register::None && v.number == 0 &&
           !v.relocatable() && !v.symbol;
}

// [ECX*4]: the register becomes the index, scaled.
Value scaled_index(Value reg, const Value& factor) {
    if (!factor.is_constant() || has_registers(factor))
        fail(Msg::ConstantExpected);
    const int64_t n = factor.number;
    if (n != 1 && n != 2 && n != 4 && n != 8)
        fail(Msg::IllegalScaleFactor);
    reg.index_reg = reg.base_reg;
    reg.base_reg = Register::None;
    reg.scale = static_cast<uint8_t>(n);
    return reg;
}

} // namespace

class ExpressionParser {
public:
    ExpressionParser(ExpressionEvaluator& e, SymbolModel& m, std::span<const Token> t)
        : e_(e), m_(m), t_(t) {}

    Value parse_all() {
        Value v = top();
        if (peek().kind != TokenKind::End) {
            if (peek().kind == TokenKind::Name || peek().kind == TokenKind::Number ||
                peek().kind == TokenKind::String)
                fail(Msg::OperatorExpected);
            fail(Msg::SyntaxError);
        }
        return v;
    }

    // A lone number, string or name (most operands and data items) is parsed without the walk
    // down the operator levels, which would each find no operator and pass the value on.
    // parse_single raises the depth by those levels' guards so that text equates nest as they
    // otherwise do.
    bool is_single() {
        std::size_t n = t_.size();
        if (n > 0 && t_[n - 1].kind == TokenKind::End)
            --n;
        if (n != 1 || e_.expression_depth + kLevelsAbovePrimary >= kMaxDepth)
            return false;
        const TokenKind kind = t_[0].kind;
        if (kind != TokenKind::Number && kind != TokenKind::String && kind != TokenKind::Name)
            return false;
        return !is_operator_keyword(peek_keyword());
    }
    Value parse_single() {
        const Token& t = t_[0];
        if (t.kind == TokenKind::Number && !t.bad_number)
            return number(t); // nothing between it and the top level could fail
        // A name goes straight to name(), past primary's level, which is_single left room for.
        const bool lone_name = t.kind == TokenKind::Name;
        struct Levels {
            int& d;
            const int n;
            Levels(int& depth, int levels) : d(depth), n(levels) { d += n; }
            ~Levels() { d -= n; }
        } levels(e_.expression_depth, kLevelsAbovePrimary + (lone_name ? 1 : 0));
        if (!lone_name)
            return primary();
        const Keyword keyword = peek_keyword();
        take();
        return name(t, keyword);
    }

private:
    ExpressionEvaluator& e_; // its expression_depth bounds nesting across text equates too
    SymbolModel& m_;
    std::span<const Token> t_;
    static constexpr int kLevelsAbovePrimary = 4; // top, not_level, unary, ptr_level
    std::size_t pos_ = 0;
    int brackets_ = 0;
    // The keyword of the token at keyword_pos_: each level asks about the same token.
    std::size_t keyword_pos_ = SIZE_MAX;
    Keyword keyword_ = Keyword::None;

    struct DepthGuard {
        int& d;
        explicit DepthGuard(int& depth) : d(depth) {
            if (d >= kMaxDepth)
                fail(Msg::ExpressionTooComplex); // not counted: no destructor will run
            ++d;
        }
        ~DepthGuard() { --d; }
    };

    const Token& peek(std::size_t ahead = 0) const {
        static const Token end_token;
        std::size_t i = pos_ + ahead;
        return i < t_.size() ? t_[i] : end_token;
    }
    const Token& take() {
        const Token& t = peek();
        if (pos_ < t_.size())
            ++pos_;
        return t;
    }
    Keyword peek_keyword() {
        if (keyword_pos_ != pos_) {
            const Token& t = peek();
            keyword_ = t.kind == TokenKind::Name ? keyword_of(t.text) : Keyword::None;
            keyword_pos_ = pos_;
        }
        return keyword_;
    }
    bool accept_keyword(Keyword k) {
        if (peek_keyword() == k) {
            take();
            return true;
        }
        return false;
    }
    bool accept(char op) {
        if (peek().is(op)) {
            take();
            return true;
        }
        return false;
    }

    static void need_constant(const Value& v) {
        if (v.undefined)
            return;
        if (!v.is_constant() || has_registers(v))
            fail(Msg::ConstantExpected);
    }
    static Value constant(int64_t n, const Value& a, const Value& b) {
        Value r;
        r.number = n;
        r.undefined = a.undefined || b.undefined;
        r.forward = a.forward || b.forward;
        return r;
    }

    Value top() {
        DepthGuard g(e_.expression_depth);
        if (accept_keyword(Keyword::Short)) {
            Value v = top();
            v.short_jump = true;
            return v;
        }
        return binary(Level::Or);
    }

    // The levels of the binary operators, loosest first: OR XOR; AND; NOT, the prefix whose
    // operand holds the relations and tighter, so that an operand of AND or OR may start with
    // it; EQ NE LT LE GT GE; + -; * / MOD SHL SHR. Operand: a unary expression alone.
    enum class Level : uint8_t { Or, And, Not, Relational, Additive, Multiplicative, Operand };
    enum class Binary : uint8_t {
        None,
        Or,
        Xor,
        And,
        Eq,
        Ne,
        Lt,
        Le,
        Gt,
        Ge,
        Plus,
        Minus,
        Times,
        Divide,
        Mod,
        Shl,
        Shr
    };

    static Level level_of(Binary op) {
        switch (op) {
        case Binary::Or:
        case Binary::Xor:
            return Level::Or;
        case Binary::And:
            return Level::And;
        case Binary::Plus:
        case Binary::Minus:
            return Level::Additive;
        case Binary::Times:
        case Binary::Divide:
        case Binary::Mod:
        case Binary::Shl:
        case Binary::Shr:
            return Level::Multiplicative;
        default:
            return Level::Relational;
        }
    }

    static Level tighter(Level level) { return static_cast<Level>(static_cast<int>(level) + 1); }

    Binary peek_binary() {
        const Token& t = peek();
        if (t.kind == TokenKind::Operator) {
            switch (t.text.size() == 1 ? t.text[0] : 0) {
            case '+':
                return Binary::Plus;
            case '-':
                return Binary::Minus;
            case '*':
                return Binary::Times;
            case '/':
                return Binary::Divide;
            default:
                return Binary::None;
            }
        }
        switch (peek_keyword()) {
        case Keyword::Or:
            return Binary::Or;
        case Keyword::Xor:
            return Binary::Xor;
        case Keyword::And:
            return Binary::And;
        case Keyword::Eq:
            return Binary::Eq;
        case Keyword::Ne:
            return Binary::Ne;
        case Keyword::Lt:
            return Binary::Lt;
        case Keyword::Le:
            return Binary::Le;
        case Keyword::Gt:
            return Binary::Gt;
        case Keyword::Ge:
            return Binary::Ge;
        case Keyword::Mod:
            return Binary::Mod;
        case Keyword::Shl:
            return Binary::Shl;
        case Keyword::Shr:
            return Binary::Shr;
        default:
            return Binary::None;
        }
    }

    // The operators of the loosest level given and tighter ones. An operator's right operand
    // takes only the operators that bind tighter, so those of one level apply left to right.
    Value binary(Level loosest) {
        Value v = loosest <= Level::Not ? not_level() : unary();
        for (;;) {
            const Binary op = peek_binary();
            if (op == Binary::None || level_of(op) < loosest)
                return v;
            take();
            const Value r = binary(tighter(level_of(op)));
            v = apply(op, v, r);
        }
    }

    Value not_level() {
        DepthGuard g(e_.expression_depth);
        if (accept_keyword(Keyword::Not)) {
            Value v = not_level();
            need_constant(v);
            return constant(~v.number, v, v);
        }
        return binary(Level::Relational);
    }

    static Value apply(Binary op, const Value& v, const Value& r) {
        switch (level_of(op)) {
        case Level::Or:
        case Level::And:
            need_constant(v);
            need_constant(r);
            return constant(op == Binary::Or    ? v.number | r.number
                            : op == Binary::Xor ? v.number ^ r.number
                                                : v.number & r.number,
                            v, r);
        case Level::Relational:
            return relation(op, v, r);
        case Level::Additive:
            return op == Binary::Plus ? add(v, r) : subtract(v, r);
        default:
            return multiply(op, v, r);
        }
    }

    static Value relation(Binary op, const Value& v, const Value& r) {
        if (v.relocatable() || r.relocatable()) {
            if (v.base != r.base || v.base_index != r.base_index)
                fail(Msg::OperandsInSameSegment);
        } else {
            need_constant(v);
            need_constant(r);
        }
        const int64_t x = v.number, y = r.number;
        const bool result = op == Binary::Eq   ? x == y
                            : op == Binary::Ne ? x != y
                            : op == Binary::Lt ? x < y
                            : op == Binary::Le ? x <= y
                            : op == Binary::Gt ? x > y
                                               : x >= y;
        return constant(result ? -1 : 0, v, r);
    }

    static Value add(const Value& a, const Value& b) {
        if (a.reg != Register::None || b.reg != Register::None)
            fail(Msg::IllegalUseOfRegister);
        if (a.is_base || b.is_base)
            fail(Msg::ConstantExpected);
        if (a.relocatable() && b.relocatable())
            fail(Msg::OperandsInSameSegment);
        Value combined = a.relocatable() || (!b.relocatable() && a.symbol) ? a : b;
        combined.number = a.number + b.number;
        combined.base_reg = Register::None;
        combined.index_reg = Register::None;
        merge_registers(combined, a);
        merge_registers(combined, b);
        combined.memory = a.memory || b.memory;
        combined.brackets = a.brackets || b.brackets;
        combined.type = a.type ? a.type : b.type;
        combined.type_explicit = a.type_explicit || b.type_explicit;
        combined.forward = a.forward || b.forward;
        combined.undefined = a.undefined || b.undefined;
        if (!combined.symbol)
            combined.symbol = a.symbol ? a.symbol : b.symbol;
        return combined;
    }

    static Value subtract(Value a, const Value& b) {
        if (a.reg != Register::None || b.reg != Register::None || has_registers(b))
            fail(Msg::IllegalUseOfRegister);
        if (a.is_base || b.is_base)
            fail(Msg::ConstantExpected);
        if (b.relocatable()) {
            if (!a.relocatable() || a.base != b.base || a.base_index != b.base_index ||
                a.base == BaseKind::External)
                fail(Msg::OperandsInSameSegment);
            Value r = constant(a.number - b.number, a, b);
            merge_registers(r, a);
            r.memory = has_registers(a);
            return r;
        }
        a.number -= b.number;
        a.forward = a.forward || b.forward;
        a.undefined = a.undefined || b.undefined;
        return a;
    }

    static Value multiply(Binary op, const Value& v, const Value& r) {
        if (op == Binary::Times && is_scalable_register(v))
            return scaled_index(v, r);
        if (op == Binary::Times && is_scalable_register(r))
            return scaled_index(r, v);
        need_constant(v);
        need_constant(r);
        const int64_t x = v.number, y = r.number;
        int64_t result = 0;
        if ((op == Binary::Divide || op == Binary::Mod) && y == 0) {
            if (!v.undefined && !r.undefined)
                fail(Msg::DivisionByZero);
        } else if (op == Binary::Times) {
            result = static_cast<int64_t>(static_cast<uint64_t>(x) * static_cast<uint64_t>(y));
        } else if (op == Binary::Divide) {
            result = (x == INT64_MIN && y == -1) ? x : x / y;
        } else if (op == Binary::Mod) {
            result = (y == -1) ? 0 : x % y;
        } else {
            if (y < 0)
                fail(Msg::NegativeShiftCount);
            if (y >= 64)
                result = 0;
            else if (op == Binary::Shl)
                result = static_cast<int64_t>(static_cast<uint64_t>(x) << y);
            else
                result = static_cast<int64_t>(static_cast<uint64_t>(x) >> y);
        }
        return constant(result, v, r);
    }

    Value unary() {
        DepthGuard g(e_.expression_depth);
        if (accept('-')) {
            Value v = unary();
            need_constant(v);
            v.number = -v.number;
            return v;
        }
        if (accept('+'))
            return unary();
        const Keyword prefix = peek_keyword();
        if (prefix == Keyword::High || prefix == Keyword::Low) {
            const bool high = prefix == Keyword::High;
            take();
            Value v = unary();
            if (v.relocatable()) {
                v.part = high ? BytePart::High : BytePart::Low;
                v.memory = false;
                return v;
            }
            need_constant(v);
            v.number = high ? (v.number >> 8) & 0xFF : v.number & 0xFF;
            return v;
        }
        return ptr_level();
    }

    Value ptr_level() {
        DepthGuard g(e_.expression_depth);
        const Keyword prefix = peek_keyword();
        if (prefix == Keyword::Offset) {
            take();
            Value v = ptr_level();
            if (v.reg != Register::None || has_registers(v))
                fail(Msg::ImproperOperandType);
            // OFFSET DS:V is V's offset in the frame DS is assumed to, still an immediate.
            if (v.seg_reg != Register::None) {
                if (!v.frame)
                    v.frame = m_.assumes()[x86::register_code(v.seg_reg)];
                v.seg_reg = Register::None;
            }
            v.memory = false;
            v.brackets = false;
            v.offset = true;
            v.type = 0;
            v.type_explicit = false;
            v.is_base = false;
            return v;
        }
        if (prefix == Keyword::Seg) {
            take();
            Value v = ptr_level();
            if (!v.relocatable() && !v.undefined)
                fail(Msg::OperandMustHaveSegment);
            Value r;
            r.base = v.base;
            r.base_index = v.base_index;
            // A variable's or label's frame is the one its OFFSET is measured from: the
            // group of its segment, or the segment or group written before it.
            if (v.frame) {
                r.base = v.frame->kind == SymbolKind::Group ? BaseKind::Group : BaseKind::Segment;
                r.base_index = v.frame->index;
            } else if (v.base == BaseKind::Segment && !v.is_base && v.base_index >= 0) {
                const int group = m_.segments()[static_cast<std::size_t>(v.base_index)].group;
                if (group >= 0) {
                    r.base = BaseKind::Group;
                    r.base_index = group;
                }
            }
            r.is_base = true;
            r.symbol = v.symbol;
            r.forward = v.forward;
            r.undefined = v.undefined;
            return r;
        }
        if (prefix == Keyword::Type) {
            take();
            Value v = ptr_level();
            Value r;
            r.forward = v.forward;
            r.undefined = v.undefined;
            if (v.reg != Register::None)
                r.number = x86::register_size(v.reg);
            else
                r.number = v.type;
            return r;
        }
        if (prefix == Keyword::Mask || prefix == Keyword::Width) {
            const bool mask = prefix == Keyword::Mask;
            take();
            const Token& t = take();
            if (t.kind != TokenKind::Name)
                fail(Msg::MustBeRecordOrField);
            Symbol* s = &m_.symbols().get(t.text);
            Value r;
            if (s->kind == SymbolKind::Undefined) {
                if (e_.pass > 1)
                    fail(Msg::SymbolNotDefined, s->name);
                r.forward = r.undefined = true;
                return r;
            }
            const auto value = record_operator(*s, mask);
            if (!value)
                fail(Msg::MustBeRecordOrField);
            r.number = *value;
            r.forward = !s->defined_this_pass;
            return r;
        }
        if (prefix == Keyword::LengthOf || prefix == Keyword::SizeOf) {
            // The later dialect's counts cover the whole definition, every item of the line.
            const bool size = prefix == Keyword::SizeOf;
            take();
            Value v = ptr_level();
            Value r;
            r.forward = v.forward;
            r.undefined = v.undefined;
            const int unit = v.type > 0 && v.type < 0x10000 && v.type != kTypeNear ? v.type : 0;
            if (v.is_type)
                r.number = size ? unit : 1;
            else if (v.symbol && v.symbol->kind == SymbolKind::Variable)
                r.number = static_cast<int64_t>(size   ? v.symbol->data_size
                                                : unit ? v.symbol->data_size / unit
                                                       : 0);
            else if (!v.undefined)
                fail(Msg::ImproperOperandType);
            return r;
        }
        if (prefix == Keyword::Length || prefix == Keyword::Size) {
            const bool size = prefix == Keyword::Size;
            take();
            Value v = ptr_level();
            Value r;
            r.forward = v.forward;
            r.undefined = v.undefined;
            // A field counts its own DUP (P.F too); a variable its first item's.
            const Symbol* counted = v.field ? v.field : v.symbol;
            const bool named = counted || v.is_type || v.relocatable();
            if (v.reg != Register::None || (!named && !v.undefined))
                fail(Msg::ImproperOperandType); // a number or register has no length
            const int length = counted && (counted->kind == SymbolKind::Variable ||
                                           counted->kind == SymbolKind::Field)
                                   ? counted->length
                                   : 1;
            const int unit = v.field ? v.field->type : v.type < 0x100 ? v.type : 0;
            r.number = size ? int64_t{length} * unit : length;
            return r;
        }
        if (prefix == Keyword::This) {
            take();
            Value t = ptr_level();
            if (!t.is_type)
                fail(Msg::OperandMustBeTypeSpecifier);
            Value r;
            r.number = m_.pc();
            ++e_.volatile_uses;
            if (m_.current_segment() < 0)
                fail(Msg::MustBeInSegmentBlock);
            r.base = BaseKind::Segment;
            r.base_index = m_.current_segment();
            r.memory = t.type < 0x100;
            r.type = t.type;
            return r;
        }
        Value v = colon_level();
        if (accept_keyword(Keyword::Ptr)) {
            // WORD PTR -2: a signed number may follow PTR.
            Value operand = peek().is('-') || peek().is('+') ? unary() : ptr_level();
            if (!v.is_type) {
                if (!v.is_constant())
                    fail(Msg::OperandMustBeTypeSpecifier);
                v.type = static_cast<int>(v.number);
            }
            // ES:BYTE PTR [DI]: an override written before the type applies to the operand
            // (one written after it, BYTE PTR ES:[DI], is already there).
            if (v.seg_reg != Register::None || v.frame) {
                if (operand.reg != Register::None)
                    fail(Msg::IllegalUseOfRegister);
                if (operand.seg_reg == Register::None && !operand.frame) {
                    operand.seg_reg = v.seg_reg;
                    operand.frame = v.frame;
                }
                operand.memory = operand.memory || v.seg_reg != Register::None;
            }
            operand.type = v.type;
            operand.type_explicit = true;
            operand.forward = operand.forward || v.forward;
            if (operand.reg == Register::None && !operand.is_constant())
                operand.memory = operand.memory || operand.relocatable() || has_registers(operand);
            if (operand.is_constant() && v.type < 0x100 && operand.reg == Register::None &&
                !operand.brackets)
                operand.memory = false;
            return operand;
        }
        return v;
    }

    Value colon_level() {
        Value v = dot_level();
        while (accept(':')) {
            Value r = dot_level();
            if (v.reg != Register::None &&
                x86::register_class(v.reg) == x86::RegisterClass::Segment) {
                if (r.reg != Register::None)
                    fail(Msg::IllegalUseOfRegister);
                r.seg_reg = v.reg;
                r.memory = true;
            } else if (v.is_base && v.symbol &&
                       (v.symbol->kind == SymbolKind::Segment ||
                        v.symbol->kind == SymbolKind::Group)) {
                r.frame = v.symbol;
            } else if (!v.undefined) {
                fail(Msg::OperandMustBeSegmentOrGroup);
            }
            v = r;
        }
        return v;
    }

    Value dot_level() {
        Value v = primary();
        postfix_brackets(v);
        if (peek().is('.'))
            fields(v);
        return v;
    }

    // .FIELD or .number after v, as many as follow, each perhaps with brackets after it.
    void fields(Value& v) {
        // STRUC.FIELD and [BX].STRUC.FIELD: the structure's name only says whose field follows.
        const Symbol* qualifier = nullptr;
        if (v.is_type && v.symbol && v.symbol->kind == SymbolKind::Struct && peek().is('.')) {
            qualifier = v.symbol;
            v = Value{};
        }
        while (accept('.')) {
            const Token& f = take();
            if (f.kind == TokenKind::Number) {
                v.number += f.value;
                v.memory = v.memory || v.brackets || v.relocatable();
                continue;
            }
            if (f.kind != TokenKind::Name)
                fail(Msg::MustBeStructureFieldName);
            Symbol* s = m_.symbols().find(f.text);
            if (!s || s->kind == SymbolKind::Undefined) {
                if (e_.pass > 1)
                    fail(Msg::SymbolNotDefined, to_upper(f.text));
                v.forward = v.undefined = true;
                qualifier = nullptr;
                continue;
            }
            if (s->kind == SymbolKind::Struct && peek().is('.')) {
                qualifier = s;
                continue;
            }
            if (s->kind != SymbolKind::Field)
                fail(Msg::MustBeStructureFieldName);
            if (qualifier) {
                // The structure being defined lists only the fields before this line.
                const StructType* type = qualifier->structure;
                if (type && type != m_.struct_def() &&
                    std::none_of(type->fields.begin(), type->fields.end(),
                                 [&](const StructField& field) { return field.symbol == s; }))
                    fail(Msg::MustBeStructureFieldName);
                qualifier = nullptr;
            }
            v.number += s->value;
            v.type = s->type;
            v.field = s;
            // A field of the bare structure (STRUC.FIELD) is its offset, a constant.
            v.memory = v.memory || v.brackets || v.relocatable() || v.undefined || has_registers(v);
            postfix_brackets(v);
        }
        if (qualifier)
            fail(Msg::MustBeStructureFieldName);
    }

    // table[BX], [BX][SI]: each bracket is added to what stands before it.
    void postfix_brackets(Value& v) {
        while (peek().is('[')) {
            take();
            Value inner = bracketed();
            v = add(v, inner);
            v.memory = true;
            v.brackets = true;
        }
    }

    Value bracketed() {
        DepthGuard g(e_.expression_depth);
        ++brackets_;
        Value v = top();
        --brackets_;
        if (!accept(']'))
            fail(Msg::SyntaxError);
        if (v.reg != Register::None)
            fail(Msg::IllegalUseOfRegister);
        v.memory = true;
        v.brackets = true;
        return v;
    }

    Value primary() {
        DepthGuard g(e_.expression_depth);
        const Keyword keyword = peek_keyword();
        const Token& t = take();
        Value v;
        switch (t.kind) {
        case TokenKind::Number:
            if (t.bad_number)
                fail(Msg::SyntaxError);
            return number(t);
        case TokenKind::String: {
            std::string s = unquote(t);
            if (s.size() > 4)
                fail(Msg::ValueOutOfRange);
            for (char c : s)
                v.number = v.number << 8 | static_cast<unsigned char>(c);
            return v;
        }
        case TokenKind::Operator:
            if (t.is('(')) {
                Value inner = top();
                if (!accept(')'))
                    fail(Msg::SyntaxError);
                return inner;
            }
            if (t.is('['))
                return bracketed();
            fail(Msg::OperandExpected);
        case TokenKind::Name:
            return name(t, keyword);
        case TokenKind::End:
            fail(Msg::OperandExpected);
        default:
            fail(Msg::SyntaxError);
        }
    }

    static Value number(const Token& t) {
        Value v;
        v.number = t.value;
        return v;
    }

    Value name(const Token& t, Keyword keyword) {
        Value v;
        if (auto r = x86::parse_register(t.text)) {
            if (brackets_ > 0 && !peek().is(':')) {
                if (is_index_register(*r))
                    v.index_reg = *r;
                else if (is_base_register(*r) || is_dword_register(*r))
                    v.base_reg = *r;
                else
                    fail(Msg::MustBeIndexOrBase);
                v.memory = true;
                return v;
            }
            v.reg = *r;
            return v;
        }
        if (is_type_keyword(keyword)) {
            v.is_type = true;
            v.type = type_of_keyword(keyword);
            v.number = v.type;
            return v;
        }
        if (t.text == "$") {
            ++e_.volatile_uses;
            if (m_.struct_def() != nullptr) {
                v.number = m_.struct_offset();
                return v;
            }
            if (m_.current_segment() < 0)
                fail(Msg::MustBeInSegmentBlock);
            v.number = m_.pc();
            v.base = BaseKind::Segment;
            v.base_index = m_.current_segment();
            v.type = kTypeNear;
            return v;
        }
        if (t.text == "?")
            fail(Msg::SyntaxError);
        // A defined symbol cannot be an operator word (definitions reject those), so the
        // word list is only consulted for names the table does not know yet.
        Symbol* found = m_.anonymous_label_reference(t.text, e_.pass);
        if (found)
            ++e_.volatile_uses; // @B and @F depend on where they stand
        else
            found = m_.symbols().find(t.text);
        if ((!found || found->kind == SymbolKind::Undefined) && is_operator_keyword(keyword))
            fail(Msg::OperandExpected);
        Symbol& s = found ? *found : m_.symbols().get(t.text);
        if (s.redefinable)
            ++e_.volatile_uses;
        v.symbol = &s;
        v.forward = !s.defined_this_pass;
        switch (s.kind) {
        case SymbolKind::Undefined:
            if (e_.pass > 1)
                fail(Msg::SymbolNotDefined, s.name);
            v.undefined = true;
            return v;
        case SymbolKind::Label:
        case SymbolKind::Variable:
            v.number = s.value;
            v.base = BaseKind::Segment;
            v.base_index = s.segment;
            // A code label stands for its address (MOV AX, LBL loads the offset); a variable
            // for its contents.
            v.memory = s.kind == SymbolKind::Variable;
            v.type = s.type;
            return v;
        case SymbolKind::Constant:
            v.number = s.value;
            v.symbol = nullptr;
            if (s.segment >= 0) { // x = OFFSET y: an address constant
                v.base = BaseKind::Segment;
                v.base_index = s.segment;
                v.offset = true;
            }
            return v;
        case SymbolKind::Text:
            v = text_value(s); // every case returns v: it is built where the caller wants it
            return v;
        case SymbolKind::Segment:
            v.is_base = true;
            v.base = BaseKind::Segment;
            v.base_index = s.index;
            return v;
        case SymbolKind::Group:
            v.is_base = true;
            v.base = BaseKind::Group;
            v.base_index = s.index;
            return v;
        case SymbolKind::Extern:
            v.base = BaseKind::External;
            v.base_index = s.index;
            v.type = s.type;
            // Data of a declared size is memory; ABS, NEAR and FAR are addresses.
            v.memory = s.type > 0 && s.type < 0x100;
            return v;
        case SymbolKind::Struct:
            v.is_type = true;
            v.type = static_cast<int>(s.structure ? s.structure->size : 0);
            v.number = v.type;
            return v;
        case SymbolKind::Record:
            v.is_type = true;
            v.type = s.record ? s.record->size : 0;
            v.number = v.type;
            return v;
        case SymbolKind::Field:
            v.number = s.value;
            v.symbol = nullptr;
            v.field = &s;
            return v;
        }
        return v;
    }

    Value text_value(Symbol& alias) {
        Symbol& s = m_.alias_chain_end(alias, e_.radix);
        if (s.expanding)
            fail(Msg::CircularEquChain);
        if (e_.text_depth >= kMaxTextDepth)
            fail(Msg::ExpressionTooComplex);
        // Equates that name other equates many times would grow exponentially.
        if (++e_.text_expansions > kMaxTextExpansions)
            fail(Msg::ExpressionTooComplex);
        std::vector<Token> tokens;
        std::string text = s.text; // the symbol may be redefined while we evaluate
        tokenize(text, e_.radix, tokens);
        ++e_.text_depth;
        s.expanding = true;
        struct Restore {
            int& d;
            Symbol& s;
            ~Restore() {
                --d;
                s.expanding = false;
            }
        } restore{e_.text_depth, s};
        ExpressionParser inner(e_, m_, tokens);
        inner.brackets_ = brackets_;
        return inner.parse_all();
    }
};

bool is_operator_word(std::string_view w) {
    return is_operator_keyword(keyword_of(w));
}

bool is_reserved_operand_word(std::string_view w) {
    return w == "$" || w == "?" || keyword_of(w) != Keyword::None;
}

Value ExpressionEvaluator::evaluate(std::span<const Token> tokens) {
    ExpressionParser parser(*this, model_, tokens);
    if (parser.is_single())
        return parser.parse_single();
    return parser.parse_all();
}

} // namespace velkor::mk
