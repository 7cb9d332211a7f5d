// ScintillaTextControl: the TextControl over a QScintilla widget. A GBK copy of
// the text (a MemoryTextControl) answers every read and keeps the formats; each
// storage change is applied to it and then to the widget, whose document is
// UTF-8 with CR LF and read-only to everything but this class. Positions are
// converted line by line at the boundary (lines whose GBK and UTF-8 widths agree
// map one to one). User input on the widget goes through the shared semantics.
#pragma once

#include "editor/memory_text_control.h"
#include "editor/text_control.h"

#include <QPointer>
#include <QString>

#include <string>
#include <vector>

class QsciScintilla;
class QWidget;

namespace velkor {

// The system clipboard, holding Unicode text, seen as GBK bytes.
class QtClipboard final : public Clipboard {
public:
    std::string text() const override;
    void setText(std::string bytes) override;
};

class ScintillaTextControl final : public TextControl {
public:
    explicit ScintillaTextControl(QWidget* parent = nullptr);
    ~ScintillaTextControl() override;
    ScintillaTextControl(const ScintillaTextControl&) = delete;
    ScintillaTextControl& operator=(const ScintillaTextControl&) = delete;

    QsciScintilla& widget() const;

    Pos textLength() const override { return m_text.textLength(); }
    std::string textRange(Pos start, Pos end) const override {
        return m_text.textRange(start, end);
    }
    int lineCount() const override { return m_text.lineCount(); }
    int lineFromChar(Pos pos) const override { return m_text.lineFromChar(pos); }
    int firstVisibleLine() const override;

    CharRange selection() const override { return m_selection; }
    void hideSelection(bool hide) override;
    void lockUpdates(bool locked) override;

    CharFormat charFormat(Pos start, Pos end) const override {
        return m_text.charFormat(start, end);
    }
    void setDefaultCharFormat(const CharFormat& format) override;
    CharFormat defaultCharFormat() const override { return m_text.defaultCharFormat(); }

    // ---- The widget's side, for the view and for checks ------------------
    // The widget's document (UTF-8).
    std::string widgetText() const;
    // Widget position of a text position (the start of the character it is in) and back.
    long toWidgetPos(Pos pos) const;
    Pos fromWidgetPos(long widgetPos) const;
    // Colour and bold/italic of the widget's style at a text position.
    CharStyle widgetStyleAt(Pos pos) const;
    // The font family the widget draws with for `face` (a fixed font when missing).
    static QString displayFamily(const std::string& face);

    // ---- Input from the widget -----------------------------------------
    // Characters typed or committed by an input method, one announcement each.
    void typeCharacters(const QString& text);
    // Text dropped from elsewhere: announced as a paste at `at`, left selected.
    void insertDropped(Pos at, std::string_view bytes);
    // Reads the widget's selection after it moved it itself (keys, mouse).
    void syncSelectionFromWidget();

protected:
    char byteAt(Pos pos) const override { return m_text.textRange(pos, pos + 1)[0]; }
    Pos lineStart(int line) const override { return m_text.lineIndex(line); }
    void storageReplace(Pos start, Pos end, std::string_view bytes) override;
    void storageSetFormat(Pos start, Pos end, const CharFormat& format) override;
    void storageSetSelection(Pos start, Pos end) override;

private:
    class Widget;
    class WriteAccess;

    // One line in both coordinates: [gbkStart, gbkEnd) and [utfStart, utfEnd),
    // line break included.
    struct LineSpan {
        Pos gbkStart = 0;
        Pos gbkEnd = 0;
        long utfStart = 0;
        long utfEnd = 0;
        bool sameWidth() const { return gbkEnd - gbkStart == utfEnd - utfStart; }
    };
    LineSpan span(int line) const;

    struct Change {
        long offset = 0;
        long removed = 0;
        std::string inserted;
    };
    static Change differingPart(std::string_view before, std::string_view after);
    long widgetLineStart(int line) const;
    void projectStyles(Pos from, Pos to);
    int styleNumber(CharStyle style);
    void applyFont(int styleNumber);
    void applySelectionToWidget();

    MemoryTextControl m_text;
    QtClipboard m_clipboard;
    QPointer<Widget> m_widget;
    CharRange m_selection;
    long m_widgetAnchor = 0; // the widget selection as last set or seen
    long m_widgetCaret = 0;
    std::vector<CharStyle> m_styles; // widget style numbers in allocation order
    CharStyle m_lastStyle;
    int m_lastStyleNumber = -1;
    int m_lockDepth = 0;
    bool m_selectionPending = false;
    bool m_applying = false;
};

} // namespace velkor
