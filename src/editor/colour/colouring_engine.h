// ColouringEngine: gives every token of a range of the text the format of its
// colour class and everything else the view's base format, switching the case
// of listed words on the way. It reads the range from the TextControl, scans
// it, and applies formats back range by range. The owner (the editor view)
// sets the base format and the case settings; the pass's edits carry the
// origins Colouring (formats) and CaseSwitch (case switches).
#pragma once

#include "editor/colour/colour_scheme.h"
#include "editor/lexer/scanner.h"
#include "editor/text_control.h"

#include <array>
#include <string>

namespace velkor {

// The view's copies of the six case-switching settings (defaults as stored).
struct CaseSettings {
    int m_bCaseConst = 1;    // switch instruction words
    int m_bCaseKeyword = 1;  // switch directive words and %OUT
    int m_bCaseRegister = 1; // switch register and operator words
    int m_nConstUpper = 0;   // 0: to upper case, otherwise to lower case
    int m_nKeywordUpper = 0;
    int m_nRegisterUpper = 0;
};

// What the most recent passes saw; the edit assists read it after a keystroke.
struct TokenBookkeeping {
    int m_nTokenCount = 0;     // tokens of the most recent pass
    int m_nWordCount = 0;      // words of classes 1, 2, 7, 9 since the assists last reset it
    int m_nLastKind = 0;       // class of the last token if a word of class 1, 2, 7 or 9, else 0
    int m_nPrevKind = 0;       // m_nLastKind before the last token
    std::string m_strLastWord; // last word of class 1, 2, 7 or 9, as the text now shows it
    std::string m_strPrevWord;
};

// A new view's base format: black, neither bold nor italic, protected,
// Fixedsys at 10 point, default character set.
CharFormat InitialBaseCharFormat();

class ColouringEngine {
public:
    ColouringEngine(TextControl& control, const ColourScheme& scheme);

    void setBaseFormat(const CharFormat& base) { m_cfBase = base; }
    const CharFormat& baseFormat() const { return m_cfBase; }
    void setCaseSettings(const CaseSettings& settings) { m_caseSettings = settings; }
    const CaseSettings& caseSettings() const { return m_caseSettings; }

    // One pass over [start, end); nothing when start is not less than end.
    void ColourRange(Pos start, Pos end);
    // From the start of the line holding `from` to the end (before its break)
    // of the line holding `to`.
    void ColourLines(Pos from, Pos to);
    // The whole text; the first visible line and the selection are kept.
    void RecolourAll();

    // No pass is running.
    bool colourIdle() const { return m_passDepth == 0; }

    const TokenBookkeeping& bookkeeping() const { return m_bookkeeping; }
    // After Enter the assists start counting the words of the new line afresh.
    void resetCounts() {
        m_bookkeeping.m_nWordCount = 0;
        m_bookkeeping.m_nTokenCount = 0;
    }

private:
    class PassScope;

    void switchCase(Pos begin, TokenKind kind, std::string& word);
    void record(TokenKind kind, const std::string& word);
    void baseRun(Pos p, Pos q);
    void classRun(Pos p, Pos q, const CharFormat& classFormat);

    TextControl& m_control;
    const ColourScheme& m_scheme;
    CharFormat m_cfBase;
    CaseSettings m_caseSettings;
    TokenBookkeeping m_bookkeeping;
    int m_passDepth = 0; // passes running, the outermost one included

    // The class formats of the current pass, indexed by token class code.
    std::array<CharFormat, 10> m_classFormats;
};

} // namespace velkor
