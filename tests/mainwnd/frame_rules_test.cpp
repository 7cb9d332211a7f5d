// The main window's rules: the 400 ms double click, the focus rule of the
// document area, the full-screen switch and the first bar sizes.
#include "mainwnd/frame_rules.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

// Each case builds a fresh MdiDoubleClick, so no press carries over between cases, and opens[i] is
// the expected result of press i. The interval is measured only from the first press of a pair: in
// the third case, 10200 - 10000 = 200 is under 400, so it opens again. In the fourth case, 10500
// is 500 after the first, so it does not open and becomes a new first; 10600 is then 100 after it
// and opens.
TEST(MdiDoubleClick, PressesLessThan400MsApartMakeADoubleClick) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> presses;
        std::vector<bool> opens;
    };
    const Case cases[] = {
        {"399 ms apart", {10000, 10399}, {false, true}},
        {"400 ms apart", {10000, 10400}, {false, false}},
        {"a third quick press still pairs with the first",
         {10000, 10100, 10200},
         {false, true, true}},
        {"after the interval a new pair starts", {10000, 10500, 10600}, {false, false, true}},
        // The second press does not renew the first: 300 + 300 is 600 ms after it.
        {"second press is not a new first", {10000, 10300, 10600}, {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MdiDoubleClick rule;
        for (std::size_t i = 0; i < c.presses.size(); ++i)
            EXPECT_EQ(rule.press(c.presses[i]), c.opens[i]) << "press " << i;
    }
}

// The second argument is a count of open children. A null window with a count of 1 means only the
// main window lost activation, so nothing happens. A null window with a count of 0 means the last
// child went away, which yields ShowVersionAndResetTree once; a repeat of that call yields None.
TEST(ActiveChildTracker, HelpOnANewActiveWindowVersionWhenTheLastOneGoes) {
    ActiveChildTracker tracker;
    int first = 0, second = 0;
    EXPECT_EQ(tracker.activated(nullptr, 0), FocusEffect::None) << "nothing open at start";
    EXPECT_EQ(tracker.activated(&first, 1), FocusEffect::ShowHelpAndRefreshSymbols);
    EXPECT_EQ(tracker.activated(&first, 1), FocusEffect::None) << "same window again";
    EXPECT_EQ(tracker.activated(nullptr, 1), FocusEffect::None) << "main window deactivated";
    EXPECT_EQ(tracker.activated(&first, 1), FocusEffect::None) << "and back";
    EXPECT_EQ(tracker.activated(&second, 2), FocusEffect::ShowHelpAndRefreshSymbols);
    EXPECT_EQ(tracker.activated(&first, 1), FocusEffect::ShowHelpAndRefreshSymbols)
        << "closing one of two activates the other";
    EXPECT_EQ(tracker.activated(nullptr, 0), FocusEffect::ShowVersionAndResetTree);
    EXPECT_EQ(tracker.activated(nullptr, 0), FocusEffect::None);
}

// The flag given to toggle comes back as dockBarsToo both when entering and when leaving, so
// leaving shows the same dock bars that entering hid. After two toggles the mode is inactive
// again, so the third call enters with false.
TEST(FullScreenMode, EachSwitchFlipsAndDockBarsFollowHideAll) {
    FullScreenMode mode;
    FullScreenSwitch change = mode.toggle(true);
    EXPECT_TRUE(change.entering);
    EXPECT_TRUE(change.dockBarsToo);
    EXPECT_TRUE(mode.active());
    change = mode.toggle(true);
    EXPECT_FALSE(change.entering);
    EXPECT_TRUE(change.dockBarsToo) << "leaving shows what entering hid";
    EXPECT_FALSE(mode.active());
    EXPECT_FALSE(mode.toggle(false).dockBarsToo);
}

// 800 is the boundary: widths of 800 or less get the narrow sizes, 140 and 200, while 801 already
// gets the wide ones. Heights are 150 at both widths shown.
TEST(BarSizes, NarrowScreensGetSmallerBars) {
    EXPECT_EQ(WorkspaceBarDefaultSize(800).width, 140);
    EXPECT_EQ(WorkspaceBarDefaultSize(801).width, 175);
    EXPECT_EQ(OutputBarDefaultSize(800).width, 200);
    EXPECT_EQ(OutputBarDefaultSize(1024).width, 300);
    EXPECT_EQ(WorkspaceBarDefaultSize(1024).height, 150);
    EXPECT_EQ(OutputBarDefaultSize(640).height, 150);
}

} // namespace
} // namespace velkor
