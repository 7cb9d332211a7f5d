// OutputModel: the rows and headings of the Output window (two columns whose
// headings and display order change, rows appended or inserted at the top),
// which information text it shows, and the rule for a click on a row. The
// Output list widget mirrors it through OutputObserver and reports clicks.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velkor {

struct OutputLine {
    std::string column0; // a source location, or empty
    std::string column1;
    friend bool operator==(const OutputLine&, const OutputLine&) = default;
};

// Which information text the Output window shows (the checked command).
enum OutputText : int { OT_NONE = 0, OT_PROGRAMMING_HELP = 1, OT_DEBUG_HELP = 2, OT_VERSION = 3 };

class OutputObserver {
public:
    virtual ~OutputObserver() = default;
    virtual void headingsChanged() = 0;
    virtual void rowsCleared() = 0;
    virtual void rowInserted(int index) = 0;
};

class OutputModel {
public:
    static constexpr int kColumn0Width = 100;
    // The second column is as wide as the screen minus this, so long lines never wrap.
    static constexpr int kColumn1Margin = 25;

    OutputModel();

    // New headings; `swap` shows column 1 leftmost. Resets the information text to none.
    void SetOutputColumns(std::string heading0, std::string heading1, bool swap);
    void DeleteAllItems();
    // Index of the new row; a null row adds nothing and answers 0.
    int AddOutputLine(const OutputLine* row, bool atTop);

    const std::string& heading(int column) const { return m_headings[column == 0 ? 0 : 1]; }
    bool swapped() const { return m_swapped; }
    // The logical column shown at display position 0 or 1.
    int columnAt(int displayPosition) const;
    const std::vector<OutputLine>& rows() const { return m_rows; }

    int m_nOutputText = OT_NONE;

    void setObserver(OutputObserver* observer) { m_observer = observer; }

private:
    std::string m_headings[2];
    bool m_swapped = false;
    std::vector<OutputLine> m_rows;
    OutputObserver* m_observer = nullptr;
};

// What a click on the Output list does.
enum class OutputClickAction {
    Nothing,      // no document window
    ReportNoView, // a document window without its editor: message #06
    SendToEditor, // select-source-line to the active editor with both texts
};

struct OutputClick {
    OutputClickAction action = OutputClickAction::Nothing;
    OutputLine texts; // the selected row's texts, empty without a selection
};

OutputClick DecideOutputClick(const OutputModel& model, std::optional<int> selectedRow,
                              bool hasActiveChild, bool childHasEditor);

// Message #06, shown with the warning icon and OK.
inline constexpr const char* kNoViewCaption = "编译错误 #06";
std::string NoViewMessage();

// The second paragraph of every numbered build or Output message.
inline constexpr const char* kSupportParagraph =
    "如果问题依然存在,请把操作步骤和源程序交给任课教师或 Velkor 的维护人员。";

} // namespace velkor
