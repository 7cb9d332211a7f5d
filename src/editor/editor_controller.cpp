// The editor view's decisions, independent of any window.
#include "editor/editor_controller.h"

#include "base/source_file.h"
#include "editor/symbol_scan.h"
#include "settings/app_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace velkor {

namespace {

bool isWordByte(unsigned char c) {
    return std::isalnum(c) != 0 || c == '_' || c >= 0x80;
}

} // namespace

EditorSettings EditorSettingsFrom(const AppSettings& settings) {
    EditorSettings copy;
    copy.caseSettings.m_bCaseConst = settings.m_bCaseConst;
    copy.caseSettings.m_bCaseKeyword = settings.m_bCaseKeyword;
    copy.caseSettings.m_bCaseRegister = settings.m_bCaseRegister;
    copy.caseSettings.m_nConstUpper = settings.m_nConstUpper;
    copy.caseSettings.m_nKeywordUpper = settings.m_nKeywordUpper;
    copy.caseSettings.m_nRegisterUpper = settings.m_nRegisterUpper;
    copy.m_bUndoLimit = settings.m_bUndoLimit;
    copy.m_nUndoNum = static_cast<unsigned>(settings.m_nUndoNum);
    copy.assists.m_nAutoSpace1 = settings.m_nAutoSpace1;
    copy.assists.m_nAutoSpace2 = settings.m_nAutoSpace2;
    copy.assists.m_bAutoBack = settings.m_bAutoBack;
    copy.m_strWorkingPath = settings.m_strWorkingPath;
    return copy;
}

CharFormat BaseFormatFromFont(const FontChoice& font) {
    CharFormat base = InitialBaseCharFormat();
    base.face = font.face;
    base.heightTwips = font.pointSizeTenths * 2;
    base.colour = font.colour;
    base.effects =
        CFE_PROTECTED | (font.weight == 700 ? CFE_BOLD : 0u) | (font.italic ? CFE_ITALIC : 0u);
    return base;
}

EditorController::EditorController(TextControl& control, EditorHost& host)
    : m_control(control), m_host(host), m_engine(control, m_scheme), m_history(control),
      m_assists(control, m_history, m_engine) {
    m_scheme.Load();
    m_control.setListener(this);
}

EditorController::~EditorController() {
    m_control.setListener(nullptr);
}

void EditorController::ReloadSettings(const EditorSettings& settings) {
    m_settings = settings;
    // Where names are case-sensitive a lower-cased folder could be another folder.
    m_settings.m_strWorkingPath = PathInProgramCase(settings.m_strWorkingPath);
    m_engine.setCaseSettings(m_settings.caseSettings);
    m_history.setLimit(m_settings.m_bUndoLimit != 0, m_settings.m_nUndoNum);
    m_assists.setSettings(m_settings.assists);
}

void EditorController::OnInitialUpdate(const EditorSettings& settings) {
    ReloadSettings(settings);
    m_engine.setBaseFormat(InitialBaseCharFormat());
    m_control.setDefaultCharFormat(m_engine.baseFormat());
    m_engine.ColourRange(0, m_control.textLength());
    m_control.setSelection(0, 0);
    RefreshSymbolList();
}

void EditorController::SetBaseFormat(const CharFormat& base) {
    m_engine.setBaseFormat(base);
    m_control.setDefaultCharFormat(base);
    m_engine.RecolourAll();
}

bool EditorController::aboutToChange(const ChangeRequest& request) {
    m_history.Record(request);
    return true;
}

void EditorController::changed(EditOrigin origin) {
    // A pass's case switch is coloured by the pass itself; a loaded text is
    // coloured as a whole when the view starts.
    if (origin == EditOrigin::CaseSwitch || origin == EditOrigin::Colouring ||
        origin == EditOrigin::Load)
        return;
    const CharRange after = m_control.selection();
    const bool wasUndoable = m_history.canUndo();
    const bool wasRedoable = m_history.canRedo();
    m_history.Complete(after);
    recolourAfterChange(after);
    if (origin == EditOrigin::User)
        runAssists();
    if (wasUndoable != m_history.canUndo() || wasRedoable != m_history.canRedo())
        m_host.commandStatesChanged();
    m_host.textEdited();
}

void EditorController::recolourAfterChange(CharRange after) {
    const UndoRecord& record = m_history.workRecord();
    auto lineOfFirstOr = [&](Pos first, Pos otherwise) {
        const Pos pos = first < after.cpMin ? first : otherwise;
        m_engine.ColourLines(pos, pos);
    };
    switch (m_history.editKind()) {
    case EK_TYPE:
    case EK_REPLACE:
    case EK_PASTE:
        m_engine.ColourLines(m_history.lastStart(), after.cpMax);
        break;
    case EK_DELETE:
    case EK_BACKSPACE:
    case EK_CUT:
        m_engine.ColourLines(after.cpMin, after.cpMax);
        break;
    case EK_MOVE:
        m_engine.ColourLines(after.cpMin, after.cpMax);
        lineOfFirstOr(record.nStart, record.nEnd);
        break;
    case EK_UNDOING:
        if (record.nKind == EK_MOVE) {
            m_engine.ColourLines(record.nStart, record.nEnd);
            lineOfFirstOr(record.nAfterStart, record.nAfterEnd);
        } else {
            m_engine.ColourLines(record.nStart, after.cpMax);
        }
        break;
    case EK_REDOING:
        switch (record.nKind) {
        case EK_MOVE:
            m_engine.ColourLines(record.nAfterStart, record.nAfterEnd);
            lineOfFirstOr(record.nStart, record.nEnd);
            break;
        case EK_DELETE:
        case EK_BACKSPACE:
        case EK_CUT:
            m_engine.ColourLines(after.cpMin, after.cpMax);
            break;
        default:
            m_engine.ColourLines(record.nStart, after.cpMax);
            break;
        }
        break;
    default:
        break;
    }
}

void EditorController::runAssists() {
    m_assists.setSymbolSink(m_host.navigationTree());
    const int kind = m_history.editKind();
    const std::string& typed = m_history.typed();
    if (kind == EK_TYPE || kind == EK_REPLACE) {
        if (typed == " " && m_engine.colourIdle())
            m_assists.OnTypedBlank();
        else if (typed == ":" && m_engine.colourIdle())
            m_assists.OnTypedColon();
        else if (typed == "\r" || typed == "\n")
            m_assists.OnTypedEnter();
    } else if (kind == EK_BACKSPACE && m_history.removed() == " " &&
               m_settings.assists.m_bAutoBack != 0) {
        m_assists.SmartBackspace();
    }
}

void EditorController::selectionChanged() {
    const CharRange sel = m_control.selection();
    const int line = m_control.lineFromChar(sel.cpMin);
    const Pos lineStart = m_control.lineIndex(line);
    m_host.setStatusPane(3, "Min = " + std::to_string(sel.cpMin));
    m_host.setStatusPane(4, "Max = " + std::to_string(sel.cpMax));
    m_host.setStatusPane(1, "Line = " + std::to_string(line));
    m_host.setStatusPane(2, "Column = " + std::to_string(sel.cpMax - lineStart));
}

void EditorController::Undo() {
    if (!m_history.canUndo())
        return;
    m_history.Undo();
    m_host.commandStatesChanged();
}

void EditorController::Redo() {
    if (!m_history.canRedo())
        return;
    m_history.Redo();
    m_host.commandStatesChanged();
}

void EditorController::RefreshSymbolList() {
    SymbolSink* tree = m_host.navigationTree();
    if (tree == nullptr)
        return;
    tree->ResetSymbols();
    for (const Symbol& symbol : ScanSymbols(m_control))
        tree->AddSymbol(symbol.kind, symbol.name, symbol.type);
    tree->ExpandGroups(0);
}

void EditorController::SelectSourceLine(const std::string& column0) {
    if (column0.empty())
        return;
    const std::size_t open = column0.rfind('(');
    const std::size_t close = column0.rfind(')');
    const long a = open == std::string::npos ? -1 : static_cast<long>(open);
    const long b = close == std::string::npos ? -1 : static_cast<long>(close);
    const long count = b - a - 1;
    const std::string digits =
        count > 0 ? column0.substr(static_cast<std::size_t>(a + 1), static_cast<std::size_t>(count))
                  : std::string();
    SelectLine(std::atoi(digits.c_str()) - 1);
}

void EditorController::SelectLine(int line) {
    // -1 stands for the caret's line; a line that does not exist selects nothing.
    if (line < -1)
        return;
    const Pos start = m_control.lineIndex(line);
    if (start < 0)
        return;
    m_control.setSelection(start, start);
    m_control.setSelection(start, start + m_control.lineLength(-1));
}

void EditorController::GoToDefinition(const std::string& symbol, SymbolSink& tree) {
    if (symbol.empty()) {
        tree.DeleteSelectedSymbol();
        return;
    }
    const std::string text = m_control.text();
    const auto boundaryBefore = [&](std::size_t at) {
        return at == 0 || !isWordByte(static_cast<unsigned char>(symbol.front())) ||
               !isWordByte(static_cast<unsigned char>(text[at - 1]));
    };
    const auto boundaryAfter = [&](std::size_t end) {
        return end >= text.size() || !isWordByte(static_cast<unsigned char>(symbol.back())) ||
               !isWordByte(static_cast<unsigned char>(text[end]));
    };
    // Case-sensitive, whole-word; only a match that begins its line after
    // white space counts, which is where definitions stand.
    for (std::size_t at = text.find(symbol); at != std::string::npos;
         at = text.find(symbol, at + 1)) {
        const std::size_t end = at + symbol.size();
        if (!boundaryBefore(at) || !boundaryAfter(end))
            continue;
        const Pos lineStart = m_control.lineIndex(m_control.lineFromChar(static_cast<Pos>(at)));
        bool firstWord = true;
        for (Pos i = lineStart; i < static_cast<Pos>(at); ++i) {
            const char c = text[static_cast<std::size_t>(i)];
            if (c != ' ' && c != '\t') {
                firstWord = false;
                break;
            }
        }
        if (firstWord) {
            m_control.setSelection(static_cast<Pos>(at), static_cast<Pos>(end));
            return;
        }
    }
    tree.DeleteSelectedSymbol();
}

void EditorController::OnHelp() {
    const std::string selected = m_control.selectedText();
    if (!selected.empty())
        m_host.showMessage(selected);
}

} // namespace velkor
