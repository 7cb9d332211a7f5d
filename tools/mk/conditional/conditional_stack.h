// The open IF blocks of conditional assembly, innermost last: whether lines are assembled now,
// which branch of each block was taken, and where each block opened (for the message when it
// is never closed). Per block: open(), then choose() for the IF's branch and for each ELSEIF,
// otherwise() for ELSE, close() at ENDIF. A caller tests a condition only when may_choose()
// says it matters, and reports an ELSEIF or ELSE when branch_open() is false.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velkor::mk {

class ConditionalStack {
public:
    struct Block {
        int line = 0;
        std::string file; // the INCLUDE file the IF is in, empty for the source
        bool active = false;
        bool taken = false;
        bool outer_active = true; // the enclosing block is assembled
        bool else_seen = false;
    };

    bool assembling() const { return blocks_.empty() || blocks_.back().active; }
    // Opens a block that assembles nothing until a branch is chosen; inside a false block none
    // ever is.
    void open(int line, std::string file);
    // An ELSEIF or ELSE may follow: a block is open and has not had its ELSE.
    bool branch_open() const { return !blocks_.empty() && !blocks_.back().else_seen; }
    // The next branch's condition decides anything: no earlier branch of the innermost block
    // was taken and the enclosing block is assembled.
    bool may_choose() const;
    // The innermost block's next branch (IF or ELSEIF) is assembled when holds and no earlier
    // branch was. Needs branch_open().
    void choose(bool holds);
    // ELSE: assembled when no earlier branch was. Needs branch_open().
    void otherwise();
    // ENDIF: false when no block is open.
    bool close();

    std::size_t depth() const { return blocks_.size(); }
    // Closes the blocks opened above depth (a macro expansion's, when it ends); returns them.
    std::vector<Block> close_above(std::size_t depth);
    void clear() { blocks_.clear(); }

private:
    std::vector<Block> blocks_;
};

} // namespace velkor::mk
