// Typing into the real editor widget, shared by the widget and main-window benchmarks.
#pragma once

#include "editor/text_control.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <string>

namespace velkor::bench {

// A caret in the middle of the text, at the end of an instruction line.
inline Pos middleInstructionLineEnd(TextControl& control) {
    for (int line = control.lineCount() / 2; line < control.lineCount(); ++line) {
        const Pos start = control.lineIndex(line);
        const std::string content = control.textRange(start, start + control.lineLength(start));
        if (content.find(',') != std::string::npos && content.find(';') == std::string::npos)
            return start + static_cast<Pos>(content.size());
    }
    return control.textLength();
}

// One key pressed and released on the widget, as the keyboard delivers it.
inline void press(QWidget* target, int key, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &up);
}

} // namespace velkor::bench
