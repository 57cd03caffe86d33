// CEditCtrl: selection, clipboard and dragging the selection out.
#include "editor/editctrl/EditCtrl.h"

#include <algorithm>

int CEditCtrl::ExtendSelection(int movement)
{
    // The four forward movements are refused at once when the caret already stands at or past the
    // end of the text; backward movements go on to their Move call, which may refuse them itself.
    const bool forward = movement == selWordRight || movement == selCharRight || movement == selLineDown ||
                         movement == selPageDown;
    if (forward && m_nCaret >= m_strText.Length()) {
        OnError(errExtend);
        return 0;
    }
    // Select-all puts the caret at 0 and the anchor at the end, so with 10 characters the
    // selection is 10..0 with the caret at its start; the history of the previous selection is not
    // consulted.
    if (movement == selAll) {
        SetCaretOffset(0, true, true);
        m_nSelStart = m_strText.Length();
        m_nSelEnd = 0;
        Repaint();
        return 1;
    }
    // The old selection is kept for restoring on a refused move, and the old caret and scroll
    // origin for choosing between a partial and a full redraw.
    const int oldStart = m_nSelStart, oldEnd = m_nSelEnd, oldCaret = m_nCaret;
    const int oldLine = m_nFirstLine, oldColumn = m_nFirstColumn;
    // Without a selection (-1) the anchor becomes the caret before the move; an existing anchor
    // stays, so repeated extensions grow from the same point.
    if (m_nSelStart < 0)
        m_nSelStart = m_nCaret;
    int ok = 0;
    switch (movement) {
    case selWordLeft: ok = MoveWordLeft(false); break;
    case selWordRight: ok = MoveWordRight(false); break;
    case selCharLeft:
    case selCharRight:
        if (m_pSink)
            m_pSink->ShowCaret(false);
        ok = movement == selCharLeft ? MoveCharLeft(false) : MoveCharRight(false);
        if (m_pSink)
            m_pSink->ShowCaret(true);
        break;
    case selLineUp: ok = MoveLineUp(true, false); break;
    case selLineDown: ok = MoveLineDown(true, false); break;
    case selPageUp: ok = MovePageUp(false); break;
    case selPageDown: ok = MovePageDown(false); break;
    case selLineStart: ok = MoveLineStart(false); break;
    case selLineEnd: ok = MoveLineEnd(false); break;
    case selDocStart: ok = MoveDocumentStart(true); break;
    case selDocEnd: ok = MoveDocumentEnd(false); break;
    // An unknown movement leaves ok at 0 and so takes the refusal path below: selection restored
    // and errExtend reported.
    default: break;
    }
    if (!ok) {
        m_nSelStart = oldStart; // a refused movement leaves the selection as it was
        m_nSelEnd = oldEnd;
        OnError(errExtend);
        return 0;
    }
    // The selection end always follows the caret, wherever the movement put it.
    m_nSelEnd = m_nCaret;
    // For movements whose enum values are not above selLineDown, and only when the first visible
    // line and column are unchanged, just the span between the lowest and highest of old caret,
    // anchor and new end is redrawn; e.g. anchor 5, old caret 8, new caret 12 redraws 5..12. Any
    // scroll repaints everything.
    if (movement <= selLineDown && oldLine == m_nFirstLine && oldColumn == m_nFirstColumn)
        RedrawRange(std::min({oldCaret, m_nSelStart, m_nSelEnd}), std::max({oldCaret, m_nSelStart, m_nSelEnd}));
    else
        Repaint();
    return 1;
}

int CEditCtrl::CancelSelection(bool toStart, bool keepCaret, bool redraw)
{
    // Returns 0 only when there are neither offsets nor a column block to cancel.
    const bool hadOffsets = m_nSelStart >= 0 && m_nSelEnd >= 0;
    if (!hadOffsets && m_ptBlockStart.x == -1)
        return 0;
    // The bounds are taken before the reset, because the caret placement below needs them.
    const int a = std::min(m_nSelStart, m_nSelEnd), b = std::max(m_nSelStart, m_nSelEnd);
    m_nSelStart = m_nSelEnd = -1;
    m_bColumnSelect = false;
    m_ptBlockStart = m_ptBlockEnd = {-1, -1};
    if (redraw)
        Repaint();
    // Only an offset selection moves the caret, to its lower or upper bound clamped to the text;
    // e.g. selection 12..4 with toStart puts the caret at 4. A block-only selection leaves the
    // caret where it is.
    if (!keepCaret && hadOffsets)
        SetCaretOffset(std::clamp(toStart ? a : b, 0, m_strText.Length()), true, true);
    return 1;
}

void CEditCtrl::SelectRange(int start, int end, bool noCaret, bool redraw)
{
    // On an empty text nothing happens, not even clearing with start -1.
    if (m_strText.Length() == 0)
        return;
    if (start == -1) {
        m_nSelStart = m_nSelEnd = -1;
    } else {
        // Start is clamped into the text, while an end outside it means the end of the text; with
        // 20 characters SelectRange(5, -1) selects 5..20 and puts the caret at 20. A start after
        // the end is kept as a reversed selection.
        start = std::clamp(start, 0, m_strText.Length());
        if (end < 0 || end > m_strText.Length())
            end = m_strText.Length();
        m_nSelStart = start;
        m_nSelEnd = end;
        if (!noCaret)
            SetCaretOffset(end, true, false);
    }
    if (redraw)
        Repaint();
}

void CEditCtrl::SetSelection(int start, int end, bool noCaret)
{
    SelectRange(start, end, noCaret, true);
}

void CEditCtrl::SelectLines(int firstLine, int count, bool keepCaret, bool redraw)
{
    // Line numbers outside the text leave the selection untouched.
    if (firstLine < 0 || firstLine >= m_strText.LineCount())
        return;
    m_nSelStart = m_strText.LineStart(firstLine);
    m_nSelEnd = m_strText.LineStart(firstLine + std::max(0, count) + 1); // the text length past the last line
    if (!keepCaret)
        SetCaretOffset(m_nSelStart, true, false);
    if (redraw)
        Repaint();
}

void CEditCtrl::SelectLine(int line, bool keepCaret, bool redraw)
{
    // Count 0 selects just this line with its line break.
    SelectLines(line, 0, keepCaret, redraw);
}

std::string CEditCtrl::GetSelectedText() const
{
    if (m_nSelStart < 0 || m_nSelEnd < 0)
        return std::string();
    // The rectangle is used only when column mode is on and a block corner is set; otherwise the
    // linear offsets are used even in column mode.
    if (m_bColumnSelect && m_ptBlockStart.x >= 0) {
        // the lines of the rectangle, each ended by "\n"
        const EcPoint a = DocToClient(m_ptBlockStart), b = DocToClient(m_ptBlockEnd);
        const int x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
        std::string out;
        // Rows are walked in client pixels from the upper to the lower corner, one line height at
        // a time (at least 1 pixel, so a zero line height cannot loop forever); each row takes the
        // text between the offsets under the left and right edges.
        for (int y = std::min(a.y, b.y); y <= std::max(a.y, b.y); y += std::max(1, m_nLineHeight)) {
            const int s = OffsetFromPoint({x0, y}, false, true), e = OffsetFromPoint({x1, y}, false, true);
            // A row whose edges give no valid offsets still contributes its "\n", so the line
            // count of the result matches the rectangle's height.
            if (s >= 0 && e >= s)
                out += m_strText.Str().substr(size_t(s), size_t(e - s));
            out += '\n';
        }
        return out;
    }
    // Both bounds are clamped so that stale offsets past the end yield shorter text rather than an
    // out-of-range substring.
    const int a = std::clamp(std::min(m_nSelStart, m_nSelEnd), 0, m_strText.Length());
    const int b = std::clamp(std::max(m_nSelStart, m_nSelEnd), 0, m_strText.Length());
    return m_strText.Str().substr(size_t(a), size_t(b - a));
}

std::string CEditCtrl::MakeClipboardText(const std::string& text) const
{
    // Both the clipboard and the drag out of the control go through here, so they hand over the
    // same byte form.
    return MakeGlobalText(text, m_bCrLfClipboard);
}

int CEditCtrl::CopyTextToClipboard(const std::string& text)
{
    // Returns 0 without a clipboard or when it refuses the text; the column flag is the control's
    // current selection mode.
    return m_pClipboard && m_pClipboard->SetText(MakeClipboardText(text), m_bColumnSelect) ? 1 : 0;
}

int CEditCtrl::CanCopy() const
{
    // With m_bCopyWholeText copying is allowed without a selection, and Copy then takes the whole
    // text.
    return m_bCopyWholeText || HasSelection();
}

int CEditCtrl::CanCut() const
{
    return HasSelection() && !m_bReadOnly;
}

int CEditCtrl::CanPaste() const
{
    return !m_bReadOnly && m_pClipboard && m_pClipboard->HasText();
}

int CEditCtrl::Copy()
{
    // Both a disallowed copy and a clipboard refusal are reported as errCopy.
    if (!CanCopy() || !CopyTextToClipboard(HasSelection() ? GetSelectedText() : m_strText.Str())) {
        OnError(errCopy);
        return 0;
    }
    return 1;
}

int CEditCtrl::Cut()
{
    if (!CanCut()) {
        OnError(errCopy);
        return 0;
    }
    // The action is set before deleting because AddUndoRecord ORs GetLastAction into every new
    // record, so the deletion's record carries actCut.
    SetLastAction(actCut);
    return DeleteSelection(true, true, false);
}

int CEditCtrl::Clear()
{
    SetLastAction(actDelete);
    return DeleteSelection(true, false, false);
}

int CEditCtrl::Paste(int offset)
{
    if (m_bReadOnly) {
        OnError(errPasteReadOnly);
        return 0;
    }
    std::string text;
    bool column = false;
    if (!m_pClipboard || !m_pClipboard->HasText() || !m_pClipboard->GetText(text, column)) {
        OnError(errPasteNoText);
        return 0;
    }
    // The size check runs before anything changes, so a paste that would not fit returns 0 with
    // text and selection untouched and no error reported.
    if (HasSelection()) {
        // what replaces the selection: the text as inserted; in columns at most one line break more
        std::string s = text;
        NormalizeText(s);
        const size_t added = s.size() + (column ? 1 : 0);
        if (!TextFits(added, SelectionLength()))
            return 0;
    }
    DeleteSelectionInPlace(false, true); // one step with the insertion, wherever the selection starts
    SetLastAction(actPaste);
    // actPaste is set first so the insertion's undo record carries it.
    const int pasted = InsertFromData(text, column, offset, true, false, true, false);
    // EndSelectionEdit runs even when the insertion was refused, closing what
    // DeleteSelectionInPlace opened.
    EndSelectionEdit();
    if (!pasted)
        return 0;
    // The modified flag is set only on a successful insertion.
    m_bModified = true;
    return 1;
}

int CEditCtrl::InsertFromData(const std::string& text, bool column, int offset, bool redraw, bool clearUndo,
                              bool moveMarkers, bool chain)
{
    // Column data goes through InsertTextLines, which takes neither clearUndo, moveMarkers nor
    // chain.
    if (column)
        return InsertTextLines(text, offset, redraw);
    return InsertText(text, offset, redraw, clearUndo, moveMarkers, chain);
}

int CEditCtrl::DragSelection(EcPoint pressed)
{
    if (!m_pDragSource || !HasSelection())
        return 0;
    // Text and length are taken before the drag because a drop back into this control (OnDrop)
    // changes the text while RunDrag runs.
    const std::string text = GetSelectedText();
    const int len = int(text.size());
    int a = std::min(m_nSelStart, m_nSelEnd), b = std::max(m_nSelStart, m_nSelEnd);
    // While the drag runs, a non-zero m_nDragState tells OnDrop the data comes from this control:
    // it then inserts without redraw and does not save the caret.
    m_nDragState = 1;
    EcPoint cursor = pressed;
    const int effect = m_pDragSource->RunDrag(MakeClipboardText(text), cursor);
    m_nDragState = 0;
    if (m_pSink && !m_bReadOnly)
        m_pSink->ShowCaret(true);
    // Effect 2 is a move: the source is deleted after the drop. A drop at or before the selection
    // pushes the source right by len; a later drop moves left by len once the source is gone. E.g.
    // selection 10..15 (len 5): drop at 3 deletes 15..20; drop at 30 deletes 10..15 and the drop
    // offset becomes 25.
    if (effect == 2) {
        if (m_nDropOffset != -1) {
            if (m_nDropOffset <= a) {
                a += len;
                b += len;
            } else {
                m_nDropOffset -= len;
            }
        }
        if (!m_bReadOnly)
            DeleteRange(a, b, false);
        // After a move any column block is forgotten, since its corners describe text that is no
        // longer there.
        m_ptBlockStart = m_ptBlockEnd = {-1, -1};
    }
    // Text dropped into this control becomes the new selection with the caret at its end, clamped
    // to the text; the offset is reset so the next drag starts clean.
    if (m_nDropOffset != -1) {
        m_nSelStart = m_nDropOffset;
        m_nSelEnd = std::min(m_nDropOffset + len, m_strText.Length());
        SetCaretOffset(m_nSelEnd, true, false);
        m_nDropOffset = -1;
        Repaint();
    }
    // An unchanged cursor means a click on the selection rather than a drag, so the selection is
    // dropped and the caret goes under the click.
    if (cursor == pressed) {
        // a click on the selection, not a drag
        m_nSelStart = m_nSelEnd = -1;
        Repaint();
        const int at = OffsetFromPoint(pressed, true, true);
        if (at >= 0)
            SetCaretOffset(at, true, true);
    }
    return effect;
}

int CEditCtrl::OnDragEnter(const std::string& text, unsigned keyState, EcPoint pt)
{
    // While data hovers over the control, the caret is replaced by a grey 2-pixel caret of line
    // height; OnDragLeave puts back one of the size GetCaretSize reports.
    if (!m_bReadOnly && m_pSink) {
        m_pSink->DestroyCaret();
        m_pSink->CreateCaret(2, m_nLineHeight, true);
    }
    return OnDragOver(text, keyState, pt);
}

int CEditCtrl::OnDragOver(const std::string& text, unsigned keyState, EcPoint pt)
{
    // 0 means no drop: empty data, a read-only control, or a point outside the text area widened
    // to the client's left edge.
    if (text.empty() || m_bReadOnly)
        return 0;
    EcRect area = m_rcText;
    area.left = m_rcClient.left;
    if (!area.Contains(pt))
        return 0;
    bool moved = false;
    // Within one line height of the top or bottom, or one character width of the left or right
    // edge, the point is pushed one step beyond that edge so the offset found lies past the
    // visible text; only then is SetCaretOffset called with both flags on.
    if (pt.y >= m_rcText.bottom - m_nLineHeight) {
        pt.y += m_nLineHeight;
        moved = true;
    } else if (pt.y < m_rcText.top + m_nLineHeight) {
        pt.y -= m_nLineHeight;
        moved = true;
    }
    if (pt.x >= m_rcText.right - m_nCharWidth) {
        pt.x += m_nCharWidth;
        moved = true;
    } else if (pt.x < m_rcText.left + m_nCharWidth) {
        pt.x -= m_nCharWidth;
        moved = true;
    }
    const int at = OffsetFromPoint(pt, true, true);
    if (at >= 0)
        SetCaretOffset(at, moved, moved);
    // Bit 8 of the key state asks for a copy (1); otherwise the drop is offered as a move (2).
    return (keyState & 8) ? 1 : 2;
}

void CEditCtrl::OnDragLeave()
{
    if (!m_bReadOnly && m_pSink) {
        int w, h;
        GetCaretSize(w, h);
        m_pSink->DestroyCaret();
        m_pSink->CreateCaret(w, h, false);
    }
}

int CEditCtrl::OnDrop(const std::string& text, bool column, int effect, EcPoint pt)
{
    // The normal caret is restored first, whether or not the drop is taken.
    OnDragLeave();
    if (text.empty())
        return 0;
    const int at = OffsetFromPoint(pt, false, true);
    // A drop on the selection, its ends included, or on a point with no offset is refused with
    // errDrop.
    const bool inSelection = m_nSelStart >= 0 && at >= std::min(m_nSelStart, m_nSelEnd) &&
                             at <= std::max(m_nSelStart, m_nSelEnd);
    if (at < 0 || inSelection) {
        OnError(errDrop);
        return 0;
    }
    SetLastAction(actDrop);
    // Only drops from outside save the selection end; a drop from this control's own drag leaves
    // m_nSavedCaret alone.
    if (m_nDragState == 0)
        m_nSavedCaret = m_nSelEnd;
    // Redraw is requested only for outside drops, as DragSelection repaints afterwards; a move
    // passes chain so the insertion can be joined in one undo step with the source removal that
    // DragSelection makes next.
    if (!InsertFromData(text, column, at, m_nDragState == 0, false, true, effect == 2))
        return 0; // refused: the source of a move stays as it is
    // DragSelection reads this offset after RunDrag returns to adjust the source range and select
    // the dropped text.
    m_nDropOffset = at;
    return 1;
}
