// The IF/ELSEIF/ELSE/ENDIF nesting of conditional assembly (see conditional_stack.h).
#include "mk/conditional/conditional_stack.h"

namespace velkor::mk {

void ConditionalStack::open(int line, std::string file) {
    Block b;
    b.line = line;
    b.file = std::move(file);
    b.outer_active = assembling();
    blocks_.push_back(std::move(b));
}

bool ConditionalStack::may_choose() const {
    return branch_open() && blocks_.back().outer_active && !blocks_.back().taken;
}

void ConditionalStack::choose(bool holds) {
    if (!branch_open())
        return;
    Block& b = blocks_.back();
    b.active = b.outer_active && !b.taken && holds;
    b.taken = b.taken || b.active;
}

void ConditionalStack::otherwise() {
    if (!branch_open())
        return;
    choose(true);
    blocks_.back().else_seen = true;
}

bool ConditionalStack::close() {
    if (blocks_.empty())
        return false;
    blocks_.pop_back();
    return true;
}

std::vector<ConditionalStack::Block> ConditionalStack::close_above(std::size_t depth) {
    std::vector<Block> closed;
    if (blocks_.size() <= depth)
        return closed;
    const auto first = blocks_.begin() + static_cast<std::ptrdiff_t>(depth);
    closed.assign(std::make_move_iterator(first), std::make_move_iterator(blocks_.end()));
    blocks_.erase(first, blocks_.end());
    return closed;
}

} // namespace velkor::mk
