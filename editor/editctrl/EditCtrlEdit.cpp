// CEditCtrl: typing, inserting, line breaks, tabs and deletion.
#include "editor/editctrl/MarkerRecording.h"

#include "editor/editctrl/CodePage.h"

#include <algorithm>

// Room is the byte limit minus the current length, with a negative m_nMaxTextLength counted as 0
// and a text already over the limit leaving no room. An edit that adds no more than it removes
// always passes. Example: limit 100, length 95 gives room 5; adding 8 bytes while removing 2 needs
// 6, so the edit fails.
bool CEditCtrl::Fits(size_t added, size_t removed) const
{
    const size_t limit = size_t(std::max(0, m_nMaxTextLength)), length = size_t(m_strText.Length());
    const size_t room = limit > length ? limit - length : 0;
    return added <= removed || added - removed <= room;
}

// Same test as Fits, but a failure also raises errTextTooLong through OnError, so callers only
// need to return.
bool CEditCtrl::TextFits(size_t added, size_t removed)
{
    if (Fits(added, removed))
        return true;
    OnError(errTextTooLong);
    return false;
}

// Checks a small window around the offset, from 4 bytes before to 5 after, clamped to the text.
// Example: offset 2 in a 20-byte text checks bytes 0 to 6. Edits call it both before and after the
// change, and a hit repaints the whole text area instead of one line.
bool CEditCtrl::IsNearBlockDelimiter(int offset) const
{
    const int a = std::clamp(offset - 4, 0, m_strText.Length());
    const int b = std::clamp(offset + 5, 0, m_strText.Length());
    return ContainsBlockDelimiter(std::string_view(m_strText.Str().data() + a, size_t(b - a)));
}

// One indent step of m_nIndentWidth columns, made of whole tabs and then spaces. A tab width below
// 1 counts as 1. Example: indent 6 with tab 4 gives one tab and two spaces. An indent width of 0
// gives an empty string, which InsertTab refuses.
void CEditCtrl::MakeIndent(std::string& out) const
{
    const int tab = std::max(1, m_nTabWidth);
    out.assign(size_t(m_nIndentWidth / tab), '\t');
    out.append(size_t(m_nIndentWidth % tab), ' ');
}

// Line ends are "\n" alone: every CR goes.
int CEditCtrl::NormalizeText(std::string& text)
{
    // The copy-and-erase only runs when a CR is present; the result is 1 either way.
    if (text.find('\r') != std::string::npos)
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return 1;
}

void CEditCtrl::OnInsertText(int offset, const std::string& text, bool moveMarkers)
{
    const int n = int(std::count(text.begin(), text.end(), '\n'));
    if (n == 0 || !moveMarkers)
        return;
    const int line = m_strText.LineOf(offset);
    ShiftMarkers(offset == m_strText.LineStart(line) ? line : line + 1, n);
}

void CEditCtrl::OnDeleteText(int start, int end, const std::string* text)
{
    const int n = text ? int(std::count(text->begin(), text->end(), '\n')) : m_strText.CountNewlines(start, end);
    if (n == 0)
        return;
    const int startLine = m_strText.LineOf(start);
    const int first = start == m_strText.LineStart(startLine) ? startLine : startLine + 1;
    const int endLine = m_strText.LineOf(end);
    // An end at the text end or on a "\n" means the end line is covered up to its break.
    const bool endAtLineEnd = end >= m_strText.Length() || m_strText.At(end) == '\n';
    const int last = endAtLineEnd ? endLine : endLine - 1;
    if (first <= last) {
        // a span cut from above keeps its part after the range, which starts on
        // the old line last + 1; the shift below takes it to its new line
        std::vector<CEditMarker*> cut;
        // These are collected before RemoveMarkersInRange so they can still be reached afterwards.
        for (const auto& m : m_lstMarkers)
            if (m->m_nLine >= first && m->m_nLine <= last && m->LineRelation(first, last) == 2)
                cut.push_back(m.get());
        RemoveMarkersInRange(first, last);
        for (CEditMarker* m : cut)
            if (m->m_nLine == first && CanMoveMarker(m)) {
                // NoteMarkerMove is called before the line changes, so the old position is what
                // gets recorded.
                NoteMarkerMove(*m);
                m->m_nLine = last + 1;
            }
    }
    // This applies to every deletion with newlines, including a cut marker that now sits at last +
    // 1.
    ShiftMarkers(startLine + 1, -n);
}

// Returns 1 on success and 0 when nothing was inserted.
int CEditCtrl::InsertChar(const std::string& ch, bool redraw, bool overwrite)
{
    if (ch.empty() || !CanInsert(ch, m_nCaret))
        return 0;
    // In overwrite mode a line break changes no text: the caret only goes to the start of the next
    // line.
    if (ch == "\n") {
        if (overwrite && IsOverwrite()) {
            MoveLineStart(redraw);
            MoveLineDown(true, redraw);
            return 1;
        }
        return NewLine(redraw, false, m_nCaret, true);
    }
    const int at = m_nCaret;
    // Overwrite replaces the character under the caret, but never a line break and never past the
    // end, where it inserts instead.
    const bool replace = overwrite && IsOverwrite() && at < m_strText.Length() && m_strText.At(at) != '\n';
    // When replacing, the freed bytes are the whole character's length. Example: a 3-byte
    // character replaced by a 1-byte one frees 2 bytes.
    if (!TextFits(ch.size(), replace ? size_t(NextCharOffset(at) - at) : 0))
        return 0;
    const int len = int(ch.size());
    // The undo record is taken before the text changes, at the same offset.
    AddUndoChar(ch, 1, at, !replace);
    // This must be sampled before the edit, so that typing over or beside a delimiter is caught
    // either way.
    const bool nearBefore = IsNearBlockDelimiter(at);
    if (replace) {
        TextReplaceChar(at, ch);
    } else {
        TextInsert(at, ch);
        OnOutlineTextInserted(at, at + len);
    }
    ReparseOutline(at, len);
    NotifyChange(at, ch, 0);
    UpdateScrollBars();
    if (redraw) {
        if (nearBefore || IsNearBlockDelimiter(at)) {
            if (m_pSink)
                m_pSink->Invalidate(m_rcText);
        } else {
            RedrawLineAt(at);
        }
    }
    // The caret steps over the new character only after the text holds it.
    MoveCharRight(false);
    return 1;
}

// An offset below 0 means the caret; a larger one is clamped to the end. The last, unnamed flag is
// ignored.
int CEditCtrl::InsertText(const std::string& text, int offset, bool redraw, bool clearUndo, bool moveMarkers,
                          bool chain, bool)
{
    offset = offset < 0 ? m_nCaret : std::min(offset, m_strText.Length());
    std::string s = text;
    NormalizeText(s);
    // The fit test runs on the normalized text, so the removed CRs do not count against the limit.
    if (!CanInsert(s, offset) || !TextFits(s.size()))
        return 0;
    // An empty insert changes nothing but still honours clearUndo, and it reports success.
    if (s.empty()) {
        if (clearUndo)
            ClearUndo();
        return 1;
    }
    const int len = int(s.size());
    // No undo record is taken when undo is about to be cleared. Whether a record was added decides
    // what MarkerRecording keeps of the marker moves.
    const bool added = !clearUndo && AddUndoText(s, 1, offset, true, chain);
    {
        // The recording scope covers only the marker shift, and it ends before the text changes.
        MarkerRecording markers(*this, AddedRecordMemo(added));
        OnInsertText(offset, s, moveMarkers);
    }
    TextInsert(offset, s);
    OnOutlineTextInserted(offset, offset + len);
    ReparseOutline(offset, len);
    if (clearUndo)
        ClearUndo();
    UpdateScrollBars();
    // The caret lands after the inserted text.
    SetCaretOffset(std::min(offset + len, m_strText.Length()), true, redraw);
    if (redraw)
        Repaint();
    NotifyChange(offset, s, 0);
    return 1;
}

// Puts each "\n"-separated piece of the text on its own line, starting at the offset's column. A
// line of at most one column at the offset takes the text as one plain insert.
int CEditCtrl::InsertTextLines(const std::string& text, int offset, bool redraw)
{
    offset = offset < 0 ? m_nCaret : std::min(offset, m_strText.Length());
    if (LineLengthInColumns(offset) <= 1)
        return InsertText(text, offset, redraw);
    std::string s = text;
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    const int column = ColumnFromOffset(offset, false);
    int line = m_strText.LineOf(offset);
    // each line of the text goes on a line of its own; those past the last line come with a line break
    const size_t pieces = size_t(std::count(s.begin(), s.end(), '\n')) + 1;
    const size_t onLines = size_t(m_strText.LineCount() - line);
    if (!TextFits(s.size() + 1 - pieces + (pieces > onLines ? pieces - onLines : 0)))
        return 0;
    size_t pos = 0;
    // Stops once pos passes the end. A trailing "\n" yields a final empty piece, which inserts
    // nothing on an existing line and a bare line break past the end.
    for (bool first = true; pos <= s.size(); first = false) {
        size_t nl = s.find('\n', pos);
        if (nl == std::string::npos)
            nl = s.size();
        std::string piece = s.substr(pos, nl - pos);
        pos = nl + 1;
        if (line < m_strText.LineCount()) {
            const int ls = m_strText.LineStart(line);
            const int le = TrueLineEnd(ls, false);
            // the first piece where the text goes in, the others at its column
            const int at = first ? offset : std::min(OffsetFromColumn(column, ls, false, false), le);
            if (!piece.empty() && CanInsert(piece, at)) {
                // Every piece joins one undo chain, which the loop closes afterwards.
                AddUndoText(piece, 1, at, true, true);
                TextInsert(at, piece);
                OnOutlineTextInserted(at, at + int(piece.size()));
                ReparseOutline(at, int(piece.size()));
                NotifyChange(at, piece, 0);
            }
        } else {
            // Past the last line, a piece is appended to the text end behind its own line break.
            piece.insert(piece.begin(), '\n');
            const int at = m_strText.Length();
            if (CanInsert(piece, at)) {
                AddUndoText(piece, 1, at, true, true);
                TextInsert(at, piece);
                OnOutlineTextInserted(at, at + int(piece.size()));
                ReparseOutline(at, int(piece.size()));
                NotifyChange(at, piece, 0);
            }
        }
        ++line;
    }
    CloseUndoChain(); // the pieces undo as one step
    m_bModified = true;
    UpdateScrollBars(); // lines longer or more of them
    if (redraw)
        Repaint();
    return 1;
}

std::string CEditCtrl::LineBreakText(int offset) const
{
    // Returns "\n" plus, with auto-indent, the line's leading blanks up to the offset. Example: at
    // column 2 of "    x" it returns "\n" and two spaces.
    const int at = std::clamp(offset, 0, m_strText.Length());
    const int s = LineStartOf(at, true);
    const int t = SkipWhitespace(s, true);
    std::string ins = "\n";
    if (m_bAutoIndent && s < t)
        ins.append(m_strText.Str(), size_t(s), size_t(std::min(at, t) - s));
    return ins;
}

int CEditCtrl::InsertLineBreak(bool chain, int offset, bool moveCaret)
{
    // A negative offset means the caret; other offsets are clamped to the text.
    const int at = offset < 0 ? m_nCaret : std::clamp(offset, 0, m_strText.Length());
    const std::string ins = LineBreakText(at);
    if (!CanInsert(ins, at) || !TextFits(ins.size()))
        return 0;
    const bool added = AddUndoText(ins, 1, at, true, chain);
    {
        // As in InsertText, the marker shift is recorded against the undo record before the text
        // changes.
        MarkerRecording markers(*this, AddedRecordMemo(added));
        OnInsertText(at, ins, true);
    }
    TextInsert(at, ins);
    OnOutlineTextInserted(at, at + int(ins.size()));
    ReparseOutline(at, int(ins.size()));
    NotifyChange(at, ins, 0);
    // With auto-indent the caret goes after the copied blanks; without it, to the start of the new
    // line.
    if (moveCaret) {
        if (m_bAutoIndent) {
            SetCaretOffset(at + int(ins.size()), true, true);
        } else {
            MoveLineDown(true, true);
            MoveLineStart(true);
        }
    }
    return 1;
}

// Wraps InsertLineBreak, adding the scroll-bar update, the modified flag and an optional repaint,
// which happen only when the break went in.
int CEditCtrl::NewLine(bool redraw, bool chain, int offset, bool moveCaret)
{
    const int at = offset < 0 ? m_nCaret : std::clamp(offset, 0, m_strText.Length());
    if (!InsertLineBreak(chain, at, moveCaret))
        return 0;
    UpdateScrollBars();
    m_bModified = true;
    if (redraw)
        Repaint();
    return 1;
}

int CEditCtrl::InsertTab(bool redraw)
{
    // In overwrite mode a tab changes no text: the caret moves one indent step right.
    if (IsOverwrite()) {
        const int column = ColumnFromOffset(m_nCaret, false) + m_nIndentWidth;
        SetCaretOffset(OffsetFromColumn(column, m_nCaret, false, false), true, redraw);
        return 1;
    }
    std::string s;
    MakeIndent(s);
    const int at = m_nCaret;
    if (s.empty() || !CanInsert(s, at) || !TextFits(s.size()))
        return 0;
    AddUndoText(s, 1, at, true, false);
    TextInsert(at, s);
    OnOutlineTextInserted(at, at + int(s.size()));
    ReparseOutline(at, int(s.size()));
    NotifyChange(at, s, 0);
    UpdateScrollBars();
    // The indent holds only single-byte tabs and spaces, so one step per byte puts the caret just
    // after it.
    for (size_t i = 0; i < s.size(); ++i)
        MoveCharRight(false);
    if (redraw)
        RedrawLineAt(at);
    return 1;
}

// Deletes the selection if there is one; otherwise deletes the whole character at the caret. Only
// a deleted "\n" joins lines, shifts markers and changes the scroll range.
int CEditCtrl::DeleteChar(bool redraw, bool chain)
{
    if (HasSelection()) {
        DeleteSelection(redraw, false, false);
        SetWantedColumn();
        return 1;
    }
    m_nSelStart = m_nSelEnd = -1; // an empty selection counts as none
    const int at = m_nCaret;
    const bool join = m_strText.At(at) == '\n';
    if (at >= m_strText.Length()) {
        OnError(errNothingToDelete);
        return 0;
    }
    const std::string text = CharTextAt(at); // the whole character
    const int len = int(text.size());
    if (!CanDelete(at, text))
        return 0;
    const bool added = AddUndoText(text, 2, at, true, chain);
    const bool nearBefore = IsNearBlockDelimiter(at);
    if (join) {
        MarkerRecording markers(*this, AddedRecordMemo(added));
        // The end is at + 1 because a line break is one byte.
        OnDeleteText(at, at + 1, &text);
    }
    OnOutlineTextDeleted(at, at + len);
    TextErase(at, len);
    ReparseOutline(at, 0);
    NotifyChange(at, text, 0);
    if (join)
        UpdateScrollBars();
    if (redraw) {
        if (nearBefore || IsNearBlockDelimiter(at)) {
            if (m_pSink)
                m_pSink->Invalidate(m_rcText);
        } else if (join) {
            // After a join the lines below move up, so everything from this line is repainted.
            RedrawFromLine(at);
        } else {
            RedrawLineAt(at);
        }
    }
    // The caret stays at the deletion offset and the remembered column is reset.
    SetCaretOffset(at, false, false);
    SetWantedColumn();
    return 1;
}

// A -1 end means there is no selection, which raises errNoSelection. Equal ends still go to
// DeleteSpan.
int CEditCtrl::DeleteSelection(bool redraw, bool toClipboard, bool chain)
{
    if (m_nSelStart < 0 || m_nSelEnd < 0) {
        OnError(errNoSelection);
        return 0;
    }
    return DeleteSpan(m_nSelStart, m_nSelEnd, redraw, toClipboard, chain);
}

// Returns the offset where replacement text should go: the start of the deleted selection, or the
// caret when nothing was deleted.
int CEditCtrl::DeleteSelectionInPlace(bool redraw, bool chain)
{
    if (!HasSelection()) {
        m_nSelStart = m_nSelEnd = -1; // an empty one counts as none: the bytes go in at the caret
        DeleteSelection(redraw, false, chain); // which says there is none
        return m_nCaret;
    }
    // This is read before the deletion, which clears the selection.
    const int at = std::clamp(std::min(m_nSelStart, m_nSelEnd), 0, m_strText.Length());
    if (!DeleteSelection(redraw, false, chain))
        return m_nCaret;
    m_nCaret = at; // perhaps inside a character until the insertion moves it on
    return at;
}

// Closes the undo chain a chained selection delete opened. If the caret is left inside a
// character, for example after the replacement was refused, it is set again through
// SetCaretOffset.
void CEditCtrl::EndSelectionEdit()
{
    CloseUndoChain();
    if (CharStartAt(m_nCaret) != m_nCaret)
        SetCaretOffset(m_nCaret, true, true);
}

int CEditCtrl::DeleteRange(int start, int end, bool redraw)
{
    // An empty range after clamping returns 0 and, unlike DeleteSpan, leaves the selection and
    // caret alone.
    if (std::clamp(start, 0, m_strText.Length()) == std::clamp(end, 0, m_strText.Length()))
        return 0;
    return DeleteSpan(start, end, redraw, false, false);
}

// Deletes between two offsets as one undo record, then clears the selection
// and puts the caret at the deletion point.
int CEditCtrl::DeleteSpan(int start, int end, bool redraw, bool toClipboard, bool chain)
{
    // Offsets may come in either order and are clamped to the text.
    const int a = std::clamp(std::min(start, end), 0, m_strText.Length());
    const int b = std::clamp(std::max(start, end), 0, m_strText.Length());
    const std::string text = m_strText.Str().substr(size_t(a), size_t(b - a));
    if (!CanDelete(a, text))
        return 0;
    // The copy happens before any change, so a failed cut leaves the text as it was.
    if (toClipboard && !CopyTextToClipboard(text)) {
        OnError(errCutClipboard);
        return 0;
    }
    // An empty span skips the edit but still clears the selection and moves the caret, and it
    // returns 1.
    if (b > a) {
        const bool added = AddUndoText(text, 2, a, true, chain);
        {
            MarkerRecording markers(*this, AddedRecordMemo(added));
            OnDeleteText(a, b, &text);
        }
        OnOutlineTextDeleted(a, b);
        TextErase(a, b - a);
        ReparseOutline(a, 0);
        NotifyChange(a, text, 0);
    }
    m_nSelStart = m_nSelEnd = -1;
    m_ptBlockStart = m_ptBlockEnd = {-1, -1};
    UpdateScrollBars();
    // The text may now end above the old first visible line, so that line is recomputed and the
    // vertical bar is moved to match.
    RecalcFirstLine();
    if (m_pSink)
        m_pSink->SetScrollPos(1, m_nFirstLine);
    if (redraw && b > a)
        Repaint();
    SetCaretOffset(a, true, redraw);
    return 1;
}

int CEditCtrl::ToggleOverwrite()
{
    if (m_bReadOnly) {
        OnError(errOverwriteReadOnly);
        return 0;
    }
    // The caret is recreated because its size comes from GetCaretSize, which is read again after
    // the mode change.
    SetOverwrite(!IsOverwrite());
    if (m_pSink) {
        int w, h;
        GetCaretSize(w, h);
        m_pSink->DestroyCaret();
        m_pSink->CreateCaret(w, h, false);
        m_pSink->SetCaretPos(m_ptCaret);
        m_pSink->ShowCaret(true);
    }
    return 1;
}
