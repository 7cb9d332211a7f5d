// Checks that the editor widget shows what the adapter answers: its document
// is the UTF-8 form of the GBK text, its selection the converted selection,
// and each character is drawn in the style of its first byte.
#pragma once

#include "editor/widgets/scintilla_text_control.h"

namespace velkor::testing {

void expectWidgetShowsText(const TextControl& control);

// A ScintillaTextControl holding `text`, caret at 0, nobody listening.
std::unique_ptr<ScintillaTextControl> makeWidgetControl(std::string_view text);

} // namespace velkor::testing
