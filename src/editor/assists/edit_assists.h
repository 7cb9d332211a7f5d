// EditAssists: the column layout while typing (label, instruction and operand
// columns), the pending definition that reports new variables and procedures
// to the navigation tree, and smart Backspace and left arrow on blank lines.
// Each assist runs after the keystroke's own change has been recorded and the
// touched lines recoloured; its blanks get an undo record of their own, so one
// Undo removes the padding and the next one the keystroke.
#pragma once

#include "editor/text_control.h"

#include <string>

namespace velkor {

class ColouringEngine;
class UndoHistory;
class SymbolSink;

struct AssistSettings {
    int m_nAutoSpace1 = 14; // instruction column
    int m_nAutoSpace2 = 10; // distance from an instruction to its operands
    int m_bAutoBack = 0;    // smart Backspace
};

class EditAssists {
public:
    EditAssists(TextControl& control, UndoHistory& history, ColouringEngine& engine)
        : m_control(control), m_history(history), m_engine(engine) {}

    void setSettings(const AssistSettings& settings) { m_settings = settings; }
    const AssistSettings& settings() const { return m_settings; }
    // The tree that receives definitions; null when there is none.
    void setSymbolSink(SymbolSink* sink) { m_sink = sink; }

    void OnTypedBlank();
    void OnTypedColon();
    void OnTypedEnter();
    void SmartBackspace() { smartBlankLine(true); }
    // Before the control moves the caret left; true when it applied.
    bool SmartLeft();

    bool definitionPending() const { return m_bDefPending; }

private:
    std::string caretLine() const;
    void insertBlanks(int count);
    void addDefinition(const std::string& keyword, const std::string& name);
    void smartBlankLine(bool backspace);

    TextControl& m_control;
    UndoHistory& m_history;
    ColouringEngine& m_engine;
    SymbolSink* m_sink = nullptr;
    AssistSettings m_settings;
    bool m_bDefPending = false;
    std::string m_strDefName;
};

} // namespace velkor
