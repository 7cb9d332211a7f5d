// The editing semantics shared by every TextControl: what each user input
// removes and inserts, and the announce / apply / report order around it.
#include "editor/text_control.h"

#include <algorithm>
#include <cassert>

namespace velkor {

namespace {

// Which edits may start while an edit of origin `reported` is reported.
bool mayStartWhileReporting(EditOrigin started, EditOrigin reported) {
    // A colouring pass or a case switch may run while any edit is reported except one of those
    // two, so a pass never sets off another pass through its own edits. An assist may only run
    // while the user's edit is reported. Every other origin (User, Undo, Redo, Load) is always
    // refused.
    switch (started) {
    case EditOrigin::Colouring:
    case EditOrigin::CaseSwitch:
        // A pass recolours after an edit; its own case switches need no pass.
        return reported != EditOrigin::Colouring && reported != EditOrigin::CaseSwitch;
    case EditOrigin::Assist:
        return reported == EditOrigin::User;
    default:
        return false;
    }
}

bool isGbkLead(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

bool isWordByte(unsigned char byte) {
    // Bytes at or above 0x80 count as word bytes, so a double-byte character is removed together
    // with the word around it. The dot is a word byte too, so "msg.len" goes as one word.
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '_' || byte == '.' || byte >= 0x80;
}

bool isBlank(char byte) {
    return byte == ' ' || byte == '\t';
}

} // namespace

// A CR that is followed by LF keeps the pair, because i skips the LF. A lone CR or a lone LF
// becomes CR LF. Example: "a\rb\n" gives "a\r\nb\r\n", while "\r\n" stays "\r\n" and is never
// doubled. The reserve adds a sixteenth of the size for the growth.
std::string toCrLf(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

Pos TextControl::clamp(Pos pos) const {
    return std::clamp<Pos>(pos, 0, textLength());
}

Pos TextControl::lineIndex(int line) const {
    if (line < 0)
        line = lineFromChar(selection().cpMin);
    if (line >= lineCount())
        return -1;
    return lineStart(line);
}

Pos TextControl::lineLength(Pos pos) const {
    const int line = lineFromChar(pos < 0 ? selection().cpMin : pos);
    const Pos start = lineStart(line);
    // The last line has no break, so its length runs to the end of the text.
    if (line + 1 >= lineCount())
        return textLength() - start;
    Pos end = lineStart(line + 1);
    // Exactly one break ends the line: CR LF, a lone LF or a lone CR.
    if (byteAt(end - 1) == '\n' && end - 1 > start && byteAt(end - 2) == '\r')
        end -= 2;
    else
        end -= 1;
    return end - start;
}

void TextControl::setSelection(Pos start, Pos end) {
    if (end < 0)
        end = textLength();
    start = clamp(start);
    end = clamp(end);
    if (start > end)
        std::swap(start, end);
    // After ordering and clamping, a range equal to the current selection returns here, so no
    // selectionChanged is sent.
    if (selection() == CharRange{start, end})
        return;
    storageSetSelection(start, end);
    notifySelectionChanged();
}

std::string TextControl::selectedText() const {
    const CharRange sel = selection();
    return textRange(sel.cpMin, sel.cpMax);
}

CharFormat TextControl::selectionCharFormat() const {
    const CharRange sel = selection();
    return charFormat(sel.cpMin, sel.cpMax);
}

void TextControlListener::editRefused(const ChangeRequest& /*refused*/, EditOrigin /*notifying*/) {
    // In release builds the assert does nothing, and the refused edit is simply dropped.
    assert(!"an edit started while the text control notified another one");
}

// Marks the time a notification runs; nested notifications restore the outer one.
class TextControl::NotifyScope {
public:
    // The outer state is saved here and restored in the destructor. When a nested notification
    // ends, the outer announcing or reporting state is back, even if the listener unwinds with an
    // exception.
    NotifyScope(TextControl& control, EditOrigin origin, bool announcing)
        : m_control(control), m_outer(control.m_notifying) {
        m_control.m_notifying = Notifying{origin, announcing};
    }
    ~NotifyScope() { m_control.m_notifying = m_outer; }
    NotifyScope(const NotifyScope&) = delete;
    NotifyScope& operator=(const NotifyScope&) = delete;

private:
    TextControl& m_control;
    std::optional<Notifying> m_outer;
};

void TextControl::setCharFormat(Pos start, Pos end, const CharFormat& format, EditOrigin origin) {
    start = clamp(start);
    end = clamp(end);
    // A range that is empty after clamping changes nothing and announces nothing.
    if (start >= end)
        return;
    // A format change is announced like a text edit, so the listener can veto it and it is refused
    // during notifications. It is never followed by changed or selectionChanged.
    if (!announce({InputKind::SetCharFormat, 0, {}, {start, end}, origin}))
        return;
    storageSetFormat(start, end, format);
}

void TextControl::setSelectionCharFormat(const CharFormat& format) {
    const CharRange sel = selection();
    setCharFormat(sel.cpMin, sel.cpMax, format);
}

bool TextControl::mayStart(const ChangeRequest& request) {
    // Outside any notification every edit may start. While an edit is announced nothing may start.
    // While an edit is reported, only the pairs allowed by mayStartWhileReporting may start. A
    // refusal tells the listener the origin being notified.
    if (!m_notifying ||
        (!m_notifying->announcing && mayStartWhileReporting(request.origin, m_notifying->origin)))
        return true;
    if (m_listener != nullptr)
        m_listener->editRefused(request, m_notifying->origin);
    return false;
}

bool TextControl::announce(const ChangeRequest& request) {
    if (!mayStart(request))
        return false;
    if (m_listener == nullptr)
        return true;
    NotifyScope scope(*this, request.origin, true);
    return m_listener->aboutToChange(request);
}

void TextControl::notifySelectionChanged() {
    if (m_listener != nullptr)
        m_listener->selectionChanged();
}

bool TextControl::applyChange(const ChangeRequest& request, std::string_view inserted,
                              bool selectInserted) {
    // An empty range with nothing to insert is neither announced nor stored, and it reports false.
    if (request.range.empty() && inserted.empty())
        return false; // nothing would change
    if (!announce(request))
        return false;
    const Pos start = request.range.cpMin;
    storageReplace(start, request.range.cpMax, inserted);
    const Pos end = start + static_cast<Pos>(inserted.size());
    // Example: replacing [4,6) with "abc" gives end 7. The selection becomes [7,7), or [4,7) when
    // selectInserted is set, as a drag-move asks.
    storageSetSelection(selectInserted ? start : end, end);
    if (m_listener == nullptr)
        return true;
    // The report runs inside a reporting scope, so edits started from selectionChanged or changed
    // are checked against this edit's origin. selectionChanged comes first, and m_listener is
    // checked again in case that handler cleared it.
    NotifyScope scope(*this, request.origin, false);
    notifySelectionChanged();
    if (m_listener != nullptr)
        m_listener->changed(request.origin);
    return true;
}

Pos TextControl::charLengthAt(Pos pos) const {
    const Pos length = textLength();
    if (pos < 0 || pos >= length)
        return 0;
    const auto byte = static_cast<unsigned char>(byteAt(pos));
    // CR LF is one character of two bytes; a lone CR or a lone LF is one byte.
    if (byte == '\r')
        return pos + 1 < length && byteAt(pos + 1) == '\n' ? 2 : 1;
    if (byte == '\n')
        return 1;
    // A lead byte pairs with the next byte only if this is a character start;
    // scan from the line start so a trail byte is never taken for a lead.
    const Pos lineBegin = lineStart(lineFromChar(pos));
    // This steps over whole characters from the line start. Example: lead and trail bytes at 0 to
    // 3. For pos 1, i jumps from 0 to 2, so pos is a trail byte and the length is 1. For pos 2, i
    // lands on it, so it is a lead byte and the length is 2.
    Pos i = lineBegin;
    while (i < pos)
        i += (isGbkLead(static_cast<unsigned char>(byteAt(i))) && i + 1 < length &&
              byteAt(i + 1) != '\r' && byteAt(i + 1) != '\n')
                 ? 2
                 : 1;
    if (i > pos) // pos is the trail byte of a pair
        return 1;
    // A lead byte at the end of the text, or just before a line break, stands alone as one byte.
    return (isGbkLead(byte) && pos + 1 < length && byteAt(pos + 1) != '\r' &&
            byteAt(pos + 1) != '\n')
               ? 2
               : 1;
}

Pos TextControl::charStartBefore(Pos pos) const {
    pos = clamp(pos);
    if (pos == 0)
        return 0;
    if (pos >= 2 && byteAt(pos - 1) == '\n' && byteAt(pos - 2) == '\r')
        return pos - 2;
    const char previous = byteAt(pos - 1);
    if (previous == '\n' || previous == '\r')
        return pos - 1;
    // This walks whole characters from the line start until the next one would reach pos. The max
    // with 1 guarantees progress. Example: a pair at 5 and 6 with pos 7 gives next 7 >= 7, so the
    // result is 5.
    Pos i = lineStart(lineFromChar(pos - 1));
    for (;;) {
        const Pos next = i + std::max<Pos>(1, charLengthAt(i));
        if (next >= pos)
            return i;
        i = next;
    }
}

void TextControl::replaceSelection(std::string_view bytes, EditOrigin origin) {
    // The control keeps no history of its own; the editor records every edit.
    const CharRange sel = selection();
    change({InputKind::ReplaceSel, 0, bytes, sel, origin});
}

void TextControl::typeText(std::string_view bytes) {
    if (bytes.empty())
        return;
    const CharRange sel = selection();
    if (bytes == "\r" || bytes == "\n" || bytes == "\r\n") {
        // Enter is announced as the character CR and inserts the CR LF pair.
        applyChange({InputKind::Char, 0, "\r", sel}, "\r\n", false);
        return;
    }
    change({InputKind::Char, 0, bytes, sel});
}

void TextControl::removeRange(CharRange range, int key) {
    if (range.empty())
        return;
    change({InputKind::KeyDown, key, {}, range});
}

void TextControl::pressBackspace() {
    const CharRange sel = selection();
    if (!sel.empty())
        return removeRange(sel, VK_BACK);
    removeRange({charStartBefore(sel.cpMin), sel.cpMin}, VK_BACK);
}

void TextControl::pressDelete() {
    const CharRange sel = selection();
    if (!sel.empty())
        return removeRange(sel, VK_DELETE);
    // At the end of the text charLengthAt is 0. The range is then empty, and removeRange returns
    // without announcing anything.
    removeRange({sel.cpMin, sel.cpMin + charLengthAt(sel.cpMin)}, VK_DELETE);
}

void TextControl::deleteWordLeft() {
    const CharRange sel = selection();
    if (!sel.empty())
        return removeRange(sel, VK_BACK);
    const Pos caret = sel.cpMin;
    const Pos lineBegin = lineStart(lineFromChar(caret));
    // At the start of a line, Ctrl+Backspace removes only the preceding line break.
    if (caret == lineBegin)
        return removeRange({charStartBefore(caret), caret}, VK_BACK);
    Pos start = caret;
    // It skips blanks leftward, then a run of word bytes. Example: in "mov ax,  " with the caret
    // at 9, the blanks take start to 7. The ',' is not a word byte, so only the two blanks go.
    // With no blanks and no word byte, a single character goes.
    while (start > lineBegin && isBlank(byteAt(start - 1)))
        --start;
    if (start > lineBegin && isWordByte(static_cast<unsigned char>(byteAt(start - 1)))) {
        while (start > lineBegin && isWordByte(static_cast<unsigned char>(byteAt(start - 1))))
            --start;
    } else if (start == caret) {
        start = charStartBefore(caret);
    }
    removeRange({start, caret}, VK_BACK);
}

void TextControl::deleteWordRight() {
    const CharRange sel = selection();
    if (!sel.empty())
        return removeRange(sel, VK_DELETE);
    const Pos caret = sel.cpMin;
    const Pos length = textLength();
    const char here = caret < length ? byteAt(caret) : '\0';
    if (here == '\r' || here == '\n')
        return removeRange({caret, caret + charLengthAt(caret)}, VK_DELETE);
    Pos end = caret;
    // It removes a run of word bytes, or else one other non-blank character, and then the blanks
    // after it. Example: in "ax,  bx" with the caret at 0, "ax" goes. With the caret at 2, ",  "
    // goes.
    if (end < length && isWordByte(static_cast<unsigned char>(byteAt(end)))) {
        while (end < length && isWordByte(static_cast<unsigned char>(byteAt(end))))
            ++end;
    } else if (end < length && !isBlank(byteAt(end))) {
        end += charLengthAt(end);
    }
    while (end < length && isBlank(byteAt(end)))
        ++end;
    removeRange({caret, end}, VK_DELETE);
}

void TextControl::cut() {
    const CharRange sel = selection();
    if (sel.empty())
        return;
    // The removed text is read before the change, which erases it. The clipboard is set only if
    // the cut was not refused.
    const std::string removed = textRange(sel.cpMin, sel.cpMax);
    if (change({InputKind::Cut, 0, {}, sel}) && m_clipboard != nullptr)
        m_clipboard->setText(removed);
}

void TextControl::copy() const {
    const CharRange sel = selection();
    if (!sel.empty() && m_clipboard != nullptr)
        m_clipboard->setText(textRange(sel.cpMin, sel.cpMax));
}

void TextControl::paste() {
    if (m_clipboard == nullptr)
        return;
    // Clipboard breaks are normalized, so the text keeps only CR LF breaks.
    const std::string bytes = toCrLf(m_clipboard->text());
    if (bytes.empty())
        return;
    change({InputKind::Paste, 0, bytes, selection()});
}

void TextControl::moveSelectionTo(Pos destination) {
    const CharRange sel = selection();
    destination = clamp(destination);
    if (sel.empty() || (destination >= sel.cpMin && destination <= sel.cpMax))
        return;
    const std::string moved = textRange(sel.cpMin, sel.cpMax);
    if (!change({InputKind::Cut, 0, {}, sel}))
        return;
    // The cut has shifted everything after the selection. Example: selection [2,5) and destination
    // 10 give 7. The paste then leaves the moved text selected, which the undo history uses to
    // tell a move from a cut and a paste.
    if (destination > sel.cpMax)
        destination -= sel.cpMax - sel.cpMin;
    change({InputKind::Paste, 0, moved, {destination, destination}}, true);
}

} // namespace velkor
