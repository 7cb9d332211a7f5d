// The later dialect's control-flow directives: .IF/.ELSEIF/.ELSE/.ENDIF, .WHILE/.ENDW,
// .REPEAT/.UNTIL/.UNTILCXZ, .BREAK and .CONTINUE (each optionally with .IF condition). They
// become ordinary statements (CMP/TEST, conditional jumps, labels @C0001...) assembled as if
// written out. Conditions: operands compared with == != > >= < <=, bit tests with &, a lone
// operand (true when not zero; a constant one is decided while assembling), the flags CARRY?
// OVERFLOW? PARITY? SIGN? ZERO?, combined with ! && || and parentheses. Comparisons are unsigned
// unless an operand is of a signed type (SBYTE, SWORD, SDWORD).
#include "mk/control_flow/control_flow.h"

#include "mk/asm_error.h"

#include <cstdio>
#include <optional>
#include <utility>

namespace velkor::mk {

namespace {

constexpr std::size_t kMaxConditionDepth = 64;

} // namespace

struct ControlFlowGenerator::Condition {
    enum class Kind : uint8_t { Or, And, Not, Compare, Flag } kind = Kind::Compare;
    // Or, And: every term of the chain, so that a long chain nests no deeper than one term;
    // Not: the negated condition.
    std::vector<Condition> parts;
    std::span<const Token> a, b; // Compare: operands (b empty for a lone operand)
    std::string op;              // Compare: == != > >= < <= &; Flag: the flag word
};

namespace {

using ControlCondition = ControlFlowGenerator::Condition;

struct Jumps {
    std::string_view when_true;
    std::string_view when_false;
};

class ConditionParser {
public:
    explicit ConditionParser(std::span<const Token> t) : t_(t) {
        while (!t_.empty() && t_.back().kind == TokenKind::End)
            t_ = t_.first(t_.size() - 1);
    }

    ControlCondition parse() {
        if (t_.empty())
            fail(Msg::OperandExpected);
        auto c = disjunction(0);
        if (i_ != t_.size())
            fail(Msg::SyntaxError);
        return c;
    }

private:
    std::span<const Token> t_;
    std::size_t i_ = 0;

    bool pair_at(std::size_t i, char first, char second) const {
        return i + 1 < t_.size() && t_[i].is(first) && t_[i + 1].is(second);
    }

    // Terms joined by the operator op (|| or &&); a single term stands for itself.
    template <typename Term>
    ControlCondition chain(ControlCondition::Kind kind, char op, Term&& term) {
        ControlCondition first = term();
        if (!pair_at(i_, op, op))
            return first;
        ControlCondition c;
        c.kind = kind;
        c.parts.push_back(std::move(first));
        while (pair_at(i_, op, op)) {
            i_ += 2;
            c.parts.push_back(term());
        }
        return c;
    }

    ControlCondition disjunction(std::size_t depth) {
        return chain(ControlCondition::Kind::Or, '|', [&] { return conjunction(depth); });
    }

    ControlCondition conjunction(std::size_t depth) {
        return chain(ControlCondition::Kind::And, '&', [&] { return negation(depth); });
    }

    ControlCondition negation(std::size_t depth) {
        if (depth > kMaxConditionDepth)
            fail(Msg::ExpressionTooComplex);
        if (i_ < t_.size() && t_[i_].is('!') && !pair_at(i_, '!', '=')) {
            ++i_;
            ControlCondition c;
            c.kind = ControlCondition::Kind::Not;
            c.parts.push_back(negation(depth + 1));
            return c;
        }
        if (i_ < t_.size() && t_[i_].is('(') && grouping_at(i_)) {
            ++i_;
            auto c = disjunction(depth + 1);
            if (i_ >= t_.size() || !t_[i_].is(')'))
                fail(Msg::SyntaxError);
            ++i_;
            return c;
        }
        return comparison();
    }

    // A parenthesis opens a sub-condition when it holds && || ! or a comparison; otherwise it
    // belongs to an operand expression such as (BX+2).
    bool grouping_at(std::size_t open) const {
        int depth = 0;
        for (std::size_t j = open; j < t_.size(); ++j) {
            if (t_[j].is('('))
                ++depth;
            else if (t_[j].is(')') && --depth == 0)
                return false;
            else if (relation_at(j) || t_[j].is('!') || pair_at(j, '|', '|'))
                return true;
        }
        return false;
    }

    // The comparison operator starting at j: its length in tokens, 0 for none.
    std::size_t relation_at(std::size_t j) const {
        if (pair_at(j, '=', '=') || pair_at(j, '!', '=') || pair_at(j, '>', '=') ||
            pair_at(j, '<', '='))
            return 2;
        if (pair_at(j, '&', '&'))
            return 0;
        if (j < t_.size() && (t_[j].is('>') || t_[j].is('<') || t_[j].is('&')))
            return 1;
        return 0;
    }

    std::span<const Token> operand() {
        const std::size_t start = i_;
        int depth = 0;
        while (i_ < t_.size()) {
            const Token& t = t_[i_];
            if (t.is('(') || t.is('['))
                ++depth;
            else if (t.is(')') || t.is(']')) {
                if (depth == 0)
                    break;
                --depth;
            } else if (depth == 0 &&
                       (relation_at(i_) != 0 || pair_at(i_, '&', '&') || pair_at(i_, '|', '|')))
                break;
            ++i_;
        }
        if (i_ == start)
            fail(Msg::OperandExpected);
        return t_.subspan(start, i_ - start);
    }

    ControlCondition comparison() {
        ControlCondition c;
        c.a = operand();
        if (const std::size_t n = relation_at(i_)) {
            c.op = std::string(t_[i_].text) + (n == 2 ? std::string(t_[i_ + 1].text) : "");
            i_ += n;
            c.b = operand();
            return c;
        }
        if (c.a.size() == 1 && c.a[0].kind == TokenKind::Name) {
            static constexpr std::string_view kFlags[] = {"CARRY?", "OVERFLOW?", "PARITY?", "SIGN?",
                                                          "ZERO?"};
            for (auto flag : kFlags)
                if (c.a[0].is_word(flag)) {
                    c.kind = ControlCondition::Kind::Flag;
                    c.op = flag;
                }
        }
        return c;
    }
};

bool at_word(std::span<const Token> t, std::size_t i, std::string_view word) {
    return i < t.size() && t[i].is_word(word);
}

Jumps flag_jumps(std::string_view flag) {
    if (flag == "CARRY?")
        return {"JC", "JNC"};
    if (flag == "OVERFLOW?")
        return {"JO", "JNO"};
    if (flag == "PARITY?")
        return {"JP", "JNP"};
    if (flag == "SIGN?")
        return {"JS", "JNS"};
    return {"JZ", "JNZ"};
}

Jumps relation_jumps(std::string_view op, bool is_signed) {
    if (op == "==")
        return {"JE", "JNE"};
    if (op == "!=")
        return {"JNE", "JE"};
    if (op == "&")
        return {"JNZ", "JZ"};
    if (op == ">")
        return is_signed ? Jumps{"JG", "JLE"} : Jumps{"JA", "JBE"};
    if (op == ">=")
        return is_signed ? Jumps{"JGE", "JL"} : Jumps{"JAE", "JB"};
    if (op == "<")
        return is_signed ? Jumps{"JL", "JGE"} : Jumps{"JB", "JAE"};
    return is_signed ? Jumps{"JLE", "JG"} : Jumps{"JBE", "JA"};
}

} // namespace

void ControlFlowGenerator::reset() {
    blocks_.clear();
    labels_ = 0;
    depth_ = 0;
    long_jumps_ = true;
}

std::string ControlFlowGenerator::new_label() {
    char name[16];
    std::snprintf(name, sizeof name, "@C%04d", ++labels_);
    return name;
}

void ControlFlowGenerator::place_label(const std::string& label) {
    host_.generated_statement(label + ":");
}

bool ControlFlowGenerator::signed_operand(std::span<const Token> t) {
    for (const Token& token : t) {
        if (token.is_word("SBYTE") || token.is_word("SWORD") || token.is_word("SDWORD"))
            return true;
        if (token.kind == TokenKind::Name && host_.is_signed_data(token.text))
            return true;
    }
    return false;
}

// The label goes after the generated statements even when they fail, so that the jumps already
// made to it resolve and only the fault itself is reported, not a label the program never named.
template <typename Generate>
void ControlFlowGenerator::label_after(const std::string& label, Generate&& generate) {
    try {
        generate();
    } catch (const AsmError&) {
        place_label(label);
        throw;
    }
    place_label(label);
}

void ControlFlowGenerator::jump_on(const Condition& c, bool when, const std::string& target) {
    using K = ControlCondition::Kind;
    switch (c.kind) {
    case K::Not:
        return jump_on(c.parts.front(), !when, target);
    case K::And:
    case K::Or:
        // When any one term decides the jump, each goes straight to target; otherwise every term
        // but the last skips past the jump as soon as it decides against it.
        if ((c.kind == K::Or) == when) {
            for (const auto& part : c.parts)
                jump_on(part, when, target);
        } else {
            const std::string skip = new_label();
            label_after(skip, [&] {
                for (std::size_t i = 0; i + 1 < c.parts.size(); ++i)
                    jump_on(c.parts[i], !when, skip);
                jump_on(c.parts.back(), when, target);
            });
        }
        return;
    case K::Flag: {
        const Jumps j = flag_jumps(c.op);
        return host_.generated_statement(std::string(when ? j.when_true : j.when_false) + " " +
                                         target);
    }
    case K::Compare: {
        const std::string a = source_text(c.a);
        Jumps j;
        if (c.b.empty()) {
            // A constant (.WHILE TRUE) is decided here: an unconditional jump or none.
            if (const auto known = host_.constant_truth(c.a)) {
                if (*known == when)
                    host_.generated_statement("JMP " + target);
                return;
            }
            host_.generated_statement("CMP " + a + ", 0");
            j = relation_jumps("!=", false);
        } else {
            const std::string b = source_text(c.b);
            host_.generated_statement((c.op == "&" ? "TEST " : "CMP ") + a + ", " + b);
            j = relation_jumps(c.op, signed_operand(c.a) || signed_operand(c.b));
        }
        return host_.generated_statement(std::string(when ? j.when_true : j.when_false) + " " +
                                         target);
    }
    }
}

void ControlFlowGenerator::jump_on_text(const std::string& condition, bool when,
                                        const std::string& target) {
    std::vector<Token> tokens;
    tokenize(condition, host_.current_radix(), tokens);
    jump_on(ConditionParser(tokens).parse(), when, target);
}

ControlFlowGenerator::Block& ControlFlowGenerator::innermost_loop() {
    for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it)
        if (it->kind != Block::Kind::If)
            return *it;
    fail(Msg::BlockNesting);
}

void ControlFlowGenerator::directive(std::string_view word, std::span<const Token> rest, int line) {
    struct Generating {
        int& depth;
        explicit Generating(int& d) : depth(d) { ++depth; }
        ~Generating() { --depth; }
    } generating{depth_};
    using K = Block::Kind;
    const std::string condition = source_text(rest);
    auto open_if = [&]() -> Block& {
        if (blocks_.empty() || blocks_.back().kind != K::If || blocks_.back().next.empty())
            fail(Msg::BlockNesting);
        return blocks_.back();
    };
    if (equals_upper(word, ".IF")) {
        // Opened first, so that its .ENDIF still matches when the condition is bad.
        blocks_.push_back(Block{K::If, line, new_label(), {}, {}, new_label(), {}});
        jump_on_text(condition, false, blocks_.back().next);
    } else if (equals_upper(word, ".ELSEIF")) {
        Block& block = open_if();
        host_.generated_statement("JMP " + block.exit);
        place_label(block.next);
        block.next = new_label();
        jump_on_text(condition, false, block.next);
    } else if (equals_upper(word, ".ELSE")) {
        Block& block = open_if();
        if (!is_end(rest))
            host_.warn(Msg::WarnExtraCharacters, {});
        host_.generated_statement("JMP " + block.exit);
        place_label(block.next);
        block.next.clear();
    } else if (equals_upper(word, ".ENDIF")) {
        if (blocks_.empty() || blocks_.back().kind != K::If)
            fail(Msg::BlockNesting);
        const Block block = std::move(blocks_.back());
        blocks_.pop_back();
        if (!block.next.empty())
            place_label(block.next);
        place_label(block.exit);
    } else if (equals_upper(word, ".WHILE")) {
        if (is_end(rest))
            fail(Msg::OperandExpected);
        Block block{K::While, line, {}, new_label(), new_label(), new_label(), condition};
        host_.generated_statement("JMP " + block.test);
        place_label(block.top);
        blocks_.push_back(std::move(block));
    } else if (equals_upper(word, ".ENDW")) {
        if (blocks_.empty() || blocks_.back().kind != K::While)
            fail(Msg::BlockNesting);
        const Block block = std::move(blocks_.back());
        blocks_.pop_back();
        place_label(block.test);
        label_after(block.exit, [&] { jump_on_text(block.condition, true, block.top); });
    } else if (equals_upper(word, ".REPEAT")) {
        Block block{K::Repeat, line, {}, new_label(), new_label(), new_label(), {}};
        place_label(block.top);
        blocks_.push_back(std::move(block));
    } else if (equals_upper(word, ".UNTIL") || equals_upper(word, ".UNTILCXZ")) {
        if (blocks_.empty() || blocks_.back().kind != K::Repeat)
            fail(Msg::BlockNesting);
        const Block block = std::move(blocks_.back());
        blocks_.pop_back();
        place_label(block.test);
        label_after(block.exit, [&] {
            if (equals_upper(word, ".UNTIL")) {
                jump_on_text(condition, false, block.top);
            } else if (is_end(rest)) {
                host_.generated_statement("LOOP " + block.top);
            } else {
                // Loop while CX is not zero and the condition does not hold yet.
                ConditionParser parser(rest);
                const ControlCondition c = parser.parse();
                if (c.kind != ControlCondition::Kind::Compare || (c.op != "==" && c.op != "!="))
                    fail(Msg::SyntaxError);
                host_.generated_statement("CMP " + source_text(c.a) + ", " + source_text(c.b));
                host_.generated_statement((c.op == "==" ? "LOOPNE " : "LOOPE ") + block.top);
            }
        });
    } else if (equals_upper(word, ".BREAK") || equals_upper(word, ".CONTINUE")) {
        const Block& loop = innermost_loop();
        const std::string& target = equals_upper(word, ".BREAK") ? loop.exit : loop.test;
        if (is_end(rest)) {
            host_.generated_statement("JMP " + target);
        } else {
            // ".IF" after the first word comes as '.' and IF.
            std::size_t skip = rest[0].is_word(".IF")                      ? 1
                               : rest[0].is('.') && at_word(rest, 1, "IF") ? 2
                                                                           : 0;
            if (skip == 0)
                fail(Msg::SyntaxError);
            jump_on_text(source_text(rest.subspan(skip)), true, target);
        }
    }
}

std::vector<ControlFlowGenerator::Block> ControlFlowGenerator::close_all() {
    return std::exchange(blocks_, {});
}

} // namespace velkor::mk
