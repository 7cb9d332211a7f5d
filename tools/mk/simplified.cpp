// Simplified segments: .MODEL and the directives that open the classic segments by their
// conventional names (.CODE, .DATA, .DATA?, .CONST, .FARDATA, .FARDATA?, .STACK), the group
// DGROUP and the implied ASSUME, the predefined equates (@data, @code, @CurSeg, @Model), and
// the generated start-up and exit code of .STARTUP and .EXIT.
#include "mk/assembler_impl.h"

#include <algorithm>
#include <cstdio>

namespace velkor::mk {

namespace {

constexpr uint32_t kDefaultStackSize = 1024;
constexpr uint32_t kComOrigin = 0x100; // a .COM program starts after its PSP

struct ModelName {
    std::string_view word;
    MemoryModel model;
    int number; // the value of @Model
};

constexpr ModelName kModels[] = {
    {"TINY", MemoryModel::Tiny, 1},       {"SMALL", MemoryModel::Small, 2},
    {"COMPACT", MemoryModel::Compact, 3}, {"MEDIUM", MemoryModel::Medium, 4},
    {"LARGE", MemoryModel::Large, 5},     {"HUGE", MemoryModel::Huge, 6},
};

// The module name without folder and extension: medium and larger models name their code
// segment after it.
std::string module_base_name(std::string_view name) {
    if (auto slash = name.find_last_of("/\\:"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (auto dot = name.find('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);
    return to_upper(name);
}

} // namespace

bool Assembler::far_code() const {
    return model_ == MemoryModel::Medium || model_ == MemoryModel::Large ||
           model_ == MemoryModel::Huge;
}

void Assembler::set_text_equate(std::string_view name, std::string text) {
    Symbol& s = module_.symbols().get(name);
    if (s.kind != SymbolKind::Undefined && s.kind != SymbolKind::Text)
        fail(Msg::SymbolDifferentKind, s.name);
    if (s.kind != SymbolKind::Text || s.text != text)
        module_.texts_changed();
    s.kind = SymbolKind::Text;
    s.text = std::move(text);
    s.defined_this_pass = s.defined_ever = true;
    s.defined_seq = seq_;
}

void Assembler::generated_statement(const std::string& text) {
    std::vector<Token> tokens;
    tokenize(text, 10, tokens);
    statement(tokens);
}

void Assembler::model_directive(std::span<const Token> rest) {
    if (is_end(rest) || rest[0].kind != TokenKind::Name)
        fail(Msg::SyntaxError);
    const auto* found = std::find_if(std::begin(kModels), std::end(kModels),
                                     [&](const ModelName& m) { return rest[0].is_word(m.word); });
    if (found == std::end(kModels))
        fail(Msg::UnknownMemoryModel, to_upper(rest[0].text));
    // A language type after a comma names calling conventions this assembler does not use.
    if (!is_end(rest.subspan(1)) && (!rest[1].is(',') || is_end(rest.subspan(2)) ||
                                     rest[2].kind != TokenKind::Name || !is_end(rest.subspan(3))))
        warn(Msg::WarnExtraCharacters);
    model_ = found->model;

    Symbol& dgroup = declare_group(module_.symbols().get("DGROUP"));
    const std::string code_name = far_code() ? module_base_name(module_name_) + "_TEXT" : "_TEXT";
    set_text_equate("@DATA", "DGROUP");
    set_text_equate("@CODE", code_name);
    set_text_equate("@CURSEG", module_.current_segment() >= 0
                                   ? module_.segment(module_.current_segment()).symbol->name
                                   : std::string());
    Symbol& model_number = module_.symbols().get("@MODEL");
    if (model_number.kind != SymbolKind::Undefined && model_number.kind != SymbolKind::Constant)
        fail(Msg::SymbolDifferentKind, model_number.name);
    model_number.kind = SymbolKind::Constant;
    model_number.value = found->number;
    model_number.defined_this_pass = model_number.defined_ever = true;

    // The code segment and _DATA exist from here on, in this order, so DGROUP is never empty
    // and the code comes first in a .COM program.
    Segment code;
    code.align = 2;
    code.combine = Combine::Public;
    code.class_name = "CODE";
    Symbol& code_symbol = module_.symbols().get(code_name);
    declare_segment(code_symbol, code, true);
    if (model_ == MemoryModel::Tiny)
        add_to_group(dgroup, code_symbol);
    Segment data = code;
    data.class_name = "DATA";
    Symbol& data_symbol = module_.symbols().get("_DATA");
    declare_segment(data_symbol, data, true);
    add_to_group(dgroup, data_symbol);
    // Members met later in the previous pass join now, so that offsets used before their
    // .CONST, .DATA? or .STACK are measured from DGROUP too.
    for (std::string_view member : {"CONST", "_BSS", "STACK"})
        if (Symbol* s = module_.symbols().find(member); s && s->kind == SymbolKind::Segment)
            add_to_group(dgroup, *s);

    module_.assumes()[1] = model_ == MemoryModel::Tiny ? &dgroup : &code_symbol; // CS
    module_.assumes()[2] = &dgroup;                                              // SS
    module_.assumes()[3] = &dgroup;                                              // DS
}

void Assembler::close_simplified_segment() {
    if (module_.struct_def() || simplified_segment_ < 0 ||
        module_.current_segment() != simplified_segment_)
        return;
    ends_directive(*module_.segment(simplified_segment_).symbol);
    simplified_segment_ = -1;
}

int Assembler::open_simplified_segment(std::string_view name, int align, Combine combine,
                                       std::string_view class_name, bool in_dgroup) {
    Segment params;
    params.align = align;
    params.combine = combine;
    params.class_name = std::string(class_name);
    Symbol& s = module_.symbols().get(name);
    const int index = declare_segment(s, params, true);
    if (in_dgroup)
        add_to_group(module_.symbols().get("DGROUP"), s);
    enter_segment(index);
    simplified_segment_ = index;
    return index;
}

void Assembler::simplified_segment_directive(std::string_view word, std::span<const Token> rest) {
    if (model_ == MemoryModel::None)
        fail(Msg::ModelRequired);
    // An optional segment name (.CODE, .FARDATA, .FARDATA?), checked like any new name.
    auto given_name = [&]() -> std::string {
        if (is_end(rest))
            return {};
        if (!is_end(rest.subspan(1)))
            warn(Msg::WarnExtraCharacters);
        return name_symbol(rest[0]).name;
    };
    close_simplified_segment();
    if (word == ".CODE") {
        std::string name = given_name();
        if (name.empty())
            name = module_.symbols().get("@CODE").text;
        const int index =
            open_simplified_segment(name, 2, Combine::Public, "CODE", model_ == MemoryModel::Tiny);
        if (model_ != MemoryModel::Tiny)
            module_.assumes()[1] = module_.segment(index).symbol;
    } else if (word == ".DATA") {
        open_simplified_segment("_DATA", 2, Combine::Public, "DATA", true);
    } else if (word == ".DATA?") {
        open_simplified_segment("_BSS", 2, Combine::Public, "BSS", true);
    } else if (word == ".CONST") {
        open_simplified_segment("CONST", 2, Combine::Public, "CONST", true);
    } else if (word == ".FARDATA") {
        std::string name = given_name();
        open_simplified_segment(name.empty() ? "FAR_DATA" : name, 16, Combine::Private, "FAR_DATA",
                                false);
    } else if (word == ".FARDATA?") {
        std::string name = given_name();
        open_simplified_segment(name.empty() ? "FAR_BSS" : name, 16, Combine::Private, "FAR_BSS",
                                false);
    } else if (word == ".STACK") {
        uint32_t size = kDefaultStackSize;
        if (!is_end(rest)) {
            Value v = evaluate(rest);
            if (v.undefined || v.forward)
                fail(Msg::ForwardReferenceIllegal);
            if (!v.is_constant())
                fail(Msg::ConstantExpected);
            if (v.number <= 0 || v.number > 0xFFFF)
                fail(Msg::ValueOutOfRange);
            size = static_cast<uint32_t>(v.number);
        }
        // The stack is complete at once: the next statement is back where it was.
        open_simplified_segment("STACK", 16, Combine::Stack, "STACK", true);
        module_.advance(size);
        close_simplified_segment();
    }
}

void Assembler::startup_directive() {
    if (model_ == MemoryModel::None)
        fail(Msg::ModelRequired);
    Segment& code = module_.need_segment();
    if (model_ == MemoryModel::Tiny) {
        // CS, DS and SS already hold DGROUP in a .COM program; its code starts at 100h.
        if (code.pc < kComOrigin) {
            code.pc = kComOrigin;
            code.length = std::max(code.length, code.pc);
        }
    }
    Value start;
    start.base = BaseKind::Segment;
    start.base_index = module_.current_segment();
    start.number = code.pc;
    start.type = kTypeNear;
    start_address_ = start;
    if (model_ == MemoryModel::Tiny)
        return;
    // DS to DGROUP, then SS to DGROUP with SP moved by the distance between the two, so that
    // SS-relative and DS-relative offsets of the stack agree.
    static constexpr const char* kStartupCode[] = {
        "MOV DX,DGROUP", "MOV DS,DX", "MOV BX,SS", "SUB BX,DX", "SHL BX,1",  "SHL BX,1",
        "SHL BX,1",      "SHL BX,1",  "CLI",       "MOV SS,DX", "ADD SP,BX", "STI",
    };
    for (const char* line : kStartupCode)
        generated_statement(line);
}

void Assembler::exit_directive(std::span<const Token> rest) {
    if (model_ == MemoryModel::None)
        fail(Msg::ModelRequired);
    if (is_end(rest)) {
        generated_statement("MOV AH,4CH");
    } else {
        Value v = evaluate(rest);
        if (v.is_constant() && !v.undefined) {
            if (v.number < -128 || v.number > 255)
                fail(Msg::ValueOutOfRange);
            generated_statement(
                "MOV AX,0" + text::hex(0x4C00u + static_cast<unsigned>(v.number & 0xFF), 1) + "H");
        } else {
            generated_statement("MOV AL," + source_text(rest));
            generated_statement("MOV AH,4CH");
        }
    }
    generated_statement("INT 21H");
}

} // namespace velkor::mk
