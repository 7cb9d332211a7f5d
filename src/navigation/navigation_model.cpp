// Groups, images and selection of the navigation tree.
#include "navigation/navigation_model.h"

namespace velkor {

namespace {

NavigationGroup makeGroup(const char* text, int image, int selectedImage) {
    NavigationGroup group;
    group.header = {text, image, selectedImage};
    return group;
}

} // namespace

NavigationModel::NavigationModel() : m_root{kRootText, 0, 0} {
    ResetSymbols();
}

void NavigationModel::ResetSymbols() {
    m_groups = {makeGroup("变量", 1, 7), makeGroup("过程", 2, 8), makeGroup("标号", 3, 9)};
    for (unsigned long& revision : m_itemsRevisions)
        ++revision;
    m_selection.reset();
    changed();
}

void NavigationModel::AddSymbol(int kind, const std::string& name, int type) {
    Group group = Variables;
    switch (kind) {
    case SK_VARIABLE:
        m_groups[Variables].items.push_back({name, 10 + type, 10 + type});
        break;
    case SK_PROCEDURE:
        group = Procedures;
        m_groups[Procedures].items.push_back({name, 5, 5});
        break;
    case SK_LABEL:
        group = Labels;
        m_groups[Labels].items.push_back({name, 6, 6});
        break;
    default:
        return;
    }
    ++m_itemsRevisions[group];
    changed();
}

void NavigationModel::ExpandGroups(int which) {
    if (which == 0) {
        for (NavigationGroup& group : m_groups)
            group.expanded = true;
    } else if (which >= 1 && which <= 3) {
        m_groups[static_cast<std::size_t>(which - 1)].expanded = true;
    } else {
        return;
    }
    changed();
}

void NavigationModel::DeleteSelectedSymbol() {
    if (!m_selection || m_selection->group < 0 || m_selection->group > 2)
        return;
    auto& items = m_groups[static_cast<std::size_t>(m_selection->group)].items;
    if (m_selection->item < 0 || static_cast<std::size_t>(m_selection->item) >= items.size())
        return; // only symbols are ever deleted
    items.erase(items.begin() + m_selection->item);
    ++m_itemsRevisions[static_cast<std::size_t>(m_selection->group)];
    m_selection.reset();
    changed();
}

std::optional<std::string> NavigationModel::definitionToFind() const {
    if (!m_selection || m_selection->group < 0 || m_selection->group > 2 || m_selection->item < 0)
        return std::nullopt;
    const auto& items = m_groups[static_cast<std::size_t>(m_selection->group)].items;
    if (static_cast<std::size_t>(m_selection->item) >= items.size())
        return std::nullopt;
    const std::string& text = items[static_cast<std::size_t>(m_selection->item)].text;
    if (text == kRootText)
        return std::nullopt;
    return text;
}

} // namespace velkor
