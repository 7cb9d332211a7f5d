// The editor view on the real widget against the editor on the in-memory
// control: the same keystrokes give the same text, formats, history and status
// texts; the view's own keys and messages reach the controller.
#include "editor/memory_text_control.h"
#include "editor/widgets/editor_view.h"
#include "navigation/navigation_model.h"
#include "settings/registry_key.h"
#include "widget_checks.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <map>
#include <variant>

using namespace velkor;
using namespace velkor::testing;

namespace {

// Unlike FakeHost, this host always offers a tree and discards messages. Only its status panes are
// compared, against the view's.
struct RecordingHost : EditorHost {
    std::map<int, std::string> panes;
    NavigationModel tree;
    void setStatusPane(int pane, const std::string& text) override { panes[pane] = text; }
    SymbolSink* navigationTree() override { return &tree; }
    void showMessage(const std::string&) override {}
};

// One keystroke of a script: a character, or a named key.
enum class Key { Enter, Backspace, Delete, Left, Undo, Redo };
using Stroke = std::variant<char, Key>;

// Two editors run side by side: a MemoryTextControl with an EditorController, and CBrannockView on
// the real widget, both using one temporary settings store. Each test opens both on the same text,
// feeds both the same strokes, and then requires matching state.
class ViewAgainstMemory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_store.isValid());
        CRegistryKey::setStoreFile(m_store.filePath("settings.ini").toStdString());
    }
    void TearDown() override {
        // The controller holds a reference to memory and goes first. memory, declared earlier, is
        // destroyed later. The view is also gone before the default store returns.
        memoryController.reset();
        view.reset();
        CRegistryKey::useDefaultStore();
    }

    void open(const std::string& text, const EditorSettings& settings = {}) {
        // Loaded as the view loads it: inserted before anyone listens.
        memory = std::make_unique<MemoryTextControl>();
        memory->replaceSelection(text);
        memoryController = std::make_unique<EditorController>(*memory, memoryHost);
        memoryController->OnInitialUpdate(settings);

        view = std::make_unique<CBrannockView>();
        // The tree and the status signal are hooked up before OnInitialUpdate, so the view's pane
        // texts are recorded from the start, as memoryHost records the controller's.
        view->setNavigationTree(&viewTree);
        QObject::connect(view.get(), &CBrannockView::statusPaneChanged,
                         [this](int pane, const QString& paneText) {
                             viewPanes[pane] = paneText.toStdString();
                         });
        view->insertLoadedText(text);
        view->OnInitialUpdate(settings);
        // Showing the view at a real size gives expectWidgetShowsText a laid-out widget to check.
        view->resize(640, 400);
        view->show();
    }

    // Memory: the control's inputs; view: real key events on the widget.
    void play(const std::vector<Stroke>& script) {
        QWidget* target = &view->editorWidget();
        for (const Stroke& stroke : script) {
            if (const char* c = std::get_if<char>(&stroke)) {
                memory->typeText(std::string(1, *c));
                QTest::keyClick(target, *c);
                continue;
            }
            switch (std::get<Key>(stroke)) {
            case Key::Enter:
                memory->pressEnter();
                QTest::keyClick(target, Qt::Key_Return);
                break;
            case Key::Backspace:
                memory->pressBackspace();
                QTest::keyClick(target, Qt::Key_Backspace);
                break;
            case Key::Delete:
                memory->pressDelete();
                QTest::keyClick(target, Qt::Key_Delete);
                break;
            // On the memory side the controller's OnKeyLeft runs, then the test moves the caret
            // itself to the start of the character before it. The view just gets a real Left key.
            case Key::Left: {
                memoryController->OnKeyLeft();
                const Pos caret = memory->selection().cpMax;
                memory->setSelection(memory->charStartBefore(caret),
                                     memory->charStartBefore(caret));
                QTest::keyClick(target, Qt::Key_Left);
                break;
            }
            // The memory side undoes and redoes through its controller; the widget gets Ctrl+Z and
            // Ctrl+Y.
            case Key::Undo:
                memoryController->Undo();
                QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
                break;
            case Key::Redo:
                memoryController->Redo();
                QTest::keyClick(target, Qt::Key_Y, Qt::ControlModifier);
                break;
            }
        }
    }

    // Turns each byte of text into a character stroke.
    static std::vector<Stroke> typed(const std::string& text) { return {text.begin(), text.end()}; }

    // Compares the text first with ASSERT, because the per-position loop assumes equal lengths. It
    // then compares the selection, each byte's colour, and the effect bits within kStyleEffects.
    // Finally it checks the edit kind, undo and redo availability, every status pane, and that the
    // widget displays the text.
    void expectSameEditor() {
        TextControl& shown = view->textControl();
        ASSERT_EQ(shown.text(), memory->text());
        EXPECT_EQ(shown.selection(), memory->selection());
        for (Pos pos = 0; pos < memory->textLength(); ++pos) {
            const CharFormat a = shown.charFormat(pos, pos + 1);
            const CharFormat b = memory->charFormat(pos, pos + 1);
            ASSERT_EQ(a.colour, b.colour) << "position " << pos;
            ASSERT_EQ(a.effects & kStyleEffects, b.effects & kStyleEffects) << "position " << pos;
        }
        EXPECT_EQ(view->editKind(), memoryController->editKind());
        EXPECT_EQ(view->canUndo(), memoryController->canUndo());
        EXPECT_EQ(view->canRedo(), memoryController->canRedo());
        EXPECT_EQ(viewPanes, memoryHost.panes);
        expectWidgetShowsText(shown);
    }

    QTemporaryDir m_store;
    RecordingHost memoryHost;
    std::unique_ptr<MemoryTextControl> memory;
    std::unique_ptr<EditorController> memoryController;
    NavigationModel viewTree;
    std::map<int, std::string> viewPanes;
    std::unique_ptr<CBrannockView> view;
};

// A comment line with non-ASCII bytes, then a data segment with one db variable.
const std::string kSource = "; \xb2\xe2\xca\xd4 test\r\n"
                            "data_seg segment\r\n"
                            "msg db 'hi$'\r\n"
                            "data_seg ends\r\n";

} // namespace

// Loading leaves the edit kind at 0, and the tree's Variables group holds the single db line.
TEST_F(ViewAgainstMemory, OpeningColoursAsTheMemoryEditorDoes) {
    open(kSource);
    expectSameEditor();
    EXPECT_EQ(view->editKind(), 0); // loading is no edit
    EXPECT_EQ(viewTree.groups()[NavigationModel::Variables].items.size(), 1u);
}

// The two carets are independent, so each is put at the end separately. The script types a label,
// presses Enter, types an instruction, fixes its last character, presses Enter, undoes twice,
// redoes once, moves left and deletes.
TEST_F(ViewAgainstMemory, TypingEnterBackspaceAndUndoGiveTheSameTextAndFormats) {
    open(kSource);
    view->textControl().setSelection(memory->textLength(), memory->textLength());
    memory->setSelection(memory->textLength(), memory->textLength());
    std::vector<Stroke> script = typed("start:");
    script.push_back(Key::Enter);
    for (Stroke s : typed("mov ax,bx"))
        script.push_back(s);
    script.insert(script.end(), {Key::Backspace, 'x', Key::Enter, Key::Undo, Key::Undo, Key::Redo,
                                 Key::Left, Key::Delete});
    play(script);
    expectSameEditor();
    EXPECT_NE(view->editKind(), 0);
}

// The ';' typed first makes the rest a comment. The memory side gets two bytes directly, and the
// widget gets a committed character through a QInputMethodEvent, as an input method delivers it.
// expectSameEditor then requires the view to store that commit as the same bytes, in comment
// colour.
TEST_F(ViewAgainstMemory, ChineseTypedThroughTheInputMethodIsColouredAsComment) {
    open("mov ax,bx ");
    const Pos end = memory->textLength();
    memory->setSelection(end, end);
    view->textControl().setSelection(end, end);
    play(typed(";"));
    memory->typeText("\xd6\xd0");
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中"));
    QCoreApplication::sendEvent(&view->editorWidget(), &commit);
    expectSameEditor();
}

// Here the view is used alone, with a message presenter that collects what it would show.
TEST(EditorView, MessagesAndHelpKeyReachTheController) {
    QTemporaryDir store;
    CRegistryKey::setStoreFile(store.filePath("settings.ini").toStdString());
    {
        CBrannockView view;
        std::vector<QString> messages;
        view.setMessagePresenter([&](const QString& text) { messages.push_back(text); });
        view.insertLoadedText("start:\r\n  jmp start\r\nstart: nop\r\nend");
        view.OnInitialUpdate({});
        view.selectSourceLine(QStringLiteral("x.asm(3): error A2000"));
        EXPECT_EQ(view.textControl().selectedText(), "start: NOP");

        NavigationModel tree;
        // Selects 0..5, the first line's "start" without its colon.
        view.goToDefinition(QStringLiteral("start"), &tree);
        EXPECT_EQ(view.textControl().selection(), (CharRange{0, 5}));

        // F1 with "start" selected shows exactly that text.
        QTest::keyClick(&view.editorWidget(), Qt::Key_F1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], QStringLiteral("start"));

        view.textControl().setSelection(0, 0);
        QTest::keyClick(&view.editorWidget(), Qt::Key_F1);
        EXPECT_EQ(messages.size(), 1u); // nothing selected: no message
    }
    CRegistryKey::useDefaultStore();
}

// Messages on one line stand one under the other; the marks move with their
// lines when Enter splits the text above, and leave nothing when cleared.
TEST(EditorView, SourceMarksShareALineMoveWithItAndClearCompletely) {
    QTemporaryDir store;
    CRegistryKey::setStoreFile(store.filePath("settings.ini").toStdString());
    {
        using Sci = QsciScintillaBase;
        CBrannockView view;
        view.insertLoadedText("; \xd6\xd0\xce\xc4\r\n  mov ax,bx\r\n  int 21h\r\nend");
        view.OnInitialUpdate({});
        view.resize(500, 300);
        view.show();
        QsciScintilla& w = view.editorWidget();
        const auto marker = [&w](int line) { return w.SendScintilla(Sci::SCI_MARKERGET, line); };
        view.addSourceMark(0, {"", 1, MarkSeverity::Warning, "warning A4001: extra", 2});
        view.addSourceMark(1, {"", 1, MarkSeverity::Error, "error A2010: syntax", 3});
        view.addSourceMark(2, {"", 2, MarkSeverity::Warning, "warning A4001: more", 4});
        view.addSourceMark(3, {"", 9, MarkSeverity::Error, "error A2010: past the end", 5});
        EXPECT_EQ(view.sourceMarkText(1),
                  QStringLiteral("warning A4001: extra\nerror A2010: syntax"));
        EXPECT_EQ(view.sourceMarkText(2), QStringLiteral("warning A4001: more"));
        EXPECT_NE(w.SendScintilla(Sci::SCI_ANNOTATIONGETSTYLE, 1),
                  w.SendScintilla(Sci::SCI_ANNOTATIONGETSTYLE, 2))
            << "a line with an error shows as an error";
        EXPECT_NE(marker(1), marker(2)) << "errors and warnings have their own symbols";
        EXPECT_EQ(view.sourceMarkLine(3), std::nullopt) << "no line 10";
        // Margin 1 gains a width once marks exist, and drops back to 0 after clearing.
        EXPECT_GT(w.SendScintilla(Sci::SCI_GETMARGINWIDTHN, 1), 0);

        // Enter at the end of the Chinese comment.
        view.textControl().setSelection(6, 6);
        QTest::keyClick(&w, Qt::Key_Return);
        EXPECT_EQ(view.sourceMarkLine(1), 2);
        EXPECT_EQ(view.sourceMarkLine(2), 3);
        EXPECT_TRUE(view.goToSourceMark(2));
        EXPECT_EQ(view.textControl().selectedText(), "  INT 21h");

        view.clearSourceMarks();
        for (int line = 0; line < 5; ++line) {
            EXPECT_EQ(marker(line), 0) << line;
            EXPECT_TRUE(view.sourceMarkText(line).isEmpty()) << line;
        }
        // Clearing also leaves no indicator at position 12.
        EXPECT_EQ(w.SendScintilla(Sci::SCI_INDICATORALLONFOR, 12UL), 0);
        EXPECT_EQ(view.sourceMarkLine(1), std::nullopt);
        EXPECT_EQ(w.SendScintilla(Sci::SCI_GETMARGINWIDTHN, 1), 0);
    }
    CRegistryKey::useDefaultStore();
}

// Going to a message brings its line on screen with the whole message under
// it, whether the view scrolls down to the line or back up to it.
TEST(EditorView, GoingToAMarkShowsTheLineAndTheMessageUnderIt) {
    QTemporaryDir store;
    CRegistryKey::setStoreFile(store.filePath("settings.ini").toStdString());
    {
        using Sci = QsciScintillaBase;
        CBrannockView view;
        std::string text;
        for (int line = 0; line < 80; ++line)
            text += "  nop\r\n";
        view.insertLoadedText(text);
        view.OnInitialUpdate({});
        view.resize(500, 300);
        view.show();
        QsciScintilla& w = view.editorWidget();
        view.addSourceMark(0, {"", 40, MarkSeverity::Warning, "warning A4001: one", 2});
        view.addSourceMark(1, {"", 40, MarkSeverity::Error, "error A2010: two", 3});
        view.addSourceMark(2, {"", 5, MarkSeverity::Error, "error A2009: three", 4});
        view.addSourceMark(3, {"", 78, MarkSeverity::Error, "error A2009: last", 5});
        // More than four visible lines leaves room for a line and its messages. Fewer than 40
        // means going to a mark must scroll.
        const long onScreen = w.SendScintilla(Sci::SCI_LINESONSCREEN);
        ASSERT_GT(onScreen, 4);
        ASSERT_LT(onScreen, 40) << "the view must be shorter than the text";

        struct Case {
            int id;
            int line;
            long firstShown; // the first display line before going there
        };
        for (const Case& c : {Case{1, 40, 0}, Case{3, 78, 0}, Case{2, 5, 60}}) {
            w.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, c.firstShown);
            ASSERT_TRUE(view.goToSourceMark(c.id));
            const long first = w.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
            const long shown = w.SendScintilla(Sci::SCI_VISIBLEFROMDOCLINE, c.line);
            const long noteRows = w.SendScintilla(Sci::SCI_ANNOTATIONGETLINES, c.line);
            EXPECT_GT(noteRows, 0) << c.line;
            EXPECT_GE(shown, first) << c.line;
            EXPECT_LT(shown + noteRows, first + onScreen) << "message of line " << c.line;
        }
    }
    CRegistryKey::useDefaultStore();
}

TEST(EditorView, FindAndReplaceGoThroughTheSemantics) {
    QTemporaryDir store;
    CRegistryKey::setStoreFile(store.filePath("settings.ini").toStdString());
    {
        CBrannockView view;
        int notFound = 0;
        view.setMessagePresenter([&](const QString&) { ++notFound; });
        view.insertLoadedText("; ax bx ax\r\n; AX");
        EditorSettings settings;
        settings.caseSettings.m_bCaseRegister = 0;
        view.OnInitialUpdate(settings);
        view.setFindText(QStringLiteral("ax"), false, true);
        EXPECT_TRUE(view.runFind(true));
        EXPECT_EQ(view.textControl().selection(), (CharRange{2, 4}));
        EXPECT_TRUE(view.replaceOnce("cx"));
        EXPECT_EQ(view.textControl().selection(), (CharRange{8, 10}));
        EXPECT_EQ(view.replaceAll("dx"), 2);
        EXPECT_EQ(view.text(), "; cx bx dx\r\n; dx");
        EXPECT_FALSE(view.runFind(true));
        EXPECT_EQ(notFound, 1);
        EXPECT_TRUE(view.canUndo()); // replacements are edits like any other
    }
    CRegistryKey::useDefaultStore();
}

TEST(EditorView, RightClickShowsContextMenu163WithEditCommandStates) {
    QTemporaryDir store;
    CRegistryKey::setStoreFile(store.filePath("settings.ini").toStdString());
    {
        CBrannockView view;
        view.insertLoadedText("nop");
        view.OnInitialUpdate({});
        view.resize(400, 300);
        view.show();
        // Selecting 0..2 enables cut and copy, the emptied clipboard disables paste, and with no
        // edit yet undo and redo are off.
        view.textControl().setSelection(0, 2);
        QGuiApplication::clipboard()->clear();
        std::vector<std::pair<QString, bool>> items;
        // The menu runs its own loop: read it, then close it.
        QTimer::singleShot(0, [&] {
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr);
            for (QAction* action : popup->actions())
                if (!action->isSeparator())
                    items.emplace_back(action->text(), action->isEnabled());
            popup->close();
        });
        QWidget* viewport = view.editorWidget().viewport();
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                viewport->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(viewport, &click);
        const std::vector<std::pair<QString, bool>> expected = {
            {QStringLiteral("剪切(&T)\tCtrl+X"), true},
            {QStringLiteral("复制(&C)\tCtrl+C"), true},
            {QStringLiteral("粘贴(&P)\tCtrl+V"), false},
            {QStringLiteral("撤消(&U)\tCtrl+Z"), false},
            {QStringLiteral("重做(&R)\tCtrl+Y"), false},
            {QStringLiteral("全选(&L)\tCtrl+A"), true}};
        EXPECT_EQ(items, expected);
    }
    CRegistryKey::useDefaultStore();
}
