// CTreeViewClass: the navigation tree of the Workspace's "定位" tab. It shows a
// NavigationModel (root, three groups, symbols with their images), keeps the
// model's selection in step with its own, and on a double click asks for the
// definition of the selected symbol through the callback the main window sets.
#pragma once

#include "navigation/navigation_model.h"

#include <QTreeWidget>

#include <array>
#include <functional>
#include <string>

namespace velkor {

class CTreeViewClass final : public QTreeWidget {
    Q_OBJECT

public:
    CTreeViewClass(NavigationModel& model, QWidget* parent = nullptr);
    ~CTreeViewClass() override;

    // Called with the symbol's text on a double click on a symbol.
    void setGoToDefinition(std::function<void(const std::string&)> go) { m_goTo = std::move(go); }

    QTreeWidgetItem* rootItem() const { return m_root; }
    QTreeWidgetItem* groupItem(int group) const { return m_groupItems[group]; }

private:
    void syncFromModel();
    void syncGroup(int group);
    void selectionToModel();
    void onDoubleClick(QTreeWidgetItem* item);

    NavigationModel& m_model;
    QTreeWidgetItem* m_root = nullptr;
    std::array<QTreeWidgetItem*, 3> m_groupItems{};
    std::array<bool, 3> m_shownExpanded{};
    // The model's items revision each group showed at its last sync.
    std::array<unsigned long, 3> m_shownRevisions{};
    std::function<void(const std::string&)> m_goTo;
    bool m_syncing = false;
};

} // namespace velkor
