// Inside the assembler: the Assembler coordinates the passes and the statements. It owns the
// parts (the symbol and segment model with its expression evaluator, the conditional stack, the
// macro expander, the control-flow generator, the listing recorder) and answers their host
// interfaces; its own member functions are spread over assembler.cpp (passes, statements,
// directives), instructions.cpp, data.cpp (DB/DW/DD/DQ/DT, DUP, structures), records.cpp,
// simplified.cpp, conditional.cpp and include.cpp. Errors inside a statement are thrown as
// AsmError and reported once per line by the statement loop.
#pragma once

#include "mk/asm_error.h"
#include "mk/assembler.h"
#include "mk/conditional/conditional_stack.h"
#include "mk/control_flow/control_flow.h"
#include "mk/data_piece.h"
#include "mk/directives.h"
#include "mk/expression/expression_evaluator.h"
#include "mk/expression/value.h"
#include "mk/lexer.h"
#include "mk/listing/listing_recorder.h"
#include "mk/macros/macro_expander.h"
#include "mk/model/symbol_model.h"
#include "mk/model/symbols.h"
#include "mk/object_image.h"
#include "x86/encoder.h"

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velkor::mk {

using x86::Register;

// The memory model of .MODEL; None while the program declares its segments itself.
enum class MemoryModel : uint8_t { None, Tiny, Small, Compact, Medium, Large, Huge };

enum class DataUnit : uint8_t { Byte = 1, Word = 2, Dword = 4, Qword = 8, Tbyte = 10 };

struct ConditionalWord;
class Assembler final : private ControlFlowHost, private MacroHost {
public:
    Assembler(LineSource& source, const AssembleOptions& options);
    AssemblyResult run();

private:
    // The parts, each with its own state (see docs/conventions.md).
    SymbolModel module_; // the symbols, segments and types the statements define
    ExpressionEvaluator eval_{module_};
    SourceStack source_; // the file, and macro expansions and INCLUDE files on top
    ConditionalStack conditionals_;
    MacroExpander macros_{*this, source_, conditionals_};
    ControlFlowGenerator control_flow_{*this};
    ListingRecorder listing_;

    // What the parts ask of the assembler (MacroHost, ControlFlowHost).
    Value evaluate(std::span<const Token> tokens) override { return eval_.evaluate(tokens); }
    Value evaluate_condition(std::span<const Token> tokens) override {
        eval_.start_statement();
        return eval_.evaluate(tokens);
    }
    int current_radix() const override { return eval_.radix; }
    void report(Msg m, std::string argument = {}) override;
    void warn(Msg m, std::string argument = {}) override;
    // Reports at another line than the current one (an expansion's call, a block's start).
    void report_at(int line, const std::string& file, Msg m, std::string argument = {}) override;
    std::size_t message_count() const override { return diagnostics_.size(); }
    void generated_statement(const std::string& text) override;
    std::optional<bool> constant_truth(std::span<const Token> operand) override;
    bool is_signed_data(std::string_view name) override;
    MacroExpander::Line current_line() const { return {line_.text, line_.number, last_file_}; }
    void unclosed_control_blocks();

    int seq_ = 0; // statements read in this pass, for forward-reference tests
    std::string source_name_;
    AssembleOptions options_;
    ObjectImage image_;
    LineTable lines_;             // with debug information: the last pass's code by source line
    bool in_instruction_ = false; // the bytes emitted now are an instruction's
    // Each procedure's bytes from its PROC to its ENDP, for the debug information.
    std::unordered_map<const Symbol*, uint32_t> procedure_sizes_;
    std::vector<Token> tokens_;
    SourceLine line_;
    std::vector<Diagnostic> diagnostics_;
    std::vector<std::string> notes_;
    bool line_has_error_ = false;
    bool changed_ = false;
    bool final_attempt_ = false; // the last pass allowed: report phase errors
    bool end_seen_ = false;
    x86::Cpu cpu_ = x86::Cpu::I8086;
    std::vector<Symbol*> proc_stack_;
    std::vector<std::vector<std::string>> proc_uses_; // USES registers of each open PROC
    char comment_delimiter_ = 0;
    std::optional<Value> start_address_;
    std::string module_name_;
    int last_line_ = 0;
    bool dosseg_ = false;   // DOSSEG: ask the linker for the DOS segment order
    std::string last_file_; // the INCLUDE file of the current line, empty for the source
    MemoryModel model_ = MemoryModel::None;
    int simplified_segment_ = -1; // the segment a .CODE/.DATA... opened, closed by the next one
    std::vector<std::pair<Symbol*, int>> publics_; // symbol, line of its PUBLIC
    // Scratch storage reused by every instruction statement.
    std::vector<std::span<const Token>> operand_parts_;
    // An instruction's operand values (at most three), kept so that no statement pays for
    // constructing them.
    std::array<Value, 3> operand_values_;
    // A data statement's pieces, and its item lists' comma parts by nesting depth (a deque: a
    // deeper list adds its buffer while the outer ones are in use).
    std::vector<DataPiece> data_pieces_;
    std::deque<std::vector<std::span<const Token>>> data_parts_;
    std::vector<PendingFixup> operand_fixups_;
    std::vector<x86::Operand> operands_;
    std::vector<int> fixup_operands_;
    // Statements (by seq) whose conditional jump took the 386 near form: it stays near in later
    // passes, so code only grows from pass to pass and the passes settle.
    std::unordered_set<int> near_conditionals_;

    // assembler.cpp
    void run_pass();
    void statement(std::span<const Token> t);
    // A STRUC or RECORD name, or nullptr.
    Symbol* user_type(std::string_view word);
    // Data of a STRUC or RECORD type: name TYPE <...>, ...
    void type_instance(Symbol* name, Symbol& type, std::span<const Token> rest);
    // word: the directive's own token, which rest follows.
    void directive(const DirectiveInfo& info, const Token& word, const Token* name,
                   std::span<const Token> rest);
    void define(Symbol& s, SymbolKind kind, int64_t value, int segment, int type);
    void define_label(Symbol& s, int type);
    Symbol& name_symbol(const Token& name);
    void segment_directive(Symbol& name, std::span<const Token> rest);
    // Declares (or re-declares, checking the parameters) a segment; returns its index.
    int declare_segment(Symbol& name, const Segment& params, bool given);
    void enter_segment(int index);
    void add_to_group(Symbol& group, Symbol& member);
    Symbol& declare_group(Symbol& name);
    void ends_directive(Symbol& name);
    void assume_directive(std::span<const Token> rest);
    void group_directive(Symbol& name, std::span<const Token> rest);
    void proc_directive(Symbol& name, std::span<const Token> rest);
    void endp_directive(Symbol& name);
    // The bytes from the procedure's PROC to here; nullopt when it is not in the open segment.
    std::optional<uint32_t> procedure_length(const Symbol& procedure) const;
    // The module's labels, procedures, variables and segments for the debug information.
    std::vector<omf::DebugSymbolEntry> debug_symbols() const;
    void option_directive(std::span<const Token> rest);
    void equ_directive(Symbol& name, std::span<const Token> rest, bool redefinable);
    void equate(Symbol& name, std::span<const Token> rest, bool redefinable);
    // Gives an equate a value: a number, or an address taken where the equate stands (an
    // OFFSET, a code label, a variable), which stays the same wherever the name is used.
    void define_equated(Symbol& name, const Value& v);
    void textequ_directive(Symbol& name, std::span<const Token> rest);
    // Makes name a text equate (redefinable, like every text).
    void assign_text(Symbol& name, std::string text);
    void extrn_directive(std::span<const Token> rest);
    void public_directive(std::span<const Token> rest);
    void end_directive(std::span<const Token> rest);
    void org_directive(std::span<const Token> rest);
    void align_to(uint32_t alignment);
    void label_directive(Symbol& name, std::span<const Token> rest);
    void end_of_source();
    // Forward-referencing EQUs kept as text whose text is a plain number once the pass is over
    // become that number, the latest first, so that a chain of them costs one step per use.
    void fold_forward_equates();
    std::vector<std::pair<Symbol*, int>> foldable_equates_; // with the radix of their line
    void emit(std::span<const uint8_t> bytes, std::span<const PendingFixup> fixups = {});
    void emit(const x86::Encoded& e, std::span<const PendingFixup> fixups = {});

    // The listing's share of a directive line (ENDP's procedure size, PAGE's sizes).
    void list_directive(const DirectiveInfo& info, const Symbol* subject,
                        std::span<const Token> rest);
    // Where the current line's statement places its bytes.
    ListingRecorder::Place place() const;

    // conditional.cpp
    // Handles an IF/ELSE/ENDIF/.ERR line, or skips a line of a false block; false otherwise.
    bool conditional_line();
    // The rarer half of conditional_line(): text begins IF, EL, EN or .E.
    bool conditional_word_line(std::string_view text);
    bool condition_holds(const ConditionalWord& w, std::string_view rest);
    void unclosed_conditionals();
    // Handles an INCLUDE line (pushing the file); false for any other line.
    bool include_line();
    // The rest of an INCLUDE line: finds the file it names and pushes it.
    void include_file(std::string_view rest);

    // simplified.cpp
    void model_directive(std::span<const Token> rest);
    void simplified_segment_directive(std::string_view word, std::span<const Token> rest);
    void close_simplified_segment();
    int open_simplified_segment(std::string_view name, int align, Combine combine,
                                std::string_view class_name, bool in_dgroup);
    void startup_directive();
    void exit_directive(std::span<const Token> rest);
    void set_text_equate(std::string_view name, std::string text);
    bool far_code() const;

    // instructions.cpp
    // t[0]'s rows of the instruction table are forms (looked up by the caller).
    void instruction(std::span<const Token> t, std::span<const x86::InstructionForm> forms);
    x86::Operand to_operand(const Value& v, bool string_operand, std::vector<PendingFixup>& fixups,
                            int operand_index);
    Register segment_register_for(const Value& v, Register default_reg, Symbol** frame_out);
    // The segment and group that hold v's variable; both null when v names none.
    struct Home {
        const Symbol* segment = nullptr;
        const Symbol* group = nullptr;
    };
    Home home_of(const Value& v) const;
    bool reaches(Register r, const Home& home) const;
    bool reached_through_es(const Value& v) const;
    void branch(std::string_view mnemonic, bool conditional, const Value& target);
    // A conditional jump as its opposite over a near JMP; false for JCXZ/LOOP-like jumps.
    bool emit_extended_conditional(std::string_view mnemonic, const x86::Operand& target,
                                   const x86::EncodeOptions& options,
                                   std::optional<PendingFixup> fixup);
    std::optional<PendingFixup> fixup_for(const Value& v, uint8_t width, bool self_relative);
    void emit_encoded(const x86::Encoded& e, const std::vector<PendingFixup>& operand_fixups,
                      std::span<const int> fixup_operands);
    [[noreturn]] void encode_failure(const x86::Encoded& e);

    // data.cpp
    void data_directive(Symbol* name, DataUnit unit, std::span<const Token> rest);
    void struct_instance(Symbol* name, StructType& type, std::span<const Token> rest);
    // Appends the pieces of a comma list of data items to out.
    void data_items(std::span<const Token> t, int unit, StructType* structure, int depth,
                    std::vector<DataPiece>& out);
    DataPiece data_item(std::span<const Token> t, int unit, StructType* structure, int depth);
    DataPiece struct_value(StructType& type, std::span<const Token> t, int depth);
    void emit_pieces(std::vector<DataPiece>& pieces, int unit);

    // records.cpp
    void record_directive(Symbol& name, std::span<const Token> rest);
    void record_instance(Symbol* name, RecordType& record, std::span<const Token> rest);
    uint64_t record_value(const RecordType& record, std::span<const Token> t);
    void flatten(const DataPiece& piece, std::vector<uint8_t>& bytes,
                 std::vector<PendingFixup>& fixups);
};

// IF, ELSE, ENDIF, .ERR and their forms: handled before statements, reserved as names.
bool is_conditional_word(std::string_view word);

} // namespace velkor::mk
