// Keystroke scripts against the editor: column assists, definitions reported to
// the tree, smart Backspace and left arrow, and the undo history.
#include "editor_fixture.h"

#include <random>

using namespace velkor;
using namespace velkor::testing;

// The shared editor fixture under a name for the assist tests.
class Assists : public EditorFixture {};

TEST_F(Assists, LoneWordThenBlankReachesInstructionColumnAndDefinesVariable) {
    open("");
    // A lone word followed by a blank is padded to column 14; "db " then goes to column 24, is
    // switched to upper case and makes "buf" a variable.
    type("buf ");
    EXPECT_EQ(column(), 14);
    type("db ");
    EXPECT_EQ(column(), 24);
    EXPECT_EQ(text(), "buf           DB        ");
    EXPECT_EQ(names(NavigationModel::Variables), std::vector<std::string>{"buf"});
    // The first item of the first tree group carries image 10.
    EXPECT_EQ(host.tree.groups()[0].items[0].image, 10);
}

TEST_F(Assists, LabelColonPadsToInstructionColumn) {
    open("");
    // The colon after a label pads to the instruction column.
    type("start:");
    EXPECT_EQ(text(), "start:        ");
    EXPECT_EQ(column(), 14);
    EXPECT_EQ(names(NavigationModel::Labels), std::vector<std::string>{"start:"});
}

TEST_F(Assists, ProcedureIsReportedAtEnterAndNewLineIsIndented) {
    open("");
    // Enter reports the procedure, switches PROC to upper case and indents the new line by 14
    // blanks.
    type("myproc proc\n");
    EXPECT_EQ(names(NavigationModel::Procedures), std::vector<std::string>{"myproc"});
    EXPECT_EQ(text(), "myproc        PROC\r\n              ");
    EXPECT_EQ(column(), 14);
}

TEST_F(Assists, InstructionGetsOperandColumnUnlessTooLong) {
    open("              ");
    caretAt(14);
    type("mov ");
    EXPECT_EQ(column(), 24);
    EXPECT_EQ(text(), "              MOV       ");
    open("              ");
    caretAt(14);
    // Blanks typed after a register or a number are added as they are, with no padding.
    type("ax 5 "); // blanks after a register or a number add nothing
    EXPECT_EQ(text(), "              AX 5 ");
}

TEST_F(Assists, SmartBackspaceFollowsPreviousIndentation) {
    EditorSettings settings;
    // With m_bAutoBack on, Backspace on a line of 20 blanks steps back to the 14-blank indentation
    // of the line above.
    settings.assists.m_bAutoBack = 1;
    open(std::string(14, ' ') + "mov ax,bx\r\n" + std::string(20, ' '), settings);
    caretAt(control->textLength());
    control->pressBackspace();
    EXPECT_EQ(column(), 14);
    EXPECT_EQ(text(), std::string(14, ' ') + "MOV AX,BX\r\n" + std::string(14, ' '));
    // The second Backspace removes the remaining 14 blanks, leaving an empty last line.
    control->pressBackspace();
    EXPECT_EQ(column(), 0);
    EXPECT_EQ(text(), std::string(14, ' ') + "MOV AX,BX\r\n");
}

TEST_F(Assists, SmartLeftStopsAtPreviousIndentation) {
    open(std::string(14, ' ') + "nop\r\n" + std::string(20, ' '));
    caretAt(control->textLength());
    // OnKeyLeft stops one column to the right of the previous indentation.
    controller->OnKeyLeft();
    // The control's own move then goes one further left, to column 14.
    EXPECT_EQ(column(), 15);
}

// Passes the control's notifications on to the controller and keeps every edit
// the control refused, so that a refusal shows in any build.
struct RefusalTap final : TextControlListener {
    explicit RefusalTap(EditorController& listener) : controller(listener) {}
    bool aboutToChange(const ChangeRequest& request) override {
        // Forwards the controller's answer, so the tap does not change what the controller allows.
        return controller.aboutToChange(request);
    }
    void changed(EditOrigin origin) override { controller.changed(origin); }
    void selectionChanged() override { controller.selectionChanged(); }
    // Keeps only the origin of each refused request.
    void editRefused(const ChangeRequest& request, EditOrigin) override {
        refused.push_back(request.origin);
    }
    EditorController& controller;
    std::vector<EditOrigin> refused;
};

// Padding of a single blank looks like a typed blank: it must be recorded as
// the assist's own step and must not set off the assist again, and neither
// may undoing or redoing the keystroke.
TEST_F(Assists, OneBlankOfPaddingIsItsOwnStepAndAssistsNothingMore) {
    struct Row {
        const char* name;
        int operandDistance;
        const char* before;
        const char* keys;
        const char* typed;  // after the keystrokes, before the padding
        const char* padded; // after the padding
    };
    // A twelve-letter word plus a blank reaches column 13 and is padded by one blank to 14; MOV at
    // column 14 plus a blank reaches 18, and with an operand distance of 5 one blank pads it to
    // 19.
    const Row rows[] = {
        {"twelve-letter name", 10, "", "abcdefghijkl ", "abcdefghijkl ", "abcdefghijkl  "},
        {"instruction with operands five columns on", 5, "              ", "mov ",
         "              MOV ", "              MOV  "},
    };
    for (const Row& row : rows) {
        EditorSettings settings;
        settings.assists.m_nAutoSpace2 = row.operandDistance;
        open(row.before, settings);
        // Put between the control and the controller for this row only; the controller is made the
        // listener again at the end of the row.
        RefusalTap tap(*controller);
        control->setListener(&tap);
        caretAt(control->textLength());
        type(row.keys);
        EXPECT_EQ(text(), row.padded) << row.name;
        // The first Undo removes only the padding, and the second removes the typed blank.
        controller->Undo();
        EXPECT_EQ(text(), row.typed) << row.name;
        controller->Undo();
        // Redoing the blank must not set off the assist again; only the second Redo brings the
        // padding back, after which nothing is left to redo.
        controller->Redo();
        EXPECT_EQ(text(), row.typed) << row.name << ": redoing the blank pads nothing";
        controller->Redo();
        EXPECT_EQ(text(), row.padded) << row.name;
        EXPECT_FALSE(controller->canRedo()) << row.name;
        EXPECT_TRUE(tap.refused.empty()) << row.name;
        control->setListener(controller.get());
    }
}

class History : public EditorFixture {};

TEST_F(History, TypedCharactersUndoAndRedoOneByOne) {
    // Without case switching, the typed letters stay exactly as typed.
    open("", settingsWithoutCaseSwitching());
    type("abc");
    controller->Undo();
    EXPECT_EQ(text(), "ab");
    controller->Undo();
    controller->Undo();
    EXPECT_EQ(text(), "");
    EXPECT_FALSE(controller->canUndo());
    controller->Redo();
    controller->Redo();
    controller->Redo();
    EXPECT_EQ(text(), "abc");
    EXPECT_FALSE(controller->canRedo());
    // The edit kind is non-zero after the redos.
    EXPECT_NE(controller->editKind(), 0);
}

TEST_F(History, EnterIsUndoneAsAWholeLineBreak) {
    EditorSettings settings = settingsWithoutCaseSwitching();
    // With m_nAutoSpace1 at 0, Enter adds no blanks, so the line break is the only change.
    settings.assists.m_nAutoSpace1 = 0;
    open("ab", settings);
    caretAt(1);
    control->pressEnter();
    EXPECT_EQ(text(), "a\r\nb");
    controller->Undo();
    EXPECT_EQ(text(), "ab");
    controller->Redo();
    EXPECT_EQ(text(), "a\r\nb");
}

TEST_F(History, AssistPaddingIsUndoneBeforeTheKeystroke) {
    open("");
    type("buf ");
    // The padding is undone first, leaving the typed blank; the next Undo removes the blank.
    controller->Undo();
    EXPECT_EQ(text(), "buf ");
    controller->Undo();
    EXPECT_EQ(text(), "buf");
}

TEST_F(History, DeleteAndWordDeletionRestoreExactly) {
    open("mov ax, bx", settingsWithoutCaseSwitching());
    caretAt(3);
    control->pressDelete();
    EXPECT_EQ(text(), "movax, bx");
    controller->Undo();
    EXPECT_EQ(text(), "mov ax, bx");
    // Undo also puts the caret back where the deletion happened.
    EXPECT_EQ(caret(), 3);
    controller->Redo();
    EXPECT_EQ(text(), "movax, bx");
    controller->Undo();
    caretAt(10);
    // Caret 10 is the end of the text.
    control->deleteWordLeft(); // Ctrl+Backspace removes "bx"
    EXPECT_EQ(text(), "mov ax, ");
    control->typeText("c");
    // Two Undo calls take back the typed "c" and then the word deletion.
    controller->Undo();
    controller->Undo();
    EXPECT_EQ(text(), "mov ax, bx");
}

TEST_F(History, NewEditDiscardsRedoBranch) {
    open("", settingsWithoutCaseSwitching());
    type("abc");
    controller->Undo();
    controller->Undo();
    EXPECT_TRUE(controller->canRedo());
    // Typing after Undo drops the redo branch, leaving "a" plus "x".
    type("x");
    EXPECT_FALSE(controller->canRedo());
    EXPECT_EQ(text(), "ax");
}

TEST_F(History, LimitKeepsTheNewestRecords) {
    EditorSettings settings = settingsWithoutCaseSwitching();
    // Only the three newest records are kept, so five Undo calls after "abcde" remove only "e",
    // "d" and "c".
    settings.m_nUndoNum = 3;
    open("", settings);
    type("abcde");
    for (int i = 0; i < 5; ++i)
        controller->Undo();
    EXPECT_EQ(text(), "ab");
    settings.m_nUndoNum = 0; // treated as one record
    open("", settings);
    // With a limit of one record, only the "b" can be undone.
    type("ab");
    controller->Undo();
    controller->Undo();
    EXPECT_EQ(text(), "a");
}

TEST_F(History, MoveIsOneStepButCutThenPasteAreTwo) {
    open("abcdef", settingsWithoutCaseSwitching());
    control->setSelection(0, 2);
    // Moving "ab" to offset 4 is a single record.
    control->moveSelectionTo(4);
    EXPECT_EQ(text(), "cdabef");
    controller->Undo();
    EXPECT_EQ(text(), "abcdef");
    controller->Redo();
    EXPECT_EQ(text(), "cdabef");

    open("abcdef", settingsWithoutCaseSwitching());
    control->setSelection(0, 2);
    // Cut and paste are separate records, so the first Undo leaves the text as it was after the
    // cut.
    control->cut();
    caretAt(2);
    control->paste();
    EXPECT_EQ(text(), "cdabef");
    controller->Undo();
    EXPECT_EQ(text(), "cdef");
    controller->Undo();
    EXPECT_EQ(text(), "abcdef");
}

TEST_F(History, UndoingEverythingRestoresTheOriginalBytes) {
    const std::string original = "data segment\r\nbuf db 10 dup(0)\r\n\xd6\xd0\xce\xc4 ; note\r\n";
    const std::vector<std::string> words = {"a", " ", ":", "\r", "mov", "\xd6\xd0", ";x"};
    for (unsigned seed = 1212; seed < 1220; ++seed) {
        std::mt19937 random(seed);
        EditorSettings settings = settingsWithoutCaseSwitching();
        // With m_bUndoLimit at 0, none of the 300 random edits may be lost: undoing everything
        // must give back the original bytes, and redoing everything the edited ones.
        settings.m_bUndoLimit = 0;
        open(original, settings);
        // Each seed starts with an empty clipboard.
        clipboard.setText("");
        for (int step = 0; step < 300; ++step) {
            const Pos length = control->textLength();
            // a lies in 0..length, and b lies up to three characters after a, capped at the
            // length.
            const Pos a = static_cast<Pos>(random() % static_cast<unsigned>(length + 1));
            const Pos b = std::min<Pos>(length, a + static_cast<Pos>(random() % 4));
            // Randomly either a caret at a or the selection a..b.
            control->setSelection(a, random() % 2 ? a : b);
            switch (random() % 7) {
            case 0:
                control->typeText(words[random() % words.size()]);
                break;
            case 1:
                control->pressBackspace();
                break;
            case 2:
                control->pressDelete();
                break;
            case 3:
                control->cut();
                break;
            case 4:
                control->paste();
                break;
            case 5:
                // The target is drawn from the length taken before this step's selection was set.
                control->moveSelectionTo(
                    static_cast<Pos>(random() % static_cast<unsigned>(length + 1)));
                break;
            default:
                control->deleteWordLeft();
                break;
            }
        }
        const std::string edited = text();
        while (controller->canUndo())
            controller->Undo();
        // Undo is repeated while canUndo is true, and every step taken must lead back to the
        // original bytes.
        ASSERT_EQ(text(), original) << "seed " << seed;
        while (controller->canRedo())
            controller->Redo();
        ASSERT_EQ(text(), edited) << "seed " << seed;
    }
}
