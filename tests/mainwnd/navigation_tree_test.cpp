// The navigation tree widget shows its model's symbols after every kind of change: appends
// (a scan adds thousands, each one a change), deleting one in the middle of a group, a reset
// and a refill, and changes to the other groups in between.
#include "widget_fixture.h"

#include "navigation/widgets/class_tree_view.h"

#include <functional>
#include <vector>

namespace velkor {
namespace {

std::vector<std::string> shown(const CTreeViewClass& tree, int group) {
    std::vector<std::string> texts;
    QTreeWidgetItem* item = tree.groupItem(group);
    for (int i = 0; i < item->childCount(); ++i)
        texts.push_back(item->child(i)->text(0).toStdString());
    return texts;
}

std::vector<std::string> held(const NavigationModel& model, int group) {
    std::vector<std::string> texts;
    for (const NavigationItem& item : model.groups()[static_cast<std::size_t>(group)].items)
        texts.push_back(item.text);
    return texts;
}

TEST(NavigationTree, ShowsTheModelAfterEveryChange) {
    testApplication();
    NavigationModel model;
    CTreeViewClass tree(model);
    auto addLabels = [&model](std::initializer_list<const char*> names) {
        for (const char* name : names)
            model.AddSymbol(SK_LABEL, name, 0);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"labels appended",
         [&] {
             addLabels({"START", "AGAIN", "DONE"});
         }},
        {"a variable and a procedure between",
         [&] {
             model.AddSymbol(SK_VARIABLE, "MSG", 1);
             model.AddSymbol(SK_PROCEDURE, "MAIN", 0);
             addLabels({"EXIT"});
         }},
        {"the second label deleted",
         [&] {
             model.select(NavigationSelection{NavigationModel::Labels, 1});
             model.DeleteSelectedSymbol();
         }},
        {"one appended after the deletion", [&] { addLabels({"RETRY"}); }},
        {"groups expanded", [&] { model.ExpandGroups(0); }},
        {"reset and refilled with as many other names",
         [&] {
             model.ResetSymbols();
             addLabels({"L1", "L2", "L3", "L4"});
             model.AddSymbol(SK_VARIABLE, "BUF", 1);
         }},
    };
    for (const auto& [what, change] : steps) {
        change();
        for (int group = 0; group < 3; ++group)
            EXPECT_EQ(shown(tree, group), held(model, group)) << what << ", group " << group;
    }
}

} // namespace
} // namespace velkor
