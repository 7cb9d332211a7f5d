// Conditional assembly (IF ... ELSEIF ... ELSE ... ENDIF) and the forced-error directives (.ERR
// forms). The statement loop asks conditional_line() first: it handles these words itself and
// skips every line of a false block without parsing it, so such a block may hold anything.
#include "mk/assembler_impl.h"

#include <algorithm>

namespace velkor::mk {

enum class Test : uint8_t {
    Always,
    Pass1,
    Pass2,
    True,
    False,
    Defined,
    Undefined,
    Blank,
    NotBlank,
    Same,
    SameNoCase,
    Different,
    DifferentNoCase
};

struct ConditionalWord {
    std::string_view word;
    enum class Role : uint8_t { If, ElseIf, Else, EndIf, Error } role;
    Test test;
    Msg error; // the forced error of an .ERR form
};

namespace {

using R = ConditionalWord::Role;

constexpr ConditionalWord kWords[] = {
    {"IF", R::If, Test::True, Msg::ForcedError},
    {"IFE", R::If, Test::False, Msg::ForcedError},
    {"IF1", R::If, Test::Pass1, Msg::ForcedError},
    {"IF2", R::If, Test::Pass2, Msg::ForcedError},
    {"IFDEF", R::If, Test::Defined, Msg::ForcedError},
    {"IFNDEF", R::If, Test::Undefined, Msg::ForcedError},
    {"IFB", R::If, Test::Blank, Msg::ForcedError},
    {"IFNB", R::If, Test::NotBlank, Msg::ForcedError},
    {"IFIDN", R::If, Test::Same, Msg::ForcedError},
    {"IFIDNI", R::If, Test::SameNoCase, Msg::ForcedError},
    {"IFDIF", R::If, Test::Different, Msg::ForcedError},
    {"IFDIFI", R::If, Test::DifferentNoCase, Msg::ForcedError},
    {"ELSEIF", R::ElseIf, Test::True, Msg::ForcedError},
    {"ELSEIFE", R::ElseIf, Test::False, Msg::ForcedError},
    {"ELSEIF1", R::ElseIf, Test::Pass1, Msg::ForcedError},
    {"ELSEIF2", R::ElseIf, Test::Pass2, Msg::ForcedError},
    {"ELSEIFDEF", R::ElseIf, Test::Defined, Msg::ForcedError},
    {"ELSEIFNDEF", R::ElseIf, Test::Undefined, Msg::ForcedError},
    {"ELSEIFB", R::ElseIf, Test::Blank, Msg::ForcedError},
    {"ELSEIFNB", R::ElseIf, Test::NotBlank, Msg::ForcedError},
    {"ELSEIFIDN", R::ElseIf, Test::Same, Msg::ForcedError},
    {"ELSEIFIDNI", R::ElseIf, Test::SameNoCase, Msg::ForcedError},
    {"ELSEIFDIF", R::ElseIf, Test::Different, Msg::ForcedError},
    {"ELSEIFDIFI", R::ElseIf, Test::DifferentNoCase, Msg::ForcedError},
    {"ELSE", R::Else, Test::Always, Msg::ForcedError},
    {"ENDIF", R::EndIf, Test::Always, Msg::ForcedError},
    // An .ERR form reports its error when its test holds.
    {".ERR", R::Error, Test::Always, Msg::ForcedError},
    {".ERR1", R::Error, Test::Pass1, Msg::ForcedError},
    {".ERR2", R::Error, Test::Pass2, Msg::ForcedError},
    {".ERRE", R::Error, Test::False, Msg::ForcedErrorZero},
    {".ERRNZ", R::Error, Test::True, Msg::ForcedErrorNonZero},
    {".ERRDEF", R::Error, Test::Defined, Msg::ForcedErrorDefined},
    {".ERRNDEF", R::Error, Test::Undefined, Msg::ForcedErrorUndefined},
    {".ERRB", R::Error, Test::Blank, Msg::ForcedErrorBlank},
    {".ERRNB", R::Error, Test::NotBlank, Msg::ForcedErrorNotBlank},
    {".ERRIDN", R::Error, Test::Same, Msg::ForcedErrorIdentical},
    {".ERRIDNI", R::Error, Test::SameNoCase, Msg::ForcedErrorIdentical},
    {".ERRDIF", R::Error, Test::Different, Msg::ForcedErrorDifferent},
    {".ERRDIFI", R::Error, Test::DifferentNoCase, Msg::ForcedErrorDifferent},
};

bool is_word_char(char c) {
    return ascii_alnum(c) || c == '_' || c == '.' || c == '?' || c == '@' || c == '$';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && ascii_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && ascii_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Text arguments of IFB/IFIDN...: <text> in angle brackets, or plain text up to a comma; a
// comment after them is dropped.
std::vector<std::string_view> text_arguments(std::string_view s) {
    std::vector<std::string_view> args;
    for (;;) {
        s = trim(s);
        if (s.empty() || s.front() == ';')
            return args;
        if (s.front() == '<') {
            const auto close = s.find('>');
            if (close == std::string_view::npos)
                fail(Msg::SyntaxError);
            args.push_back(s.substr(1, close - 1));
            s.remove_prefix(close + 1);
        } else {
            const auto end = s.find_first_of(",;");
            args.push_back(trim(s.substr(0, end)));
            s.remove_prefix(end == std::string_view::npos ? s.size() : end);
        }
        s = trim(s);
        if (s.empty() || s.front() == ';')
            return args;
        if (s.front() != ',')
            fail(Msg::ExtraCharacters);
        s.remove_prefix(1);
    }
}

// Every conditional word begins IF, EL, EN or .E: two letters settle almost every line, which
// the statement loop asks about before anything else.
constexpr bool may_begin_conditional_word(std::string_view text) {
    if (text.size() < 2)
        return false;
    // Setting bit 5 makes letters lower case and keeps '.'; the few other bytes it lets through
    // are turned away by the table.
    const auto first = static_cast<char>(text[0] | 0x20);
    const auto second = static_cast<char>(text[1] | 0x20);
    return (first == 'i' && second == 'f') || (first == 'e' && (second == 'l' || second == 'n')) ||
           (first == '.' && second == 'e');
}
static_assert(std::ranges::all_of(kWords, [](const ConditionalWord& w) {
    return may_begin_conditional_word(w.word);
}));

const ConditionalWord* find_conditional_word(std::string_view word) {
    if (!may_begin_conditional_word(word))
        return nullptr;
    for (const auto& w : kWords)
        if (equals_upper(word, w.word))
            return &w;
    return nullptr;
}

} // namespace

bool is_conditional_word(std::string_view word) {
    return find_conditional_word(word) != nullptr;
}

bool Assembler::conditional_line() {
    const std::string_view text = skip_blanks(line_.text);
    if (may_begin_conditional_word(text))
        return conditional_word_line(text);
    return !conditionals_.assembling();
}

bool Assembler::conditional_word_line(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && is_word_char(text[end]))
        ++end;
    const std::string_view word = text.substr(0, end);
    const ConditionalWord* found = find_conditional_word(word);
    if (!found)
        return !conditionals_.assembling();
    if (found->role == R::Error && !conditionals_.assembling())
        return true;
    try {
        const std::string_view rest = text.substr(end);
        switch (found->role) {
        case R::If:
            // Inside a false block the test is not even parsed: only the nesting counts. A test
            // that fails to evaluate leaves a false block open, so its ENDIF still matches.
            conditionals_.open(line_.number, last_file_);
            conditionals_.choose(conditionals_.may_choose() && condition_holds(*found, rest));
            break;
        case R::ElseIf:
            if (!conditionals_.branch_open())
                fail(Msg::ConditionalWithoutIf, to_upper(word));
            conditionals_.choose(conditionals_.may_choose() && condition_holds(*found, rest));
            break;
        case R::Else:
            if (!conditionals_.branch_open())
                fail(Msg::ConditionalWithoutIf, to_upper(word));
            conditionals_.otherwise();
            break;
        case R::EndIf:
            if (!conditionals_.close())
                fail(Msg::ConditionalWithoutIf, to_upper(word));
            break;
        case R::Error:
            if (condition_holds(*found, rest))
                fail(found->error);
            break;
        }
    } catch (const AsmError& e) {
        report(e.msg, e.argument);
    }
    return true;
}

bool Assembler::condition_holds(const ConditionalWord& w, std::string_view rest) {
    auto no_operands = [&] {
        if (!text_arguments(rest).empty())
            warn(Msg::WarnExtraCharacters);
    };
    switch (w.test) {
    case Test::Always:
        no_operands();
        return true;
    case Test::Pass1:
        no_operands();
        return eval_.pass == 1;
    case Test::Pass2:
        no_operands();
        return eval_.pass > 1;
    case Test::True:
    case Test::False: {
        tokenize(rest, eval_.radix, tokens_);
        if (tokens_[0].kind == TokenKind::End)
            fail(Msg::OperandExpected);
        const Value v = evaluate(tokens_);
        if (!v.is_constant())
            fail(Msg::ConstantExpected);
        return (v.number != 0) == (w.test == Test::True);
    }
    case Test::Defined:
    case Test::Undefined: {
        tokenize(rest, eval_.radix, tokens_);
        if (tokens_[0].kind != TokenKind::Name || tokens_[1].kind != TokenKind::End)
            fail(Msg::SyntaxError);
        const Symbol* s = module_.symbols().find(tokens_[0].text);
        const bool defined = s && s->kind != SymbolKind::Undefined;
        return defined == (w.test == Test::Defined);
    }
    case Test::Blank:
    case Test::NotBlank: {
        const auto args = text_arguments(rest);
        if (args.size() > 1)
            fail(Msg::ExtraCharacters);
        const bool blank = args.empty() || trim(args[0]).empty();
        return blank == (w.test == Test::Blank);
    }
    case Test::Same:
    case Test::SameNoCase:
    case Test::Different:
    case Test::DifferentNoCase: {
        const auto args = text_arguments(rest);
        if (args.size() != 2)
            fail(Msg::OperandExpected);
        const bool no_case = w.test == Test::SameNoCase || w.test == Test::DifferentNoCase;
        const bool same = no_case ? to_upper(args[0]) == to_upper(args[1]) : args[0] == args[1];
        return same == (w.test == Test::Same || w.test == Test::SameNoCase);
    }
    }
    return false;
}

void Assembler::unclosed_conditionals() {
    const int end_line = last_line_;
    for (const auto& block : conditionals_.close_above(0)) {
        last_line_ = block.line;
        last_file_ = block.file;
        line_has_error_ = false;
        report(Msg::OpenConditional);
    }
    last_line_ = end_line;
    last_file_.clear();
}

} // namespace velkor::mk
