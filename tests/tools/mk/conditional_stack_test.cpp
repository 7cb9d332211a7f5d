// The conditional-assembly stack on its own: which branch of a block is assembled, false blocks
// nested in false blocks, the nesting errors it reports to its caller, and the blocks a macro
// expansion leaves open.
#include "mk/conditional/conditional_stack.h"

#include <gtest/gtest.h>

namespace velkor::mk::test {
namespace {

// Opens a block and offers its IF branch, as the statement loop does.
void open_if(ConditionalStack& s, bool holds, int line = 1) {
    s.open(line, {});
    s.choose(s.may_choose() && holds);
}

TEST(ConditionalStack, TakesTheFirstTrueBranchOnly) {
    ConditionalStack s;
    open_if(s, false);
    EXPECT_FALSE(s.assembling());
    ASSERT_TRUE(s.may_choose());
    s.choose(true); // ELSEIF that holds
    EXPECT_TRUE(s.assembling());
    EXPECT_FALSE(s.may_choose()) << "a later ELSEIF's condition decides nothing";
    s.choose(true); // a second true ELSEIF
    EXPECT_FALSE(s.assembling());
    s.otherwise();
    EXPECT_FALSE(s.assembling());
    EXPECT_TRUE(s.close());
    EXPECT_TRUE(s.assembling());
}

TEST(ConditionalStack, ElseIsTakenWhenNoBranchWas) {
    ConditionalStack s;
    open_if(s, false);
    s.choose(false);
    s.otherwise();
    EXPECT_TRUE(s.assembling());
    EXPECT_FALSE(s.branch_open()) << "no ELSEIF or ELSE after ELSE";
}

TEST(ConditionalStack, BlocksInsideAFalseBlockStayFalse) {
    ConditionalStack s;
    open_if(s, false);
    s.open(2, {});
    EXPECT_FALSE(s.may_choose()) << "the inner IF's condition is not even tested";
    s.choose(true);
    EXPECT_FALSE(s.assembling());
    s.otherwise();
    EXPECT_FALSE(s.assembling());
    EXPECT_TRUE(s.close());
    s.otherwise(); // the outer block's ELSE
    EXPECT_TRUE(s.assembling());
}

TEST(ConditionalStack, ReportsMisplacedElseAndEndifToTheCaller) {
    ConditionalStack s;
    EXPECT_FALSE(s.branch_open()) << "ELSE without IF";
    EXPECT_FALSE(s.close()) << "ENDIF without IF";
    s.otherwise(); // refused: nothing changes
    EXPECT_TRUE(s.assembling());
    EXPECT_EQ(s.depth(), 0u);
}

TEST(ConditionalStack, ClosesWhatAnExpansionLeftOpen) {
    ConditionalStack s;
    open_if(s, true, 3);
    const std::size_t before_expansion = s.depth();
    open_if(s, false, 10);
    s.open(11, "inc.asm");
    EXPECT_TRUE(s.close_above(5).empty()) << "nothing above a depth not reached";
    const auto closed = s.close_above(before_expansion);
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0].line, 10);
    EXPECT_EQ(closed[1].file, "inc.asm");
    EXPECT_EQ(s.depth(), before_expansion);
    EXPECT_TRUE(s.assembling()) << "back in the enclosing block's taken branch";
}

} // namespace
} // namespace velkor::mk::test
