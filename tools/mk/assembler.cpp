// The pass loop, statement dispatch and the directives that shape the module (segments,
// groups, ASSUME, PROC, EQU, EXTRN/PUBLIC, END). Instructions and data live in their own files.
#include "mk/assembler_impl.h"

#include "x86/instruction_table.h"

#include <algorithm>

namespace velkor::mk {

namespace {

constexpr int kMaxPasses = 8;
constexpr std::size_t kMaxLineLength = 65535;
constexpr int kMaxTextStatementDepth = 16;

const Token kEndToken{};

const Token& at(std::span<const Token> t, std::size_t i) {
    return i < t.size() ? t[i] : kEndToken;
}

// The statement's text after word, comment included: rest follows word and ends with the End
// token, which marks the end of the text the tokens came from.
std::string_view text_after(const Token& word, std::span<const Token> rest) {
    const char* from = word.text.data() + word.text.size();
    return {from, static_cast<std::size_t>(rest.back().text.data() - from)};
}

} // namespace

uint64_t DataPiece::size() const {
    switch (kind) {
    case Kind::Bytes:
        return bytes.size();
    case Kind::Gap:
        return gap;
    case Kind::Dup: {
        uint64_t inner_size = 0;
        for (const auto& p : inner)
            inner_size += p.size();
        return std::min<uint64_t>(inner_size * count, uint64_t{1} << 40);
    }
    }
    return 0;
}

bool DataPiece::all_gap() const {
    if (kind == Kind::Gap)
        return true;
    if (kind == Kind::Bytes)
        return bytes.empty();
    return std::all_of(inner.begin(), inner.end(), [](const DataPiece& p) { return p.all_gap(); });
}

bool DataPiece::has_fixups() const {
    if (kind == Kind::Bytes)
        return !fixups.empty();
    return std::any_of(inner.begin(), inner.end(),
                       [](const DataPiece& p) { return p.has_fixups(); });
}

Assembler::Assembler(LineSource& source, const AssembleOptions& options)
    : source_(source), listing_(options.want_listing), source_name_(source.file_name()),
      options_(options) {}

void Assembler::report(Msg m, std::string argument) {
    if (line_has_error_ && !is_warning(m))
        return;
    if (!is_warning(m))
        line_has_error_ = true;
    diagnostics_.push_back(Diagnostic{last_line_, m, std::move(argument), last_file_,
                                      last_file_.empty() ? last_line_ : source_.base_line()});
}

void Assembler::warn(Msg m, std::string argument) {
    report(m, std::move(argument));
}

void Assembler::report_at(int line, const std::string& file, Msg m, std::string argument) {
    const int saved_line = last_line_;
    std::string saved_file = last_file_;
    const bool saved_error = line_has_error_;
    last_line_ = line;
    last_file_ = file;
    line_has_error_ = false;
    report(m, std::move(argument));
    last_line_ = saved_line;
    last_file_ = std::move(saved_file);
    line_has_error_ = saved_error;
}

AssemblyResult Assembler::run() {
    for (eval_.pass = 1;; ++eval_.pass) {
        final_attempt_ = eval_.pass == kMaxPasses;
        run_pass();
        if ((eval_.pass >= 2 && !changed_) || final_attempt_)
            break;
        fold_forward_equates();
    }
    AssemblyResult result;
    result.passes = eval_.pass;
    result.diagnostics = std::move(diagnostics_);
    result.notes = std::move(notes_);
    result.listing = listing_.take_lines();
    if (options_.want_listing)
        result.tables = listing_.tables(module_);
    for (const auto& d : result.diagnostics)
        (is_warning(d.msg) ? result.warnings : result.errors)++;
    if (result.errors > 0)
        return result;

    ModuleDescription module;
    module.name = module_name_;
    module.dosseg = dosseg_;
    if (options_.debug_info) {
        module.debug_info = true;
        module.lines = std::move(lines_);
        module.symbols = debug_symbols();
    }
    for (const auto& s : module_.segments()) {
        ModuleSegment m;
        m.name = s.symbol->name;
        m.class_name = s.class_name;
        m.align = s.align == 1     ? omf::Align::Byte
                  : s.align == 2   ? omf::Align::Word
                  : s.align == 256 ? omf::Align::Page
                                   : omf::Align::Para;
        switch (s.combine) {
        case Combine::Public:
        case Combine::Memory:
            m.combine = omf::Combine::Public;
            break;
        case Combine::Stack:
            m.combine = omf::Combine::Stack;
            break;
        case Combine::Common:
            m.combine = omf::Combine::Common;
            break;
        default:
            m.combine = omf::Combine::Private;
        }
        m.at = s.combine == Combine::At;
        m.at_frame = static_cast<uint16_t>(s.at_frame);
        m.length = s.length;
        module.segments.push_back(m);
    }
    for (const auto& g : module_.groups())
        module.groups.push_back(ModuleGroup{g.symbol->name, g.segments});
    for (Symbol* e : module_.externs())
        module.externs.push_back(e->name);
    for (const auto& [s, line] : publics_) {
        if (s->kind == SymbolKind::Constant && s->segment < 0)
            module.publics.push_back(ModulePublic{s->name, -1, static_cast<uint32_t>(s->value)});
        else
            module.publics.push_back(
                ModulePublic{s->name, s->segment, static_cast<uint32_t>(s->value)});
    }
    if (start_address_) {
        StartAddress start;
        start.segment = start_address_->base_index;
        start.offset = static_cast<uint32_t>(start_address_->number);
        start.group = module_.segment(start.segment).group;
        module.start = start;
    }
    try {
        result.object = write_object(module, image_);
    } catch (const std::invalid_argument&) { // more names or indices than OMF can number
        result.diagnostics.push_back(
            Diagnostic{last_line_, Msg::TooManySymbols, {}, {}, last_line_});
        result.errors = 1;
    }
    return result;
}

void Assembler::run_pass() {
    changed_ = false;
    diagnostics_.clear();
    notes_.clear();
    listing_.reset(eval_.pass > 1); // the loop in run() always makes a second pass
    image_.clear();
    lines_.clear();
    procedure_sizes_.clear();
    publics_.clear();
    eval_.radix = 10;
    seq_ = 0;
    conditionals_.clear();
    proc_stack_.clear();
    proc_uses_.clear();
    comment_delimiter_ = 0;
    end_seen_ = false;
    start_address_.reset();
    model_ = MemoryModel::None;
    simplified_segment_ = -1;
    cpu_ = x86::Cpu::I8086;
    module_name_ = options_.module_name;
    dosseg_ = false;
    control_flow_.reset();
    foldable_equates_.clear();
    eval_.text_depth = 0;
    eval_.expression_depth = 0;
    macros_.reset();
    module_.start_pass();

    source_.rewind();
    while (!end_seen_ && source_.next(line_)) {
        last_line_ = line_.number;
        if (const std::string& file = source_.numbering_file(); file != last_file_)
            last_file_ = file;
        line_has_error_ = false;
        eval_.text_depth = 0;
        eval_.expression_depth = 0;
        eval_.text_expansions = 0;
        ++seq_;
        listing_.begin_line(line_, last_file_, source_, place());
        if (comment_delimiter_) {
            if (line_.text.find(comment_delimiter_) != std::string_view::npos)
                comment_delimiter_ = 0;
            continue;
        }
        if (line_.text.size() > kMaxLineLength) {
            report(Msg::LineTooLong);
            continue;
        }
        const bool was_assembling = conditionals_.assembling();
        if (macros_.recording_line(current_line()) || conditional_line() || include_line()) {
            if (!was_assembling && !conditionals_.assembling())
                listing_.false_block_line();
            continue;
        }
        tokenize(line_.text, eval_.radix, tokens_);
        try {
            statement(tokens_);
        } catch (const AsmError& e) {
            report(e.msg, e.argument);
        }
        listing_.end_line({module_.current_segment(), module_.pc(), false});
    }
    listing_.finish_line();
    end_of_source();
}

void Assembler::end_of_source() {
    for (auto& s : module_.segments()) {
        if (!s.grouped_this_pass && s.group >= 0) { // its GROUP line is gone
            s.group = -1;
            changed_ = true;
        }
    }
    macros_.unclosed_block();
    last_file_.clear();
    unclosed_conditionals();
    unclosed_control_blocks();
    line_has_error_ = false;
    if (!end_seen_) // also when a COMMENT block never closed
        report(Msg::NoEndDirective);
    line_has_error_ = false;
    if (module_.struct_def()) {
        report(Msg::BlockNesting);
        line_has_error_ = false;
    }
    if (!proc_stack_.empty()) {
        std::string names;
        for (Symbol* p : proc_stack_)
            names += (names.empty() ? "" : " ") + p->name;
        report(Msg::OpenProcedures, names);
        line_has_error_ = false;
    }
    if (module_.current_segment() >= 0) {
        std::string names = module_.segment(module_.current_segment()).symbol->name;
        const auto& interrupted = module_.interrupted_segments();
        for (auto it = interrupted.rbegin(); it != interrupted.rend(); ++it)
            if (*it >= 0)
                names += " " + module_.segment(*it).symbol->name;
        report(Msg::OpenSegments, names);
        line_has_error_ = false;
    }
    for (const auto& [s, line] : publics_) {
        last_line_ = line;
        line_has_error_ = false;
        if (s->kind == SymbolKind::Undefined)
            report(Msg::SymbolNotDefined, s->name);
        else if (s->kind != SymbolKind::Label && s->kind != SymbolKind::Variable &&
                 s->kind != SymbolKind::Constant)
            report(Msg::IllegalPublic);
    }
    std::stable_sort(
        diagnostics_.begin(), diagnostics_.end(),
        [](const Diagnostic& a, const Diagnostic& b) { return a.source_line < b.source_line; });
}

// --- statements ---

Symbol& Assembler::name_symbol(const Token& name) {
    if (name.kind != TokenKind::Name)
        fail(Msg::SyntaxError);
    const auto level = static_cast<uint8_t>(cpu_);
    Symbol* known = module_.symbols().find(name.text);
    if (known && level < known->free_as_name_below)
        return *known; // every pass names its labels and variables again
    const auto directive = find_directive(name.text);
    if (x86::parse_register(name.text) || x86::is_mnemonic_of(name.text, cpu_) ||
        is_reserved_operand_word(name.text) || is_conditional_word(name.text) ||
        equals_upper(name.text, "INCLUDE") || (directive && !usable_as_name(*directive)))
        fail(Msg::ReservedWord, to_upper(name.text));
    Symbol& s = known ? *known : module_.symbols().get(name.text);
    s.free_as_name_below = std::max<uint8_t>(s.free_as_name_below, level + 1);
    return s;
}

Symbol* Assembler::user_type(std::string_view word) {
    if (!module_.has_user_types())
        return nullptr;
    Symbol* s = module_.symbols().find(word);
    return s && (s->kind == SymbolKind::Struct || s->kind == SymbolKind::Record) ? s : nullptr;
}

void Assembler::type_instance(Symbol* name, Symbol& type, std::span<const Token> rest) {
    if (type.kind == SymbolKind::Record)
        record_instance(name, *type.record, rest);
    else
        struct_instance(name, *type.structure, rest);
}

void Assembler::statement(std::span<const Token> t) {
    if (is_end(t))
        return;
    if (t[0].is('%') && at(t, 1).is_word("OUT")) {
        std::string_view text = line_.text;
        auto pos = to_upper(text).find("OUT");
        notes_.emplace_back(pos == std::string::npos ? "" : text.substr(pos + 3));
        return;
    }
    std::size_t i = 0;
    if (t[0].kind == TokenKind::Name && at(t, 1).is(':') && !x86::parse_register(t[0].text)) {
        if (module_.struct_def())
            fail(Msg::DirectiveIllegalInStructure);
        if (t[0].text == "@@")
            define_label(module_.new_anonymous_label(), kTypeNear);
        else
            define_label(name_symbol(t[0]), kTypeNear);
        i = 2;
        if (is_end(t.subspan(i)))
            return;
    }
    auto rest = t.subspan(i);
    const Token& first = rest[0];
    const Token& second = at(rest, 1);
    if (first.kind != TokenKind::Name)
        fail(Msg::SyntaxError);
    if (macros_.statement(rest, i > 0, current_line()))
        return;
    if (second.is('=')) {
        equ_directive(name_symbol(first), rest.subspan(2), true);
        return;
    }
    if (second.kind == TokenKind::Name) {
        // "jmp WORD PTR [bx]": a type word after a mnemonic, or before PTR, is no data
        // definition (a later processor's mnemonic is free as a name until enabled).
        if (auto d = find_directive(second.text);
            d && d->name != NameUse::None && !at(rest, 2).is_word("PTR") && [&] {
                const auto first_directive = find_directive(first.text);
                return !first_directive || usable_as_name(*first_directive);
            }()) {
            if (x86::is_mnemonic_of(first.text, cpu_))
                fail(Msg::ReservedWord, to_upper(first.text)); // "str DB ..." under .286P
            directive(*d, second, &first, rest.subspan(2));
            return;
        }
        if (Symbol* type = user_type(second.text);
            type && !find_directive(first.text) && !x86::is_mnemonic_of(first.text, cpu_)) {
            type_instance(&name_symbol(first), *type, rest.subspan(2));
            return;
        }
    }
    if (auto d = find_directive(first.text)) {
        if (d->name == NameUse::Required)
            fail(Msg::SyntaxError);
        directive(*d, first, nullptr, rest.subspan(1));
        return;
    }
    if (Symbol* type = user_type(first.text)) {
        type_instance(nullptr, *type, rest.subspan(1));
        return;
    }
    if (const auto forms = x86::forms_of(first.text); !forms.empty()) {
        if (module_.struct_def())
            fail(Msg::DirectiveIllegalInStructure);
        // Restored however the statement ends: a failing one throws.
        struct InInstruction {
            bool& flag;
            bool was;
            ~InInstruction() { flag = was; }
        } in_instruction{in_instruction_, in_instruction_};
        in_instruction_ = true;
        instruction(rest, forms);
        return;
    }
    // A text equate standing for the start of a statement: `print EQU <mov ah, 9>`.
    if (const Symbol* s = module_.symbols().find(first.text); s && s->kind == SymbolKind::Text) {
        if (++eval_.text_depth > kMaxTextStatementDepth)
            fail(Msg::ExpressionTooComplex);
        const std::string text = s->text + " " + std::string(text_after(first, rest));
        std::vector<Token> tokens;
        tokenize(text, eval_.radix, tokens);
        statement(tokens);
        --eval_.text_depth;
        return;
    }
    fail(Msg::UnknownMnemonic, to_upper(first.text));
}

void Assembler::directive(const DirectiveInfo& info, const Token& word, const Token* name,
                          std::span<const Token> rest) {
    Symbol* subject = name ? &name_symbol(*name) : nullptr;
    list_directive(info, subject, rest);
    if (module_.struct_def() && info.directive != Directive::Db &&
        info.directive != Directive::Dw && info.directive != Directive::Dd &&
        info.directive != Directive::Dq && info.directive != Directive::Dt &&
        info.directive != Directive::Ends && info.directive != Directive::Equ &&
        info.directive != Directive::Listing && info.directive != Directive::Title &&
        info.directive != Directive::Subttl && info.directive != Directive::Page)
        fail(Msg::DirectiveIllegalInStructure);
    const bool takes_no_operands =
        info.directive == Directive::Even || info.directive == Directive::Ends ||
        info.directive == Directive::Endp || info.directive == Directive::Cpu8086 ||
        info.directive == Directive::Cpu186 || info.directive == Directive::Cpu286 ||
        info.directive == Directive::Cpu386 || info.directive == Directive::Listing ||
        info.directive == Directive::Startup;
    if (takes_no_operands && !is_end(rest))
        warn(Msg::WarnExtraCharacters);
    if (subject && (info.word == "SBYTE" || info.word == "SWORD" || info.word == "SDWORD"))
        subject->signed_data = true;
    switch (info.directive) {
    case Directive::Db:
        return data_directive(subject, DataUnit::Byte, rest);
    case Directive::Dw:
        return data_directive(subject, DataUnit::Word, rest);
    case Directive::Dd:
        return data_directive(subject, DataUnit::Dword, rest);
    case Directive::Dq:
        return data_directive(subject, DataUnit::Qword, rest);
    case Directive::Dt:
        return data_directive(subject, DataUnit::Tbyte, rest);
    case Directive::Equ:
        return equ_directive(*subject, rest, false);
    case Directive::Segment:
        return segment_directive(*subject, rest);
    case Directive::Ends:
        return ends_directive(*subject);
    case Directive::Proc:
        return proc_directive(*subject, rest);
    case Directive::Endp:
        return endp_directive(*subject);
    case Directive::Label:
        return label_directive(*subject, rest);
    case Directive::Group:
        return group_directive(*subject, rest);
    case Directive::Struc: {
        if (subject->kind != SymbolKind::Undefined && subject->kind != SymbolKind::Struct)
            fail(Msg::SymbolDifferentKind, subject->name);
        if (subject->defined_this_pass)
            fail(Msg::SymbolMultidefined, subject->name);
        if (!subject->structure)
            module_.add_struct(*subject);
        subject->kind = SymbolKind::Struct;
        subject->defined_this_pass = subject->defined_ever = true;
        module_.begin_struct(*subject->structure);
        return;
    }
    case Directive::Record:
        return record_directive(*subject, rest);
    case Directive::ControlFlow:
        module_.need_segment();
        return control_flow_.directive(info.word, rest, line_.number);
    case Directive::Assume:
        return assume_directive(rest);
    case Directive::Org:
        return org_directive(rest);
    case Directive::Even:
        return align_to(2);
    case Directive::Align: {
        Value v = evaluate(rest);
        if (!v.is_constant() || v.number <= 0 || v.number > 256 || (v.number & (v.number - 1)))
            fail(Msg::ValueOutOfRange);
        return align_to(static_cast<uint32_t>(v.number));
    }
    case Directive::Public:
        return public_directive(rest);
    case Directive::Extrn:
        return extrn_directive(rest);
    case Directive::End:
        return end_directive(rest);
    case Directive::Dosseg:
        dosseg_ = true;
        return;
    case Directive::IncludeLib: // libraries are the linker's business; nothing to record
        return;
    case Directive::Echo: {
        const std::string text = source_text(rest);
        notes_.push_back(text);
        return;
    }
    case Directive::TextEqu:
        return textequ_directive(*subject, rest);
    case Directive::Name:
        if (!is_end(rest) && rest[0].kind == TokenKind::Name)
            module_name_ = to_upper(rest[0].text);
        return;
    case Directive::Title:
    case Directive::Subttl:
    case Directive::Page:
    case Directive::Listing:
    case Directive::Coprocessor:
        return;
    case Directive::Comment: {
        // The delimiter follows the word, which a text equate may have stood for.
        const std::string_view after = text_after(word, rest);
        auto first = after.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            fail(Msg::SyntaxError);
        const char delimiter = after[first];
        if (after.find(delimiter, first + 1) == std::string_view::npos)
            comment_delimiter_ = delimiter;
        return;
    }
    case Directive::Radix: {
        const int saved = eval_.radix;
        eval_.radix = 10;
        std::vector<Token> tokens;
        std::string text;
        for (const auto& tok : rest)
            text += std::string(tok.text) + " ";
        tokenize(text, 10, tokens);
        Value v;
        try {
            v = evaluate(tokens);
        } catch (...) {
            eval_.radix = saved;
            throw;
        }
        if (!v.is_constant() || v.number < 2 || v.number > 16) {
            eval_.radix = saved;
            fail(Msg::ValueOutOfRange);
        }
        eval_.radix = static_cast<int>(v.number);
        return;
    }
    case Directive::Cpu8086:
        cpu_ = x86::Cpu::I8086;
        return;
    case Directive::Cpu186:
        cpu_ = x86::Cpu::I186;
        return;
    case Directive::Cpu286:
        cpu_ = x86::Cpu::I286;
        return;
    case Directive::Cpu386:
        cpu_ = x86::Cpu::I386;
        return;
    case Directive::Model:
        return model_directive(rest);
    case Directive::SimplifiedSegment:
        return simplified_segment_directive(info.word, rest);
    case Directive::Startup:
        return startup_directive();
    case Directive::Exit:
        return exit_directive(rest);
    case Directive::Option:
        return option_directive(rest);
    case Directive::Macro:
    case Directive::Endm:
    case Directive::Local:
    case Directive::Rept:
    case Directive::Irp:
    case Directive::Irpc:
    case Directive::While:
    case Directive::Exitm:
    case Directive::Purge:
        return macros_.directive(info, rest, current_line());
    }
}

ListingRecorder::Place Assembler::place() const {
    if (module_.struct_def())
        return {-1, module_.struct_offset(), true};
    return {module_.current_segment(), module_.pc(), false};
}

void Assembler::list_directive(const DirectiveInfo& info, const Symbol* subject,
                               std::span<const Token> rest) {
    listing_.directive(info, line_.text);
    if (!listing_.line_open())
        return;
    if (info.directive == Directive::Endp) {
        // From the PROC's offset to here, in the same segment.
        if (subject)
            if (const auto length = procedure_length(*subject))
                listing_.procedure_end(*subject, *length);
        return;
    }
    if (info.directive != Directive::Page)
        return;
    while (!rest.empty() && rest.back().kind == TokenKind::End)
        rest = rest.first(rest.size() - 1);
    if (rest.empty())
        return listing_.page(PageControl::NewPage);
    if (rest.size() == 1 && rest[0].is('+'))
        return listing_.page(PageControl::NewSection);
    const auto parts = split_commas(rest);
    if (parts.size() > 2)
        fail(Msg::ExtraCharacters);
    // PAGE lines,width: either may be left out; the listing keeps sizes it can print.
    auto size = [&](std::size_t index, int low, int high) {
        if (index >= parts.size() || parts[index].empty())
            return 0;
        const Value v = evaluate(parts[index]);
        if (!v.is_constant() || v.number < low || v.number > high)
            fail(Msg::ValueOutOfRange);
        return static_cast<int>(v.number);
    };
    const int lines = size(0, 10, 255);
    listing_.page(PageControl::PageSize, lines, size(1, 60, 132));
}

std::optional<bool> Assembler::constant_truth(std::span<const Token> operand) {
    try {
        const Value v = evaluate(operand);
        // A name not defined in any pass yet may turn out to be a label or variable: compare it
        // as written until a later pass knows (a constant defined further down is known then).
        if (v.is_constant() && !v.is_type && !v.undefined)
            return v.number != 0;
    } catch (const AsmError&) {
        // The comparison written out reports what is wrong with the operand.
    }
    return std::nullopt;
}

bool Assembler::is_signed_data(std::string_view name) {
    const Symbol* s = module_.symbols().find(name);
    return s && s->signed_data;
}

void Assembler::unclosed_control_blocks() {
    for (const auto& block : control_flow_.close_all()) {
        // Its labels were never placed: say that the block is open, not that they are missing.
        std::erase_if(diagnostics_, [&](const Diagnostic& d) {
            return d.msg == Msg::SymbolNotDefined &&
                   (d.argument == block.next || d.argument == block.exit ||
                    d.argument == block.top || d.argument == block.test);
        });
        last_line_ = block.line;
        line_has_error_ = false;
        report(Msg::BlockNesting);
    }
}

void Assembler::define(Symbol& s, SymbolKind kind, int64_t value, int segment, int type) {
    if (s.kind == SymbolKind::Extern)
        fail(Msg::SymbolAlreadyExternal, s.name);
    if (s.defined_this_pass && !(s.redefinable && kind == SymbolKind::Constant))
        fail(Msg::SymbolMultidefined, s.name);
    const bool moved =
        s.defined_ever && !s.redefinable &&
        (s.value != value || s.segment != segment || s.kind != kind || s.type != type);
    if (moved) {
        changed_ = true;
        if (final_attempt_)
            report(Msg::PhaseError);
    }
    if (s.kind == SymbolKind::Text)
        module_.texts_changed();
    s.kind = kind;
    s.value = value;
    s.segment = segment;
    s.type = type;
    s.length = 1;
    s.defined_this_pass = true;
    s.defined_ever = true;
    s.defined_seq = seq_;
    s.defined_line = line_.number;
}

void Assembler::define_label(Symbol& s, int type) {
    module_.need_segment();
    define(s, SymbolKind::Label, module_.pc(), module_.current_segment(), type);
}

void Assembler::emit(std::span<const uint8_t> bytes, std::span<const PendingFixup> fixups) {
    if (module_.current_segment() < 0)
        fail(Msg::DataWithoutSegment);
    Segment& s = module_.segment(module_.current_segment());
    // Pass 1 is never the last pass: only later passes build the object.
    if (eval_.pass > 1 && uint64_t{s.pc} + bytes.size() <= 0x10000) {
        image_.append(module_.current_segment(), s.pc, bytes, fixups);
        // A macro's lines carry their call's line, and the file is the one holding the call.
        if (options_.debug_info && in_instruction_)
            lines_.add(!last_file_.empty()             ? last_file_
                       : !options_.module_name.empty() ? options_.module_name
                                                       : source_name_,
                       line_.number, module_.current_segment(), s.pc,
                       s.pc + static_cast<uint32_t>(bytes.size()));
    }
    listing_.bytes(bytes, fixups);
    module_.advance(static_cast<uint32_t>(bytes.size()));
}

void Assembler::emit(const x86::Encoded& e, std::span<const PendingFixup> fixups) {
    // The instruction's operand fields show as values on the listing row.
    listing_.instruction_fields(e);
    emit(e.span(), fixups);
    listing_.no_instruction_fields();
}

void Assembler::segment_directive(Symbol& s, std::span<const Token> rest) {
    if (s.kind != SymbolKind::Undefined && s.kind != SymbolKind::Segment)
        fail(Msg::SymbolDifferentKind, s.name);
    Segment params;
    bool given = false;
    for (std::size_t i = 0; i < rest.size() && rest[i].kind != TokenKind::End; ++i) {
        const Token& t = rest[i];
        // Every segment is 16-bit, after .386 too; a USE32 segment still opens as one.
        if (t.is_word("USE32"))
            report(Msg::Use32Unsupported);
        if (t.is_word("USE16") || t.is_word("USE32"))
            continue;
        given = true;
        if (t.kind == TokenKind::String) {
            params.class_name = to_upper(unquote(t));
        } else if (t.is_word("BYTE")) {
            params.align = 1;
        } else if (t.is_word("WORD")) {
            params.align = 2;
        } else if (t.is_word("PARA")) {
            params.align = 16;
        } else if (t.is_word("PAGE")) {
            params.align = 256;
        } else if (t.is_word("PUBLIC")) {
            params.combine = Combine::Public;
        } else if (t.is_word("STACK")) {
            params.combine = Combine::Stack;
        } else if (t.is_word("COMMON")) {
            params.combine = Combine::Common;
        } else if (t.is_word("MEMORY")) {
            params.combine = Combine::Memory;
        } else if (t.is_word("PRIVATE")) {
            params.combine = Combine::Private;
        } else if (t.is_word("AT")) {
            std::size_t j = i + 1;
            while (j < rest.size() && rest[j].kind != TokenKind::End &&
                   rest[j].kind != TokenKind::String)
                ++j;
            Value v = evaluate(rest.subspan(i + 1, j - i - 1));
            if (!v.is_constant() || v.number < 0 || v.number > 0xFFFF)
                fail(Msg::ValueOutOfRange);
            params.combine = Combine::At;
            params.at_frame = v.number;
            i = j - 1;
        } else {
            fail(Msg::ImproperAlignCombine);
        }
    }
    enter_segment(declare_segment(s, params, given));
}

int Assembler::declare_segment(Symbol& s, const Segment& params, bool given) {
    if (s.kind != SymbolKind::Undefined && s.kind != SymbolKind::Segment)
        fail(Msg::SymbolDifferentKind, s.name);
    if (s.kind == SymbolKind::Undefined) {
        s.kind = SymbolKind::Segment;
        s.index = static_cast<int>(module_.segments().size());
        module_.segments().push_back(Segment{});
        module_.segments().back().symbol = &s;
    }
    // Checked in every pass, not only when the segment is first met: the last pass must see
    // it too. Each segment's name and class share the object's one table of names. Reported,
    // not thrown, so that the segment still opens and its ENDS matches.
    if (static_cast<unsigned>(s.index) >= omf::MAX_INDEX / 2)
        report(Msg::TooManySymbols);
    s.defined_this_pass = s.defined_ever = true;
    s.segment = s.index;
    Segment& seg = module_.segment(s.index);
    if (!seg.declared_this_pass) {
        seg.align = params.align;
        seg.combine = params.combine;
        seg.at_frame = params.at_frame;
        seg.class_name = params.class_name;
        seg.declared_this_pass = true;
    } else if (given && (seg.align != params.align || seg.combine != params.combine ||
                         seg.class_name != params.class_name)) {
        report(Msg::SegmentParametersChanged);
    }
    return s.index;
}

void Assembler::enter_segment(int index) {
    module_.enter_segment(index);
    if (model_ != MemoryModel::None)
        set_text_equate("@CURSEG", module_.segment(index).symbol->name);
}

void Assembler::ends_directive(Symbol& s) {
    if (module_.struct_def()) {
        if (module_.struct_def()->symbol != &s)
            fail(Msg::BlockNesting);
        module_.struct_def()->size = module_.struct_offset();
        s.type = static_cast<int>(module_.struct_offset());
        module_.end_struct();
        return;
    }
    if (module_.current_segment() < 0 || module_.segment(module_.current_segment()).symbol != &s)
        fail(Msg::BlockNesting);
    if (module_.current_segment() == simplified_segment_)
        simplified_segment_ = -1;
    module_.leave_segment();
    if (model_ != MemoryModel::None)
        set_text_equate("@CURSEG", module_.current_segment() >= 0
                                       ? module_.segment(module_.current_segment()).symbol->name
                                       : std::string());
}

void Assembler::assume_directive(std::span<const Token> rest) {
    for (auto part : split_commas(rest)) {
        if (part.size() == 1 && part[0].is_word("NOTHING")) {
            module_.assumes() = {};
            continue;
        }
        if (part.size() < 3 || !part[1].is(':'))
            fail(Msg::SyntaxError);
        auto reg = x86::parse_register(part[0].text);
        if (!reg || x86::register_class(*reg) != x86::RegisterClass::Segment)
            fail(Msg::WrongRegisterType);
        const std::size_t slot = x86::register_code(*reg);
        auto target = part.subspan(2);
        if (target.size() == 1 && target[0].is_word("NOTHING")) {
            module_.assumes()[slot] = nullptr;
            continue;
        }
        Symbol* s = nullptr;
        if (target.size() == 1 && target[0].kind == TokenKind::Name) {
            s = &module_.symbols().get(target[0].text);
            if (s->kind == SymbolKind::Text) // @data, @code
                s = &module_.symbols().get(s->text);
        } else if (target.size() == 2 && target[0].is_word("SEG")) {
            Value v = evaluate(target);
            if (v.base == BaseKind::Segment && v.base_index >= 0)
                s = module_.segment(v.base_index).symbol;
            else if (v.base == BaseKind::Group && v.base_index >= 0)
                s = module_.group(v.base_index).symbol;
        }
        if (!s)
            fail(Msg::OperandMustBeSegmentOrGroup);
        if (s->kind != SymbolKind::Segment && s->kind != SymbolKind::Group) {
            if (s->kind != SymbolKind::Undefined || eval_.pass > 1)
                fail(Msg::OperandMustBeSegmentOrGroup);
        }
        module_.assumes()[slot] = s;
    }
}

void Assembler::group_directive(Symbol& s, std::span<const Token> rest) {
    declare_group(s);
    for (auto part : split_commas(rest)) {
        if (part.size() != 1 || part[0].kind != TokenKind::Name)
            fail(Msg::SyntaxError);
        add_to_group(s, module_.symbols().get(part[0].text));
    }
}

Symbol& Assembler::declare_group(Symbol& s) {
    if (s.kind != SymbolKind::Undefined && s.kind != SymbolKind::Group)
        fail(Msg::SymbolDifferentKind, s.name);
    if (s.kind == SymbolKind::Undefined) {
        s.kind = SymbolKind::Group;
        s.index = static_cast<int>(module_.groups().size());
        module_.groups().push_back(Group{&s, {}});
    }
    if (static_cast<unsigned>(s.index) >= omf::MAX_INDEX / 2)
        fail(Msg::TooManySymbols);
    s.defined_this_pass = s.defined_ever = true;
    return s;
}

void Assembler::add_to_group(Symbol& group, Symbol& member) {
    if (member.kind != SymbolKind::Segment) {
        if (member.kind != SymbolKind::Undefined || eval_.pass > 1)
            fail(Msg::OperandMustBeSegmentOrGroup);
        return;
    }
    Segment& seg = module_.segment(member.index);
    if (seg.grouped_this_pass) {
        if (seg.group != group.index)
            fail(Msg::GroupNameUnique);
        return;
    }
    if (seg.group != group.index) // the lines before this one took another frame
        changed_ = true;
    seg.group = group.index;
    seg.grouped_this_pass = true;
    module_.group(group.index).segments.push_back(member.index);
}

void Assembler::proc_directive(Symbol& s, std::span<const Token> rest) {
    int type = far_code() ? kTypeFar : kTypeNear;
    const bool distance_given = at(rest, 0).is_word("FAR") || at(rest, 0).is_word("NEAR");
    if (distance_given) {
        type = at(rest, 0).is_word("FAR") ? kTypeFar : kTypeNear;
        rest = rest.subspan(1);
    }
    // Opened before USES is checked, so that its ENDP still matches after a bad register.
    define_label(s, type);
    proc_stack_.push_back(&s);
    proc_uses_.emplace_back();
    if (!at(rest, 0).is_word("USES")) {
        if (is_end(rest))
            return;
        if (!distance_given)
            fail(Msg::SyntaxError);
        warn(Msg::WarnExtraCharacters);
        return;
    }
    // USES ax bx ...: saved at entry, restored before each RET of this procedure.
    std::vector<std::string> saved;
    for (rest = rest.subspan(1); !is_end(rest); rest = rest.subspan(1)) {
        if (rest[0].is(','))
            continue;
        const auto reg = x86::parse_register(rest[0].text);
        if (!reg || x86::register_size(*reg) != 2)
            fail(Msg::OperandMustBeRegister);
        saved.push_back(to_upper(rest[0].text));
    }
    if (saved.empty())
        fail(Msg::OperandExpected);
    for (const auto& reg : saved)
        generated_statement("PUSH " + reg);
    proc_uses_.back() = std::move(saved);
}

// OPTION CASEMAP:NONE makes names case-sensitive from that line on; ALL and NOTPUBLIC keep
// them case-insensitive (public names go to the object in upper case either way then).
void Assembler::option_directive(std::span<const Token> rest) {
    for (const auto& part : split_commas(rest)) {
        if (at(part, 0).is_word("CASEMAP") && at(part, 1).is(':') &&
            (at(part, 2).is_word("NONE") || at(part, 2).is_word("NOTPUBLIC") ||
             at(part, 2).is_word("ALL")) &&
            is_end(part.subspan(3))) {
            module_.symbols().set_case_sensitive(at(part, 2).is_word("NONE"));
            module_.texts_changed(); // an alias may name another symbol now
            continue;
        }
        if ((at(part, 0).is_word("LJMP") || at(part, 0).is_word("NOLJMP")) &&
            is_end(part.subspan(1))) {
            control_flow_.set_long_jumps(at(part, 0).is_word("LJMP"));
            continue;
        }
        fail(Msg::UnsupportedOption, is_end(part) ? std::string() : to_upper(part[0].text));
    }
}

void Assembler::endp_directive(Symbol& s) {
    if (proc_stack_.empty() || proc_stack_.back() != &s)
        fail(Msg::BlockNesting);
    proc_stack_.pop_back();
    proc_uses_.pop_back();
    if (const auto length = procedure_length(s))
        procedure_sizes_[&s] = *length;
}

std::optional<uint32_t> Assembler::procedure_length(const Symbol& procedure) const {
    if (procedure.kind != SymbolKind::Label || procedure.segment != module_.current_segment() ||
        module_.current_segment() < 0 || module_.pc() < procedure.value)
        return std::nullopt;
    return module_.pc() - static_cast<uint32_t>(procedure.value);
}

std::vector<omf::DebugSymbolEntry> Assembler::debug_symbols() const {
    std::vector<omf::DebugSymbolEntry> entries;
    auto unit_name = [](int size) -> std::string {
        switch (size) {
        case 1:
            return "byte";
        case 2:
            return "word";
        case 4:
            return "dword";
        case 6:
            return "fword";
        case 8:
            return "qword";
        case 10:
            return "tbyte";
        default:
            return "byte";
        }
    };
    const auto& segments = module_.segments();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        entries.push_back(
            {3, static_cast<unsigned>(i + 1), 0, "segment", s.length, 1, s.symbol->name});
    }
    // Names beginning with @ are the assembler's own (@@: labels, the labels .IF and .WHILE
    // generate), not the student's.
    for (const Symbol& s : module_.symbols().all()) {
        if ((s.kind != SymbolKind::Label && s.kind != SymbolKind::Variable) || s.segment < 0 ||
            !s.defined_this_pass || s.name.empty() || s.name[0] == '@')
            continue;
        omf::DebugSymbolEntry e;
        e.segment_index = static_cast<unsigned>(s.segment + 1);
        e.offset = static_cast<uint16_t>(s.value);
        e.name = s.name;
        if (s.kind == SymbolKind::Label) {
            const auto procedure = procedure_sizes_.find(&s);
            e.kind = procedure == procedure_sizes_.end() ? 0 : 1;
            e.type = s.type == kTypeFar ? "far" : "near";
            e.size = procedure == procedure_sizes_.end() ? 0 : procedure->second;
        } else {
            e.kind = 2;
            const auto size = static_cast<uint32_t>(std::max(s.type, 1));
            e.type = s.structure ? s.structure->symbol->name : unit_name(s.type);
            e.size = size;
            // Every item the definition holds: a string's characters, a list's values, a DUP.
            e.count = std::max<uint32_t>(1, static_cast<uint32_t>(s.data_size / size));
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

void Assembler::label_directive(Symbol& s, std::span<const Token> rest) {
    if (is_end(rest))
        fail(Msg::OperandMustBeTypeSpecifier);
    module_.need_segment();
    if (rest[0].is_word("PROC") && is_end(rest.subspan(1))) { // near or far by the model
        define(s, SymbolKind::Label, module_.pc(), module_.current_segment(),
               far_code() ? kTypeFar : kTypeNear);
        return;
    }
    if (Symbol* st = module_.symbols().find(rest[0].text); st && st->kind == SymbolKind::Struct) {
        define(s, SymbolKind::Variable, module_.pc(), module_.current_segment(),
               static_cast<int>(st->structure->size));
        s.structure = st->structure;
        return;
    }
    Value v = evaluate(rest);
    if (!v.is_type)
        fail(Msg::OperandMustBeTypeSpecifier);
    if (v.type == kTypeNear || v.type == kTypeFar)
        define(s, SymbolKind::Label, module_.pc(), module_.current_segment(), v.type);
    else
        define(s, SymbolKind::Variable, module_.pc(), module_.current_segment(), v.type);
}

void Assembler::equ_directive(Symbol& s, std::span<const Token> rest, bool redefinable) {
    if (is_end(rest))
        fail(Msg::OperandExpected);
    try {
        equate(s, rest, redefinable);
    } catch (const AsmError&) {
        // The name still counts as defined, so that its uses do not each report it again.
        if (s.kind == SymbolKind::Undefined) {
            s.kind = SymbolKind::Constant;
            s.value = 0;
            s.segment = -1;
            s.redefinable = redefinable;
            s.defined_this_pass = s.defined_ever = true;
            s.defined_seq = seq_;
            s.defined_line = line_.number;
        }
        throw;
    }
}

void Assembler::define_equated(Symbol& s, const Value& v) {
    if (v.is_constant() || v.undefined) {
        define(s, SymbolKind::Constant, v.number, -1, 0);
        return;
    }
    const bool address = v.base == BaseKind::Segment && v.base_index >= 0 && !v.is_base &&
                         v.reg == Register::None && v.base_reg == Register::None &&
                         v.index_reg == Register::None && v.seg_reg == Register::None && !v.frame;
    if (!address)
        fail(Msg::ConstantExpected);
    if (v.offset)
        define(s, SymbolKind::Constant, v.number, v.base_index, 0);
    else if (v.type == kTypeNear || v.type == kTypeFar)
        define(s, SymbolKind::Label, v.number, v.base_index, v.type);
    else
        define(s, SymbolKind::Variable, v.number, v.base_index, v.type);
}

void Assembler::equate(Symbol& s, std::span<const Token> rest, bool redefinable) {
    if (redefinable) {
        if (s.defined_this_pass && !s.redefinable)
            fail(Msg::RedefinitionOfSymbol);
        // "x = x + 1" with no x yet has nothing to add to; an x defined further on has its
        // value from the previous pass, as any forward reference.
        const bool defined_elsewhere =
            s.defined_this_pass || (s.defined_ever && s.defined_line != line_.number);
        if (!defined_elsewhere && std::any_of(rest.begin(), rest.end(), [&](const Token& t) {
                return t.kind == TokenKind::Name && module_.symbols().find(t.text) == &s;
            }))
            fail(Msg::SymbolNotDefined, s.name);
        const Value v = evaluate(rest);
        s.redefinable = true;
        s.defined_this_pass = false; // a redefinition, also of an address
        define_equated(s, v);
        listing_.equate(s);
        return;
    }
    if (s.redefinable)
        fail(Msg::RedefinitionOfSymbol);
    // $ and THIS name the place where the equate stands: taken here, not where it is used.
    if (!rest[0].is('<') && std::any_of(rest.begin(), rest.end(), [](const Token& t) {
            return t.is_word("$") || t.is_word("THIS");
        })) {
        define_equated(s, evaluate(rest));
        listing_.equate(s);
        return;
    }
    // A number becomes a constant; anything else (registers, addresses, forward parts,
    // arbitrary text) is kept as text and evaluated where it is used. Forward parts that made
    // a plain number by the end of the last pass stay that number (fold_forward_equates).
    std::optional<Value> v;
    const int volatile_before = eval_.volatile_uses;
    ++eval_.text_depth;
    try {
        if (eval_.text_depth < 32)
            v = evaluate(rest);
    } catch (const AsmError&) {
    }
    --eval_.text_depth;
    const bool number = v && v->is_constant() && !v->undefined && v->symbol == nullptr;
    if (number && (!v->forward || (s.folded && eval_.volatile_uses == volatile_before))) {
        if (s.defined_this_pass && (s.kind != SymbolKind::Constant || s.value != v->number))
            fail(Msg::RedefinitionOfSymbol);
        s.defined_this_pass = false;
        define(s, SymbolKind::Constant, v->number, -1, 0);
        listing_.equate(s);
        return;
    }
    std::string text = source_text(rest);
    // EQU <text>: the brackets only delimit the text.
    if (rest[0].is('<') && text.size() >= 2 && text.back() == '>')
        text = text.substr(1, text.size() - 2);
    else
        foldable_equates_.emplace_back(&s, eval_.radix);
    assign_text(s, std::move(text));
}

void Assembler::fold_forward_equates() {
    std::vector<Token> tokens;
    for (auto it = foldable_equates_.rbegin(); it != foldable_equates_.rend(); ++it) {
        Symbol& s = *it->first;
        if (s.kind != SymbolKind::Text || it->second != eval_.radix)
            continue;
        const std::string text = s.text;
        tokenize(text, eval_.radix, tokens);
        eval_.text_depth = eval_.expression_depth = eval_.text_expansions = 0;
        const int volatile_before = eval_.volatile_uses;
        try {
            const Value v = evaluate(tokens);
            if (v.is_constant() && !v.undefined && v.symbol == nullptr &&
                eval_.volatile_uses == volatile_before) {
                s.kind = SymbolKind::Constant;
                s.value = v.number;
                s.segment = -1;
                s.type = 0;
                s.folded = true;
                module_.texts_changed();
            }
        } catch (const AsmError&) { // stays text, evaluated (and reported) where it is used
        }
    }
    foldable_equates_.clear();
}

// name TEXTEQU <text> | %expression | other_text_name
void Assembler::textequ_directive(Symbol& s, std::span<const Token> rest) {
    if (is_end(rest))
        return assign_text(s, {});
    if (rest[0].is('%')) {
        const Value v = evaluate(rest.subspan(1));
        if (!v.is_constant())
            fail(Msg::ConstantExpected);
        return assign_text(s, std::to_string(v.number));
    }
    if (rest.size() >= 1 && rest[0].kind == TokenKind::Name && is_end(rest.subspan(1))) {
        const Symbol* other = module_.symbols().find(rest[0].text);
        if (!other || other->kind != SymbolKind::Text)
            fail(Msg::SymbolNotDefined, to_upper(rest[0].text));
        return assign_text(s, other->text);
    }
    std::string text = source_text(rest);
    if (!rest[0].is('<') || text.size() < 2 || text.back() != '>')
        fail(Msg::SyntaxError);
    assign_text(s, text.substr(1, text.size() - 2));
}

void Assembler::assign_text(Symbol& s, std::string text) {
    if (s.defined_this_pass && s.kind != SymbolKind::Text)
        fail(Msg::RedefinitionOfSymbol);
    if (s.kind != SymbolKind::Undefined && s.kind != SymbolKind::Text &&
        s.kind != SymbolKind::Constant)
        fail(Msg::SymbolMultidefined, s.name);
    if (s.kind == SymbolKind::Text && s.text != text)
        changed_ = changed_ || !s.defined_this_pass;
    if (s.kind != SymbolKind::Text || s.text != text)
        module_.texts_changed();
    s.kind = SymbolKind::Text;
    s.text = std::move(text);
    s.folded = false;
    s.defined_this_pass = s.defined_ever = true;
    s.defined_seq = seq_;
    listing_.equate(s);
}

void Assembler::extrn_directive(std::span<const Token> rest) {
    for (auto part : split_commas(rest)) {
        if (part.empty() || part[0].kind != TokenKind::Name)
            fail(Msg::SyntaxError);
        int type = 0;
        if (part.size() >= 3 && part[1].is(':')) {
            if (part[2].is_word("ABS")) {
                type = 0;
            } else if (Symbol* st = module_.symbols().find(part[2].text);
                       st && st->kind == SymbolKind::Struct) {
                type = static_cast<int>(st->structure->size);
            } else {
                Value v = evaluate(part.subspan(2));
                if (!v.is_type)
                    fail(Msg::UnknownTypeSpecifier);
                type = v.type;
            }
        } else if (part.size() != 1) {
            fail(Msg::SyntaxError);
        } else {
            fail(Msg::UnknownTypeSpecifier);
        }
        Symbol& s = name_symbol(part[0]);
        if (s.kind != SymbolKind::Undefined && s.kind != SymbolKind::Extern)
            fail(Msg::SymbolMultidefined, s.name);
        if (s.kind == SymbolKind::Extern && s.defined_this_pass) {
            if (s.type != type)
                fail(Msg::SymbolMultidefined, s.name);
            continue;
        }
        if (s.kind == SymbolKind::Undefined) {
            s.kind = SymbolKind::Extern;
            s.index = static_cast<int>(module_.externs().size());
            module_.externs().push_back(&s);
        }
        if (static_cast<unsigned>(s.index) >= omf::MAX_INDEX)
            fail(Msg::TooManySymbols);
        s.type = type;
        s.segment = module_.current_segment();
        s.defined_this_pass = s.defined_ever = true;
        s.defined_seq = seq_;
    }
}

void Assembler::public_directive(std::span<const Token> rest) {
    for (auto part : split_commas(rest)) {
        if (part.size() != 1 || part[0].kind != TokenKind::Name)
            fail(Msg::SyntaxError);
        Symbol& s = name_symbol(part[0]);
        if (s.kind == SymbolKind::Extern)
            fail(Msg::IllegalPublic);
        if (!s.is_public || std::none_of(publics_.begin(), publics_.end(),
                                         [&](const auto& p) { return p.first == &s; }))
            publics_.emplace_back(&s, line_.number);
        s.is_public = true;
    }
}

void Assembler::end_directive(std::span<const Token> rest) {
    end_seen_ = true;
    close_simplified_segment();
    if (is_end(rest))
        return; // a .STARTUP has set the start address, if there was one
    Value v = evaluate(rest);
    if (v.undefined)
        return;
    if (v.base != BaseKind::Segment || !v.symbol || v.symbol->kind != SymbolKind::Label)
        fail(Msg::StartAddressMustBeCode);
    start_address_ = v;
}

void Assembler::org_directive(std::span<const Token> rest) {
    Segment& s = module_.need_segment();
    Value v = evaluate(rest);
    if (v.undefined)
        fail(Msg::ForwardReferenceIllegal);
    if (v.relocatable() &&
        (v.base != BaseKind::Segment || v.base_index != module_.current_segment()))
        fail(Msg::OperandsInSameSegment);
    if (!v.relocatable() && !v.is_constant())
        fail(Msg::ConstantExpected);
    if (v.number < 0 || v.number > 0xFFFF)
        fail(Msg::ValueOutOfRange);
    s.pc = static_cast<uint32_t>(v.number);
    s.length = std::max(s.length, s.pc);
}

void Assembler::align_to(uint32_t alignment) {
    if (module_.struct_def()) {
        module_.set_struct_offset((module_.struct_offset() + alignment - 1) / alignment *
                                  alignment);
        return;
    }
    Segment& s = module_.need_segment();
    const uint32_t pad = (alignment - s.pc % alignment) % alignment;
    if (pad == 0)
        return;
    // Code is padded with NOPs, so execution may run through the padding.
    const bool code =
        module_.assumes()[1] == s.symbol || s.class_name.find("CODE") != std::string::npos;
    std::vector<uint8_t> fill(pad, code ? 0x90 : 0x00);
    emit(fill);
}

AssemblyResult assemble(LineSource& source, const AssembleOptions& options) {
    Assembler assembler(source, options);
    return assembler.run();
}

} // namespace velkor::mk
