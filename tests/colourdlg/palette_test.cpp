// The palette and its conversions, and the dialog's load, save and warning
// rules over a colour scheme.
#include "colourdlg/palette.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(Palette, SixHueFamiliesFiveGreysAndAutomatic) {
    const auto palette = Palette(0x123456);
    EXPECT_EQ(palette[0], 0x000040u);
    EXPECT_EQ(palette[3], 0x0000FFu);
    EXPECT_EQ(palette[5], 0x008000u);
    EXPECT_EQ(palette[10], 0xC00000u);
    EXPECT_EQ(palette[12], 0x004040u);
    EXPECT_EQ(palette[19], 0xFFFF00u);
    EXPECT_EQ(palette[20], 0x400040u);
    EXPECT_EQ(palette[23], 0xFF00FFu);
    EXPECT_EQ(palette[24], 0x000000u);
    EXPECT_EQ(palette[28], 0xFFFFFFu);
    EXPECT_EQ(palette[29], 0x123456u);
}

TEST(Palette, ColourToEntryAndBack) {
    struct Row {
        ColourRef colour;
        ColourRef windowText;
        int entry;
    };
    const Row rows[] = {
        {0x0000FF, 0x000000, 3},
        {0x000000, 0x000000, 24}, // a fixed swatch wins over "Automatic"
        {0x123456, 0x123456, 29}, // "Automatic" only for a colour no swatch has
        {0x123456, 0x000000, 0},  // no swatch: entry 0
    };
    for (const Row& row : rows)
        EXPECT_EQ(EntryForColour(row.colour, row.windowText), row.entry) << std::hex << row.colour;
    EXPECT_EQ(ColourForEntry(3, 0), 0x0000FFu);
    EXPECT_EQ(ColourForEntry(29, 0x654321), 0x654321u); // the window-text colour at this moment
    EXPECT_EQ(ColourForEntry(-1, 0x654321), 0x000000u);
    EXPECT_EQ(ColourForEntry(30, 0x654321), 0x000000u);
    for (int entry = 0; entry < 29; ++entry)
        EXPECT_EQ(EntryForColour(ColourForEntry(entry, 0x010203), 0x010203), entry);
}

TEST(ColourDialogState, LoadsRowsInDialogOrderAndSavesThemBack) {
    ColourScheme scheme;
    *scheme.colourClass(1) = {0xFF0000, 1, 0}; // directives: blue, bold
    *scheme.colourClass(5) = {0x112233, 0, 1}; // numbers: not in the palette
    const ColourDialogState state = LoadColourDialogState(scheme, 0x000000);
    EXPECT_EQ(state[0], (ColourRowState{11, true, false}));
    EXPECT_EQ(state[6], (ColourRowState{0, false, true}));
    EXPECT_EQ(state[2].entry, EntryForColour(rgb(0, 192, 0), 0)); // registers by default
    EXPECT_TRUE(state[2].bold);

    ColourDialogState edited = state;
    edited[5] = {29, false, true}; // comments: "Automatic"
    SaveColourDialogState(edited, scheme, 0x0A0B0C);
    EXPECT_EQ(*scheme.colourClass(3), (ColourClass{0x0A0B0C, 0, 1}));
    EXPECT_EQ(*scheme.colourClass(5), (ColourClass{0x000040, 0, 1})); // entry 0 stored as shown
    EXPECT_EQ(*scheme.colourClass(1), (ColourClass{0xFF0000, 1, 0}));
}

TEST(ColourDialogState, BoldWarningOnlyForDirectivesAndInstructions) {
    ColourDialogState state{};
    for (int row = 2; row < kColourRowCount; ++row)
        state[std::size_t(row)].bold = true;
    EXPECT_FALSE(NeedsBoldWarning(state));
    state[1].bold = true;
    EXPECT_TRUE(NeedsBoldWarning(state));
    state[1].bold = false;
    state[0].bold = true;
    EXPECT_TRUE(NeedsBoldWarning(state));
}

} // namespace
} // namespace velkor
