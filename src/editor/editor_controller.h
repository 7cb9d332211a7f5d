// EditorController: everything the editor view decides, on a TextControl. It
// listens to the control (records undo on "about to change"; completes the
// record, recolours the touched lines and, after the user's edits, runs the
// assists on "changed"; reports the selection on "selection changed"); the
// origin of each change tells which of these apply. It carries the view's
// commands: undo, redo, recolour, symbol list, jumps, settings refresh, base
// font, help key. Window effects go through EditorHost.
#pragma once

#include "editor/assists/edit_assists.h"
#include "editor/colour/colour_scheme.h"
#include "editor/colour/colouring_engine.h"
#include "editor/text_control.h"
#include "editor/undo/undo_history.h"

#include <optional>
#include <string>

namespace velkor {

class SymbolSink;

// What the view shows outside its own window.
class EditorHost {
public:
    virtual ~EditorHost() = default;
    // Status-bar panes: 1 line, 2 column, 3 selection start, 4 selection end.
    virtual void setStatusPane(int pane, const std::string& text) = 0;
    // The navigation tree; null when the view has no main frame above it.
    virtual SymbolSink* navigationTree() = 0;
    // A message box owned by the view, with the default caption and OK.
    virtual void showMessage(const std::string& text) = 0;
    // Undo or redo may have changed their enabled state.
    virtual void commandStatesChanged() {}
    // The text was changed by the user, undo, redo or an assist (not by colouring).
    virtual void textEdited() {}
};

// The view's copies of the editing settings.
struct EditorSettings {
    CaseSettings caseSettings;
    int m_bUndoLimit = 1;
    unsigned m_nUndoNum = 100;
    AssistSettings assists;
    std::string m_strWorkingPath; // lower-cased when copied in
};

struct AppSettings;

// The view's copies of the main window's settings (message 1137).
EditorSettings EditorSettingsFrom(const AppSettings& settings);

// A font as the font dialog answers it.
struct FontChoice {
    std::string face;
    int pointSizeTenths = 100;
    int weight = 400;
    bool italic = false;
    ColourRef colour = 0;
};

// The base format for a chosen font: bold exactly at weight 700.
CharFormat BaseFormatFromFont(const FontChoice& font);

class EditorController final : public TextControlListener {
public:
    EditorController(TextControl& control, EditorHost& host);
    ~EditorController() override;
    EditorController(const EditorController&) = delete;
    EditorController& operator=(const EditorController&) = delete;

    // After the document has put its text in: settings, base format, a full
    // colouring pass, caret to the start, symbol list.
    void OnInitialUpdate(const EditorSettings& settings);
    // Message 1137: take the settings again.
    void ReloadSettings(const EditorSettings& settings);
    const EditorSettings& settings() const { return m_settings; }

    // TextControlListener
    bool aboutToChange(const ChangeRequest& request) override;
    void changed(EditOrigin origin) override;
    void selectionChanged() override;

    void Undo();
    void Redo();
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }
    // Kind of the latest edit; 0 while the text was never edited.
    int editKind() const { return m_history.editKind(); }

    void RecolourAll() { m_engine.RecolourAll(); }
    void RefreshSymbolList();
    // Message 1135: select the line named by an Output row's first column.
    void SelectSourceLine(const std::string& column0);
    // Selects a whole line (0-based; -1 the caret's), its line break excluded.
    void SelectLine(int line);
    // Message 1136: select the definition of a symbol, or ask the tree to drop it.
    void GoToDefinition(const std::string& symbol, SymbolSink& tree);
    // Left arrow, before the control moves the caret.
    void OnKeyLeft() { m_assists.SmartLeft(); }
    // Help key: the selected text, shown when there is any.
    void OnHelp();
    void SetBaseFormat(const CharFormat& base);

    ColourScheme& colourScheme() { return m_scheme; }
    ColouringEngine& engine() { return m_engine; }
    const UndoHistory& history() const { return m_history; }
    EditAssists& assists() { return m_assists; }

private:
    void recolourAfterChange(CharRange after);
    void runAssists();

    TextControl& m_control;
    EditorHost& m_host;
    ColourScheme m_scheme;
    ColouringEngine m_engine;
    UndoHistory m_history;
    EditAssists m_assists;
    EditorSettings m_settings;
};

} // namespace velkor
