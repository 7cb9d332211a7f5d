// Macros and repeat blocks. A MACRO, REPT, IRP/FOR, IRPC/FORC or WHILE line starts recording:
// the following lines are kept as text, not assembled, until the ENDM that closes the block
// (blocks opened inside the body are counted so that their own ENDMs stay in it). A macro is
// then stored; a repeat block is expanded at once. An expansion is a line source pushed on the
// source stack, so its lines run through the statement loop like any others and its messages
// point at the line of the outermost call. Lines are substituted as they are read, so a large
// REPT costs no memory, and a cap on the lines expanded per call ends runaway expansions.
#include "mk/macros/macro_expander.h"

#include "mk/asm_error.h"
#include "text/text.h"

#include "x86/registers.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <unordered_set>

namespace velkor::mk {

namespace {

// Deeper nesting than this is taken for runaway recursion.
constexpr std::size_t kMaxExpansionDepth = 64;
// Lines all expansions of one call in the source may produce.
constexpr uint64_t kMaxExpandedLines = 100000;
// Lines (and arguments bound) all calls together may produce in one pass: many runaway calls,
// each within the limit above, must not add up to an assembly that seems to hang.
constexpr uint64_t kMaxExpandedLinesPerPass = 2 * kMaxExpandedLines;
// Messages one call in the source may produce before its expansion is abandoned: a loop
// repeating a bad line says nothing new after the first few.
constexpr std::size_t kMaxExpansionMessages = 100;
// Substituted text beyond this is dropped: the statement loop refuses such a line anyway.
constexpr std::size_t kMaxSubstitutedLength = 65536;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r' || c == '\n';
}
bool is_name_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '$' ||
           c == '?';
}
bool is_name_char(char c) {
    return is_name_start(c) || std::isdigit(static_cast<unsigned char>(c));
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

void skip_blanks(std::string_view text, std::size_t& i) {
    while (i < text.size() && is_blank(text[i]))
        ++i;
}

std::string_view read_name(std::string_view text, std::size_t& i) {
    const std::size_t start = i;
    if (i < text.size() && is_name_start(text[i]))
        while (i < text.size() && is_name_char(text[i]))
            ++i;
    return text.substr(start, i - start);
}

// A quote at text[i] that closes later on the line starts a string; a lone one is plain text.
bool starts_string(std::string_view text, std::size_t i) {
    return (text[i] == '\'' || text[i] == '"') &&
           text.find(text[i], i + 1) != std::string_view::npos;
}

// Copies the string starting at text[i] (quotes included) and moves past it.
void copy_string(std::string_view text, std::size_t& i, std::string& out) {
    const std::size_t close = text.find(text[i], i + 1);
    out.append(text.substr(i, close + 1 - i));
    i = close + 1;
}

// The text inside <...> starting at text[i], nested brackets kept, "!c" giving c; moves past
// the closing bracket.
std::string bracket_text(std::string_view text, std::size_t& i) {
    std::string out;
    int depth = 0;
    for (++i; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '!' && i + 1 < text.size()) {
            out += text[++i];
        } else if (starts_string(text, i)) {
            copy_string(text, i, out);
            --i;
        } else if (c == '>' && depth == 0) {
            ++i;
            return out;
        } else {
            depth += c == '<' ? 1 : c == '>' ? -1 : 0;
            out += c;
        }
    }
    fail(Msg::SyntaxError); // no closing bracket
}

// The first words of a line (after a label), enough to see blocks open and close.
struct LeadingWords {
    std::string_view first;
    std::string_view second;
    char after_second = 0; // the character after the second word
};

LeadingWords leading_words(std::string_view line) {
    LeadingWords w;
    std::size_t i = 0;
    const auto next_word = [&] {
        skip_blanks(line, i);
        const std::size_t start = i;
        if (i < line.size() && line[i] == '.')
            ++i;
        while (i < line.size() && is_name_char(line[i]))
            ++i;
        return line.substr(start, i - start);
    };
    w.first = next_word();
    skip_blanks(line, i);
    if (i < line.size() && line[i] == ':' && !w.first.empty()) {
        ++i;
        w.first = next_word();
    }
    w.second = next_word();
    skip_blanks(line, i);
    w.after_second = i < line.size() ? line[i] : '\0';
    return w;
}

bool opens_block(const LeadingWords& w) {
    if (auto d = find_directive(w.second); d && d->directive == Directive::Macro)
        return true;
    const auto d = find_directive(w.first);
    if (!d)
        return false;
    // IRP name, ... or IRP name:=...: FOR and FORC are also names in older programs, what
    // follows the parameter tells.
    if (d->directive == Directive::Irp || d->directive == Directive::Irpc)
        return !w.second.empty() && (w.after_second == ',' || w.after_second == ':');
    return d->directive == Directive::Rept || d->directive == Directive::While;
}

// The line as kept in a body: without its ";;" comment. Lines left blank are dropped later.
std::string body_text(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (starts_string(line, i)) {
            i = line.find(line[i], i + 1);
        } else if (line[i] == ';') {
            if (i + 1 >= line.size() || line[i + 1] != ';')
                break; // an ordinary comment stays
            return std::string(trim(line.substr(0, i)).empty()
                                   ? std::string_view()
                                   : line.substr(0, line.find_last_not_of(" \t", i - 1) + 1));
        }
    }
    return std::string(line);
}

// The ??nnnn name a LOCAL stands for.
std::string local_name(int number) {
    return "??" + text::hex(static_cast<unsigned>(number & 0xFFFFF), 4);
}

// Replaces parameter and local names in a body line by their values (value_of(index) for the
// index the body gives the name). '&' joins a name to the text beside it and is dropped there;
// inside quotes only names marked with '&' are replaced; a comment is left as written.
template <typename ValueOf>
std::string substitute(std::string_view line, const MacroBody& body, ValueOf&& value_of) {
    std::string out;
    char quote = 0;
    std::size_t i = 0;
    while (i < line.size() && out.size() <= kMaxSubstitutedLength) {
        const char c = line[i];
        if (quote == 0 && c == ';') {
            out.append(line.substr(i));
            break;
        }
        if (quote != 0 && c == quote) {
            quote = 0;
        } else if (quote == 0 && starts_string(line, i)) {
            quote = c;
        } else if (quote == 0 && std::isdigit(static_cast<unsigned char>(c))) {
            // A number such as 10H is no name, whatever its letters spell.
            const std::size_t start = i;
            while (i < line.size() && is_name_char(line[i]))
                ++i;
            out.append(line.substr(start, i - start));
            continue;
        } else if (is_name_start(c)) {
            const std::size_t start = i;
            const std::string_view word = read_name(line, i);
            const bool joined_before = start > 0 && line[start - 1] == '&';
            const bool joined_after = i < line.size() && line[i] == '&';
            const auto found = body.names.find(to_upper(word));
            if (found == body.names.end() || (quote != 0 && !joined_before && !joined_after)) {
                out.append(word);
                continue;
            }
            if (joined_before && !out.empty() && out.back() == '&')
                out.pop_back();
            out.append(value_of(found->second));
            if (joined_after)
                ++i;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// A number as written in the given radix; a leading 0 keeps a letter digit from reading as a
// name.
std::string number_text(int64_t value, int radix) {
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789ABCDEF"[magnitude % static_cast<uint64_t>(radix)]);
        magnitude /= static_cast<uint64_t>(radix);
    } while (magnitude != 0);
    if (std::isalpha(static_cast<unsigned char>(digits[0])))
        digits.insert(digits.begin(), '0');
    return value < 0 ? "-" + digits : digits;
}

// The raw text of a line from just after the given token to the end (comment included).
std::string_view text_after(const Token& token, std::span<const Token> t) {
    const char* begin = token.text.data() + token.text.size() + (token.kind == TokenKind::String);
    const char* end = t.back().text.data() + t.back().text.size();
    return {begin, static_cast<std::size_t>(end - begin)};
}

// The raw text a token list covers from its first token.
std::string_view text_of(std::span<const Token> t) {
    const char* end = t.back().text.data() + t.back().text.size();
    if (t.front().kind == TokenKind::End)
        return {end, 0};
    const char* begin = t.front().text.data() - (t.front().kind == TokenKind::String);
    return {begin, static_cast<std::size_t>(end - begin)};
}

// One parameter at text[i]: NAME, NAME:REQ, NAME:=default or NAME:VARARG.
MacroParameter parse_parameter(std::string_view text, std::size_t& i) {
    skip_blanks(text, i);
    MacroParameter p;
    p.name = to_upper(read_name(text, i));
    if (p.name.empty())
        fail(Msg::InvalidMacroParameter, i < text.size() ? std::string(1, text[i]) : "");
    // Substitution is textual, so a register's name (CH, SI) serves as well as any other; the
    // directive words would confuse the block structure.
    if (const auto d = find_directive(p.name); d && !usable_as_name(*d))
        fail(Msg::ReservedWord, p.name);
    skip_blanks(text, i);
    if (i >= text.size() || text[i] != ':')
        return p;
    ++i;
    skip_blanks(text, i);
    if (i < text.size() && text[i] == '=') {
        ++i;
        skip_blanks(text, i);
        if (i < text.size() && text[i] == '<') {
            p.default_text = bracket_text(text, i);
        } else {
            const std::size_t start = i;
            while (i < text.size() && text[i] != ',' && text[i] != ';' && !is_blank(text[i]))
                ++i;
            p.default_text = text.substr(start, i - start);
        }
        return p;
    }
    const std::string_view qualifier = read_name(text, i);
    if (equals_upper(qualifier, "REQ"))
        p.required = true;
    else if (equals_upper(qualifier, "VARARG"))
        p.vararg = true;
    else
        fail(Msg::InvalidMacroParameter, p.name);
    return p;
}

// A parameter list, separated by commas or blanks, up to the end or a comment.
std::vector<MacroParameter> parse_parameters(std::string_view text) {
    std::vector<MacroParameter> parameters;
    std::unordered_set<std::string> seen;
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && (is_blank(text[i]) || text[i] == ','))
            ++i;
        if (i >= text.size() || text[i] == ';')
            return parameters;
        MacroParameter p = parse_parameter(text, i);
        if (!seen.insert(p.name).second)
            fail(Msg::InvalidMacroParameter, p.name);
        if (!parameters.empty() && parameters.back().vararg)
            fail(Msg::InvalidMacroParameter, parameters.back().name); // VARARG must be last
        parameters.push_back(std::move(p));
    }
}

// A blank argument takes the parameter's default; a required one may not be blank.
void fill_blank(const MacroParameter& p, std::string& argument) {
    if (!trim(argument).empty())
        return;
    if (p.required)
        fail(Msg::MissingRequiredArgument, p.name);
    argument = p.default_text;
}

} // namespace

// The lines of one macro call or repeat block, substituted an iteration at a time.
class MacroExpander::Expansion : public LineSource {
public:
    Expansion(MacroExpander& expander, std::string name, std::shared_ptr<const MacroBody> body,
              Iteration iteration)
        : expander_(expander), name_(std::move(name)), body_(std::move(body)),
          iteration_(std::move(iteration)) {}

    bool next(SourceLine& line) override {
        const auto& body_lines = body_->lines;
        while (!stopped_ && index_ >= body_lines.size() && start_iteration()) {
        }
        if (!stopped_ && index_ < body_lines.size() && expander_.expansion_line()) {
            // Substituted as read, so that nested expansions hold one line each, not a body.
            const std::string& text = body_lines[index_++];
            if (body_->names.empty()) {
                line.text = text;
            } else {
                current_ = substitute(text, *body_, [this](std::size_t k) {
                    return k < body_->parameter_count
                               ? values_[k]
                               : local_name(first_local_ +
                                            static_cast<int>(k - body_->parameter_count));
                });
                line.text = current_;
            }
            line.number = 0;
            return true;
        }
        if (!ended_) {
            ended_ = true;
            expander_.expansion_ended(stopped_);
        }
        return false;
    }
    void rewind() override {}
    const std::string& file_name() const override { return name_; }
    // No more lines: EXITM, or a runaway expansion cut short.
    void stop() { stopped_ = true; }

private:
    bool start_iteration() {
        // An empty body repeats nothing, however often.
        if (body_->lines.empty() || !iteration_(iterations_++, values_))
            return false;
        values_.resize(body_->parameter_count);
        first_local_ = expander_.reserve_local_names(body_->local_count);
        index_ = 0;
        return true;
    }

    MacroExpander& expander_;
    std::string name_;
    std::shared_ptr<const MacroBody> body_;
    Iteration iteration_;
    std::size_t iterations_ = 0;
    std::vector<std::string> values_; // of the parameters, this iteration
    int first_local_ = 0;             // the ??nnnn number of the first LOCAL, this iteration
    std::string current_;             // the line last read, substituted
    std::size_t index_ = SIZE_MAX;    // in the body; past its end until an iteration starts
    bool stopped_ = false;
    bool ended_ = false;
};

void MacroExpander::reset() {
    macros_.clear();
    recording_.reset();
    expansions_.clear(); // their sources go with the source stack's rewind
    local_names_ = 0;
    expanded_lines_ = 0;
    expanded_lines_in_pass_ = 0;
}

bool MacroExpander::record_line(const Line& line) {
    if (source_.depth() < recording_->source_depth) {
        // The expansion or INCLUDE file that opened the block ended first.
        unclosed_block();
        return false;
    }
    const LeadingWords words = leading_words(line.text);
    if (opens_block(words)) {
        ++recording_->nesting;
    } else if (equals_upper(words.first, "ENDM") && --recording_->nesting == 0) {
        try {
            finish_recording(line.file);
        } catch (const AsmError& e) {
            host_.report(e.msg, e.argument);
        }
        return true;
    }
    recording_->lines.push_back(body_text(line.text));
    return true;
}

void MacroExpander::unclosed_block() {
    if (!recording_)
        return;
    host_.report_at(recording_->line, recording_->file, Msg::BlockNotClosed, recording_->name);
    recording_.reset();
}

void MacroExpander::start_recording(BlockKind kind, std::string name, const Line& line) {
    recording_.emplace();
    recording_->kind = kind;
    recording_->name = std::move(name);
    recording_->line = line.number;
    recording_->file = line.file;
    recording_->source_depth = source_.depth();
}

void MacroExpander::finish_recording(const std::string& file) {
    BlockRecording block = std::move(*recording_);
    recording_.reset();
    if (block.failed)
        return;
    auto body = std::make_shared<MacroBody>();
    for (const auto& p : block.parameters)
        body->add_name(p.name, false);
    // LOCAL lines lead the body (blank and comment lines may stand between them).
    std::size_t first_line = 0;
    for (; first_line < block.lines.size(); ++first_line) {
        const std::string_view text = trim(block.lines[first_line]);
        if (text.empty() || text.front() == ';')
            continue;
        const std::string_view word = leading_words(text).first;
        if (!equals_upper(word, "LOCAL"))
            break;
        const auto names = text.substr(static_cast<std::size_t>(word.data() - text.data()) + 5);
        for (const auto& local : parse_parameters(names)) {
            if (local.required || local.vararg || !local.default_text.empty())
                fail(Msg::InvalidMacroParameter, local.name);
            body->add_name(local.name, true);
        }
        block.lines[first_line].clear();
    }
    for (auto& text : block.lines)
        if (!trim(text).empty())
            body->lines.push_back(std::move(text));

    switch (block.kind) {
    case BlockKind::Macro:
        macros_.insert_or_assign(block.name,
                                 MacroDefinition{block.name, std::move(block.parameters), body});
        return;
    case BlockKind::Rept:
        return push_expansion(
            block.name, block.line, file, body,
            [count = block.count](std::size_t i, std::vector<std::string>&) { return i < count; });
    case BlockKind::Irp:
    case BlockKind::Irpc:
        return push_expansion(
            block.name, block.line, file, body,
            [items = std::move(block.items)](std::size_t i, std::vector<std::string>& values) {
                if (i >= items.size())
                    return false;
                values.assign(1, items[i]);
                return true;
            });
    case BlockKind::While:
        return push_expansion(
            block.name, block.line, file, body,
            [this, condition = std::move(block.condition)](std::size_t, std::vector<std::string>&) {
                return while_holds(condition);
            });
    }
}

bool MacroExpander::while_holds(const std::string& condition) {
    const Frame& frame = expansions_.back();
    std::vector<Token> tokens;
    tokenize(condition, host_.current_radix(), tokens);
    try {
        const Value v = host_.evaluate_condition(tokens);
        if (!v.is_constant())
            fail(Msg::ConstantExpected);
        return v.number != 0 && !v.undefined;
    } catch (const AsmError& e) {
        host_.report_at(frame.line, frame.file, e.msg, e.argument);
        return false;
    }
}

bool MacroExpander::macro_statement(std::span<const Token> t, bool labelled, const Line& line) {
    const Token& name = t[0];
    const Token& second = t[1]; // t ends with its End token
    if (second.is_word("MACRO")) {
        // Recorded even when the line is in error, so that the body is not assembled.
        const std::string upper = to_upper(name.text);
        start_recording(BlockKind::Macro, upper, line);
        try {
            if (labelled)
                fail(Msg::SyntaxError);
            if (x86::parse_register(upper) || find_directive(upper))
                fail(Msg::ReservedWord, upper);
            recording_->parameters = parse_parameters(text_after(second, t));
        } catch (const AsmError&) {
            recording_->failed = true;
            throw;
        }
        return true;
    }
    if (macros_.empty())
        return false;
    const auto found = macros_.find(name.text);
    if (found == macros_.end())
        return false;
    expand_macro(found->second, text_after(name, t), line);
    return true;
}

void MacroExpander::expand_macro(const MacroDefinition& m, std::string_view text,
                                 const Line& line) {
    const auto& parameters = m.parameters;
    // Binding each argument is work like expanding a line: a macro with thousands of
    // parameters, called again and again, must not seem to hang either.
    expanded_lines_in_pass_ += parameters.size();
    if (expanded_lines_in_pass_ > kMaxExpandedLinesPerPass)
        fail(Msg::MacroExpansionTooLarge);
    std::vector<std::string> arguments = this->arguments(text, false);
    // Without commas, blanks separate the arguments of a macro that takes several, as long as
    // they fit: "m word ptr x" stays one argument.
    if (arguments.size() == 1 && parameters.size() > 1) {
        auto separated = this->arguments(text, true);
        if (separated.size() <= parameters.size())
            arguments = std::move(separated);
    }
    if (arguments.size() > parameters.size()) {
        if (parameters.empty() || !parameters.back().vararg)
            fail(Msg::TooManyArguments, m.name);
        std::string& rest = arguments[parameters.size() - 1];
        for (std::size_t k = parameters.size(); k < arguments.size(); ++k)
            rest += "," + arguments[k];
        arguments.resize(parameters.size());
    }
    arguments.resize(parameters.size());
    for (std::size_t k = 0; k < parameters.size(); ++k)
        fill_blank(parameters[k], arguments[k]);
    push_expansion(
        m.name, line.number, line.file, m.body,
        [values = std::move(arguments)](std::size_t i, std::vector<std::string>& out) mutable {
            if (i != 0)
                return false;
            out = std::move(values); // one iteration only
            return true;
        });
}

std::vector<std::string> MacroExpander::arguments(std::string_view text, bool blanks_separate) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const auto at_end = [&] { return i >= text.size() || text[i] == ';'; };
    const auto separator = [&](char c) {
        return c == ',' || c == ';' || (blanks_separate && is_blank(c));
    };
    skip_blanks(text, i);
    if (at_end())
        return arguments;
    for (;;) {
        skip_blanks(text, i);
        std::string argument;
        if (i < text.size() && text[i] == '<') {
            argument = bracket_text(text, i);
        } else if (i < text.size() && text[i] == '%') {
            // %expression: the value as a number in the current radix.
            const std::size_t start = ++i;
            int parentheses = 0;
            while (i < text.size() && (parentheses > 0 || !separator(text[i]))) {
                parentheses += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
                ++i;
            }
            std::vector<Token> tokens;
            tokenize(text.substr(start, i - start), host_.current_radix(), tokens);
            const Value v = host_.evaluate(tokens);
            if (!v.is_constant())
                fail(Msg::ConstantExpected);
            argument = number_text(v.number, host_.current_radix());
        }
        while (i < text.size() && !separator(text[i])) {
            if (text[i] == '!' && i + 1 < text.size()) {
                argument += text[i + 1];
                i += 2;
            } else if (starts_string(text, i)) {
                copy_string(text, i, argument);
            } else {
                argument += text[i++];
            }
        }
        while (!argument.empty() && is_blank(argument.back()))
            argument.pop_back();
        arguments.push_back(std::move(argument));
        skip_blanks(text, i);
        if (at_end())
            return arguments;
        if (text[i] == ',')
            ++i;
    }
}

void MacroExpander::push_expansion(const std::string& name, int call_line, const std::string& file,
                                   std::shared_ptr<const MacroBody> body, Iteration iteration) {
    if (expansions_.size() >= kMaxExpansionDepth) {
        // Runaway recursion: the whole expansion of the outermost call ends here.
        stop_expansions();
        fail(Msg::MacroNestingTooDeep, name);
    }
    if (expansions_.empty()) {
        expanded_lines_ = 0;
        messages_before_expansion_ = host_.message_count();
    }
    auto expansion =
        std::make_unique<Expansion>(*this, name, std::move(body), std::move(iteration));
    expansions_.push_back(Frame{expansion.get(), conditionals_.depth(), call_line, file});
    source_.push(std::move(expansion), call_line);
}

bool MacroExpander::expansion_line() {
    if (host_.message_count() - messages_before_expansion_ >= kMaxExpansionMessages) {
        stop_expansions();
        return false;
    }
    if (++expanded_lines_ <= kMaxExpandedLines &&
        ++expanded_lines_in_pass_ <= kMaxExpandedLinesPerPass)
        return true;
    const Frame& outermost = expansions_.front();
    host_.report_at(outermost.line, outermost.file, Msg::MacroExpansionTooLarge, {});
    stop_expansions();
    return false;
}

void MacroExpander::expansion_ended(bool stopped) {
    const Frame frame = expansions_.back();
    expansions_.pop_back();
    // IF blocks opened inside the expansion close with it; left open by its last line, they
    // are in error.
    if (!conditionals_.close_above(frame.conditional_depth).empty() && !stopped)
        host_.report_at(frame.line, frame.file, Msg::OpenConditional, {});
}

void MacroExpander::stop_expansions() {
    for (auto& frame : expansions_)
        frame.expansion->stop();
}

int MacroExpander::reserve_local_names(std::size_t count) {
    const int first = local_names_;
    // Numbers wrap with the names they spell, so a huge count cannot overflow the counter.
    local_names_ = static_cast<int>((static_cast<uint64_t>(local_names_) + count) & 0xFFFFF);
    return first;
}

void MacroExpander::directive(const DirectiveInfo& info, std::span<const Token> rest,
                              const Line& line) {
    const std::string word = to_upper(info.word);
    switch (info.directive) {
    case Directive::Endm:
        fail(Msg::EndmWithoutBlock); // a block being recorded takes its ENDM itself
    case Directive::Local:
        if (!expansions_.empty())
            fail(Msg::LocalNotFirst);
        fail(Msg::OutsideMacro, word);
    case Directive::Exitm:
        if (expansions_.empty())
            fail(Msg::OutsideMacro, word);
        if (rest[0].kind != TokenKind::End)
            host_.warn(Msg::WarnExtraCharacters, {});
        expansions_.back().expansion->stop();
        return;
    case Directive::Purge:
        for (auto part : split_commas(rest)) {
            if (part.size() != 1 || part[0].kind != TokenKind::Name)
                fail(Msg::SyntaxError);
            const auto found = macros_.find(part[0].text);
            if (found == macros_.end())
                fail(Msg::NotAMacro, to_upper(part[0].text));
            macros_.erase(found);
        }
        return;
    case Directive::Rept:
    case Directive::Irp:
    case Directive::Irpc:
    case Directive::While:
        break;
    default:
        // A definition is taken by statement() before directives are looked up, so a
        // MACRO here stands where no name can.
        fail(Msg::SyntaxError);
    }

    // A repeat block: its body is recorded even when the opening line is in error.
    const BlockKind kind = info.directive == Directive::Rept   ? BlockKind::Rept
                           : info.directive == Directive::Irp  ? BlockKind::Irp
                           : info.directive == Directive::Irpc ? BlockKind::Irpc
                                                               : BlockKind::While;
    start_recording(kind, word, line);
    try {
        if (kind == BlockKind::Rept) {
            const Value v = host_.evaluate(rest);
            if (v.undefined || v.forward)
                fail(Msg::ForwardReferenceIllegal);
            if (!v.is_constant())
                fail(Msg::ConstantExpected);
            if (v.number < 0)
                fail(Msg::ValueOutOfRange);
            recording_->count = static_cast<uint64_t>(v.number);
            return;
        }
        const std::string_view text = text_of(rest);
        if (kind == BlockKind::While) {
            if (trim(text).empty() || trim(text).front() == ';')
                fail(Msg::OperandExpected);
            recording_->condition = std::string(text); // the tokenizer drops a comment
            return;
        }
        // IRP parameter, <items> / IRPC parameter, characters
        std::size_t i = 0;
        recording_->parameters.push_back(parse_parameter(text, i));
        skip_blanks(text, i);
        if (i >= text.size() || text[i] != ',')
            fail(Msg::SyntaxError);
        skip_blanks(text, ++i);
        std::string items;
        if (i < text.size() && text[i] == '<') {
            items = bracket_text(text, i);
        } else {
            const std::size_t start = i;
            while (i < text.size() && text[i] != ';' &&
                   (kind == BlockKind::Irp || !is_blank(text[i])))
                ++i;
            items = trim(text.substr(start, i - start));
        }
        auto& values = recording_->items;
        if (kind == BlockKind::Irp)
            values = arguments(items, false);
        else
            for (char c : items)
                values.emplace_back(1, c);
        // An empty list runs the block once with a blank argument.
        if (values.empty())
            values.emplace_back();
        for (auto& value : values)
            fill_blank(recording_->parameters.front(), value);
    } catch (const AsmError&) {
        recording_->failed = true;
        throw;
    }
}

} // namespace velkor::mk
