// The find dialog's search: case folding, whole words, both directions.
#include "editor/widgets/find_text.h"

#include <gtest/gtest.h>

using namespace velkor;

TEST(FindInText, MatchesByTheDialogOptions) {
    // Byte offsets: MOV at 0 to 3, the first CR LF at 8, movsb from 10, the second CR LF at 15,
    // the two non-ASCII bytes at 19 and 20, and the last mov from 21 to 24.
    const std::string text = "MOV ax,1\r\nmovsb\r\n; \xd6\xd0mov";
    struct Row {
        const char* name;
        const char* needle;
        Pos from;
        FindOptions options;
        std::optional<CharRange> expected;
    };
    // Going by the row names, the option rows read match case, whole word, forward. In the
    // backward row the last mov starting before 20 is the one at 10, since the mov at 21 lies past
    // it.
    const Row rows[] = {
        {"case folded by default", "mov", 0, {}, CharRange{0, 3}},
        {"match case skips MOV", "mov", 0, {true, false, true}, CharRange{10, 13}},
        {"whole word skips movsb", "mov", 1, {false, true, true}, std::nullopt},
        {"Chinese byte before is a word byte", "mov", 16, {false, true, true}, std::nullopt},
        {"plain search finds after Chinese", "mov", 16, {}, CharRange{21, 24}},
        {"backward finds the last before from",
         "mov",
         20,
         {false, false, false},
         CharRange{10, 13}},
        {"empty needle finds nothing", "", 0, {}, std::nullopt},
        {"Chinese needle", "\xd6\xd0", 0, {}, CharRange{19, 21}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FindInText(text, row.needle, row.from, row.options), row.expected) << row.name;
}
