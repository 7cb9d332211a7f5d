// Credits markup and the scroller's line timing, the menu mnemonic rule and
// the splash placement.
#include "dressing/credits.h"
#include "dressing/menu_rules.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(CreditsMarkup, SplitsAtEverySeparator) {
    EXPECT_EQ(SplitCredits("a||b|"), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(SplitCredits("one"), (std::vector<std::string>{"one"}));
    EXPECT_EQ(SplitCredits(""), (std::vector<std::string>{""}));
}

TEST(CreditsMarkup, LastCharacterChoosesTheStyle) {
    struct Row {
        const char* line;
        CreditKind kind;
        const char* text;
    };
    const Row rows[] = {{"Velkor\t", CreditKind::Heading, "Velkor"},
                        {"标题\n", CreditKind::Subheading, "标题"},
                        {"Qt\r", CreditKind::Accent, "Qt"},
                        {"BITMAP1^", CreditKind::Picture, "BITMAP1"},
                        {"plain words", CreditKind::Plain, "plain words"},
                        {"", CreditKind::Plain, ""}};
    for (const Row& row : rows) {
        const CreditLine line = ParseCreditLine(row.line);
        EXPECT_EQ(line.kind, row.kind) << row.text;
        EXPECT_EQ(line.text, row.text);
    }
    EXPECT_EQ(StyleOf(CreditKind::Heading).pixelHeight, 40);
    EXPECT_EQ(StyleOf(CreditKind::Subheading).colour, 0x00FFFFu);
    EXPECT_EQ(StyleOf(CreditKind::Plain).pixelHeight, 15);
    EXPECT_FALSE(StyleOf(CreditKind::Plain).bold);
}

TEST(CreditsTicker, APictureFirstStartsAfterFourteenEmptyTicksAndRisesOverItsHeight) {
    CreditsTicker ticker({"BITMAP1^", "next"});
    for (int tick = 1; tick <= 14; ++tick)
        EXPECT_FALSE(ticker.Tick()) << tick;
    ASSERT_TRUE(ticker.Tick()); // tick 15
    EXPECT_EQ(ticker.current().kind, CreditKind::Picture);
    EXPECT_TRUE(ticker.measuring());
    ticker.StartPicture();
    for (int row = 2; row <= 30; ++row) {
        EXPECT_FALSE(ticker.Tick());
        EXPECT_EQ(ticker.scrolledRows(), row);
    }
    ticker.EndPicture(); // a 30-row picture has risen
    // The next line waits as many ticks as the last text height (15).
    for (int tick = 1; tick <= 14; ++tick)
        EXPECT_FALSE(ticker.Tick());
    ASSERT_TRUE(ticker.Tick());
    EXPECT_EQ(ticker.current().text, "next");
}

TEST(CreditsTicker, EmptyLinesKeepTheStyleAndTheTextStartsOverMeasuringOnlyOnce) {
    CreditsTicker ticker({"Title\t", "", "x"});
    const auto nextLine = [&] {
        while (!ticker.Tick()) {
        }
        return ticker.current();
    };
    EXPECT_EQ(nextLine().kind, CreditKind::Heading);
    ticker.SetLineHeight(40);
    ticker.Measure(120, 100);
    EXPECT_EQ(ticker.columnWidth(), 100); // never wider than the client
    const CreditLine empty = nextLine();
    EXPECT_EQ(empty.kind, CreditKind::Heading);
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(nextLine().text, "x");
    EXPECT_TRUE(ticker.measuring()); // the last line of the first pass is measured
    EXPECT_EQ(nextLine().text, "Title");
    EXPECT_FALSE(ticker.measuring());
}

TEST(CreditsTicker, ProgramTextStartsWithAPictureAndEndsWithThreeEmptyLines) {
    const std::vector<std::string> lines = SplitCredits(ProgramCredits());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.front(), "BITMAP1^");
    EXPECT_EQ(ParseCreditLine(lines[lines.size() - 4]).kind, CreditKind::Heading);
    for (std::size_t i = lines.size() - 3; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "");
}

TEST(MenuMnemonic, LastItemWithTheLetterWinsInAnyCase) {
    const std::vector<std::string> items{"文件(&F)", "编辑(&E)", "--", "", "&find", "查看(&V)"};
    EXPECT_EQ(MenuMnemonicMatch('f', items), 4);
    EXPECT_EQ(MenuMnemonicMatch('E', items), 1);
    EXPECT_EQ(MenuMnemonicMatch('v', items), 5);
    EXPECT_EQ(MenuMnemonicMatch('x', items), -1);
    EXPECT_EQ(MenuMnemonicMatch('a', {"trailing&"}), -1);
}

TEST(Splash, CentredOnTheScreen) {
    EXPECT_EQ(SplashOrigin(1024, 768, 640, 480), (Point{192, 144}));
    EXPECT_EQ(SplashOrigin(800, 600, 801, 600), (Point{0, 0})); // -1 / 2 rounds toward zero
}

} // namespace
} // namespace velkor
