// TextControl: the one interface through which the editor reads and changes its
// text. Positions are byte positions of the GB2312/GBK text; line breaks are
// CR LF (two positions). Every edit goes through one gateway (change()), which
// announces it with aboutToChange (input kind, exact range and origin), applies
// it to the storage, moves the selection and then reports changed with its
// origin. While it notifies, the gateway refuses any edit that the origins do
// not allow (see EditOrigin). The in-memory control and the QScintilla adapter
// implement only the storage primitives, so both behave the same for typing,
// Enter, Backspace, Delete, cut, paste, moves and replacements.
#pragma once

#include "editor/char_format.h"

#include <optional>
#include <string>
#include <string_view>

namespace velkor {

using Pos = long;

struct CharRange {
    Pos cpMin = 0;
    Pos cpMax = 0;
    bool empty() const { return cpMin == cpMax; }
    friend bool operator==(const CharRange&, const CharRange&) = default;
};

// The input that is about to change the text (the message of the announcement).
enum class InputKind {
    Char,          // a typed character (text holds its bytes; "\r" for Enter)
    KeyDown,       // a key that removes text (key is VK_BACK or VK_DELETE)
    ReplaceSel,    // a programmatic replacement of the selection
    Cut,           // the selection goes to the clipboard
    Paste,         // clipboard text (or dragged text) replaces the selection
    SetCharFormat, // a format change
};

enum : int { VK_BACK = 0x08, VK_DELETE = 0x2E };

// Who started an edit. Both notifications carry it, so the listener knows
// which edits to record, recolour after and follow with assists; the gateway
// decides by it which edits may start while it notifies. While an edit is
// announced nothing may start (its range would no longer hold); while one is
// reported only the colouring pass (after any edit but its own) and the
// assists (after the user's edit) may edit.
enum class EditOrigin {
    User,       // typing, keys, cut, paste, drag-move, a command's replacement
    Undo,       // the editor's history taking an edit back
    Redo,       // the editor's history making an edit again
    Assist,     // an edit assist's padding after the user's keystroke
    Colouring,  // the formats a colouring pass applies
    CaseSwitch, // a colouring pass putting a listed word into its case
    Load,       // a document's text as it was read
};

struct ChangeRequest {
    InputKind kind = InputKind::ReplaceSel;
    int key = 0;           // KeyDown only
    std::string_view text; // the bytes that will be inserted (empty for removals)
    CharRange range;       // the exact range that will be replaced or removed
    EditOrigin origin = EditOrigin::User;
};

class TextControlListener {
public:
    virtual ~TextControlListener() = default;
    // Before any change of the text (or of formats); false refuses it.
    virtual bool aboutToChange(const ChangeRequest& request) = 0;
    // After the text changed; the selection already reflects the change.
    virtual void changed(EditOrigin origin) = 0;
    virtual void selectionChanged() = 0;
    // An edit started from inside a notification and refused by the gateway;
    // the text is as it was. A programming error: asserts in debug builds.
    virtual void editRefused(const ChangeRequest& refused, EditOrigin notifying);
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual std::string text() const = 0;
    virtual void setText(std::string bytes) = 0;
};

class MemoryClipboard final : public Clipboard {
public:
    std::string text() const override { return m_text; }
    void setText(std::string bytes) override { m_text = std::move(bytes); }

private:
    std::string m_text;
};

class TextControl {
public:
    virtual ~TextControl() = default;

    void setListener(TextControlListener* listener) { m_listener = listener; }
    void setClipboard(Clipboard* clipboard) { m_clipboard = clipboard; }

    // ---- Text and lines -------------------------------------------------
    virtual Pos textLength() const = 0;
    virtual std::string textRange(Pos start, Pos end) const = 0;
    std::string text() const { return textRange(0, textLength()); }
    virtual int lineCount() const = 0;
    // Zero-based line holding pos; positions past the end give the last line.
    virtual int lineFromChar(Pos pos) const = 0;
    // Start of a line; -1 means the caret's line; a line past the last gives -1.
    Pos lineIndex(int line = -1) const;
    // Length of the line holding pos (-1: the caret's line), without its break.
    Pos lineLength(Pos pos = -1) const;
    virtual int firstVisibleLine() const = 0;

    // ---- Selection ------------------------------------------------------
    virtual CharRange selection() const = 0;
    // Makes [start, end) the selection (order-insensitive, clamped; end -1 means
    // the end of the text). Announces nothing but the selection change.
    void setSelection(Pos start, Pos end);
    std::string selectedText() const;
    virtual void hideSelection(bool hide) = 0;
    virtual void lockUpdates(bool locked) = 0;

    // ---- Formats --------------------------------------------------------
    // Attributes uniform over [start, end) have their mask bits set; an empty
    // range answers the format at the insertion point.
    virtual CharFormat charFormat(Pos start, Pos end) const = 0;
    CharFormat selectionCharFormat() const;
    void setCharFormat(Pos start, Pos end, const CharFormat& format,
                       EditOrigin origin = EditOrigin::User);
    void setSelectionCharFormat(const CharFormat& format);
    virtual void setDefaultCharFormat(const CharFormat& format) = 0;
    virtual CharFormat defaultCharFormat() const = 0;

    // ---- Edits: each is announced, applied, then reported -----------------
    // Replaces the selection; the caret ends after the new text.
    void replaceSelection(std::string_view bytes, EditOrigin origin = EditOrigin::User);
    // A typed character (its bytes; a GBK character is two). "\r" or "\n"
    // inserts a CR LF line break.
    void typeText(std::string_view bytes);
    void pressEnter() { typeText("\r"); }
    void pressBackspace();
    void pressDelete();
    void deleteWordLeft();  // Ctrl+Backspace
    void deleteWordRight(); // Ctrl+Delete
    void cut();
    void copy() const;
    void paste();
    // Drag-move of the selection to a position: a cut, then a paste that leaves
    // the moved text selected.
    void moveSelectionTo(Pos destination);

    // Byte length of the character that starts at pos (CR LF counts as one
    // character; a GBK double-byte character as one), 0 at the end.
    Pos charLengthAt(Pos pos) const;
    // Start of the character that ends at pos.
    Pos charStartBefore(Pos pos) const;

protected:
    // Storage primitives implemented by each control.
    virtual char byteAt(Pos pos) const = 0;
    virtual Pos lineStart(int line) const = 0;
    // Replaces [start, end) by bytes; new text takes the default format.
    virtual void storageReplace(Pos start, Pos end, std::string_view bytes) = 0;
    virtual void storageSetFormat(Pos start, Pos end, const CharFormat& format) = 0;
    virtual void storageSetSelection(Pos start, Pos end) = 0;

    // The gateway of every edit; returns false when the change was refused.
    bool change(const ChangeRequest& request, bool selectInserted = false) {
        return applyChange(request, request.text, selectInserted);
    }
    void notifySelectionChanged();

private:
    class NotifyScope;
    // The edit a notification in progress is about.
    struct Notifying {
        EditOrigin origin;
        bool announcing; // before the change; otherwise reporting it
    };

    // The gateway proper: announces request, stores `inserted` (Enter is
    // announced as CR and stores CR LF) and reports the change.
    bool applyChange(const ChangeRequest& request, std::string_view inserted, bool selectInserted);
    bool announce(const ChangeRequest& request);
    bool mayStart(const ChangeRequest& request);
    Pos clamp(Pos pos) const;
    void removeRange(CharRange range, int key);

    TextControlListener* m_listener = nullptr;
    Clipboard* m_clipboard = nullptr;
    std::optional<Notifying> m_notifying;
};

// Turns every lone LF or lone CR into CR LF (pasted or typed text).
std::string toCrLf(std::string_view bytes);

} // namespace velkor
