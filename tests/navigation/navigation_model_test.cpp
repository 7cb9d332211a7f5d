// The navigation tree's groups, images, reset, expansion and deletion.
#include "navigation/navigation_model.h"

#include <gtest/gtest.h>

using namespace velkor;

TEST(NavigationModel, SymbolsGoToTheirGroupWithTheirImages) {
    NavigationModel model;
    model.AddSymbol(SK_VARIABLE, "buf", VT_DW);
    model.AddSymbol(SK_PROCEDURE, "main", 0);
    model.AddSymbol(SK_LABEL, "start:", 0);
    model.AddSymbol(SK_LABEL, "start:", 0); // duplicates are kept
    model.AddSymbol(7, "ignored", 0);
    const auto& groups = model.groups();
    EXPECT_EQ(groups[0].header.text, "变量");
    EXPECT_EQ(groups[0].header.image, 1);
    EXPECT_EQ(groups[0].header.selectedImage, 7);
    ASSERT_EQ(groups[0].items.size(), 1u);
    EXPECT_EQ(groups[0].items[0].image, 11);
    ASSERT_EQ(groups[1].items.size(), 1u);
    EXPECT_EQ(groups[1].items[0].image, 5);
    ASSERT_EQ(groups[2].items.size(), 2u);
    EXPECT_EQ(groups[2].items[1].image, 6);
}

TEST(NavigationModel, ResetEmptiesAndCollapsesGroups) {
    NavigationModel model;
    model.AddSymbol(SK_PROCEDURE, "main", 0);
    model.ExpandGroups(0);
    EXPECT_TRUE(model.groups()[1].expanded);
    model.ResetSymbols();
    for (const auto& group : model.groups()) {
        EXPECT_TRUE(group.items.empty());
        EXPECT_FALSE(group.expanded);
    }
    model.ExpandGroups(3);
    EXPECT_FALSE(model.groups()[0].expanded);
    EXPECT_TRUE(model.groups()[2].expanded);
    model.ExpandGroups(4); // does nothing
}

TEST(NavigationModel, OnlySymbolsAskForADefinitionAndCanBeDeleted) {
    NavigationModel model;
    model.AddSymbol(SK_LABEL, "a:", 0);
    model.AddSymbol(SK_LABEL, "b:", 0);
    model.select(NavigationSelection{2, -1});
    EXPECT_FALSE(model.definitionToFind());
    model.DeleteSelectedSymbol();
    EXPECT_EQ(model.groups()[2].items.size(), 2u);
    model.select(NavigationSelection{2, 0});
    EXPECT_EQ(model.definitionToFind(), "a:");
    model.DeleteSelectedSymbol();
    ASSERT_EQ(model.groups()[2].items.size(), 1u);
    EXPECT_EQ(model.groups()[2].items[0].text, "b:");
    EXPECT_FALSE(model.definitionToFind());
}
