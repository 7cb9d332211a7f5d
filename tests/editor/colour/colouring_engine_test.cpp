// The colouring pass over the in-memory control: formats character by
// character, gaps and trailing separators, the shortcut for runs that are
// already right, case switching with each setting, the token bookkeeping and
// the pass protocol (origins, locked drawing, hidden and restored selection).
#include "editor/colour/colouring_engine.h"

#include "editor/memory_text_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace velkor {
namespace {

// Every switch and direction is zero, so no pass changes the case of a word and a test can compare
// the text before and after a pass.
constexpr CaseSettings kNoCaseSwitching{0, 0, 0, 0, 0, 0};

// A format no pass ever applies, to see which characters a pass touched.
CharFormat staleFormat() {
    CharFormat format;
    // The mask includes CFM_PROTECTED while the effects leave CFE_PROTECTED out, so this format
    // clears protection; every class format carries CFE_PROTECTED, so a class-coloured character
    // never matches this style.
    format.mask = CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_PROTECTED;
    format.colour = rgb(1, 2, 3);
    format.effects = CFE_BOLD | CFE_ITALIC;
    return format;
}

// One record per aboutToChange call: the request's kind and origin, plus the state of the engine
// and control at that moment, so a test can check what held while the pass was editing.
struct Observation {
    InputKind kind;
    EditOrigin origin;
    bool idle;
    bool locked;
    bool hidden;
};

// Plays the owner: sees every announcement the pass causes.
class Owner final : public TextControlListener {
public:
    // Holds the engine and control only to read their state; both must outlive the Owner, which
    // Editor ensures by declaring owner after them.
    Owner(const ColouringEngine& engine, const MemoryTextControl& control)
        : m_engine(engine), m_control(control) {}
    // Always allows the change, so recording never alters what the pass does.
    bool aboutToChange(const ChangeRequest& request) override {
        seen.push_back({request.kind, request.origin, m_engine.colourIdle(),
                        m_control.updatesLocked(), m_control.selectionHidden()});
        return true;
    }
    void changed(EditOrigin) override {}
    void selectionChanged() override {}

    std::vector<Observation> seen;

private:
    const ColouringEngine& m_engine;
    const MemoryTextControl& m_control;
};

// Members are built in declaration order: control, scheme, then the engine, which takes references
// to both, then the owner, which takes references to engine and control.
struct Editor {
    // The default format is set before the text goes in, and the whole text is then stamped stale.
    // The selection is collapsed, and the listener is attached only at the end, so none of these
    // setup edits appear in owner.seen.
    explicit Editor(std::string_view text, CaseSettings settings = kNoCaseSwitching) {
        control.setDefaultCharFormat(InitialBaseCharFormat());
        control.replaceSelection(text);
        control.setCharFormat(0, control.textLength(), staleFormat());
        control.setSelection(0, 0);
        engine.setCaseSettings(settings);
        control.setListener(&owner);
    }

    // The text as runs of equally formatted characters, each named by what it
    // looks like: a colour class stem, "base", or "stale" (untouched).
    std::string runs(Pos from = 0, Pos to = -1) const {
        // A negative end means the end of the text.
        if (to < 0)
            to = control.textLength();
        std::ostringstream out;
        Pos runStart = from;
        // The loop runs to i == to so that the last run is emitted. For "ab" in one style, i = 1
        // continues and i = 2 emits "[ab]".
        for (Pos i = from + 1; i <= to; ++i) {
            if (i < to && control.styleAt(i) == control.styleAt(runStart))
                continue;
            std::string text = control.textRange(runStart, i);
            // CR and LF are shown as \r and \n so that expected strings stay on one line; tabs are
            // left as they are.
            for (std::size_t at; (at = text.find_first_of("\r\n")) != std::string::npos;)
                text.replace(at, 1, text[at] == '\r' ? "\\r" : "\\n");
            out << "[" << text << "]" << nameOf(control.styleAt(runStart));
            runStart = i;
        }
        return out.str();
    }

    std::string nameOf(const CharStyle& style) const {
        // Stale is tried first, then base, then each class in kColourClasses order, and the first
        // match names the run. A style that matches none is printed as hex, so a failure shows the
        // raw colour and effects.
        if (style == applyFormat({}, staleFormat()))
            return "stale";
        if (style == applyFormat({}, engine.baseFormat()))
            return "base";
        for (const ColourClassInfo& info : kColourClasses) {
            // Dereferences without a check, relying on the scheme knowing every type listed in
            // kColourClasses.
            const CharFormat format = ColourClassFormat(*scheme.GetColourClass(info.type));
            if (style == CharStyle{format.colour, format.effects})
                return std::string(info.stem);
        }
        std::ostringstream out;
        out << std::hex << "colour " << style.colour << " effects " << style.effects;
        return out.str();
    }

    MemoryTextControl control;
    ColourScheme scheme;
    // Constructed after control and scheme, so both references refer to objects that are already
    // built.
    ColouringEngine engine{control, scheme};
    Owner owner{engine, control};
};

// Each row colours its whole text and compares the runs; the text itself must not change, because
// the default settings switch no case.
TEST(ColouringEngine, FormatsOfLines) {
    struct Row {
        const char* text;
        const char* runs;
    };
    const Row rows[] = {
        {"mov ax, 5 ; load",
         "[mov]const[ ]base[ax]register[,]operator[ ]base[5]number[ ]base[; load]comment"},
        // Plain words take the base format together with the blanks before them.
        {"start: jmp start", "[start]base[:]operator[ ]base[jmp]const[ start]base"},
        {"msg db 'hi$' ; text", "[msg ]base[db]keyword[ ]base['hi$']string[ ]base[; text]comment"},
        {"%out done", "[%]operator[out]keyword[ done]base"},
        {"mov ax, word ptr [bx+si]",
         "[mov]const[ ]base[ax]register[,]operator[ ]base[word]operator[ ]base[ptr]operator"
         "[ ]base[[]operator[bx]register[+]operator[si]register[]]operator"},
        // An unclosed string ends with the CR; the LF takes the base format.
        {"db 'abc\r\nmov ax",
         "[db]keyword[ ]base['abc\\r]string[\\n]base[mov]const[ ]base[ax]register"},
        // Trailing separators after the last token keep their format.
        {"nop  \r\n\t", "[nop]const[  \\r\\n\t]stale"},
        {"\t\xD6\xD0 x", "[\t]base[\xD6\xD0]operator[ x]base"},
    };
    // A fresh Editor per row, so stale marks, formats and bookkeeping never carry over from one
    // row to the next.
    for (const Row& row : rows) {
        Editor editor(row.text);
        editor.engine.ColourRange(0, editor.control.textLength());
        EXPECT_EQ(editor.runs(), row.runs) << row.text;
        EXPECT_EQ(editor.control.text(), row.text) << "no case switching was asked for";
    }
}

TEST(ColouringEngine, BaseFormatComesFromTheOwner) {
    Editor editor("start mov");
    // Starts from the initial base, changes the colour and adds bold and italic, to show which of
    // these the pass takes from the owner.
    CharFormat base = InitialBaseCharFormat();
    base.colour = rgb(10, 20, 30);
    base.effects |= CFE_BOLD | CFE_ITALIC;
    editor.engine.setBaseFormat(base);
    editor.engine.ColourRange(0, editor.control.textLength());
    // Character 0 is in the plain word "start": it takes the owner's colour, but its effects equal
    // kStyleEffects rather than the bold and italic bits added here.
    EXPECT_EQ(editor.control.styleAt(0), (CharStyle{rgb(10, 20, 30), kStyleEffects}));
    // Class runs set bold and italic from the class, not from the base.
    EXPECT_EQ(editor.control.styleAt(6), (CharStyle{rgb(0, 128, 0), CFE_PROTECTED}));
}

// An empty range (5, 5) and a reversed one (6, 2) leave everything stale and raise no change
// request; (-10, 1000) is clamped to the nine characters of the text.
TEST(ColouringEngine, RangeIsClampedAndEmptyRangesDoNothing) {
    Editor editor("mov ax, 1");
    editor.engine.ColourRange(5, 5);
    editor.engine.ColourRange(6, 2);
    EXPECT_EQ(editor.runs(), "[mov ax, 1]stale");
    EXPECT_TRUE(editor.owner.seen.empty());
    editor.engine.ColourRange(-10, 1000);
    EXPECT_EQ(editor.runs(), "[mov]const[ ]base[ax]register[,]operator[ ]base[1]number");
}

TEST(ColouringEngine, ColourLinesColoursExactlyTheTouchedLines) {
    Editor editor("one\r\nmov ax, bx\r\nint 21h\r\nlast");
    // lineIndex gives the offset of a line's first character: "one\r\n" is five characters, so
    // second is 5, and "mov ax, bx\r\n" is twelve, so third is 17.
    const Pos second = editor.control.lineIndex(1);
    const Pos third = editor.control.lineIndex(2);
    // From the middle of line 1 to the middle of line 2: both whole lines,
    // without the line break after line 2.
    editor.engine.ColourLines(second + 5, third + 2);
    EXPECT_EQ(editor.runs(),
              "[one\\r\\n]stale[mov]const[ ]base[ax]register[,]operator[ ]base[bx]register"
              "[\\r\\n]base[int]const[ ]base[21h]number[\\r\\nlast]stale");
}

TEST(ColouringEngine, RunsThatAreAlreadyRightAreNotAppliedAgain) {
    Editor editor("mov ax, 5 ; load\r\nx db 'a'");
    editor.engine.ColourRange(0, editor.control.textLength());
    const std::string coloured = editor.runs();
    editor.owner.seen.clear();
    // The text is already coloured, so an empty seen list proves the second pass applied no format
    // at all.
    editor.engine.RecolourAll();
    EXPECT_TRUE(editor.owner.seen.empty()) << "a second pass changed formats";
    EXPECT_EQ(editor.runs(), coloured);

    // Retyping one token of a line re-applies only the run whose format is wrong.
    editor.control.setSelection(4, 6);
    // Selection 4..6 covers "ax"; the retyped "bx" starts in the base format.
    editor.control.replaceSelection("bx"); // new text takes the base format
    editor.owner.seen.clear();
    editor.engine.ColourLines(4, 4);
    EXPECT_EQ(editor.owner.seen.size(), 1u);
    std::string expected = coloured;
    // Only the text of the run changes, because "bx" is a register too.
    expected.replace(expected.find("[ax]"), 4, "[bx]");
    EXPECT_EQ(editor.runs(), expected);
}

TEST(ColouringEngine, ChangedSchemeReachesTheNextPass) {
    Editor editor("ax");
    editor.engine.ColourRange(0, 2);
    *editor.scheme.colourClass(kRegisterToken) = {rgb(9, 9, 9), 0, 1};
    editor.engine.RecolourAll();
    // Italic flag 1 gives CFE_ITALIC; protection is added as for every class.
    EXPECT_EQ(editor.control.styleAt(0), (CharStyle{rgb(9, 9, 9), CFE_PROTECTED | CFE_ITALIC}));
}

TEST(ColouringEngine, CaseSwitching) {
    struct Row {
        const char* name;
        CaseSettings settings;
        const char* before;
        const char* after;
    };
    // Settings order: const, keyword, register switches; const, keyword, register directions.
    const Row rows[] = {
        {"instructions to upper", {1, 0, 0, 0, 0, 0}, "mov ax, 5", "MOV ax, 5"},
        {"instructions to lower", {1, 0, 0, 1, 0, 0}, "MOV AX, 5", "mov AX, 5"},
        {"instruction switching off", {0, 1, 1, 0, 0, 0}, "Mov ax, 5", "Mov AX, 5"},
        {"directives and %OUT to upper",
         {0, 1, 0, 0, 0, 0},
         "x db 1\r\n%out Hi",
         "x DB 1\r\n%OUT Hi"},
        {"directives to lower", {0, 1, 0, 0, 1, 0}, "ASSUME cs:CODE", "assume cs:CODE"},
        {"registers and operator words to upper",
         {0, 0, 1, 0, 0, 0},
         "mov ax, word ptr [bx]",
         "mov AX, WORD PTR [BX]"},
        {"registers and operator words to lower",
         {0, 0, 1, 0, 0, 1},
         "DEC AX, OFFSET X",
         "DEC ax, offset X"},
        {"the register direction does not steer instructions",
         {1, 0, 1, 0, 0, 1},
         "mov AX",
         "MOV ax"},
        {"plain words, numbers, strings and comments never change",
         {1, 1, 1, 0, 0, 0},
         "movsb start 0abch 'mov' ; mov ax",
         "movsb start 0abch 'mov' ; mov ax"},
    };
    for (const Row& row : rows) {
        Editor editor(row.before, row.settings);
        // Case switching replaces words of the same length, so the selection set before the pass
        // must come back unchanged.
        editor.control.setSelection(1, 3);
        editor.engine.ColourRange(0, editor.control.textLength());
        EXPECT_EQ(editor.control.text(), row.after) << row.name;
        EXPECT_EQ(editor.control.selection(), (CharRange{1, 3})) << row.name;
        // The replaced words still get their class formats.
        Editor expected(row.after);
        expected.engine.ColourRange(0, expected.control.textLength());
        EXPECT_EQ(editor.runs(), expected.runs()) << row.name;
        // Replace-selection requests come from case switching; every other request is a format
        // change from colouring.
        for (const Observation& seen : editor.owner.seen)
            EXPECT_EQ(seen.origin, seen.kind == InputKind::ReplaceSel ? EditOrigin::CaseSwitch
                                                                      : EditOrigin::Colouring)
                << row.name;
    }
}

TEST(ColouringEngine, TypingMovAndBlankTurnsItUpper) {
    // CaseSettings{} uses the type's own defaults rather than kNoCaseSwitching; with them, a typed
    // mov followed by a blank is switched to upper case.
    Editor editor("", CaseSettings{});
    editor.control.typeText("m");
    editor.control.typeText("o");
    editor.control.typeText("v");
    editor.control.typeText(" ");
    editor.engine.ColourLines(0, editor.control.selection().cpMax);
    EXPECT_EQ(editor.control.text(), "MOV ");
    EXPECT_EQ(editor.control.selection(), (CharRange{4, 4}));
    // The bookkeeping holds the word as switched, not as typed.
    EXPECT_EQ(editor.engine.bookkeeping().m_strLastWord, "MOV");
}

TEST(ColouringEngine, TokenBookkeeping) {
    struct Row {
        const char* text;
        int tokens, words, lastKind, prevKind;
        const char* lastWord;
        const char* prevWord;
    };
    // "x:" counts the colon as a token but not as a word. A lone comment is one token with no
    // words, so both word strings stay empty.
    const Row rows[] = {
        {"mov ax, 5", 4, 2, 0, 0, "ax", "mov"},   {"start", 1, 1, 7, 0, "start", ""},
        {"msg db", 2, 2, 1, 7, "db", "msg"},      {"x:", 2, 1, 0, 7, "x", ""},
        {"ptr mov", 2, 1, 9, 0, "mov", ""}, // operator words are not counted
        {"; only a comment", 1, 0, 0, 0, "", ""},
    };
    for (const Row& row : rows) {
        // A fresh editor per row, so every counter starts at zero.
        Editor editor(row.text);
        editor.engine.ColourRange(0, editor.control.textLength());
        const TokenBookkeeping& book = editor.engine.bookkeeping();
        EXPECT_EQ(book.m_nTokenCount, row.tokens) << row.text;
        EXPECT_EQ(book.m_nWordCount, row.words) << row.text;
        EXPECT_EQ(book.m_nLastKind, row.lastKind) << row.text;
        EXPECT_EQ(book.m_nPrevKind, row.prevKind) << row.text;
        EXPECT_EQ(book.m_strLastWord, row.lastWord) << row.text;
        EXPECT_EQ(book.m_strPrevWord, row.prevWord) << row.text;
    }
}

TEST(ColouringEngine, WordCountRunsAcrossPassesUntilReset) {
    Editor editor("a b\r\nc");
    editor.engine.ColourLines(0, 0);
    editor.engine.ColourLines(5, 5);
    // The token count covers only the last pass ("c"), while the word count adds up a, b and c
    // across both passes, and the previous word is the "b" from the first pass.
    EXPECT_EQ(editor.engine.bookkeeping().m_nTokenCount, 1);
    EXPECT_EQ(editor.engine.bookkeeping().m_nWordCount, 3);
    EXPECT_EQ(editor.engine.bookkeeping().m_strPrevWord, "b");
    editor.engine.resetCounts();
    EXPECT_EQ(editor.engine.bookkeeping().m_nWordCount, 0);
    EXPECT_EQ(editor.engine.bookkeeping().m_nTokenCount, 0);
    // resetCounts zeroes both counts but leaves the last word as it was.
    EXPECT_EQ(editor.engine.bookkeeping().m_strLastWord, "c");
}

TEST(ColouringEngine, PassProtocol) {
    Editor editor("mov ax, 5\r\nint 21h", CaseSettings{});
    // A non-empty selection, so hiding it and putting it back can be checked.
    editor.control.setSelection(2, 7);
    EXPECT_TRUE(editor.engine.colourIdle());
    editor.engine.ColourRange(0, editor.control.textLength());

    ASSERT_FALSE(editor.owner.seen.empty());
    // During every request the engine is busy, drawing is locked and the selection is hidden; once
    // the pass ends, all three are undone and the selection is restored.
    for (const Observation& seen : editor.owner.seen) {
        EXPECT_TRUE(seen.origin == EditOrigin::Colouring || seen.origin == EditOrigin::CaseSwitch);
        EXPECT_FALSE(seen.idle);
        EXPECT_TRUE(seen.locked);
        EXPECT_TRUE(seen.hidden);
    }
    EXPECT_TRUE(editor.engine.colourIdle());
    EXPECT_FALSE(editor.control.updatesLocked());
    EXPECT_FALSE(editor.control.selectionHidden());
    EXPECT_EQ(editor.control.selection(), (CharRange{2, 7}));
}

// An owner that forgets to check the origin and recolours from inside the
// pass's own case-switch notifications: the control refuses the nested pass's
// edits and the pass that is running finishes as if alone.
TEST(ColouringEngine, PassNestedInANotificationCannotEdit) {
    MemoryTextControl control;
    control.setDefaultCharFormat(InitialBaseCharFormat());
    control.replaceSelection("mov ax, bx\r\nint 21h");
    control.setSelection(3, 3);
    ColourScheme scheme;
    ColouringEngine engine(control, scheme);
    // Every case-switch notification starts a full RecolourAll while the outer pass is still
    // running.
    struct CarelessOwner final : TextControlListener {
        ColouringEngine* engine = nullptr;
        int nested = 0;
        std::vector<EditOrigin> refused;
        bool aboutToChange(const ChangeRequest&) override { return true; }
        void changed(EditOrigin origin) override {
            EXPECT_EQ(origin, EditOrigin::CaseSwitch);
            ++nested;
            engine->RecolourAll();
            EXPECT_FALSE(engine->colourIdle()) << "the outer pass is still running";
        }
        void selectionChanged() override {}
        // Records the origin of each request the control refused while the given notification was
        // in progress.
        void editRefused(const ChangeRequest& request, EditOrigin notifying) override {
            EXPECT_EQ(notifying, EditOrigin::CaseSwitch);
            refused.push_back(request.origin);
        }
    } owner;
    owner.engine = &engine;
    control.setListener(&owner);

    engine.ColourRange(0, control.textLength());
    // One notification for each of the four words switched by the outer pass; "21h" is a number
    // and never switches.
    EXPECT_EQ(owner.nested, 4); // MOV, AX, BX, INT: the nested passes switched nothing
    // The nested passes tried to switch the words still in lower case and to
    // apply formats: all refused.
    EXPECT_NE(std::find(owner.refused.begin(), owner.refused.end(), EditOrigin::CaseSwitch),
              owner.refused.end());
    EXPECT_NE(std::find(owner.refused.begin(), owner.refused.end(), EditOrigin::Colouring),
              owner.refused.end());
    // The outer pass still switched every word, despite the refused nested edits.
    EXPECT_EQ(control.text(), "MOV AX, BX\r\nINT 21h");
    EXPECT_TRUE(engine.colourIdle());
    EXPECT_FALSE(control.updatesLocked());
    EXPECT_FALSE(control.selectionHidden());
    EXPECT_EQ(control.selection(), (CharRange{3, 3}));
    // Offset 4 is the "A" of "AX": the register default 0x00C000 with bold set.
    EXPECT_EQ(control.styleAt(4), (CharStyle{rgb(0, 192, 0), CFE_PROTECTED | CFE_BOLD}));
}

// Whatever the bytes, a pass with every switch on changes only the case of
// letters, keeps the selection and leaves every character protected except
// trailing separators.
TEST(ColouringEngine, ArbitraryBytesOnlyChangeCase) {
    // A fixed seed makes every round reproducible.
    std::mt19937 random(11);
    const std::vector<std::string> pieces = {"mov", "AX",       "%out", "ptr", "db", "'",
                                             "\"",  ";",        "\r\n", " ",   "\t", "0ffh",
                                             ",",   "\xD6\xD0", "x_1",  "\\",  "[",  "."};
    for (int round = 0; round < 100; ++round) {
        std::string text;
        // Up to 39 pieces; every third round uses raw bytes instead of the piece list.
        for (int i = static_cast<int>(random() % 40); i > 0; --i)
            text += round % 3 == 0 ? std::string(1, static_cast<char>(random() % 256))
                                   : pieces[random() % pieces.size()];
        // All three switches are on; the instruction direction alternates between rounds, and the
        // register direction is the same as in the lower-case rows above.
        Editor editor(text, CaseSettings{1, 1, 1, static_cast<int>(round % 2), 0, 1});
        editor.control.setSelection(0, static_cast<Pos>(text.size() / 2));
        editor.engine.RecolourAll();
        const std::string after = editor.control.text();
        ASSERT_EQ(after.size(), text.size()) << round;
        for (std::size_t i = 0; i < text.size(); ++i)
            ASSERT_TRUE(after[i] == text[i] || (after[i] ^ 0x20) == text[i])
                << round << " at " << i;
        EXPECT_EQ(editor.control.selection(), (CharRange{0, static_cast<Pos>(text.size() / 2)}));
        // Every position up to the last character that is not a blank, tab, CR or LF must be
        // protected; trailing separators may keep their stale mark.
        const std::size_t lastToken = text.find_last_not_of(" \t\r\n");
        for (std::size_t i = 0; lastToken != std::string::npos && i <= lastToken; ++i)
            ASSERT_TRUE(editor.control.styleAt(static_cast<Pos>(i)).effects & CFE_PROTECTED)
                << round << " at " << i;
    }
}

TEST(ColouringEngine, RecolourAllKeepsSelectionAndEmptyTextDoesNothing) {
    Editor empty("");
    // With no text, the pass asks for no change and counts no tokens.
    empty.engine.RecolourAll();
    EXPECT_TRUE(empty.owner.seen.empty());
    EXPECT_EQ(empty.engine.bookkeeping().m_nTokenCount, 0);

    Editor editor("a\r\nb\r\nmov");
    editor.control.setFirstVisibleLine(1);
    editor.control.setSelection(7, 9);
    editor.engine.RecolourAll();
    EXPECT_EQ(editor.control.selection(), (CharRange{7, 9}));
    EXPECT_EQ(editor.runs(), "[a\\r\\nb\\r\\n]base[mov]const");
}

} // namespace
} // namespace velkor
