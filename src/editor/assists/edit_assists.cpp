// The assists that follow a keystroke.
#include "editor/assists/edit_assists.h"

#include "editor/colour/colouring_engine.h"
#include "editor/symbol_scan.h"
#include "editor/undo/undo_history.h"

namespace velkor {

namespace {

bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Draws nothing and shows no selection while an assist works.
class QuietScope {
public:
    // Turns updates and the selection display off for its lifetime; the destructor turns them back
    // on in the reverse order on every return path.
    explicit QuietScope(TextControl& control) : m_control(control) {
        m_control.lockUpdates(true);
        m_control.hideSelection(true);
    }
    ~QuietScope() {
        m_control.hideSelection(false);
        m_control.lockUpdates(false);
    }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    TextControl& m_control;
};

} // namespace

// Text of the line chosen by lineIndex(-1), from its start through lineLength(-1) characters.
std::string EditAssists::caretLine() const {
    const Pos start = m_control.lineIndex(-1);
    return m_control.textRange(start, start + m_control.lineLength(-1));
}

void EditAssists::insertBlanks(int count) {
    if (count <= 0)
        return; // nothing to insert, so no record to make or refresh
    // The blanks replace any selection as an Assist edit, then the history's last record is
    // refreshed to take them in.
    m_control.replaceSelection(std::string(static_cast<std::size_t>(count), ' '),
                               EditOrigin::Assist);
    m_history.RefreshLastRecord();
}

void EditAssists::addDefinition(const std::string& keyword, const std::string& name) {
    Symbol symbol;
    // A definition is added only when there is a sink and DefinitionFromKeyword accepts the
    // keyword.
    if (m_sink != nullptr && DefinitionFromKeyword(keyword, name, symbol))
        m_sink->AddSymbol(symbol.kind, symbol.name, symbol.type);
}

void EditAssists::OnTypedBlank() {
    const TokenBookkeeping& tokens = m_engine.bookkeeping();
    QuietScope quiet(m_control);
    // With AutoSpace1 = 8 and the trimmed line "start" (5 characters), n = 8 − 5 − 1 = 2 blanks. A
    // word already too long adds nothing and leaves no pending definition.
    if (tokens.m_nTokenCount == 1 && tokens.m_nLastKind == 7) {
        // A lone plain word: a label or a name; the instruction column follows.
        std::string line = caretLine();
        while (!line.empty() && isWhite(line.back()))
            line.pop_back();
        const int w = static_cast<int>(line.size());
        const int n = m_settings.m_nAutoSpace1 - w - 1;
        if (n < 0)
            return;
        insertBlanks(n);
        m_bDefPending = true;
        m_strDefName = tokens.m_strLastWord;
    } else if (tokens.m_nTokenCount >= 1 && (tokens.m_nLastKind == 1 || tokens.m_nLastKind == 9)) {
        const int n = m_settings.m_nAutoSpace2 - static_cast<int>(tokens.m_strLastWord.size()) - 1;
        if (n < 0)
            return;
        insertBlanks(n);
        if (m_bDefPending) {
            m_bDefPending = false;
            addDefinition(tokens.m_strLastWord, m_strDefName);
        }
    }
}

void EditAssists::OnTypedColon() {
    const TokenBookkeeping& tokens = m_engine.bookkeeping();
    if (tokens.m_nPrevKind != 7 || tokens.m_nWordCount == 0)
        return;
    QuietScope quiet(m_control);
    const std::string line = caretLine();
    std::size_t colon = line.rfind(':');
    // c is the last colon's index, or 0 when there is none or it starts the line. "loop1:" with
    // AutoSpace1 = 8 gives n = 8 − 5 − 1 = 2 blanks.
    const int c = (colon == std::string::npos || colon == 0) ? 0 : static_cast<int>(colon);
    std::size_t begin = 0;
    while (begin < line.size() && line[begin] == ' ')
        ++begin;
    const std::string stripped = line.substr(begin);
    std::size_t firstEnd = begin;
    while (firstEnd < line.size() && !isWhite(line[firstEnd]) && line[firstEnd] != '\0')
        ++firstEnd;
    const std::size_t firstLength = firstEnd - begin;
    const int n = m_settings.m_nAutoSpace1 - c - 1;
    const std::string label = tokens.m_strLastWord + ":";
    // Without room to pad, the label is still recorded, but only when the line past its leading
    // blanks is one word ending in the colon.
    if (n < 0) {
        if (!stripped.empty() && stripped.back() == ':' && stripped.size() == firstLength &&
            m_sink != nullptr)
            m_sink->AddSymbol(SK_LABEL, label, 0);
        return;
    }
    insertBlanks(n);
    if (m_sink != nullptr)
        m_sink->AddSymbol(SK_LABEL, label, 0);
}

void EditAssists::OnTypedEnter() {
    // The counts are reset before the pending definition reads the last word, which the reset is
    // not shown to clear.
    m_engine.resetCounts();
    if (m_bDefPending) {
        m_bDefPending = false;
        addDefinition(m_engine.bookkeeping().m_strLastWord, m_strDefName);
    }
    // The indent on a new line is added only while colouring is idle.
    if (!m_engine.colourIdle())
        return;
    QuietScope quiet(m_control);
    // Every new line starts at the instruction column.
    insertBlanks(m_settings.m_nAutoSpace1);
}

bool EditAssists::SmartLeft() {
    // Handled only with no selection and a blank just before the caret; true tells the caller the
    // key was used.
    const CharRange sel = m_control.selection();
    if (!sel.empty() || sel.cpMin == 0 || m_control.textRange(sel.cpMin - 1, sel.cpMin) != " ")
        return false;
    smartBlankLine(false);
    return true;
}

void EditAssists::smartBlankLine(bool backspace) {
    QuietScope quiet(m_control);
    const CharRange saved = m_control.selection();
    const std::string line = caretLine();
    // A line with anything besides blanks and tabs is left alone, and the saved selection is put
    // back.
    if (line.find_first_not_of(" \t") != std::string::npos) {
        m_control.setSelection(saved.cpMin, saved.cpMax);
        return;
    }
    const int lineNumber = m_control.lineFromChar(saved.cpMin);
    const Pos lineStart = m_control.lineIndex(lineNumber);
    int previousIndent = 0;
    if (lineNumber > 0) {
        const Pos previousStart = m_control.lineIndex(lineNumber - 1);
        const std::string previous =
            m_control.textRange(previousStart, previousStart + m_control.lineLength(previousStart));
        const std::size_t indent = previous.find_first_not_of(" \t");
        previousIndent = static_cast<int>(indent == std::string::npos ? previous.size() : indent);
    }
    // Backspace counts one column more. With a previous indent of 8 and the caret at column 10,
    // backspace gives column 11, so the line becomes 8 blanks. When the indent is not below the
    // column, the line is emptied.
    const int column = static_cast<int>(saved.cpMax - lineStart) + (backspace ? 1 : 0);
    if (backspace) {
        m_control.setSelection(lineStart, lineStart + static_cast<Pos>(line.size()));
        const int keep = previousIndent < column ? previousIndent : 0;
        if (line.empty() && keep == 0)
            return; // nothing to replace
        m_control.replaceSelection(std::string(static_cast<std::size_t>(keep), ' '),
                                   EditOrigin::Assist);
        m_history.RefreshLastRecord();
    } else {
        // Left moves the caret to offset indent + 1 when the indent is below the column, and
        // otherwise to offset 1.
        const Pos target = lineStart + (previousIndent < column ? previousIndent + 1 : 1);
        m_control.setSelection(target, target);
    }
}

} // namespace velkor
