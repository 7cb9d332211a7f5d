// UndoHistory: the editor's own edit history. Every edit is recorded when the
// control announces it (Record) and completed when the control reports the
// change (Complete); Undo and Redo replay records through the control. Only the
// user's edits and the assists' are recorded: the history's own replacements
// come back with the origin Undo or Redo, the colouring pass's with its own.
#pragma once

#include "editor/text_control.h"

#include <list>
#include <string>

namespace velkor {

enum EditKind : int {
    EK_NONE = 0,
    EK_TYPE = 1,
    EK_REDOING = 2,
    EK_UNDOING = 3,
    EK_REPLACE = 5,
    EK_DELETE = 6,
    EK_BACKSPACE = 7,
    EK_CUT = 8,
    EK_PASTE = 9,
    EK_MOVE = 10,
};

struct UndoRecord {
    int nKind = EK_NONE;
    Pos nStart = 0;
    Pos nEnd = 0;
    Pos nAfterStart = 0;
    Pos nAfterEnd = 0;
    std::string strInserted;
    std::string strRemoved;
};

class UndoHistory {
public:
    explicit UndoHistory(TextControl& control) : m_control(control) {}

    // Limit: when limited, at most `count` records (a count below 1 counts as 1).
    void setLimit(bool limited, unsigned count) {
        m_bUndoLimit = limited;
        m_nUndoNum = count;
    }

    // The announcement of an edit; edits of other origins than the user and
    // the assists leave the history as it is.
    void Record(const ChangeRequest& request);
    // The change has happened; after is the selection now.
    void Complete(CharRange after);
    // Assists: the newest record takes the current selection as its after-range
    // and the text from its start to there as its inserted text.
    void RefreshLastRecord();

    void Undo();
    void Redo();

    bool canUndo() const { return m_bCanUndo; }
    bool canRedo() const { return m_bCanRedo; }
    // Kind of the edit in progress; 0 until the first edit, never 0 again.
    int editKind() const { return m_nEditKind; }
    const UndoRecord& workRecord() const { return m_recWork; }
    const std::string& typed() const { return m_strTyped; }
    const std::string& removed() const { return m_strRemoved; }
    Pos lastStart() const { return m_nLastStart; }
    Pos lastEnd() const { return m_nLastEnd; }
    std::size_t size() const { return m_undoList.size(); }

private:
    using Node = std::list<UndoRecord>::iterator;

    void dropRedoBranch();
    void append(const UndoRecord& record);
    void applyLimit(std::size_t extra);
    UndoRecord takeNewest();
    void finishCompletion(UndoRecord record, CharRange after);
    // A replacement made by the history itself (origin Undo or Redo).
    void replay(EditOrigin origin, Pos start, Pos end, const std::string& text);

    TextControl& m_control;
    std::list<UndoRecord> m_undoList;
    Node m_posCurrent = m_undoList.end();
    bool m_bCanUndo = false;
    bool m_bCanRedo = false;
    UndoRecord m_recWork;
    UndoRecord m_recPendingPaste;
    UndoRecord m_recHeldCut;
    bool m_bRestoreCut = false;
    Pos m_nLastStart = 0;
    Pos m_nLastEnd = 0;
    std::string m_strTyped;
    std::string m_strRemoved;
    int m_nEditKind = EK_NONE;
    bool m_bUndoLimit = true;
    unsigned m_nUndoNum = 100;
};

} // namespace velkor
