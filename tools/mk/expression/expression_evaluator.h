// Expressions and operands: MASM's operators and precedence over the symbol model, giving a
// Value. The evaluator reads the model (symbols, segments, the open segment, ASSUMEs) and never
// changes what a statement defines; it keeps only its own nesting counters, which bound how deep
// expressions and text equates may nest within one statement.
#pragma once

#include "mk/expression/value.h"
#include "mk/lexer.h"
#include "mk/model/symbol_model.h"

#include <span>
#include <string_view>

namespace velkor::mk {

class ExpressionEvaluator {
public:
    explicit ExpressionEvaluator(SymbolModel& model) : model_(model) {}

    Value evaluate(std::span<const Token> tokens);
    // A statement of its own starts: the nesting counters restart.
    void start_statement() { text_depth = expression_depth = text_expansions = 0; }

    // Set by the assembler: the pass (later passes report names never defined) and the
    // current .RADIX, which text equates are read in.
    int pass = 0;
    int radix = 10;
    // Nesting of text-equate expansion (statements standing for a text equate count too), of
    // the parser's levels with all expansions included, and text equates expanded in the
    // current statement.
    int text_depth = 0;
    int expression_depth = 0;
    int text_expansions = 0;
    // Uses of values that change within a pass ($, THIS, @B/@F, names defined with =).
    int volatile_uses = 0;

private:
    SymbolModel& model_;
};

// Operator words of expressions (MOD, OFFSET, LENGTHOF ...).
bool is_operator_word(std::string_view word);
// Those, the type words (BYTE ... FAR), $ and ?: none of them can name a symbol.
bool is_reserved_operand_word(std::string_view word);

} // namespace velkor::mk
