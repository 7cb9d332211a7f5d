// The shared editing semantics and the in-memory storage: what each input
// removes and inserts, what it announces, and that line look-ups stay right.
#include "editor/memory_text_control.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace velkor;

namespace {

struct Recorder : TextControlListener {
    std::vector<std::string> events;
    bool refuse = false;
    bool aboutToChange(const ChangeRequest& r) override {
        static const char* names[] = {"char", "key", "replace", "cut", "paste", "format"};
        std::string e = names[static_cast<int>(r.kind)];
        if (r.kind == InputKind::KeyDown)
            e += r.key == VK_BACK ? "(back)" : "(delete)";
        e += "[" + std::to_string(r.range.cpMin) + "," + std::to_string(r.range.cpMax) + ")";
        if (!r.text.empty())
            e += "'" + std::string(r.text) + "'";
        events.push_back(e);
        return !refuse;
    }
    void changed() override { events.push_back("changed"); }
    void selectionChanged() override {}
};

// Naive line starts: after CR LF, a lone CR or a lone LF.
std::vector<Pos> naiveLineStarts(const std::string& text) {
    std::vector<Pos> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        if (text[i] == '\r' || text[i] == '\n')
            starts.push_back(static_cast<Pos>(i + 1));
    }
    return starts;
}

void expectLinesConsistent(const MemoryTextControl& control) {
    const std::string text = control.text();
    const std::vector<Pos> starts = naiveLineStarts(text);
    ASSERT_EQ(control.lineCount(), static_cast<int>(starts.size())) << text;
    for (std::size_t line = 0; line < starts.size(); ++line)
        ASSERT_EQ(control.lineIndex(static_cast<int>(line)), starts[line]) << "line " << line;
    for (Pos pos = 0; pos <= static_cast<Pos>(text.size()); ++pos) {
        int expected = 0;
        while (expected + 1 < static_cast<int>(starts.size()) && starts[expected + 1] <= pos)
            ++expected;
        ASSERT_EQ(control.lineFromChar(pos), expected) << "pos " << pos;
    }
}

} // namespace

struct EditCase {
    const char* name;
    const char* before;
    CharRange selection;
    void (*edit)(TextControl&);
    const char* after;
    CharRange selectionAfter;
    std::vector<std::string> events;
};

class EditScript : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditScript, ChangesTextSelectionAndAnnouncesExactRange) {
    const EditCase& c = GetParam();
    MemoryTextControl control(c.before);
    MemoryClipboard clipboard;
    clipboard.setText("X\nY");
    control.setClipboard(&clipboard);
    control.setSelection(c.selection.cpMin, c.selection.cpMax);
    Recorder recorder;
    control.setListener(&recorder);
    c.edit(control);
    EXPECT_EQ(control.text(), c.after);
    EXPECT_EQ(control.selection(), c.selectionAfter);
    EXPECT_EQ(recorder.events, c.events);
    expectLinesConsistent(control);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, EditScript,
    ::testing::Values(EditCase{"TypeReplacesSelection",
                               "mov ax",
                               {0, 3},
                               [](TextControl& tc) { tc.typeText("M"); },
                               "M ax",
                               {1, 1},
                               {"char[0,3)'M'", "changed"}},
                      EditCase{"EnterInsertsCrLfAnnouncedAsCr",
                               "ab",
                               {1, 1},
                               [](TextControl& tc) { tc.pressEnter(); },
                               "a\r\nb",
                               {3, 3},
                               {"char[1,1)'\r'", "changed"}},
                      EditCase{"BackspaceRemovesWholeLineBreak",
                               "a\r\nb",
                               {3, 3},
                               [](TextControl& tc) { tc.pressBackspace(); },
                               "ab",
                               {1, 1},
                               {"key(back)[1,3)", "changed"}},
                      EditCase{"BackspaceRemovesGbkCharacter",
                               "a\xd6\xd0",
                               {3, 3},
                               [](TextControl& tc) { tc.pressBackspace(); },
                               "a",
                               {1, 1},
                               {"key(back)[1,3)", "changed"}},
                      EditCase{"BackspaceAtStartDoesNothing",
                               "ab",
                               {0, 0},
                               [](TextControl& tc) { tc.pressBackspace(); },
                               "ab",
                               {0, 0},
                               {}},
                      EditCase{"DeleteAnnouncesTheCharacterAfterTheCaret",
                               "ab\r\nc",
                               {2, 2},
                               [](TextControl& tc) { tc.pressDelete(); },
                               "abc",
                               {2, 2},
                               {"key(delete)[2,4)", "changed"}},
                      EditCase{"DeleteAtEndDoesNothing",
                               "ab",
                               {2, 2},
                               [](TextControl& tc) { tc.pressDelete(); },
                               "ab",
                               {2, 2},
                               {}},
                      EditCase{"CtrlBackspaceRemovesWordAsBackspace",
                               "mov  ax,bx  ",
                               {12, 12},
                               [](TextControl& tc) { tc.deleteWordLeft(); },
                               "mov  ax,",
                               {8, 8},
                               {"key(back)[8,12)", "changed"}},
                      EditCase{"CtrlDeleteRemovesWordAndBlanksAsDelete",
                               "mov  ax",
                               {0, 0},
                               [](TextControl& tc) { tc.deleteWordRight(); },
                               "ax",
                               {0, 0},
                               {"key(delete)[0,5)", "changed"}},
                      EditCase{"CutRemovesSelection",
                               "abcd",
                               {1, 3},
                               [](TextControl& tc) { tc.cut(); },
                               "ad",
                               {1, 1},
                               {"cut[1,3)", "changed"}},
                      EditCase{"PasteNormalisesLineBreaks",
                               "ab",
                               {1, 1},
                               [](TextControl& tc) { tc.paste(); },
                               "aX\r\nYb",
                               {5, 5},
                               {"paste[1,1)'X\r\nY'", "changed"}},
                      EditCase{"MoveIsCutThenSelectedPaste",
                               "abcdef",
                               {0, 2},
                               [](TextControl& tc) { tc.moveSelectionTo(4); },
                               "cdabef",
                               {2, 4},
                               {"cut[0,2)", "changed", "paste[2,2)'ab'", "changed"}},
                      EditCase{"ReplaceSelection",
                               "abc",
                               {1, 2},
                               [](TextControl& tc) { tc.replaceSelection("  "); },
                               "a  c",
                               {3, 3},
                               {"replace[1,2)'  '", "changed"}}),
    [](const ::testing::TestParamInfo<EditCase>& row) { return row.param.name; });

TEST(MemoryTextControl, RefusedChangeLeavesTextAlone) {
    MemoryTextControl control("abc");
    Recorder recorder;
    recorder.refuse = true;
    control.setListener(&recorder);
    control.setSelection(3, 3);
    control.typeText("d");
    control.pressBackspace();
    EXPECT_EQ(control.text(), "abc");
    EXPECT_EQ(recorder.events.size(), 2u); // two announcements, no change
}

TEST(MemoryTextControl, CutAndCopyFillClipboard) {
    MemoryTextControl control("hello world");
    MemoryClipboard clipboard;
    control.setClipboard(&clipboard);
    control.setSelection(0, 5);
    control.copy();
    EXPECT_EQ(clipboard.text(), "hello");
    control.setSelection(5, 11);
    control.cut();
    EXPECT_EQ(clipboard.text(), " world");
    EXPECT_EQ(control.text(), "hello");
}

TEST(MemoryTextControl, LineQueriesFollowRichEditConventions) {
    MemoryTextControl control("mov ax,1\r\n\r\nend");
    EXPECT_EQ(control.lineCount(), 3);
    EXPECT_EQ(control.lineIndex(2), 12);
    EXPECT_EQ(control.lineIndex(3), -1); // past the last line
    EXPECT_EQ(control.lineLength(0), 8);
    EXPECT_EQ(control.lineLength(9), 8); // a position inside the break
    EXPECT_EQ(control.lineLength(10), 0);
    EXPECT_EQ(control.lineLength(13), 3);
    EXPECT_EQ(control.lineFromChar(1000), 2);
    control.setSelection(11, 11);
    EXPECT_EQ(control.lineIndex(-1), 10);
}

TEST(MemoryTextControl, FormatsAreUniformOnlyWhenEveryCharacterAgrees) {
    MemoryTextControl control("abcd");
    CharFormat red;
    red.mask = CFM_COLOR | CFM_BOLD;
    red.colour = rgb(255, 0, 0);
    red.effects = CFE_BOLD;
    control.setCharFormat(1, 3, red);
    const CharFormat inner = control.charFormat(1, 3);
    EXPECT_TRUE(inner.mask & CFM_COLOR);
    EXPECT_TRUE(inner.mask & CFM_BOLD);
    EXPECT_EQ(inner.colour, rgb(255, 0, 0));
    EXPECT_TRUE(inner.bold());
    const CharFormat mixed = control.charFormat(0, 3);
    EXPECT_FALSE(mixed.mask & CFM_COLOR);
    EXPECT_FALSE(mixed.mask & CFM_BOLD);
    EXPECT_TRUE(mixed.mask & CFM_ITALIC); // not italic anywhere: uniform
    // Only the attributes in the mask change.
    CharFormat italic;
    italic.mask = CFM_ITALIC;
    italic.effects = CFE_ITALIC;
    control.setCharFormat(0, 4, italic);
    EXPECT_EQ(control.styleAt(1).colour, rgb(255, 0, 0));
    EXPECT_TRUE(control.styleAt(1).effects & CFE_BOLD);
    EXPECT_TRUE(control.styleAt(0).effects & CFE_ITALIC);
}

TEST(MemoryTextControl, NewTextTakesTheDefaultFormat) {
    MemoryTextControl control;
    CharFormat base;
    base.mask = CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_PROTECTED;
    base.colour = rgb(1, 2, 3);
    base.effects = CFE_PROTECTED;
    control.setDefaultCharFormat(base);
    control.typeText("x");
    EXPECT_EQ(control.styleAt(0), (CharStyle{rgb(1, 2, 3), CFE_PROTECTED}));
}

TEST(MemoryTextControl, RandomEditsKeepLineStartsRight) {
    const unsigned seed = 20261212;
    std::mt19937 random(seed);
    MemoryTextControl control("start\r\n");
    std::string model = control.text();
    const std::vector<std::string> pieces = {"a", "\r", "\n", "\r\n", "xy\r\nz", "\xd6\xd0", " "};
    for (int step = 0; step < 600; ++step) {
        const Pos length = control.textLength();
        Pos a = static_cast<Pos>(random() % static_cast<unsigned>(length + 1));
        Pos b = static_cast<Pos>(random() % static_cast<unsigned>(length + 1));
        if (a > b)
            std::swap(a, b);
        if (random() % 3 == 0)
            b = a;
        const std::string& piece =
            random() % 4 == 0 ? std::string() : pieces[random() % pieces.size()];
        control.setSelection(a, b);
        control.replaceSelection(piece);
        model.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), piece);
        ASSERT_EQ(control.text(), model) << "seed " << seed << " step " << step;
        expectLinesConsistent(control);
    }
}
