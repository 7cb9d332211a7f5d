// The Output window's rows, headings and click rule.
#include "base/output_model.h"

namespace velkor {

OutputModel::OutputModel() {
    // As the window is created: an empty first heading, the assembler's second,
    // one empty row. The main window shows the version history at once.
    m_headings[1] = "编译信息";
    m_rows.push_back({});
}

void OutputModel::SetOutputColumns(std::string heading0, std::string heading1, bool swap) {
    m_nOutputText = OT_NONE;
    m_headings[0] = std::move(heading0);
    m_headings[1] = std::move(heading1);
    m_swapped = swap;
    if (m_observer)
        m_observer->headingsChanged();
}

void OutputModel::DeleteAllItems() {
    m_rows.clear();
    if (m_observer)
        m_observer->rowsCleared();
}

int OutputModel::AddOutputLine(const OutputLine* row, bool atTop) {
    if (!row)
        return 0;
    const int index = atTop ? 0 : static_cast<int>(m_rows.size());
    m_rows.insert(m_rows.begin() + index, *row);
    if (m_observer)
        m_observer->rowInserted(index);
    return index;
}

int OutputModel::columnAt(int displayPosition) const {
    const int column = displayPosition == 0 ? 0 : 1;
    return m_swapped ? 1 - column : column;
}

OutputClick DecideOutputClick(const OutputModel& model, std::optional<int> selectedRow,
                              bool hasActiveChild, bool childHasEditor) {
    OutputClick click;
    if (selectedRow && *selectedRow >= 0 && *selectedRow < static_cast<int>(model.rows().size()))
        click.texts = model.rows()[*selectedRow];
    if (!hasActiveChild)
        click.action = OutputClickAction::Nothing;
    else if (!childHasEditor)
        click.action = OutputClickAction::ReportNoView;
    else
        click.action = OutputClickAction::SendToEditor;
    return click;
}

std::string NoViewMessage() {
    // No word between "导致了" and "没有": the text has always read this way.
    return std::string("很抱歉,因为任何可能发生的意外导致了没有能够成功完成,请重试!") + "\n\n" +
           kSupportParagraph;
}

} // namespace velkor
