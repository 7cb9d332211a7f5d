// The Output list and its docking bar.
#include "mainwnd/widgets/output_bar.h"
#include "base/qt_text.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

namespace velkor {

COutputList::COutputList(OutputModel& model, int screenWidth, QWidget* parent)
    : QTreeWidget(parent), m_model(model) {
    setObjectName("OutputList");
    setColumnCount(2);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setColumnWidth(0, OutputModel::kColumn0Width);
    setColumnWidth(1, screenWidth - OutputModel::kColumn1Margin);
    m_model.setObserver(this);
    headingsChanged();
    for (int i = 0; i < static_cast<int>(m_model.rows().size()); ++i)
        rowInserted(i);
}

COutputList::~COutputList() {
    m_model.setObserver(nullptr);
}

void COutputList::headingsChanged() {
    setHeaderLabels({qs(m_model.heading(0)), qs(m_model.heading(1))});
    // Logical column 1 moves to display position 0 when swapped, and back.
    QHeaderView* heading = header();
    const int wantedFirst = m_model.columnAt(0);
    if (heading->logicalIndex(0) != wantedFirst)
        heading->moveSection(heading->visualIndex(wantedFirst), 0);
}

void COutputList::rowsCleared() {
    clear();
    // A new run starts at the left, with the location column at its usual width.
    horizontalScrollBar()->setValue(0);
    setColumnWidth(0, OutputModel::kColumn0Width);
}

void COutputList::rowInserted(int index) {
    const OutputLine& row = m_model.rows()[static_cast<std::size_t>(index)];
    auto* item = new QTreeWidgetItem({qs(row.column0), qs(row.column1)});
    insertTopLevelItem(index, item);
    // The location column grows to show its longest text whole.
    const int wanted = sizeHintForIndex(indexFromItem(item, 0)).width();
    if (wanted > columnWidth(0))
        setColumnWidth(0, wanted);
}

// Showing the clicked row never scrolls sideways: the second column is as
// wide as the screen, and bringing it into view would hide the first.
void COutputList::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QScrollBar* sideways = horizontalScrollBar();
    const int keep = sideways->value();
    QTreeWidget::scrollTo(index, hint);
    sideways->setValue(keep);
}

std::optional<int> COutputList::selectedRow() const {
    const auto selected = selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return indexOfTopLevelItem(selected.front());
}

void COutputList::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Beside the rows nothing is selected, as in a report list.
    if (!itemAt(event->position().toPoint()))
        clearSelection();
    emit clicked();
}

COutputBar::COutputBar(OutputModel& model, int screenWidth, QWidget* parent)
    : QDockWidget(QStringLiteral("Output"), parent),
      m_list(new COutputList(model, screenWidth, this)) {
    setObjectName(QStringLiteral("Bar%1").arg(kBarId));
    setWidget(m_list);
}

} // namespace velkor
