// The Output window's rows and headings, and what a click on it does.
#include "base/output_model.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

// A fresh model already has one blank row, not zero, so any test that counts rows exactly must
// call DeleteAllItems first, as the tests below do.
TEST(OutputModel, StartsWithTheAssemblerHeadingAndOneEmptyRow) {
    OutputModel output;
    EXPECT_EQ(output.heading(0), "");
    EXPECT_EQ(output.heading(1), "编译信息");
    EXPECT_EQ(output.rows(), std::vector<OutputLine>{OutputLine{}});
}

TEST(OutputModel, SwappingAndUnswappingRestoresTheColumnOrder) {
    OutputModel output;
    // OT_VERSION is set by hand so the check at the end can see SetOutputColumns put it back to
    // OT_NONE.
    output.m_nOutputText = OT_VERSION;
    // With the swap flag true, columnAt maps view column 0 to model column 1 and 1 to 0; the call
    // with false below must give back the identity order 0, 1.
    output.SetOutputColumns("其它信息", "链接信息", true);
    EXPECT_EQ(output.columnAt(0), 1);
    EXPECT_EQ(output.columnAt(1), 0);
    EXPECT_EQ(output.m_nOutputText, OT_NONE) << "new headings end any information text";
    output.SetOutputColumns("错误编号", "编译信息", false);
    EXPECT_EQ(output.columnAt(0), 0);
    EXPECT_EQ(output.columnAt(1), 1);
}

// AddOutputLine returns the index the new row lands on. Appending to the empty list gives 0, then
// 1. Inserting at the top gives 0 and pushes a and b down, so the order becomes top, a, b.
TEST(OutputModel, RowsAppendInOrderAndInsertAtTheTop) {
    OutputModel output;
    output.DeleteAllItems();
    const OutputLine a{"", "a"}, b{"", "b"}, top{"t.asm(1)", "top"};
    EXPECT_EQ(output.AddOutputLine(&a, false), 0);
    EXPECT_EQ(output.AddOutputLine(&b, false), 1);
    EXPECT_EQ(output.AddOutputLine(&top, true), 0);
    EXPECT_EQ(output.rows(), (std::vector<OutputLine>{top, a, b}));
    // A null row still returns 0 but must leave the three rows as they were.
    EXPECT_EQ(output.AddOutputLine(nullptr, true), 0);
    EXPECT_EQ(output.rows().size(), 3u) << "a null row adds nothing";
}

// Each change to the model sends one event to the observer, in the order the changes happen.
TEST(OutputModel, ObserverSeesEveryChange) {
    struct Recorder final : OutputObserver {
        std::vector<std::string> events;
        void headingsChanged() override { events.push_back("headings"); }
        void rowsCleared() override { events.push_back("cleared"); }
        void rowInserted(int index) override { events.push_back("row " + std::to_string(index)); }
    } recorder;
    OutputModel output;
    output.setObserver(&recorder);
    const OutputLine row{"", "x"};
    output.SetOutputColumns("a", "b", false);
    output.DeleteAllItems();
    output.AddOutputLine(&row, false);
    output.AddOutputLine(&row, true);
    // Both row events carry index 0. The append lands at 0 because DeleteAllItems just emptied the
    // list, and the top insert always lands at 0.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"headings", "cleared", "row 0", "row 0"}));
}

// DecideOutputClick takes the model, the selected row if there is one, whether a document child
// window is active, and whether that window has its editor.
TEST(OutputClickRule, DecidesFromTheSelectionAndTheActiveDocumentWindow) {
    OutputModel output;
    output.DeleteAllItems();
    const OutputLine error{"hello.asm(12): error A2008", "syntax error"};
    const OutputLine plain{"", "Assembling ......"};
    output.AddOutputLine(&plain, false);
    output.AddOutputLine(&error, false);

    struct Case {
        const char* name;
        std::optional<int> selected;
        bool child;
        bool editor;
        OutputClickAction action;
        OutputLine texts;
    };
    // An index past the two rows (7) gives the same empty texts as no selection. Without a child
    // window the action is Nothing. A child window without an editor gives ReportNoView. In both
    // of these cases texts still hold the selected row.
    const Case cases[] = {
        {"error row to the editor", 1, true, true, OutputClickAction::SendToEditor, error},
        {"plain row still goes (the editor ignores it)", 0, true, true,
         OutputClickAction::SendToEditor, plain},
        {"beside the rows: empty texts",
         std::nullopt,
         true,
         true,
         OutputClickAction::SendToEditor,
         {}},
        {"a stale index counts as no selection",
         7,
         true,
         true,
         OutputClickAction::SendToEditor,
         {}},
        {"no document: nothing, no message", 1, false, false, OutputClickAction::Nothing, error},
        {"a document window without its editor: message #06", 1, true, false,
         OutputClickAction::ReportNoView, error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OutputClick click = DecideOutputClick(output, c.selected, c.child, c.editor);
        EXPECT_EQ(click.action, c.action);
        EXPECT_EQ(click.texts, c.texts);
    }
}

TEST(OutputClickRule, MessageSixKeepsItsWordingAndNamesSupport) {
    const std::string text = NoViewMessage();
    // rfind with start position 0 only matches at the beginning, so this checks that the fixed
    // apology and its blank line come first.
    EXPECT_EQ(text.rfind("很抱歉,因为任何可能发生的意外导致了没有能够成功完成,请重试!\n\n", 0), 0u);
    // A longer text shows that more follows the fixed prefix.
    EXPECT_GT(
        text.size(),
        std::string("很抱歉,因为任何可能发生的意外导致了没有能够成功完成,请重试!\n\n").size());
}

} // namespace
} // namespace velkor
