// CBrannockView: the editor view of one source document, a widget over a
// ScintillaTextControl and an EditorController. It forwards input and commands
// to the controller and turns the controller's host calls into Qt signals.
// Call order for a document: insertLoadedText() (opening only), then
// OnInitialUpdate(); afterwards the slots below serve menus and messages.
#pragma once

#include "editor/editor_controller.h"
#include "editor/source_marks.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QsciPrinter;
class QsciScintilla;

namespace velkor {

class ScintillaTextControl;
class SymbolSink;
class CBrannockView final : public QWidget {
    Q_OBJECT

public:
    // Command numbers of context menu 163 (the same commands as the Edit menu).
    static constexpr int kContextMenuId = 163;
    enum Command : int {
        ID_EDIT_COPY = 57634,
        ID_EDIT_CUT = 57635,
        ID_EDIT_PASTE = 57637,
        ID_EDIT_SELECT_ALL = 57642,
        ID_EDIT_UNDO = 57643,
        ID_EDIT_REDO = 57644,
    };

    explicit CBrannockView(QWidget* parent = nullptr);
    ~CBrannockView() override;

    // ---- Document side --------------------------------------------------
    // Puts a file's bytes (GBK, CR LF) into the still empty view: no undo
    // record, no colouring; OnInitialUpdate follows.
    void insertLoadedText(const std::string& bytes);
    // Settings, base format, full colouring, caret to 0, symbol list.
    void OnInitialUpdate(const EditorSettings& settings);
    // The whole text as the file holds it (GBK bytes, CR LF).
    std::string text() const;
    // m_nEditKind: 0 until the first edit, never 0 again; the save question asks it.
    int editKind() const { return m_controller->editKind(); }
    // m_strBuildName, computed by the document (SetBuildName in src/app).
    const std::string& buildName() const { return m_strBuildName; }
    void setBuildName(std::string name) { m_strBuildName = std::move(name); }

    // ---- Surroundings ---------------------------------------------------
    // The navigation tree the symbol list goes to; null when there is no main frame.
    void setNavigationTree(SymbolSink* tree) { m_navigationTree = tree; }
    // Shows a message owned by the view (default: a QMessageBox); tests replace it.
    void setMessagePresenter(std::function<void(const QString&)> present);

    bool canUndo() const { return m_controller->canUndo(); }
    bool canRedo() const { return m_controller->canRedo(); }
    bool hasSelection() const;

    EditorController& controller() { return *m_controller; }
    ScintillaTextControl& textControl() { return *m_control; }
    QsciScintilla& editorWidget();

    // ---- Messages of the latest assembly ---------------------------------
    // Shows a message on its line: a symbol in the margin, a wavy line under
    // the text, the message under the line. `id` names it afterwards. The
    // marks move with their lines while the text is edited.
    void addSourceMark(int id, const SourceMark& mark);
    void clearSourceMarks();
    // The line a mark is on now; nothing when this view does not hold it.
    std::optional<int> sourceMarkLine(int id) const;
    // Selects the line of a mark; false when this view does not hold it.
    bool goToSourceMark(int id);
    // The message shown under a line (empty without one).
    QString sourceMarkText(int line) const;

    // ---- The debugging mode's marks --------------------------------------
    // Breakpoints are red dots in a margin of their own (shown by
    // showDebugMargin() or the first breakpoint), set by a click there or by
    // toggleBreakpoint(); they move with their lines as the text is edited and
    // stay while the view is open. Lines are 0-based. A disabled breakpoint is
    // a hollow dot; breakpointLines() holds it too.
    void showDebugMargin(bool shown);
    // True when the line has a breakpoint afterwards.
    bool toggleBreakpoint(int line);
    std::vector<int> breakpointLines() const;
    std::vector<int> disabledBreakpointLines() const;
    void setBreakpointLines(const std::vector<int>& lines, const std::vector<int>& disabled = {});
    // The line the program stands on: an arrow in the margin and the line
    // highlighted, scrolled into view; nothing clears both.
    void setDebugLine(std::optional<int> line);
    std::optional<int> debugLine() const;

    // The search the find dialog runs, also for programmatic use: findNext()
    // selects the next match; replaceOnce() replaces the selection when it is a
    // match and finds the next; replaceAll() answers how many it replaced.
    void setFindText(const QString& text, bool matchCase = false, bool wholeWord = false);
    bool runFind(bool forward);
    bool replaceOnce(const std::string& replacement);
    int replaceAll(const std::string& replacement);

public slots:
    // Edit commands (also context menu 163).
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void selectAll();
    void find();              // 57636
    void findNext();          // 57640
    void replace();           // 57641
    void print();             // 57607
    void printPreview();      // 57609
    void printSetup();        // 57606
    void recolourAll();       // 32775
    void refreshSymbolList(); // 32803
    void chooseBaseFont();    // 32774
    // Message 1135: the clicked Output row's first column.
    void selectSourceLine(const QString& column0);
    // Message 1136: a symbol double-clicked in the tree, which drops it when not found.
    void goToDefinition(const QString& symbol, velkor::SymbolSink* tree);
    // Message 1137: take the settings copies again.
    void reloadSettings(const velkor::EditorSettings& settings);

signals:
    // Status-bar pane (1 line, 2 column, 3 selection start, 4 selection end).
    void statusPaneChanged(int pane, const QString& text);
    void undoRedoStateChanged(bool canUndo, bool canRedo);
    // The text was edited (typing, a command, undo, redo; not the colouring).
    void textEdited();
    // A breakpoint was set or cleared by a click in the margin or toggleBreakpoint().
    void breakpointsChanged();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Host;
    class FindDialog;

    bool handleKey(QKeyEvent* event);
    void showMarkMargin();
    std::vector<int> markedLines(long mask) const;
    void revealNoteBelow(int line);
    QsciPrinter& printer();

    std::unique_ptr<ScintillaTextControl> m_control;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<EditorController> m_controller;
    std::unique_ptr<QsciPrinter> m_printer;
    FindDialog* m_findDialog = nullptr;
    SymbolSink* m_navigationTree = nullptr;
    std::function<void(const QString&)> m_presentMessage;
    std::string m_strBuildName;
    struct ShownMark {
        int id;
        int handle; // the widget's marker, which moves with its line
    };
    std::vector<ShownMark> m_shownMarks;
    int m_debugArrowHandle = -1;
    bool m_debugMarkersDefined = false;
    int m_annotationStyles = -1; // the first of the two message styles, once allocated
    QString m_findText;
    bool m_findMatchCase = false;
    bool m_findWholeWord = false;
};

} // namespace velkor
