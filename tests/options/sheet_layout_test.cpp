// The options sheet's numbers: the bottom bar of the program, the alignment
// bits, flexible spacers, the window size around the largest page, and the
// banner's colour arithmetic and animation phase.
#include "options/sheet_layout.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(SheetGeometry, ProgramValuesAroundTheLargestPage) {
    const SheetGeometry geometry = ComputeSheetGeometry(360, 240);
    EXPECT_EQ(geometry.clientWidth, 360 + 148);
    EXPECT_EQ(geometry.clientHeight, 240 + 110);
    EXPECT_EQ(geometry.banner, (Rect{132, 16, 360, 32}));
    EXPECT_EQ(geometry.pageArea, (Rect{132, 48, 360, 240}));
    EXPECT_EQ(geometry.tree, (Rect{16, 16, 100, 32 + 240}));
    // One bottom row of 46 pixels; the buttons at its top, 16 below the page area.
    const int rowTop = 48 + 240 + 16;
    EXPECT_EQ(geometry.okButton, (Rect{geometry.clientWidth - 240, rowTop, 100, 30}));
    EXPECT_EQ(geometry.cancelButton, (Rect{geometry.clientWidth - 124, rowTop, 100, 30}));
    EXPECT_EQ(geometry.clientHeight - rowTop, 46);
}

BarCell control(int index, int alignment, int width, int height, int cellWidth, int cellHeight) {
    return BarCell{index, true, alignment, width, height, cellWidth, cellHeight};
}

TEST(BarLayout, AlignmentBitsAndFlexibleSpacers) {
    BarCell flexible;
    flexible.cellWidth = -1;
    std::vector<BarRow> top{
        BarRow{4,
               2,
               {control(0, 0, 20, 10, 40, 30), flexible, control(1, 1 | 4, 20, 10, 40, 0), flexible,
                control(2, 3 | 12, 5, 5, 0, 0)},
               0}};
    std::vector<BarRow> bottom{BarRow{0, 0, {control(3, 2 | 8, 10, 10, 30, 20)}, 0}};
    const BarLayout layout = LayoutBars(top, bottom, 200, 100);
    // Row height 4 + 2 + 30; flexible cells share 200 - (40 + 40 + 5) = 115.
    EXPECT_EQ(layout.topBarHeight, 36);
    EXPECT_EQ(top[0].cells[1].cellWidth, 57);
    EXPECT_EQ(layout.bottomBarHeight, 20);
    EXPECT_EQ(layout.clientHeight, 36 + 100 + 20);
    ASSERT_EQ(layout.controls.size(), 4u);
    EXPECT_EQ(layout.controls[0], (PlacedControl{0, 0, 4, 20, 10}));
    EXPECT_EQ(layout.controls[1], (PlacedControl{1, 40 + 57 + 40 - 20, 34 - 10, 20, 10}));
    EXPECT_EQ(layout.controls[2], (PlacedControl{2, 117, 24, 5, 5})); // as the previous
    EXPECT_EQ(layout.controls[3], (PlacedControl{3, 10, 136 + 5, 10, 10}));
    EXPECT_EQ(bottom[0].y, 136);
}

TEST(BannerColours, InterpolationAndGradientEnds) {
    EXPECT_EQ(InterpolateColour(0x000000, 0xFFFFFF, 0, 4), 0x000000u);
    EXPECT_EQ(InterpolateColour(0x000000, 0xFFFFFF, 4, 4), 0xFFFFFFu);
    EXPECT_EQ(InterpolateColour(0x102030, 0x302010, 1, 2), 0x202020u);
    EXPECT_EQ(InterpolateColour(0x0000FF, 0x000000, 1, 3), 0x0000AAu); // 255 * 2 / 3
    const std::vector<ColourRef> columns = GradientColumns(0x000000, 0x0000FF, 255);
    ASSERT_EQ(columns.size(), 255u);
    EXPECT_EQ(columns.front(), 0x000000u);
    EXPECT_EQ(columns.back(), 0x0000FEu); // one step short of the end colour
}

TEST(BannerColours, PhaseSwingsWithAFourSecondPeriod) {
    EXPECT_EQ(BannerPhase(0), 128);
    EXPECT_EQ(BannerPhase(1000), 256);
    EXPECT_EQ(BannerPhase(2000), 128);
    EXPECT_EQ(BannerPhase(3000), 0);
    EXPECT_EQ(BannerPhase(4000 + 1000), BannerPhase(1000));
    EXPECT_EQ(AnimatedGradient(0), std::make_pair(ColourRef(0x80FF80), ColourRef(0xFF8080)));
    EXPECT_EQ(AnimatedGradient(256), std::make_pair(ColourRef(0xFF8080), ColourRef(0xFFFF80)));
}

} // namespace
} // namespace velkor
