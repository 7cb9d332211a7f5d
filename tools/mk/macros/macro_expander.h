// Macros and repeat blocks: what a MACRO definition keeps, the block whose lines are being
// collected up to its ENDM, and the expansions being read. The statement loop offers each line to
// recording_line() first, then each statement to statement(); the expander pushes expansions on
// the source stack and asks the assembler through MacroHost for what only it knows (expression
// values, messages). reset() starts a pass.
#pragma once

#include "mk/conditional/conditional_stack.h"
#include "mk/directives.h"
#include "mk/expression/value.h"
#include "mk/lexer.h"
#include "mk/line_source.h"
#include "mk/messages.h"
#include "mk/model/symbols.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace velkor::mk {

struct MacroParameter {
    std::string name; // upper case
    bool required = false;
    bool vararg = false; // takes all remaining arguments, commas included
    std::string default_text;
};

// Body lines as written (";;" comments gone); the LOCAL lines at its top became locals. The
// names a line may use are indexed once here, so that neither a call nor a line costs time in
// proportion to how many there are.
struct MacroBody {
    std::vector<std::string> lines;
    std::size_t parameter_count = 0;
    std::size_t local_count = 0;
    // Upper-case parameter names (index below parameter_count), then locals; the first of
    // a name written twice counts.
    std::unordered_map<std::string, std::size_t> names;

    void add_name(const std::string& upper_name, bool local) {
        names.emplace(upper_name, parameter_count + local_count);
        ++(local ? local_count : parameter_count);
    }
};

struct MacroDefinition {
    std::string name; // upper case
    std::vector<MacroParameter> parameters;
    std::shared_ptr<const MacroBody> body; // shared with running expansions: PURGE may come
};

enum class BlockKind : uint8_t { Macro, Rept, Irp, Irpc, While };

// A MACRO or repeat block whose lines are collected until the ENDM that closes it.
struct BlockRecording {
    BlockKind kind = BlockKind::Macro;
    std::string name;                       // the macro's name, or the block's word for messages
    std::vector<MacroParameter> parameters; // Macro; Irp and Irpc: the one parameter
    std::vector<std::string> items;         // Irp: the arguments; Irpc: one per character
    uint64_t count = 0;                     // Rept
    std::string condition;                  // While
    bool failed = false;                    // the opening line was in error: the block is skipped
    std::vector<std::string> lines;
    int nesting = 1; // blocks opened inside the body and not yet closed, plus this one
    int line = 0;    // where the block opened, for messages
    std::string file;
    std::size_t source_depth = 0; // the block must close in the source that opened it
};

// What the expander needs of the assembler.
class MacroHost {
public:
    virtual Value evaluate(std::span<const Token> tokens) = 0;
    // A WHILE condition, evaluated as a statement of its own.
    virtual Value evaluate_condition(std::span<const Token> tokens) = 0;
    virtual int current_radix() const = 0;
    // A message at the current line, or at another line (an expansion's call, a block's start).
    virtual void report(Msg m, std::string argument) = 0;
    virtual void warn(Msg m, std::string argument) = 0;
    virtual void report_at(int line, const std::string& file, Msg m, std::string argument) = 0;
    // Messages of the pass so far.
    virtual std::size_t message_count() const = 0;

protected:
    ~MacroHost() = default;
};

class MacroExpander {
public:
    // The line being read: its text, number, and INCLUDE file (empty for the source itself).
    struct Line {
        std::string_view text;
        int number;
        const std::string& file;
    };

    MacroExpander(MacroHost& host, SourceStack& source, ConditionalStack& conditionals)
        : host_(host), source_(source), conditionals_(conditionals) {}
    void reset();
    // Collects a line of a block being recorded up to its ENDM; false when none is recorded.
    bool recording_line(const Line& line) { return recording_ && record_line(line); }
    // A macro definition line or a macro call: handled, or false for any other statement. t
    // holds a name and ends with its End token.
    bool statement(std::span<const Token> t, bool labelled, const Line& line) {
        // Most statements: no macro defined yet, and this line defines none.
        if (macros_.empty() && !t[1].is_word("MACRO"))
            return false;
        return macro_statement(t, labelled, line);
    }
    // ENDM, LOCAL, EXITM, PURGE and the repeat blocks (REPT, IRP, IRPC, WHILE).
    void directive(const DirectiveInfo& info, std::span<const Token> rest, const Line& line);
    // A block still recording at the end of the source (or of the file that opened it).
    void unclosed_block();

private:
    // Comma-separated arguments as a macro call takes them: <text>, %expression, plain text.
    std::vector<std::string> arguments(std::string_view text, bool blanks_separate);
    class Expansion;
    // One expansion being read, innermost last.
    struct Frame {
        Expansion* expansion;          // owned by the source stack
        std::size_t conditional_depth; // open IFs when it started: EXITM and its end return there
        int line;                      // the call, where its messages point
        std::string file;
    };
    using Iteration = std::function<bool(std::size_t, std::vector<std::string>&)>;

    bool record_line(const Line& line);
    bool macro_statement(std::span<const Token> t, bool labelled, const Line& line);
    void start_recording(BlockKind kind, std::string name, const Line& line);
    void finish_recording(const std::string& file);
    void expand_macro(const MacroDefinition& m, std::string_view text, const Line& line);
    void push_expansion(const std::string& name, int call_line, const std::string& file,
                        std::shared_ptr<const MacroBody> body, Iteration iteration);
    bool expansion_line(); // counts a line expanded; false when the cap is reached
    void expansion_ended(bool stopped);
    void stop_expansions();
    bool while_holds(const std::string& condition);
    // The first of count consecutive ??nnnn numbers for one expansion's LOCAL names.
    int reserve_local_names(std::size_t count);

    MacroHost& host_;
    SourceStack& source_;
    ConditionalStack& conditionals_;
    // Macros defined so far this pass, the block being recorded, the expansions being read.
    std::unordered_map<std::string, MacroDefinition, CaseInsensitiveHash, CaseInsensitiveEqual>
        macros_;
    std::optional<BlockRecording> recording_;
    std::vector<Frame> expansions_;
    int local_names_ = 0;                       // ??nnnn names given out this pass
    uint64_t expanded_lines_ = 0;               // lines expanded for the current outermost call
    uint64_t expanded_lines_in_pass_ = 0;       // lines expanded and arguments bound in this pass
    std::size_t messages_before_expansion_ = 0; // messages before the outermost call
};

} // namespace velkor::mk
