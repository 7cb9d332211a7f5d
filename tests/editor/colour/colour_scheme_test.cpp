// The colour scheme in memory: defaults of the seven classes, access by type
// code, and the format a class maps to.
#include "editor/colour/colour_scheme.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(ColourScheme, Defaults) {
    struct Row {
        int type;
        ColourRef colour;
        int bold, italic;
    };
    const Row rows[] = {
        {1, 0x00FF0000, 0, 0}, {9, 0x00008000, 0, 0}, {2, 0x0000C000, 1, 0}, {3, 0x00808080, 0, 0},
        {4, 0x00808000, 0, 0}, {5, 0x000000FF, 0, 0}, {6, 0x00800080, 0, 1},
    };
    const ColourScheme scheme;
    for (const Row& row : rows)
        EXPECT_EQ(scheme.GetColourClass(row.type), (ColourClass{row.colour, row.bold, row.italic}))
            << row.type;
    for (int unknown : {0, 7, 8, 10, -1})
        EXPECT_FALSE(scheme.GetColourClass(unknown).has_value()) << unknown;
}

TEST(ColourScheme, ClassFormat) {
    const CharFormat plain = ColourClassFormat({rgb(1, 2, 3), 0, 0});
    EXPECT_EQ(plain.mask, CFM_COLOR | CFM_BOLD | CFM_ITALIC);
    EXPECT_EQ(plain.effects, CFE_PROTECTED);
    EXPECT_EQ(plain.colour, rgb(1, 2, 3));
    // Any non-zero flag counts.
    EXPECT_EQ(ColourClassFormat({0, 5, 0}).effects, CFE_PROTECTED | CFE_BOLD);
    EXPECT_EQ(ColourClassFormat({0, 0, -1}).effects, CFE_PROTECTED | CFE_ITALIC);
}

} // namespace
} // namespace velkor
