// What every widget test checks after an edit.
#include "widget_checks.h"

#include "base/gbk.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

namespace velkor::testing {

void expectWidgetShowsText(const TextControl& control) {
    const auto& adapter = dynamic_cast<const ScintillaTextControl&>(control);
    const std::string text = adapter.text();
    // ASSERT returns from this helper on a mismatch, so the per-character loop below never walks a
    // widget document that differs from the GBK text.
    ASSERT_EQ(adapter.widgetText(), gbkToUtf8(text));
    const QsciScintilla& widget = adapter.widget();
    const CharRange sel = adapter.selection();
    // Selection ends are compared in widget positions, because positions shift once multi-byte
    // characters come before them.
    EXPECT_EQ(widget.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART),
              adapter.toWidgetPos(sel.cpMin));
    EXPECT_EQ(widget.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND),
              adapter.toWidgetPos(sel.cpMax));
    // Decoding never pairs across a line break, so the whole text decodes as its lines do.
    std::string_view rest(text);
    Pos pos = 0;
    // Steps one decoded character at a time and compares only its first byte, so a two-byte
    // character is checked once, at its start.
    while (!rest.empty()) {
        const CharFormat format = adapter.charFormat(pos, pos + 1);
        const CharStyle shown = adapter.widgetStyleAt(pos);
        ASSERT_EQ(shown.colour, format.colour) << "position " << pos;
        // Only bold and italic are compared; other effect bits are not checked against the widget.
        ASSERT_EQ(shown.effects & (CFE_BOLD | CFE_ITALIC), format.effects & (CFE_BOLD | CFE_ITALIC))
            << "position " << pos;
        const std::size_t length = decodeGbkChar(rest).length;
        rest.remove_prefix(length);
        pos += static_cast<Pos>(length);
    }
}

std::unique_ptr<ScintillaTextControl> makeWidgetControl(std::string_view text) {
    auto control = std::make_unique<ScintillaTextControl>();
    // The text goes in through an edit before any listener or clipboard is attached, so nothing is
    // announced; the caret is then put back at 0.
    control->replaceSelection(text);
    control->setSelection(0, 0);
    return control;
}

} // namespace velkor::testing
