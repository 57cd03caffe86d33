// CEditCtrl: the undo history.
#include "editor/editctrl/MarkerRecording.h"

#include <algorithm>

bool CEditCtrl::CanUndo() const
{
    // m_posUndo counts the records applied; those at and after it are the ones redo can apply.
    return m_posUndo > 0;
}

bool CEditCtrl::CanRedo() const
{
    return m_posUndo < int(m_lstUndo.size());
}

void CEditCtrl::DropUndoRecords(size_t from, size_t to)
{
    // Each record is handed to OnUndoRecordFreed before the erase destroys it.
    for (size_t i = from; i < to; ++i)
        OnUndoRecordFreed(*m_lstUndo[i]);
    m_lstUndo.erase(m_lstUndo.begin() + long(from), m_lstUndo.begin() + long(to));
}

bool CEditCtrl::AddUndoRecord(std::unique_ptr<CUndoRecord> record)
{
    record->action |= GetLastAction();
    record->caret = HasSelection() ? m_nSelEnd : m_nCaret; // an empty selection is none
    // A refused record leaves the history unchanged.
    if (!CanAddUndo(*record))
        return false;
    // Adding after undos discards every redoable record; if the saved position lay among them it
    // becomes -1, so no later undo or redo can bring back the unmodified state.
    if (m_posUndo < int(m_lstUndo.size())) {
        DropUndoRecords(size_t(m_posUndo), m_lstUndo.size());
        if (m_posSaved > m_posUndo)
            m_posSaved = -1;
    }
    m_lstUndo.push_back(std::move(record));
    m_posUndo = int(m_lstUndo.size());
    DropOldestUndoSteps();
    m_bModified = true;
    return true;
}

// Over the limit, the oldest whole steps go (a record and those chained after
// it), never the step that holds the newest record.
void CEditCtrl::DropOldestUndoSteps()
{
    // The limit is at least 1. A step is the first record plus the records chained after it; e.g.
    // with limit 3 and records [chained, end, a, b], n becomes 2 and the first two go together.
    while (int(m_lstUndo.size()) > std::max(1, m_nUndoLimit)) {
        size_t n = 1;
        while (n < m_lstUndo.size() && m_lstUndo[n - 1]->chain)
            ++n;
        // When the oldest step reaches the newest record nothing is dropped, even over the limit.
        if (n >= m_lstUndo.size())
            return;
        DropUndoRecords(0, n);
        m_posUndo -= int(n);
        // The saved position shifts down with the removal, or becomes -1 if it lay inside the
        // dropped step.
        m_posSaved = m_posSaved >= int(n) ? m_posSaved - int(n) : -1;
    }
}

bool CEditCtrl::AddUndoText(const std::string& text, int action, int offset, bool notOverwrite, bool chain)
{
    auto r = std::make_unique<CUndoRecord>();
    r->offset = offset;
    r->action = action;
    r->text = text;
    // Mode 3 (bit 2 set) makes ApplyUndoRecord swap text at the offset instead of inserting or
    // removing it; notOverwrite forces plain mode 1.
    r->mode = IsOverwrite() && !notOverwrite ? 3 : 1;
    r->chain = chain ? 1 : 0;
    return AddUndoRecord(std::move(r));
}

bool CEditCtrl::AddUndoMark(std::shared_ptr<CIndentRecord> object, int action)
{
    auto r = std::make_unique<CUndoRecord>();
    r->offset = -1;
    r->action = action;
    r->object = std::move(object);
    return AddUndoRecord(std::move(r));
}

bool CEditCtrl::AddUndoChar(const std::string& ch, int action, int offset, bool inserted)
{
    const char c = ch.empty() ? '\0' : ch[0];
    // A line break always gets its own unmerged record.
    if (ch == "\n")
        return AddUndoText("\n", action, offset, true, false);
    const bool plain = action == 1 && !IsOverwrite() && !m_bNoUndoMerge;
    // Merging happens only for action 1, outside overwrite, with merging allowed, at the end of
    // the history, and when the saved position is not at that end, so a save point always stays a
    // step boundary.
    if (plain && !m_lstUndo.empty() && m_posUndo == int(m_lstUndo.size()) && m_posSaved != m_posUndo) {
        const unsigned prev = m_nPrevKey;
        const bool prevIsChar = prev < 256;
        const bool prevBlank = prevIsChar && m_strBlanks.find(char(prev)) != std::string::npos;
        const bool sameClass = IsDelimiter(c) == (prevIsChar && IsDelimiter(char(prev)));
        // the character must continue the newest record's own text (its offset,
        // not its caret field, which differs for a break made away from the caret)
        CUndoRecord& last = *m_lstUndo.back();
        // The previous key must be a blank or a code above 47, and be in the same delimiter class
        // as the new character; the newest record must be a plain insertion without object that
        // ends at this offset. E.g. record at 10 with "ab" takes a character at 12 and becomes
        // "abc".
        if ((prevBlank || prev > 47) && sameClass && (last.action & 1) && last.mode == 1 && !last.object &&
            offset == last.offset + int(last.text.size())) {
            last.text += ch;
            m_bModified = true;
            return true;
        }
    }
    // typed over: the character that was there, whole
    const std::string text = IsOverwrite() && !inserted ? CharTextAt(offset) : ch;
    auto r = std::make_unique<CUndoRecord>();
    r->offset = offset;
    r->action = action;
    r->text = text;
    r->mode = plain ? 1 : (inserted ? 1 : 3);
    return AddUndoRecord(std::move(r));
}

void CEditCtrl::CloseUndoChain()
{
    // Only the newest record can be unchained, and only when nothing is waiting for redo.
    if (!m_lstUndo.empty() && m_posUndo == int(m_lstUndo.size()))
        m_lstUndo.back()->chain = 0;
}

int CEditCtrl::Undo(bool placeCaret, bool repaint)
{
    if (m_posUndo <= 0) {
        OnError(errUndo);
        return 0;
    }
    int result = 0;
    MarkerRecording markers(*this, nullptr); // one notice for the whole step
    // Steps back one record at a time while the record before the current one is chained to it,
    // and stops at the first failure.
    do {
        CUndoRecord& r = *m_lstUndo[size_t(--m_posUndo)];
        m_bLastWasUndo = true;
        result = ApplyUndoRecord(r, true, placeCaret);
    } while (result && m_posUndo > 0 && m_lstUndo[size_t(m_posUndo - 1)]->chain);
    // This overrides the true that ApplyUndoRecord sets, so undoing back to the saved position
    // clears the flag.
    m_bModified = m_posUndo != m_posSaved;
    if (repaint)
        Repaint();
    return result;
}

int CEditCtrl::Redo(bool placeCaret, bool repaint)
{
    if (m_posUndo >= int(m_lstUndo.size())) {
        OnError(errRedo);
        return 0;
    }
    int result = 0;
    bool place = placeCaret;
    MarkerRecording markers(*this, nullptr); // one notice for the whole step
    for (;;) {
        CUndoRecord& r = *m_lstUndo[size_t(m_posUndo++)];
        m_bLastWasUndo = false;
        result = ApplyUndoRecord(r, false, place);
        // Redo goes forward while the applied record is chained to the next one.
        if (!result || !r.chain || m_posUndo >= int(m_lstUndo.size()))
            break;
        // After a drop record, the rest of the step is applied without placing the caret.
        place = !(r.action & actDrop);
    }
    m_bModified = m_posUndo != m_posSaved;
    if (repaint)
        Repaint();
    return result;
}

int CEditCtrl::ApplyUndoRecord(CUndoRecord& record, bool undo, bool placeCaret)
{
    int caret = m_nCaret;
    const int len = int(record.text.size());
    // A removal is undoing an insertion (bit 1) or redoing a deletion (bit 2); the opposite pairs
    // insert the text again.
    const bool removal = ((record.action & 1) && undo) || ((record.action & 2) && !undo);
    // the text changed; its markers as the record's last application the other way left them
    ReplayWithMarkers(record.markers, [&] {
        if (record.replace) {
            const int end = ApplyReplaceRecord(*record.replace, undo);
            // A replace goes back to the saved caret on undo and to the end of the replaced text
            // on redo.
            caret = undo ? record.caret : end;
            return true;
        }
        if ((record.action & 4) && record.object) {
            CIndentRecord& in = *record.object;
            // Undo indents in the opposite direction to the recorded one.
            IndentLines(in.start, in.end, undo ? !in.indent : in.indent, false, false, &in, true);
            caret = record.caret;
            return true;
        }
        if (record.mode & 2) {
            // a character typed over another: the two change places
            const int at = record.offset;
            // The caret is set before the checks, so a refused swap still moves it. The character
            // displaced goes into the record, so the next application in either direction swaps it
            // back.
            caret = removal ? record.caret : at + len; // what was placed
            // A swap is refused outside the text, with empty text, or on a line break.
            if (at < 0 || at >= m_strText.Length() || len <= 0 || m_strText.At(at) == '\n')
                return false;
            std::string old = CharTextAt(at);
            TextReplaceChar(at, record.text);
            ReparseOutline(at, len);
            record.text.swap(old);
            NotifyChange(at, record.text, 0);
            return true;
        }
        // The offset is clamped and the removal end is clamped too, so a record longer than the
        // remaining text removes only what is there.
        const int at = std::clamp(record.offset, 0, m_strText.Length());
        if (removal) {
            caret = record.caret;
            if (!CanDelete(at, record.text))
                return false;
            const int end = std::min(at + len, m_strText.Length());
            OnDeleteText(at, end, &record.text);
            OnOutlineTextDeleted(at, end);
            TextErase(at, end - at);
            ReparseOutline(at, 0);
            NotifyChange(at, record.text, 0);
            return true;
        }
        caret = at + len;
        if (!CanInsert(record.text, at))
            return false;
        OnInsertText(at, record.text, true);
        TextInsert(at, record.text);
        OnOutlineTextInserted(at, at + len);
        ReparseOutline(at, len);
        NotifyChange(at, record.text, 0);
        return true;
    });
    // Any applied record clears both the offset selection and the column block, then resyncs the
    // scroll bars and the caret, clamped into the text.
    m_nSelStart = m_nSelEnd = -1;
    m_bColumnSelect = false;
    m_ptBlockStart = m_ptBlockEnd = {-1, -1};
    UpdateScrollBars();
    RecalcFirstLine();
    if (m_pSink)
        m_pSink->SetScrollPos(1, m_nFirstLine);
    SetCaretOffset(std::clamp(caret, 0, m_strText.Length()), placeCaret, placeCaret);
    m_bModified = true;
    return 1;
}

void CEditCtrl::ClearUndo()
{
    // If the text was saved at the current position, the empty history keeps that: position 0
    // counts as saved.
    const bool savedHere = m_posSaved == m_posUndo;
    for (auto& r : m_lstUndo)
        OnUndoRecordFreed(*r);
    m_lstUndo.clear();
    m_posUndo = 0;
    m_posSaved = savedHere ? 0 : -1;
    m_bLastWasUndo = true;
}

void CEditCtrl::GetUndoActions(std::vector<int>& actions) const
{
    actions.clear();
    // Newest first, one entry per step: chained records are skipped, so each step is represented
    // by the record that ends it.
    for (int i = m_posUndo - 1; i >= 0; --i)
        if (!m_lstUndo[size_t(i)]->chain)
            actions.push_back(m_lstUndo[size_t(i)]->action);
}

void CEditCtrl::GetRedoActions(std::vector<int>& actions) const
{
    actions.clear();
    // Oldest first from the current position, again one entry per redo step.
    for (size_t i = size_t(m_posUndo); i < m_lstUndo.size(); ++i)
        if (!m_lstUndo[i]->chain)
            actions.push_back(m_lstUndo[i]->action);
}
