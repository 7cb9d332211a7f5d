// The shared behaviour on the in-memory control, plus what only the in-memory
// storage answers: the style of single characters.
#include "editor/memory_text_control.h"
#include "text_control_behaviour.h"

using namespace velkor;
using namespace velkor::testing;

namespace {

ControlFactory memoryControl() {
    return {"Memory",
            [](std::string_view text) { return std::make_unique<MemoryTextControl>(text); },
            {}};
}

} // namespace

VELKOR_TEXT_CONTROL_BEHAVIOUR(Memory, memoryControl());

TEST(MemoryTextControl, StyleAtFollowsFormatsByteForByte) {
    MemoryTextControl control("abcd");
    CharFormat red;
    red.mask = CFM_COLOR | CFM_BOLD;
    red.colour = rgb(255, 0, 0);
    red.effects = CFE_BOLD;
    control.setCharFormat(1, 3, red);
    EXPECT_EQ(control.styleAt(0).colour, 0u);
    EXPECT_EQ(control.styleAt(1), (CharStyle{rgb(255, 0, 0), CFE_BOLD}));
    EXPECT_EQ(control.styleAt(2), (CharStyle{rgb(255, 0, 0), CFE_BOLD}));
    EXPECT_EQ(control.styleAt(3).colour, 0u);
}
