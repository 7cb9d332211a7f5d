// The Output bar: a docking bar titled "Output" holding the Output list, a
// two-column list that mirrors an OutputModel (headings, display order, rows)
// and reports clicks on rows. What a click does is decided by the main window.
#pragma once

#include "base/output_model.h"

#include <QDockWidget>
#include <QTreeWidget>

#include <optional>

namespace velkor {

class COutputList final : public QTreeWidget, public OutputObserver {
    Q_OBJECT

public:
    static constexpr int kControlId = 1000;

    COutputList(OutputModel& model, int screenWidth, QWidget* parent = nullptr);
    ~COutputList() override;

    void headingsChanged() override;
    void rowsCleared() override;
    void rowInserted(int index) override;

    // The first selected row, if any.
    std::optional<int> selectedRow() const;

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    // A press on the list, on a row or beside the rows.
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    OutputModel& m_model;
};

class COutputBar final : public QDockWidget {
    Q_OBJECT

public:
    static constexpr int kBarId = 32772;

    COutputBar(OutputModel& model, int screenWidth, QWidget* parent);
    COutputList* list() const { return m_list; }

private:
    COutputList* m_list;
};

} // namespace velkor
