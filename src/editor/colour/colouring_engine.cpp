// The colouring pass: read the range, cut it into tokens, give each token its
// class format and the gaps before tokens the base format, switching the case
// of listed words. Runs that already carry the wanted format are left alone,
// so retyping inside a line changes few formats.
#include "editor/colour/colouring_engine.h"

#include <algorithm>

namespace velkor {

namespace {

constexpr std::uint32_t kRunMask = CFM_COLOR | CFM_BOLD | CFM_ITALIC;

bool isBookkeptWord(TokenKind kind) {
    return kind == kDirectiveToken || kind == kRegisterToken || kind == kPlainWordToken ||
           kind == kInstructionToken;
}

// True when `current`, the format answered for a range, shows `colour` and the
// `effectMask` bits of `effects` uniformly over it.
bool uniformlyShows(const CharFormat& current, ColourRef colour, std::uint32_t effects,
                    std::uint32_t effectMask) {
    const std::uint32_t needed = CFM_COLOR | effectMask; // effect bits double as mask bits
    return (current.mask & needed) == needed && current.colour == colour &&
           (current.effects & effectMask) == (effects & effectMask);
}

// Puts an ASCII word into upper or lower case; true when that changed it.
bool toCase(std::string& word, bool upper) {
    bool changed = false;
    for (char& c : word) {
        const char converted = upper ? ((c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c)
                                     : ((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
        changed |= converted != c;
        c = converted;
    }
    return changed;
}

} // namespace

CharFormat InitialBaseCharFormat() {
    CharFormat base;
    base.mask =
        CFM_BOLD | CFM_ITALIC | CFM_PROTECTED | CFM_CHARSET | CFM_FACE | CFM_COLOR | CFM_SIZE;
    base.effects = CFE_PROTECTED;
    base.colour = rgb(0, 0, 0);
    base.heightTwips = 200;
    base.charSet = DEFAULT_CHARSET;
    base.face = "Fixedsys";
    return base;
}

// Everything a pass sets up and must undo even if it is left early: drawing
// locked, selection remembered and hidden. A pass nested in another (started
// from a notification the outer pass caused, whose edits the control refuses)
// leaves drawing and highlight to the outer one.
class ColouringEngine::PassScope {
public:
    explicit PassScope(ColouringEngine& engine)
        : m_engine(engine), m_selection(engine.m_control.selection()),
          m_outermost(engine.m_passDepth == 0) {
        ++m_engine.m_passDepth;
        if (m_outermost) {
            m_engine.m_control.lockUpdates(true);
            m_engine.m_control.hideSelection(true);
        }
    }
    ~PassScope() {
        m_engine.m_control.setSelection(m_selection.cpMin, m_selection.cpMax);
        if (m_outermost) {
            m_engine.m_control.hideSelection(false);
            m_engine.m_control.lockUpdates(false);
        }
        --m_engine.m_passDepth;
    }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

private:
    ColouringEngine& m_engine;
    CharRange m_selection;
    bool m_outermost;
};

ColouringEngine::ColouringEngine(TextControl& control, const ColourScheme& scheme)
    : m_control(control), m_scheme(scheme), m_cfBase(InitialBaseCharFormat()) {}

void ColouringEngine::ColourRange(Pos start, Pos end) {
    start = std::max<Pos>(start, 0);
    end = std::min(end, m_control.textLength());
    if (start >= end)
        return;

    PassScope scope(*this);
    m_bookkeeping.m_nTokenCount = 0;
    // The scheme may have changed since the last pass (colour dialog).
    for (const ColourClassInfo& info : kColourClasses)
        m_classFormats[static_cast<std::size_t>(info.type)] =
            ColourClassFormat(*m_scheme.GetColourClass(info.type));

    // Case switches change the control, not this copy: the scan goes on over
    // the text as it was read, which is why a switch must keep the length.
    // Both buffers are local so that a pass started from a notification inside
    // this one cannot pull them away under the scanner.
    const std::string text = m_control.textRange(start, end);
    std::string word;
    Scanner scanner(text);
    Token token;
    std::size_t gap = 0;
    while (scanner.next(token)) {
        if (token.word) {
            word.assign(text, token.begin, token.end - token.begin);
            switchCase(start + static_cast<Pos>(token.begin), token.kind, word);
        }
        record(token.kind, word);
        const Pos gapBegin = start + static_cast<Pos>(gap);
        const Pos tokenBegin = start + static_cast<Pos>(token.begin);
        const Pos tokenEnd = start + static_cast<Pos>(token.end);
        if (token.kind == kPlainWordToken) {
            baseRun(gapBegin, tokenEnd);
        } else {
            baseRun(gapBegin, tokenBegin);
            classRun(tokenBegin, tokenEnd, m_classFormats[static_cast<std::size_t>(token.kind)]);
        }
        gap = token.end;
    }
}

// For a listed word whose case setting is on: puts the word into the chosen
// case, in `word` and in the control.
void ColouringEngine::switchCase(Pos begin, TokenKind kind, std::string& word) {
    int enabled = 0;
    int direction = 0;
    switch (kind) {
    case kDirectiveToken:
        enabled = m_caseSettings.m_bCaseKeyword;
        direction = m_caseSettings.m_nKeywordUpper;
        break;
    case kInstructionToken:
        enabled = m_caseSettings.m_bCaseConst;
        direction = m_caseSettings.m_nConstUpper;
        break;
    case kRegisterToken:
    case kOperatorToken: // operator words follow the register settings
        enabled = m_caseSettings.m_bCaseRegister;
        direction = m_caseSettings.m_nRegisterUpper;
        break;
    default:
        return;
    }
    // Replacing a word by itself would change nothing the user can see.
    if (enabled == 0 || !toCase(word, direction == 0))
        return;
    m_control.setSelection(begin, begin + static_cast<Pos>(word.size()));
    m_control.replaceSelection(word, EditOrigin::CaseSwitch);
}

void ColouringEngine::record(TokenKind kind, const std::string& word) {
    ++m_bookkeeping.m_nTokenCount;
    m_bookkeeping.m_nPrevKind = m_bookkeeping.m_nLastKind;
    if (isBookkeptWord(kind)) {
        m_bookkeeping.m_nLastKind = kind;
        m_bookkeeping.m_strPrevWord.swap(m_bookkeeping.m_strLastWord);
        m_bookkeeping.m_strLastWord.assign(word);
        ++m_bookkeeping.m_nWordCount;
    } else {
        m_bookkeeping.m_nLastKind = 0;
    }
}

void ColouringEngine::baseRun(Pos p, Pos q) {
    if (p >= q)
        return;
    const std::uint32_t effects = CFE_PROTECTED | (m_cfBase.effects & (CFE_BOLD | CFE_ITALIC));
    CharFormat format = m_control.charFormat(p, q);
    // Applying the base format over text that already shows it changes nothing.
    if (uniformlyShows(format, m_cfBase.colour, effects, kStyleEffects))
        return;
    format.mask |= kRunMask;
    format.effects = effects;
    format.colour = m_cfBase.colour;
    m_control.setCharFormat(p, q, format, EditOrigin::Colouring);
}

void ColouringEngine::classRun(Pos p, Pos q, const CharFormat& classFormat) {
    if (p >= q)
        return;
    CharFormat format = m_control.charFormat(p, q);
    // Only colour, bold and italic are compared: protection is not checked.
    if (uniformlyShows(format, classFormat.colour, classFormat.effects, CFE_BOLD | CFE_ITALIC))
        return;
    format.mask |= classFormat.mask;
    format.effects = classFormat.effects;
    format.colour = classFormat.colour;
    format.charSet = DEFAULT_CHARSET;
    m_control.setCharFormat(p, q, format, EditOrigin::Colouring);
}

void ColouringEngine::ColourLines(Pos from, Pos to) {
    const Pos length = m_control.textLength();
    from = std::clamp<Pos>(from, 0, length);
    to = std::clamp<Pos>(to, 0, length);
    const Pos start = m_control.lineIndex(m_control.lineFromChar(from));
    const Pos end = m_control.lineIndex(m_control.lineFromChar(to)) + m_control.lineLength(to);
    ColourRange(start, end);
}

void ColouringEngine::RecolourAll() {
    const CharRange selection = m_control.selection();
    const int firstVisible = m_control.firstVisibleLine();
    ColourRange(0, m_control.textLength());
    // Putting the caret at the start of the first visible line scrolls it back.
    const Pos firstVisibleStart = m_control.lineIndex(firstVisible);
    if (firstVisibleStart >= 0)
        m_control.setSelection(firstVisibleStart, firstVisibleStart);
    m_control.setSelection(selection.cpMin, selection.cpMax);
}

} // namespace velkor
