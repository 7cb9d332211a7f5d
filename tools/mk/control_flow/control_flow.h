// The later dialect's control-flow directives (.IF/.ELSEIF/.ELSE/.ENDIF, .WHILE/.ENDW,
// .REPEAT/.UNTIL/.UNTILCXZ, .BREAK, .CONTINUE) become ordinary statements: CMP/TEST, conditional
// jumps and labels @C0001..., handed to the assembler through ControlFlowHost as if written out.
// The generator keeps the open blocks and the label numbering of a pass; reset() starts a pass.
#pragma once

#include "mk/lexer.h"
#include "mk/messages.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::mk {

// What the generator needs of the assembler.
class ControlFlowHost {
public:
    // Assembles a statement the generator wrote (labels, CMP, jumps) at the current line.
    virtual void generated_statement(const std::string& text) = 0;
    // The truth of a lone operand known while assembling; nullopt when it must be tested at
    // run time (or is in error: the statement written out then says what is wrong).
    virtual std::optional<bool> constant_truth(std::span<const Token> operand) = 0;
    // The name is data of a signed type (SBYTE, SWORD, SDWORD): compared as signed.
    virtual bool is_signed_data(std::string_view name) = 0;
    virtual void warn(Msg m, std::string argument) = 0;
    virtual int current_radix() const = 0;

protected:
    ~ControlFlowHost() = default;
};

class ControlFlowGenerator {
public:
    // An open block and the labels its directives jump to.
    struct Block {
        enum class Kind : uint8_t { If, While, Repeat } kind;
        int line;
        std::string next;      // If: where a false condition goes (the next .ELSEIF/.ELSE)
        std::string top;       // loops: the first statement of the body
        std::string test;      // loops: where .CONTINUE goes
        std::string exit;      // where the block ends
        std::string condition; // .WHILE: tested at .ENDW
    };

    struct Condition; // a parsed condition (control_flow.cpp)

    explicit ControlFlowGenerator(ControlFlowHost& host) : host_(host) {}
    void reset();
    // A control-flow directive (word, then its operands) on the given line.
    void directive(std::string_view word, std::span<const Token> rest, int line);
    // True while a directive's statements are being assembled.
    bool generating() const { return depth_ > 0; }
    // OPTION LJMP (the default) / NOLJMP: conditional jumps out of range may be extended.
    bool long_jumps() const { return long_jumps_; }
    void set_long_jumps(bool on) { long_jumps_ = on; }
    // The blocks never closed, outermost first; none is open afterwards.
    std::vector<Block> close_all();

private:
    std::string new_label();
    void place_label(const std::string& label);
    bool signed_operand(std::span<const Token> t);
    // Jumps to target when the condition's value equals when.
    void jump_on(const Condition& c, bool when, const std::string& target);
    void jump_on_text(const std::string& condition, bool when, const std::string& target);
    template <typename Generate> void label_after(const std::string& label, Generate&& generate);
    Block& innermost_loop();

    ControlFlowHost& host_;
    std::vector<Block> blocks_;
    int labels_ = 0;
    int depth_ = 0;
    bool long_jumps_ = true;
};

} // namespace velkor::mk
