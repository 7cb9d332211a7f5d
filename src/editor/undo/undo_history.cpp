// Recording, completion and replay of edit records.
#include "editor/undo/undo_history.h"

#include <algorithm>

namespace velkor {

void UndoHistory::dropRedoBranch() {
    // An end position means every record was undone, so the whole list goes. Afterwards current
    // points at the newest record, or at end when the list is empty.
    const Node first =
        m_posCurrent == m_undoList.end() ? m_undoList.begin() : std::next(m_posCurrent);
    m_undoList.erase(first, m_undoList.end());
    m_posCurrent = m_undoList.empty() ? m_undoList.end() : std::prev(m_undoList.end());
}

void UndoHistory::append(const UndoRecord& record) {
    m_undoList.push_back(record);
    m_posCurrent = std::prev(m_undoList.end());
}

void UndoHistory::applyLimit(std::size_t extra) {
    if (!m_bUndoLimit)
        return;
    // Each call removes at most the oldest record, and never the current one. extra counts a
    // record that is out of the list but may come back: during a move, that is the held cut
    // record. Example: limit 3, size 3, extra 1 removes one.
    const std::size_t limit = std::max(1u, m_nUndoNum);
    // One record goes per new record; the current one always stays.
    if (m_undoList.size() + extra > limit && !m_undoList.empty() &&
        m_undoList.begin() != m_posCurrent)
        m_undoList.pop_front();
}

UndoRecord UndoHistory::takeNewest() {
    UndoRecord record = m_undoList.back();
    m_undoList.pop_back();
    return record;
}

void UndoHistory::Record(const ChangeRequest& request) {
    // Only the user's and the assists' edits are recorded. Replays by Undo and Redo, colouring
    // passes, case switches and loads leave the history as it is.
    if (request.origin != EditOrigin::User && request.origin != EditOrigin::Assist)
        return;
    const Pos cpMin = request.range.cpMin;
    const Pos cpMax = request.range.cpMax;
    int kind = EK_NONE;
    switch (request.kind) {
    case InputKind::Char:
        kind = EK_TYPE;
        m_strTyped = std::string(request.text);
        break;
    case InputKind::ReplaceSel:
        kind = EK_REPLACE;
        break;
    case InputKind::KeyDown:
        // Every key that removes text is recorded over the exact range it
        // removes, as Backspace when it removes to the left, else as Delete.
        kind = request.key == VK_BACK ? EK_BACKSPACE : EK_DELETE;
        break;
    case InputKind::Cut:
        kind = EK_CUT;
        break;
    case InputKind::Paste:
        // A paste right after a cut is taken as a move for now, matching the Cut then Paste that
        // moveSelectionTo issues.
        kind = m_nEditKind == EK_CUT ? EK_MOVE : EK_PASTE;
        break;
    case InputKind::SetCharFormat:
        return;
    }

    // The cut record is taken out and held, and a move record built from the cut's range and
    // removed text takes its place. A plain-paste record is kept ready, so that Complete can still
    // turn this into a cut followed by a paste.
    if (kind == EK_MOVE) {
        m_nEditKind = EK_MOVE;
        dropRedoBranch();
        m_recWork = UndoRecord{};
        m_recWork.nKind = EK_MOVE;
        m_recWork.nStart = m_nLastStart;
        m_recWork.nEnd = m_nLastEnd;
        m_recWork.strRemoved = m_strRemoved;
        m_recHeldCut = m_undoList.empty() ? UndoRecord{} : takeNewest();
        append(m_recWork);
        applyLimit(1);
        m_recPendingPaste = UndoRecord{};
        m_recPendingPaste.nKind = EK_PASTE;
        m_recPendingPaste.nStart = cpMin;
        m_recPendingPaste.nEnd = cpMax;
        // If it turns out to be a plain paste, undoing it must bring back the
        // text it replaced.
        m_recPendingPaste.strRemoved = m_control.textRange(cpMin, cpMax);
        return;
    }
    if (kind != EK_NONE) {
        m_nEditKind = kind;
        // The text about to be removed is read from the control, so Record has to run before the
        // change is stored.
        m_strRemoved = m_control.textRange(cpMin, cpMax);
        dropRedoBranch();
        m_recWork.nKind = kind;
        m_recWork.nStart = cpMin;
        m_recWork.nEnd = cpMax;
        m_recWork.strRemoved = m_strRemoved;
        if (kind == EK_TYPE)
            m_recWork.strInserted = m_strTyped;
        append(m_recWork);
        applyLimit(0);
    }
    // The range of this edit is kept, so a paste that follows a cut can build the move record from
    // it.
    m_nLastStart = cpMin;
    m_nLastEnd = cpMax;
}

void UndoHistory::finishCompletion(UndoRecord record, CharRange after) {
    record.nAfterStart = after.cpMin;
    record.nAfterEnd = after.cpMax;
    m_recWork = record;
    append(record);
    m_bCanUndo = true;
    m_bCanRedo = false;
}

void UndoHistory::Complete(CharRange after) {
    // Complete takes the newest record, fills in its inserted text and its after-range, and
    // appends it again. A move whose pasted text did not end up selected was a cut and a paste.
    if (m_nEditKind == EK_MOVE && after.empty()) {
        // The pasted text was not left selected: a cut and a paste after all.
        m_nEditKind = EK_PASTE;
        m_bRestoreCut = true;
    }
    switch (m_nEditKind) {
    case EK_TYPE:
    case EK_REPLACE:
        if (!m_undoList.empty()) {
            UndoRecord record = takeNewest();
            if (m_nEditKind == EK_REPLACE) {
                // Inserted text runs from the record's start to the end of the after-selection.
                // Example: replacing [4,6) by "abc" leaves the caret at 7, so the inserted text is
                // [4,7).
                record.strInserted = m_control.textRange(record.nStart, after.cpMax);
                m_strTyped = record.strInserted;
            }
            finishCompletion(std::move(record), after);
        }
        break;
    case EK_DELETE:
    case EK_BACKSPACE:
    case EK_CUT:
    case EK_MOVE:
        if (!m_undoList.empty()) {
            UndoRecord record = takeNewest();
            record.strInserted.clear();
            finishCompletion(std::move(record), after);
        }
        break;
    case EK_PASTE:
        if (!m_undoList.empty()) {
            UndoRecord record = takeNewest();
            // The move record just taken is dropped, the held cut goes back into the list, and the
            // pending paste becomes the record that gets completed.
            if (m_bRestoreCut) {
                m_bRestoreCut = false;
                append(m_recHeldCut);
                record = m_recPendingPaste;
            }
            record.strInserted = m_control.textRange(record.nStart, after.cpMax);
            m_strTyped = record.strInserted;
            finishCompletion(std::move(record), after);
        }
        break;
    case EK_REDOING:
        m_bCanUndo = true;
        if (m_posCurrent != m_undoList.end() && std::next(m_posCurrent) == m_undoList.end())
            m_bCanRedo = false;
        break;
    default:
        break;
    }
}

void UndoHistory::RefreshLastRecord() {
    if (m_undoList.empty())
        return;
    UndoRecord record = takeNewest();
    const CharRange sel = m_control.selection();
    record.nAfterStart = sel.cpMin;
    record.nAfterEnd = sel.cpMax;
    record.strInserted = m_control.textRange(record.nStart, record.nAfterEnd);
    append(record);
    m_bCanUndo = true;
    m_bCanRedo = false;
}

// The replay goes through the gateway with the Undo or Redo origin, which Record ignores, so
// replays never add records.
void UndoHistory::replay(EditOrigin origin, Pos start, Pos end, const std::string& text) {
    m_control.setSelection(start, end);
    m_control.replaceSelection(text, origin);
}

void UndoHistory::Undo() {
    if (!m_bCanUndo || m_undoList.empty())
        return;
    if (m_posCurrent == m_undoList.end())
        m_posCurrent = std::prev(m_undoList.end());
    m_recWork = *m_posCurrent;
    m_nEditKind = EK_UNDOING;
    const UndoRecord& r = m_recWork;
    switch (r.nKind) {
    case EK_TYPE:
    case EK_REPLACE:
    case EK_PASTE:
        // The inserted text, [nStart, nAfterEnd), is replaced by the text the edit removed.
        replay(EditOrigin::Undo, r.nStart, r.nAfterEnd, r.strRemoved);
        break;
    case EK_DELETE:
    case EK_BACKSPACE:
    case EK_CUT:
        // A removal leaves an empty after-range, and the removed text is put back there. After a
        // Delete the caret returns to nStart. After a Backspace or a cut it stays after the
        // restored text.
        replay(EditOrigin::Undo, r.nAfterStart, r.nAfterEnd, r.strRemoved);
        if (r.nKind == EK_DELETE)
            m_control.setSelection(r.nStart, r.nStart);
        break;
    case EK_MOVE:
        // A move is undone in two steps: the text comes out where it landed and goes back in at
        // its original start.
        replay(EditOrigin::Undo, r.nAfterStart, r.nAfterEnd, std::string());
        replay(EditOrigin::Undo, r.nStart, r.nStart, r.strRemoved);
        break;
    default:
        return;
    }
    // Stepping back from the first record sets current to end, which means nothing is left to
    // undo.
    m_posCurrent = m_posCurrent == m_undoList.begin() ? m_undoList.end() : std::prev(m_posCurrent);
    m_bCanRedo = true;
    if (m_posCurrent == m_undoList.end())
        m_bCanUndo = false;
}

void UndoHistory::Redo() {
    if (!m_bCanRedo)
        return;
    const Node next =
        m_posCurrent == m_undoList.end() ? m_undoList.begin() : std::next(m_posCurrent);
    m_bCanUndo = true;
    if (next == m_undoList.end()) {
        m_bCanRedo = false;
        return;
    }
    m_posCurrent = next;
    m_recWork = *m_posCurrent;
    m_nEditKind = EK_REDOING;
    const UndoRecord& r = m_recWork;
    switch (r.nKind) {
    case EK_TYPE:
    case EK_REPLACE:
    case EK_PASTE:
        // A recorded Enter holds only "\r", so it is redone as the CR LF pair.
        replay(EditOrigin::Redo, r.nStart, r.nEnd, r.strInserted == "\r" ? "\r\n" : r.strInserted);
        break;
    case EK_DELETE:
    case EK_BACKSPACE:
    case EK_CUT:
        replay(EditOrigin::Redo, r.nStart, r.nEnd, r.strInserted);
        break;
    case EK_MOVE:
        replay(EditOrigin::Redo, r.nStart, r.nEnd, std::string());
        // nAfterStart is already the destination shifted by the removal, so the text is inserted
        // there directly.
        replay(EditOrigin::Redo, r.nAfterStart, r.nAfterStart, r.strRemoved);
        break;
    default:
        break;
    }
    // The completion step turns redo off at the newest record; a replacement
    // that changed nothing has no completion, so check here as well.
    if (std::next(m_posCurrent) == m_undoList.end())
        m_bCanRedo = false;
}

} // namespace velkor
