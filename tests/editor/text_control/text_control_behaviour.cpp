// The shared editing semantics as every TextControl must show them: what each
// input removes and inserts, what it announces, which edits may start while it
// notifies, line look-ups, formats, and line starts under random edits.
#include "text_control_behaviour.h"

#include <random>
#include <utility>

namespace velkor::testing {

namespace {

// Naive line starts: after CR LF, a lone CR or a lone LF.
std::vector<Pos> naiveLineStarts(const std::string& text) {
    std::vector<Pos> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR LF pair is stepped over to its LF, so it yields a single start after the LF:
        // "a\r\nb" gives {0, 3}, not {0, 2, 3}.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        if (text[i] == '\r' || text[i] == '\n')
            starts.push_back(static_cast<Pos>(i + 1));
    }
    return starts;
}

// Compares lineCount, every lineIndex and lineFromChar at each position against the naive starts.
// A failing ASSERT returns only from this helper, so callers test HasFatalFailure.
void expectLinesConsistent(const TextControl& control) {
    const std::string text = control.text();
    const std::vector<Pos> starts = naiveLineStarts(text);
    ASSERT_EQ(control.lineCount(), static_cast<int>(starts.size())) << text;
    for (std::size_t line = 0; line < starts.size(); ++line)
        ASSERT_EQ(control.lineIndex(static_cast<int>(line)), starts[line]) << "line " << line;
    for (Pos pos = 0; pos <= static_cast<Pos>(text.size()); ++pos) {
        int expected = 0;
        // expected ends as the last line whose start is at or before pos, so positions inside a
        // line break belong to the line that break ends.
        while (expected + 1 < static_cast<int>(starts.size()) && starts[expected + 1] <= pos)
            ++expected;
        ASSERT_EQ(control.lineFromChar(pos), expected) << "pos " << pos;
    }
}

// The mask names colour and bold only, so applying this format leaves italic and the other
// attributes as they were.
CharFormat colourAndBold(ColourRef colour) {
    CharFormat format;
    format.mask = CFM_COLOR | CFM_BOLD;
    format.colour = colour;
    format.effects = CFE_BOLD;
    return format;
}

} // namespace

// Turns each announcement into a string: the kind, then (back) or (delete) for key-downs, the
// half-open range, and the quoted text if there is any. Typing M over [0,3) gives char[0,3)'M'.
// Returning false when refuse is set vetoes the edit.
bool Recorder::aboutToChange(const ChangeRequest& r) {
    // Indexed by the integer value of r.kind, so these names must follow the order of InputKind's
    // enumerators.
    static const char* names[] = {"char", "key", "replace", "cut", "paste", "format"};
    std::string e = names[static_cast<int>(r.kind)];
    if (r.kind == InputKind::KeyDown)
        e += r.key == VK_BACK ? "(back)" : "(delete)";
    e += "[" + std::to_string(r.range.cpMin) + "," + std::to_string(r.range.cpMax) + ")";
    // Cuts and key removals carry no text, so they show only the range.
    if (!r.text.empty())
        e += "'" + std::string(r.text) + "'";
    events.push_back(e);
    return !refuse;
}

std::string factoryName(const ::testing::TestParamInfo<ControlFactory>& info) {
    return info.param.name;
}

// Names each edit-script test after its case alone, so the case names must differ within the list.
std::string
editScriptName(const ::testing::TestParamInfo<std::tuple<ControlFactory, EditCase>>& info) {
    return std::get<1>(info.param).name;
}

const std::vector<EditCase>& EditCases() {
    // Built once. Each row gives a name, the starting text and selection, the edit, the text and
    // selection after it, and the exact announcements. Paste rows rely on the clipboard holding
    // X\nY, which the test sets. In MoveIsCutThenSelectedPaste the target 4 counts in the text
    // before the cut; cutting [0,2) shifts it to 2, so the paste is announced at [2,2) and ends up
    // selecting {2,4}.
    static const std::vector<EditCase> cases = {
        {"TypeReplacesSelection",
         "mov ax",
         {0, 3},
         [](TextControl& tc) { tc.typeText("M"); },
         "M ax",
         {1, 1},
         {"char[0,3)'M'", "changed"}},
        {"EnterInsertsCrLfAnnouncedAsCr",
         "ab",
         {1, 1},
         [](TextControl& tc) { tc.pressEnter(); },
         "a\r\nb",
         {3, 3},
         {"char[1,1)'\r'", "changed"}},
        {"BackspaceRemovesWholeLineBreak",
         "a\r\nb",
         {3, 3},
         [](TextControl& tc) { tc.pressBackspace(); },
         "ab",
         {1, 1},
         {"key(back)[1,3)", "changed"}},
        {"BackspaceRemovesGbkCharacter",
         "a\xd6\xd0",
         {3, 3},
         [](TextControl& tc) { tc.pressBackspace(); },
         "a",
         {1, 1},
         {"key(back)[1,3)", "changed"}},
        {"TypedGbkCharacterIsOneAnnouncement",
         "a\xd6\xd0z",
         {3, 3},
         [](TextControl& tc) { tc.typeText("\xce\xc4"); },
         "a\xd6\xd0\xce\xc4z",
         {5, 5},
         {"char[3,3)'\xce\xc4'", "changed"}},
        {"BackspaceAtStartDoesNothing",
         "ab",
         {0, 0},
         [](TextControl& tc) { tc.pressBackspace(); },
         "ab",
         {0, 0},
         {}},
        {"DeleteAnnouncesTheCharacterAfterTheCaret",
         "ab\r\nc",
         {2, 2},
         [](TextControl& tc) { tc.pressDelete(); },
         "abc",
         {2, 2},
         {"key(delete)[2,4)", "changed"}},
        {"DeleteAtEndDoesNothing",
         "ab",
         {2, 2},
         [](TextControl& tc) { tc.pressDelete(); },
         "ab",
         {2, 2},
         {}},
        {"CtrlBackspaceRemovesWordAsBackspace",
         "mov  ax,bx  ",
         {12, 12},
         [](TextControl& tc) { tc.deleteWordLeft(); },
         "mov  ax,",
         {8, 8},
         {"key(back)[8,12)", "changed"}},
        {"CtrlDeleteRemovesWordAndBlanksAsDelete",
         "mov  ax",
         {0, 0},
         [](TextControl& tc) { tc.deleteWordRight(); },
         "ax",
         {0, 0},
         {"key(delete)[0,5)", "changed"}},
        {"CutRemovesSelection",
         "abcd",
         {1, 3},
         [](TextControl& tc) { tc.cut(); },
         "ad",
         {1, 1},
         {"cut[1,3)", "changed"}},
        {"PasteNormalisesLineBreaks",
         "ab",
         {1, 1},
         [](TextControl& tc) { tc.paste(); },
         "aX\r\nYb",
         {5, 5},
         {"paste[1,1)'X\r\nY'", "changed"}},
        {"MoveIsCutThenSelectedPaste",
         "abcdef",
         {0, 2},
         [](TextControl& tc) { tc.moveSelectionTo(4); },
         "cdabef",
         {2, 4},
         {"cut[0,2)", "changed", "paste[2,2)'ab'", "changed"}},
        {"MoveAcrossLinesAndChineseText",
         "\xd6\xd0x\r\nab",
         {0, 2},
         [](TextControl& tc) { tc.moveSelectionTo(6); },
         "x\r\na\xd6\xd0"
         "b",
         {4, 6},
         {"cut[0,2)", "changed", "paste[4,4)'\xd6\xd0'", "changed"}},
        {"ReplaceSelection",
         "abc",
         {1, 2},
         [](TextControl& tc) { tc.replaceSelection("  "); },
         "a  c",
         {3, 3},
         {"replace[1,2)'  '", "changed"}},
    };
    return cases;
}

// Clipboard and selection are set up before the recorder is attached, so the recorded events hold
// only the edit's own announcements.
TEST_P(TextControlEditScript, ChangesTextSelectionAndAnnouncesExactRange) {
    const auto& [factory, c] = GetParam();
    std::unique_ptr<TextControl> control = factory.make(c.before);
    MemoryClipboard clipboard;
    // A lone LF here is what PasteNormalisesLineBreaks expects to see inserted as CR LF.
    clipboard.setText("X\nY");
    control->setClipboard(&clipboard);
    control->setSelection(c.selection.cpMin, c.selection.cpMax);
    Recorder recorder;
    control->setListener(&recorder);
    c.edit(*control);
    EXPECT_EQ(control->text(), c.after);
    EXPECT_EQ(control->selection(), c.selectionAfter);
    EXPECT_EQ(recorder.events, c.events);
    expectLinesConsistent(*control);
    // The in-memory factory leaves checkStorage empty, so it is called only when present.
    if (factory.checkStorage)
        factory.checkStorage(*control);
}

TEST_P(TextControlBehaviour, RefusedChangeLeavesTextAlone) {
    auto control = make("abc");
    Recorder recorder;
    recorder.refuse = true;
    control->setListener(&recorder);
    control->setSelection(3, 3);
    control->typeText("d");
    control->pressBackspace();
    EXPECT_EQ(control->text(), "abc");
    // Each refused edit is still announced once, and no changed event follows it.
    EXPECT_EQ(recorder.events.size(), 2u); // two announcements, no change
    checkStorage(*control);
}

namespace {

// Starts one edit of origin `inner` from inside the first notification of an
// edit of origin `outer`, and keeps what it is told.
struct ReentryProbe final : TextControlListener {
    // Must be set before the outer edit, because startInner edits through it.
    TextControl* control = nullptr;
    EditOrigin inner = EditOrigin::User;
    // Chooses whether the nested edit starts from aboutToChange, while the outer edit is being
    // announced, or from changed, after the outer edit is applied.
    bool fromAnnouncement = false;
    // Allows a single attempt: an allowed nested edit brings its own notifications, which would
    // otherwise call startInner again.
    bool started = false;
    std::vector<EditOrigin> announced;
    std::vector<EditOrigin> reported;
    std::vector<std::pair<EditOrigin, EditOrigin>> refused; // refused edit, edit notified

    // Approves every request, so the outer edit goes ahead whatever happens to the nested attempt.
    bool aboutToChange(const ChangeRequest& request) override {
        announced.push_back(request.origin);
        if (fromAnnouncement)
            startInner();
        return true;
    }
    void changed(EditOrigin origin) override {
        reported.push_back(origin);
        if (!fromAnnouncement)
            startInner();
    }
    void selectionChanged() override {}
    // The control reports the refused request together with the origin whose notification was
    // running.
    void editRefused(const ChangeRequest& request, EditOrigin notifying) override {
        refused.emplace_back(request.origin, notifying);
    }
    void startInner() {
        if (started)
            return;
        started = true;
        // A Colouring edit changes only the format of byte 0, to red bold. Any other origin
        // inserts y at the caret, which sits at 2 after the outer x, giving axyb.
        if (inner == EditOrigin::Colouring)
            control->setCharFormat(0, 1, colourAndBold(rgb(255, 0, 0)), inner);
        else
            control->replaceSelection("y", inner);
    }
};

} // namespace

// Each row starts fresh from ab with the caret at 1. The outer edit inserts x there, so a refused
// nested edit leaves axb.
TEST_P(TextControlBehaviour, EditsStartedWhileNotifyingFollowTheirOrigin) {
    using O = EditOrigin;
    struct Row {
        O outer;
        O inner;
        bool fromAnnouncement;
        bool allowed;
    };
    const Row rows[] = {
        // After a change: the colouring pass follows any edit but its own, the
        // assists follow only the user's.
        {O::User, O::Assist, false, true},
        {O::User, O::Colouring, false, true},
        {O::User, O::CaseSwitch, false, true},
        {O::Undo, O::Colouring, false, true},
        {O::Redo, O::CaseSwitch, false, true},
        {O::Assist, O::Colouring, false, true},
        {O::User, O::User, false, false},
        {O::User, O::Undo, false, false},
        {O::User, O::Load, false, false},
        {O::Undo, O::Assist, false, false},
        {O::Redo, O::Assist, false, false},
        {O::Assist, O::Assist, false, false},
        {O::CaseSwitch, O::CaseSwitch, false, false},
        {O::CaseSwitch, O::Colouring, false, false},
        // While an edit is announced nothing may start.
        {O::User, O::Colouring, true, false},
        {O::User, O::Assist, true, false},
    };
    for (const Row& row : rows) {
        // Rows are named by the integer values of the origins, so a failure message must be read
        // against EditOrigin's declaration order.
        const std::string name = "outer " + std::to_string(static_cast<int>(row.outer)) +
                                 ", inner " + std::to_string(static_cast<int>(row.inner)) +
                                 (row.fromAnnouncement ? " from the announcement" : "");
        auto control = make("ab");
        // Kept to show that a refused Colouring edit left the colour of byte 0 as it was.
        const CharFormat formatBefore = control->charFormat(0, 1);
        ReentryProbe probe;
        probe.control = control.get();
        probe.inner = row.inner;
        probe.fromAnnouncement = row.fromAnnouncement;
        control->setSelection(1, 1);
        // The listener is attached after the caret is placed, so the probe sees only the outer
        // edit and what follows it.
        control->setListener(&probe);
        control->replaceSelection("x", row.outer);

        // A Colouring edit changes no text, and the expected reports below hold no changed event
        // for it, only its announcement.
        const bool changesText = row.inner != O::Colouring;
        const bool recoloured = control->charFormat(0, 1).colour == rgb(255, 0, 0);
        if (row.allowed) {
            EXPECT_TRUE(probe.refused.empty()) << name;
            EXPECT_EQ(probe.announced, (std::vector<O>{row.outer, row.inner})) << name;
            const std::vector<O> reported =
                changesText ? std::vector<O>{row.outer, row.inner} : std::vector<O>{row.outer};
            EXPECT_EQ(probe.reported, reported) << name;
            EXPECT_EQ(control->text(), changesText ? "axyb" : "axb") << name;
            EXPECT_EQ(recoloured, !changesText) << name;
        } else {
            // A refused nested edit is never announced; editRefused receives the pair inner,
            // outer.
            EXPECT_EQ(probe.refused, (std::vector<std::pair<O, O>>{{row.inner, row.outer}}))
                << name;
            EXPECT_EQ(probe.announced, std::vector<O>{row.outer}) << name;
            EXPECT_EQ(probe.reported, std::vector<O>{row.outer}) << name;
            EXPECT_EQ(control->text(), "axb") << name;
            EXPECT_EQ(control->charFormat(0, 1).colour, formatBefore.colour) << name;
        }
        // Once the notifications are over, edits start freely again.
        control->setListener(nullptr);
        control->replaceSelection("z");
        EXPECT_NE(control->text().find('z'), std::string::npos) << name;
        checkStorage(*control);
    }
}

TEST_P(TextControlBehaviour, CutAndCopyFillClipboard) {
    auto control = make("hello world");
    MemoryClipboard clipboard;
    control->setClipboard(&clipboard);
    control->setSelection(0, 5);
    control->copy();
    EXPECT_EQ(clipboard.text(), "hello");
    control->setSelection(5, 11);
    control->cut();
    EXPECT_EQ(clipboard.text(), " world");
    EXPECT_EQ(control->text(), "hello");
    checkStorage(*control);
}

TEST_P(TextControlBehaviour, SelectionIsOrderedClampedAndReportedOnce) {
    auto control = make("abcdef");
    Recorder recorder;
    control->setListener(&recorder);
    // Reversed ends are put in order: 5, 2 becomes {2, 5}.
    control->setSelection(5, 2);
    EXPECT_EQ(control->selection(), (CharRange{2, 5}));
    control->setSelection(2, 5); // unchanged: no report
    // An end of -1 gives the end of the text, 6, while -4 below clamps to 0 and 100 clamps to the
    // length. That makes three reports for four calls.
    control->setSelection(3, -1);
    EXPECT_EQ(control->selection(), (CharRange{3, 6}));
    control->setSelection(-4, 100);
    EXPECT_EQ(control->selection(), (CharRange{0, 6}));
    EXPECT_EQ(recorder.selectionChanges, 3);
    EXPECT_TRUE(recorder.events.empty());
    checkStorage(*control);
}

TEST_P(TextControlBehaviour, LineQueriesFollowRichEditConventions) {
    // The line starts are 0, 10 and 12; the second line is empty.
    auto control = make("mov ax,1\r\n\r\nend");
    EXPECT_EQ(control->lineCount(), 3);
    EXPECT_EQ(control->lineIndex(2), 12);
    EXPECT_EQ(control->lineIndex(3), -1); // past the last line
    EXPECT_EQ(control->lineLength(0), 8);
    EXPECT_EQ(control->lineLength(9), 8); // a position inside the break
    EXPECT_EQ(control->lineLength(10), 0);
    EXPECT_EQ(control->lineLength(13), 3);
    EXPECT_EQ(control->lineFromChar(1000), 2);
    control->setSelection(11, 11);
    EXPECT_EQ(control->lineIndex(-1), 10);
}

TEST_P(TextControlBehaviour, FormatsAreUniformOnlyWhenEveryCharacterAgrees) {
    // Byte a is at 0 and b at 1, then comes a two-byte character at 2 and 3; the range [1,4)
    // covers b and the whole character.
    auto control = make("ab\xd6\xd0");
    control->setCharFormat(1, 4, colourAndBold(rgb(255, 0, 0)));
    const CharFormat inner = control->charFormat(1, 4);
    EXPECT_TRUE(inner.mask & CFM_COLOR);
    EXPECT_TRUE(inner.mask & CFM_BOLD);
    EXPECT_EQ(inner.colour, rgb(255, 0, 0));
    EXPECT_TRUE(inner.bold());
    // The range [0,3) mixes uncoloured a with red b, so colour and bold drop out of the mask.
    const CharFormat mixed = control->charFormat(0, 3);
    EXPECT_FALSE(mixed.mask & CFM_COLOR);
    EXPECT_FALSE(mixed.mask & CFM_BOLD);
    EXPECT_TRUE(mixed.mask & CFM_ITALIC); // not italic anywhere: uniform
    // Only the attributes in the mask change.
    CharFormat italic;
    italic.mask = CFM_ITALIC;
    italic.effects = CFE_ITALIC;
    control->setCharFormat(0, 4, italic);
    // b keeps red and bold from the first format and gains italic, while a gains italic only.
    const CharFormat second = control->charFormat(1, 2);
    EXPECT_EQ(second.colour, rgb(255, 0, 0));
    EXPECT_TRUE(second.bold());
    EXPECT_TRUE(second.italic());
    EXPECT_TRUE(control->charFormat(0, 1).italic());
    EXPECT_FALSE(control->charFormat(0, 1).bold());
    checkStorage(*control);
}

TEST_P(TextControlBehaviour, NewTextTakesTheDefaultFormat) {
    auto control = make("");
    CharFormat base;
    base.mask = CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_PROTECTED;
    base.colour = rgb(1, 2, 3);
    base.effects = CFE_PROTECTED | CFE_ITALIC;
    control->setDefaultCharFormat(base);
    control->typeText("x");
    control->typeText("\xd6\xd0");
    const CharFormat typed = control->charFormat(0, 3);
    EXPECT_TRUE(typed.mask & CFM_COLOR);
    EXPECT_EQ(typed.colour, rgb(1, 2, 3));
    // Effects are compared through kStyleEffects, so bits outside it are not checked.
    EXPECT_EQ(typed.effects & kStyleEffects, CFE_PROTECTED | CFE_ITALIC);
    checkStorage(*control);
}

TEST_P(TextControlBehaviour, RandomEditsKeepLineStartsRight) {
    // A fixed seed makes a failing step reproducible, and the failure messages print the seed with
    // the step.
    const unsigned seed = 20261212;
    std::mt19937 random(seed);
    auto control = make("start\r\n");
    // The model gets the same replace as the control and must match the control's text after every
    // step.
    std::string model = control->text();
    const std::vector<std::string> pieces = {"a",       "\r",       "\n", "\r\n",
                                             "xy\r\nz", "\xd6\xd0", " ",  "\x81"};
    for (int step = 0; step < 600; ++step) {
        const Pos length = control->textLength();
        // Both ends range over 0 to the length inclusive, so the end of the text can be chosen.
        Pos a = static_cast<Pos>(random() % static_cast<unsigned>(length + 1));
        Pos b = static_cast<Pos>(random() % static_cast<unsigned>(length + 1));
        if (a > b)
            std::swap(a, b);
        // About one step in three collapses the selection to a caret, making that step a pure
        // insertion.
        if (random() % 3 == 0)
            b = a;
        // About one step in four inserts nothing, which deletes the selection or does nothing at a
        // caret. The pieces include a lone CR, a lone LF and a lone 0x81 byte, so line breaks and
        // characters may be split or joined.
        const std::string& piece =
            random() % 4 == 0 ? std::string() : pieces[random() % pieces.size()];
        control->setSelection(a, b);
        control->replaceSelection(piece);
        // a + 3 may run past the end of the text, and adding step varies the colour from one
        // format to the next.
        if (step % 7 == 0) // formats over ranges that may split characters
            control->setCharFormat(a, a + 3, colourAndBold(rgb(0, 0, 255) + step));
        model.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), piece);
        ASSERT_EQ(control->text(), model) << "seed " << seed << " step " << step;
        expectLinesConsistent(*control);
        // The ASSERTs in expectLinesConsistent return only from that helper, so the test stops
        // here on a fatal failure.
        if (::testing::Test::HasFatalFailure())
            return;
        checkStorage(*control);
        // checkStorage may fail without stopping the test. FAIL adds the seed and step and ends
        // the test at the first step whose storage check failed.
        if (::testing::Test::HasFailure())
            FAIL() << "seed " << seed << " step " << step;
    }
}

} // namespace velkor::testing
