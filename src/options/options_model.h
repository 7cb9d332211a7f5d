// The options sheet's model: the working copy of the settings, the page
// records in the order they were added, their place in the tree, and the
// hand-over of each page's fields between the working copy and the page's
// members. Widgets read their controls into the members before a switch or
// OK and show the members when a page is shown.
#pragma once

#include "settings/app_settings.h"

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

inline constexpr const char* kOptionsSheetCaption = "Velkor 常用选项设置";
inline constexpr const char* kEditorPageTitle = "编辑器设定";
inline constexpr const char* kIndentPageTitle = "自动缩进";
inline constexpr const char* kCasePageTitle = "语法识别";
inline constexpr const char* kWizardPageTitle = "VelkorWizard";

// Copies the fields that the page titled `title` edits from `from` into `to`;
// any other title copies nothing. Used both ways.
void CopyPageFields(std::string_view title, const AppSettings& from, AppSettings& to);

struct SheetPage {
    int structureCode = 1; // 0: opens a level, 1: plain item, 2: closes a level
    std::string title;
    std::string description;
    bool hasPage = true;  // false: a tree item without a page
    AppSettings members;  // the page's members; only its own fields matter
    bool visited = false; // shown at least once
};

class OptionsSheetModel {
public:
    AppSettings m_workSettings;

    // Appends a record and copies the page's fields from the working copy
    // into its members. Returns the record's index.
    int AddPage(std::string title, int structureCode, std::string description, bool hasPage = true);

    // Records never move, so a page may keep a reference to its members.
    const std::deque<SheetPage>& pages() const { return m_pages; }
    AppSettings& members(int index) { return m_pages[std::size_t(index)].members; }

    // The tree parent of every record by the structure codes (-1: top level).
    std::vector<int> TreeParents() const;

    // The record shown first: the first one with a page, or none.
    std::optional<int> FirstPage() const;
    std::optional<int> current() const { return m_current; }

    // The page switch after the shown page's controls were read: its fields
    // go to the working copy and `index` becomes current. A record without a
    // page changes nothing and answers false.
    bool SwitchTo(int index);
    // OK: the shown page's fields go to the working copy.
    void TakeOutCurrent();

private:
    std::deque<SheetPage> m_pages;
    std::optional<int> m_current;
};

// The undo count of the editor page: a whole number from 5 to 4294967295.
// Unlike the old sheet, which stored a number below 5 after its range message,
// a refused text never reaches the members: the page stays open on it.
struct UndoCountCheck {
    std::optional<unsigned> value;
    std::string message; // why the text was refused
};
UndoCountCheck CheckUndoCount(std::string_view text);

// The indentation page shows a negative stored spacing as its default.
int ShownSpacing(int stored, int fallback);

} // namespace velkor
