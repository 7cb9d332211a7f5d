// The navigation tree widget over NavigationModel.
#include "navigation/widgets/class_tree_view.h"

#include "base/widgets/pictures.h"

namespace velkor {

namespace {

QTreeWidgetItem* makeItem(const NavigationItem& item) {
    auto* widgetItem = new QTreeWidgetItem({QString::fromStdString(item.text)});
    QIcon icon(NavigationImage(item.image));
    if (item.selectedImage != item.image)
        icon.addPixmap(NavigationImage(item.selectedImage), QIcon::Selected);
    widgetItem->setIcon(0, icon);
    return widgetItem;
}

} // namespace

CTreeViewClass::CTreeViewClass(NavigationModel& model, QWidget* parent)
    : QTreeWidget(parent), m_model(model) {
    setObjectName("NavigationTree");
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    setRootIsDecorated(true);
    m_root = makeItem(m_model.root());
    QFont bold = m_root->font(0);
    bold.setBold(true);
    m_root->setFont(0, bold);
    addTopLevelItem(m_root);
    for (int group = 0; group < 3; ++group) {
        m_groupItems[group] = makeItem(m_model.groups()[group].header);
        m_root->addChild(m_groupItems[group]);
    }
    m_root->setExpanded(true);
    syncFromModel();
    m_model.setOnChanged([this] { syncFromModel(); });
    connect(this, &QTreeWidget::itemSelectionChanged, this, &CTreeViewClass::selectionToModel);
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { onDoubleClick(item); });
}

CTreeViewClass::~CTreeViewClass() {
    m_model.setOnChanged(nullptr);
}

void CTreeViewClass::syncFromModel() {
    m_syncing = true;
    for (int group = 0; group < 3; ++group)
        syncGroup(group);
    // The model's selection (cleared by a reset or a deletion) wins over ours.
    const auto selection = m_model.selection();
    QTreeWidgetItem* wanted = nullptr;
    if (selection && selection->group >= 0 && selection->group < 3) {
        QTreeWidgetItem* group = m_groupItems[selection->group];
        wanted = selection->item < 0 ? group : group->child(selection->item);
    }
    if (wanted)
        setCurrentItem(wanted);
    else if (!selection)
        clearSelection();
    m_syncing = false;
}

// Symbols are only ever appended, removed one at a time, or all dropped by a
// reset; a group whose items no longer match is rebuilt. Expansion follows
// the model when the model's own state changes, so the user's collapsing of a
// group survives later additions.
void CTreeViewClass::syncGroup(int group) {
    const NavigationGroup& model = m_model.groups()[group];
    QTreeWidgetItem* item = m_groupItems[group];
    const unsigned long revision = m_model.itemsRevision(group);
    const unsigned long changes = revision - m_shownRevisions[group];
    m_shownRevisions[group] = revision;
    const int shown = item->childCount();
    bool matches = shown <= static_cast<int>(model.items.size());
    // Unchanged, or one symbol appended (a scan adds thousands, one change each): the shown
    // items are still the model's, without comparing them all at every change.
    const bool appendedOne = changes == 1 && shown + 1 == static_cast<int>(model.items.size());
    if (changes != 0 && !appendedOne)
        for (int i = 0; matches && i < shown; ++i)
            matches = item->child(i)->text(0).toStdString() == model.items[i].text;
    const bool rebuilt = !matches;
    if (rebuilt)
        qDeleteAll(item->takeChildren());
    for (int i = item->childCount(); i < static_cast<int>(model.items.size()); ++i)
        item->addChild(makeItem(model.items[i]));
    if (rebuilt || model.expanded != m_shownExpanded[group]) {
        item->setExpanded(model.expanded);
        m_shownExpanded[group] = model.expanded;
    }
}

void CTreeViewClass::selectionToModel() {
    if (m_syncing)
        return;
    const auto selected = selectedItems();
    if (selected.isEmpty()) {
        m_model.select(std::nullopt);
        return;
    }
    QTreeWidgetItem* item = selected.front();
    for (int group = 0; group < 3; ++group) {
        if (item == m_groupItems[group]) {
            m_model.select(NavigationSelection{group, -1});
            return;
        }
        if (item->parent() == m_groupItems[group]) {
            m_model.select(NavigationSelection{group, m_groupItems[group]->indexOfChild(item)});
            return;
        }
    }
    m_model.select(std::nullopt); // the root
}

void CTreeViewClass::onDoubleClick(QTreeWidgetItem* item) {
    setCurrentItem(item);
    if (const auto text = m_model.definitionToFind(); text && m_goTo)
        m_goTo(*text);
}

} // namespace velkor
