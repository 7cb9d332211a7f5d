// The QScintilla adapter: the shared behaviour table on the real widget, GBK
// text through the widget byte for byte, and the widget's own input paths
// (keys, input method, clipboard, drops) reaching the listener as the shared
// semantics announce them.
#include "base/gbk.h"
#include "text_control_behaviour.h"
#include "widget_checks.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <Qsci/qsciscintilla.h>

using namespace velkor;
using namespace velkor::testing;

namespace {

ControlFactory widgetControl() {
    return {"Widget",
            [](std::string_view text) -> std::unique_ptr<TextControl> {
                return makeWidgetControl(text);
            },
            expectWidgetShowsText};
}

using Sci = QsciScintillaBase;

class ScintillaAdapter : public ::testing::Test {
protected:
    void open(std::string_view text) {
        control = makeWidgetControl(text);
        control->setClipboard(&clipboard);
        control->setListener(&recorder);
        control->widget().resize(600, 300);
        control->widget().show();
    }
    QWidget* keyTarget() { return &control->widget(); }

    MemoryClipboard clipboard;
    Recorder recorder;
    std::unique_ptr<ScintillaTextControl> control;
};

// "; 中文注释" then a line of bytes GBK does not decode: a lone lead byte, a
// lead byte before an invalid trail, 0x80 and 0xFF.
const std::string kMixedGbk = "; \xd6\xd0\xce\xc4\xd7\xa2\xca\xcd\r\n"
                              "db \x81 \x81\x30 \x80\xff\r\n"
                              "end";

} // namespace

VELKOR_TEXT_CONTROL_BEHAVIOUR(Widget, widgetControl());

TEST_F(ScintillaAdapter, GbkTextRoundTripsThroughTheWidgetByteForByte) {
    open(kMixedGbk);
    EXPECT_EQ(control->text(), kMixedGbk);
    const std::string shown = control->widgetText();
    EXPECT_EQ(shown.substr(0, 14), "; 中文注释");
    EXPECT_EQ(utf8ToGbk(shown), kMixedGbk);
    expectWidgetShowsText(*control);
    // Positions convert per character: after "; 中文" is GBK 6, UTF-8 8.
    EXPECT_EQ(control->toWidgetPos(6), 8);
    EXPECT_EQ(control->fromWidgetPos(8), 6);
    EXPECT_EQ(control->toWidgetPos(5), 5); // inside 文: its start
    // Editing next to undecodable bytes leaves them as they were.
    control->setSelection(17, 17); // between "\x81" and "0"
    control->typeText("\xd6\xd0");
    std::string expected = kMixedGbk;
    expected.insert(17, "\xd6\xd0");
    EXPECT_EQ(control->text(), expected);
    EXPECT_EQ(utf8ToGbk(control->widgetText()), expected);
    expectWidgetShowsText(*control);
}

TEST_F(ScintillaAdapter, KeysGoThroughTheSharedSemantics) {
    open("mov  ax,bx\r\nend");
    control->setSelection(10, 10);
    QTest::keyClick(keyTarget(), Qt::Key_Backspace, Qt::ControlModifier);
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    QTest::keyClicks(keyTarget(), "cx");
    QTest::keyClick(keyTarget(), Qt::Key_Backspace);
    QTest::keyClick(keyTarget(), Qt::Key_Delete);
    QTest::keyClick(keyTarget(), Qt::Key_Tab);
    EXPECT_EQ(control->text(), "mov  ax,\r\nc\tend");
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"key(back)[8,10)", "changed", "char[8,8)'\r'", "changed",
                                        "char[10,10)'c'", "changed", "char[11,11)'x'", "changed",
                                        "key(back)[11,12)", "changed", "key(delete)[11,13)",
                                        "changed", "char[11,11)'\t'", "changed"}));
    expectWidgetShowsText(*control);
}

TEST_F(ScintillaAdapter, ClipboardKeysCutCopyAndPaste) {
    open("abc");
    control->setSelection(0, 2);
    QTest::keyClick(keyTarget(), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(clipboard.text(), "ab");
    QTest::keyClick(keyTarget(), Qt::Key_Delete, Qt::ShiftModifier);
    QTest::keyClick(keyTarget(), Qt::Key_End);
    QTest::keyClick(keyTarget(), Qt::Key_Insert, Qt::ShiftModifier);
    QTest::keyClick(keyTarget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(control->text(), "cabab");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"cut[0,2)", "changed", "paste[1,1)'ab'",
                                                         "changed", "paste[3,3)'ab'", "changed"}));
}

TEST_F(ScintillaAdapter, CaretKeysMoveTheSelectionAndReportIt) {
    open("; \xd6\xd0\xce\xc4\r\nx");
    control->setSelection(6, 6);
    recorder.selectionChanges = 0;
    QTest::keyClick(keyTarget(), Qt::Key_Left);
    EXPECT_EQ(control->selection(), (CharRange{4, 4})); // one Chinese character back
    QTest::keyClick(keyTarget(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(control->selection(), (CharRange{2, 4}));
    QTest::keyClick(keyTarget(), Qt::Key_Down);
    EXPECT_EQ(control->lineFromChar(control->selection().cpMin), 1);
    EXPECT_EQ(recorder.selectionChanges, 3);
    EXPECT_TRUE(recorder.events.empty());
}

// Caret keys move as in the classic edit control: Home goes to the start of
// the line, not to its first non-blank; Ctrl+Up and Ctrl+Down go by
// paragraphs (lines), not only scroll.
TEST_F(ScintillaAdapter, CaretKeysMoveAsInTheClassicEditControl) {
    // Line 1 starts at 8 with its first non-blank at 16; MOV at 16, AX at 20.
    open("start:\r\n        MOV AX,BX\r\n        INT 21H");
    struct Case {
        const char* keys;
        Pos from;
        int key;
        Qt::KeyboardModifiers modifiers;
        CharRange expected;
    };
    const Case cases[] = {
        {"Home", 20, Qt::Key_Home, Qt::NoModifier, {8, 8}},
        {"Home on the first non-blank", 16, Qt::Key_Home, Qt::NoModifier, {8, 8}},
        {"Shift+Home", 20, Qt::Key_Home, Qt::ShiftModifier, {8, 20}},
        {"End", 20, Qt::Key_End, Qt::NoModifier, {25, 25}},
        {"Shift+End", 20, Qt::Key_End, Qt::ShiftModifier, {20, 25}},
        {"Ctrl+Home", 20, Qt::Key_Home, Qt::ControlModifier, {0, 0}},
        {"Ctrl+End", 20, Qt::Key_End, Qt::ControlModifier, {42, 42}},
        {"Ctrl+Right", 16, Qt::Key_Right, Qt::ControlModifier, {20, 20}},
        {"Ctrl+Left", 20, Qt::Key_Left, Qt::ControlModifier, {16, 16}},
        {"Ctrl+Down", 20, Qt::Key_Down, Qt::ControlModifier, {27, 27}},
        {"Ctrl+Down on the last line", 30, Qt::Key_Down, Qt::ControlModifier, {42, 42}},
        {"Ctrl+Up inside a line", 20, Qt::Key_Up, Qt::ControlModifier, {8, 8}},
        {"Ctrl+Up at a line's start", 8, Qt::Key_Up, Qt::ControlModifier, {0, 0}},
        {"Ctrl+Shift+Down", 20, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, {20, 27}},
    };
    for (const Case& c : cases) {
        control->setSelection(c.from, c.from);
        QTest::keyClick(keyTarget(), static_cast<Qt::Key>(c.key), c.modifiers);
        EXPECT_EQ(control->selection(), c.expected) << c.keys;
    }
}

// Page Down and Page Up move the caret a page less one line and keep its column.
TEST_F(ScintillaAdapter, PageKeysMoveTheCaretByAPageLessOneLine) {
    std::string text;
    for (int line = 0; line < 200; ++line)
        text += "    NOP\r\n";
    open(text);
    const int page = static_cast<int>(control->widget().SendScintilla(Sci::SCI_LINESONSCREEN)) - 1;
    ASSERT_GT(page, 1);
    const Pos lineLength = 9;
    control->setSelection(2, 2);
    QTest::keyClick(keyTarget(), Qt::Key_PageDown);
    EXPECT_EQ(control->selection(), (CharRange{page * lineLength + 2, page * lineLength + 2}));
    QTest::keyClick(keyTarget(), Qt::Key_PageUp);
    EXPECT_EQ(control->selection(), (CharRange{2, 2}));
}

// Notes shown under a line take rows of the widget but are no text lines.
TEST_F(ScintillaAdapter, FirstVisibleLineCountsTextLinesOnly) {
    std::string text;
    for (int line = 0; line < 100; ++line)
        text += "    NOP\r\n";
    open(text);
    QsciScintilla& w = control->widget();
    w.SendScintilla(Sci::SCI_ANNOTATIONSETVISIBLE, Sci::ANNOTATION_STANDARD);
    w.SendScintilla(Sci::SCI_ANNOTATIONSETTEXT, static_cast<uintptr_t>(1), "first\nsecond");
    // Rows: line 0, line 1, its two note rows, then line 2 at row 4.
    w.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, 4UL);
    EXPECT_EQ(control->firstVisibleLine(), 2);
}

TEST_F(ScintillaAdapter, InputMethodTextIsStoredAsGbkOneCharacterAtATime) {
    open("ab");
    control->setSelection(1, 1);
    QInputMethodEvent preedit(QStringLiteral("zhong"), {});
    QCoreApplication::sendEvent(keyTarget(), &preedit);
    EXPECT_EQ(control->text(), "ab"); // the composition is not text yet
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中文"));
    QCoreApplication::sendEvent(keyTarget(), &commit);
    EXPECT_EQ(control->text(), "a\xd6\xd0\xce\xc4"
                               "b");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"char[1,1)'\xd6\xd0'", "changed",
                                                         "char[3,3)'\xce\xc4'", "changed"}));
    expectWidgetShowsText(*control);
}

TEST_F(ScintillaAdapter, SystemClipboardCarriesUnicodeAndGivesGbkBack) {
    open("x\xd6\xd0\xce\xc4y");
    control->setClipboard(nullptr);
    QtClipboard system;
    control->setClipboard(&system);
    control->setSelection(1, 5);
    control->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("中文"));
    QGuiApplication::clipboard()->setText(QStringLiteral("汇编\n"));
    control->setSelection(6, 6);
    control->paste();
    EXPECT_EQ(control->text(), "x\xd6\xd0\xce\xc4y\xbb\xe3\xb1\xe0\r\n");
}

TEST_F(ScintillaAdapter, DroppedTextIsAnnouncedAsPasteAndStaysSelected) {
    open("mov ax,bx");
    QsciScintilla& widget = control->widget();
    const long target = control->toWidgetPos(4);
    const QPointF at(widget.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, target) + 1,
                     widget.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, target) + 2);
    QMimeData mime;
    mime.setText(QStringLiteral("中\n"));
    // As a drag from elsewhere arrives: it enters, then drops.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(widget.viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget.viewport(), &drop);
    EXPECT_EQ(control->text(), "mov \xd6\xd0\r\nax,bx");
    EXPECT_EQ(control->selection(), (CharRange{4, 8}));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"paste[4,4)'\xd6\xd0\r\n'", "changed"}));
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction); // the source never removes text itself
}

TEST_F(ScintillaAdapter, WidgetRefusesEditsThatBypassTheSemantics) {
    open("abc");
    control->widget().SendScintilla(Sci::SCI_INSERTTEXT, 0UL, "zz");
    control->widget().SendScintilla(Sci::SCI_UNDO);
    EXPECT_EQ(control->widgetText(), "abc");
    EXPECT_EQ(control->text(), "abc");
    // The editor keeps the history: the widget collects none.
    control->typeText("d");
    EXPECT_FALSE(control->widget().isUndoAvailable());
}

TEST_F(ScintillaAdapter, LockedUpdatesShowOnlyTheLastSelection) {
    open("one\r\ntwo\r\nthree");
    QsciScintilla& widget = control->widget();
    control->lockUpdates(true);
    EXPECT_FALSE(widget.viewport()->updatesEnabled());
    control->setSelection(5, 8);
    control->setSelection(10, 12);
    EXPECT_EQ(widget.SendScintilla(Sci::SCI_GETSELECTIONSTART), 0);
    EXPECT_EQ(control->selection(), (CharRange{10, 12}));
    control->lockUpdates(false);
    EXPECT_TRUE(widget.viewport()->updatesEnabled());
    EXPECT_EQ(widget.SendScintilla(Sci::SCI_GETSELECTIONSTART), 10);
    EXPECT_EQ(widget.SendScintilla(Sci::SCI_GETSELECTIONEND), 12);
    // The widget's own notifications of that move are no user selection.
    recorder.selectionChanges = 0;
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.selectionChanges, 0);
}

TEST_F(ScintillaAdapter, DefaultFaceAndSizeAreTheFontOfEveryStyle) {
    open("mov ax,bx");
    CharFormat red;
    red.mask = CFM_COLOR;
    red.colour = rgb(255, 0, 0);
    control->setCharFormat(0, 3, red); // a second style exists before the change
    CharFormat base = control->defaultCharFormat();
    base.heightTwips = 240; // 12 point
    base.face = "Velkor No Such Face";
    control->setDefaultCharFormat(base);
    QsciScintilla& widget = control->widget();
    const QByteArray expectedFamily =
        ScintillaTextControl::displayFamily(base.face).toUtf8(); // a fixed font stands in
    for (Pos pos : {Pos{0}, Pos{4}}) {
        const auto style = static_cast<unsigned long>(
            widget.SendScintilla(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(pos)));
        EXPECT_EQ(widget.SendScintilla(Sci::SCI_STYLEGETSIZEFRACTIONAL, style), 1200);
        char family[256] = {};
        widget.SendScintilla(Sci::SCI_STYLEGETFONT, style, static_cast<void*>(family));
        EXPECT_EQ(QByteArray(family), expectedFamily) << "position " << pos;
    }
    EXPECT_NE(control->widgetStyleAt(0), control->widgetStyleAt(4));
}
