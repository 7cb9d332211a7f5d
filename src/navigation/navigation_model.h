// NavigationModel: the content of the navigation tree ("代码定位" with the
// groups "变量", "过程", "标号"), its images, expansion and selection. The tree
// widget shows it and forwards clicks; every rule lives here.
#pragma once

#include "editor/symbol_scan.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velkor {

struct NavigationItem {
    std::string text;
    int image = 0;
    int selectedImage = 0;
};

struct NavigationGroup {
    NavigationItem header;
    bool expanded = false;
    std::vector<NavigationItem> items;
};

// Where the selection is: a group header (item -1) or one of its items.
struct NavigationSelection {
    int group = -1;
    int item = -1;
    friend bool operator==(const NavigationSelection&, const NavigationSelection&) = default;
};

class NavigationModel final : public SymbolSink {
public:
    static constexpr const char* kRootText = "代码定位";
    enum Group { Variables = 0, Procedures = 1, Labels = 2 };

    NavigationModel();

    void ResetSymbols() override;
    void AddSymbol(int kind, const std::string& name, int type) override;
    void ExpandGroups(int which) override;
    void DeleteSelectedSymbol() override;

    const NavigationItem& root() const { return m_root; }
    const std::array<NavigationGroup, 3>& groups() const { return m_groups; }
    // Counts the changes to a group's items (appends, deletions, resets), so that a view can
    // tell a single append from anything else without comparing every item.
    unsigned long itemsRevision(int group) const {
        return m_itemsRevisions[static_cast<std::size_t>(group)];
    }

    // The selection: none, the root (group -1, item -1 with rootSelected), a
    // group header, or a symbol.
    void select(std::optional<NavigationSelection> selection) { m_selection = selection; }
    std::optional<NavigationSelection> selection() const { return m_selection; }

    // The text a double click on the selection asks the editor to find; none
    // for the root, a group, or no selection.
    std::optional<std::string> definitionToFind() const;

    // Called after every change, so a view can redraw.
    void setOnChanged(std::function<void()> callback) { m_onChanged = std::move(callback); }

private:
    void changed() const {
        if (m_onChanged)
            m_onChanged();
    }

    NavigationItem m_root;
    std::array<NavigationGroup, 3> m_groups;
    std::array<unsigned long, 3> m_itemsRevisions{};
    std::optional<NavigationSelection> m_selection;
    std::function<void()> m_onChanged;
};

} // namespace velkor
