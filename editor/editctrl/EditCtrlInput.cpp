// CEditCtrl: keys, typed characters, mouse points, wheel and focus as the
// window hands them over.
#include "editor/editctrl/EditCtrl.h"

#include "editor/editctrl/CodePage.h"

#include <algorithm>

namespace {
// Key codes with the values of the Windows virtual-key codes.
enum : unsigned {
    kBack = 8,
    kTab = 9,
    kReturn = 13,
    kEscape = 27,
    kPrior = 33,
    kNext = 34,
    kEnd = 35,
    kHome = 36,
    kLeft = 37,
    kUp = 38,
    kRight = 39,
    kDown = 40,
    kInsert = 45,
    kDelete = 46,
};
} // namespace

// Returns false without repainting when Scroll moved nothing. Afterwards the caret is shown at its
// point if that lies in the text area; otherwise it is parked off screen at (-10, -10).
bool CEditCtrl::ScrollView(int bar, int code, int position)
{
    if (!Scroll(bar, code, position))
        return false;
    Repaint();
    EcPoint p;
    PointFromOffset(m_nCaret, p);
    if (m_rcText.Contains(p)) {
        m_ptCaret = p;
        if (m_pSink)
            m_pSink->SetCaretPos(p);
    } else if (m_pSink) {
        m_pSink->SetCaretPos({-10, -10});
    }
    return true;
}

// Returns false for keys it does not handle. A read-only control only pages and scrolls, with Tab
// paging down and Shift+Tab paging up.
bool CEditCtrl::OnKeyDown(unsigned vk, bool shift, bool ctrl)
{
    if (m_bReadOnly) {
        int moved = 0;
        switch (vk) {
        case kTab: moved = shift ? MovePageUp() : MovePageDown(); break;
        case kPrior: moved = MovePageUp(); break;
        case kNext: moved = MovePageDown(); break;
        case kEnd: moved = MoveDocumentEnd(); break;
        case kHome: moved = MoveDocumentStart(); break;
        case kLeft: moved = ScrollView(0, 0); break;
        case kRight: moved = ScrollView(0, 1); break;
        case kUp: moved = ScrollView(1, 0); break;
        case kDown: moved = ScrollView(1, 1); break;
        default: return false;
        }
        (void)moved;
        return true;
    }
    NoteKeyDown(vk);
    const bool had = HasSelection();
    // These keys act around the caret, so an off-screen caret is first brought into view.
    if ((vk == kPrior || vk == kNext || vk == kUp || vk == kDown || vk == kDelete || (vk == kEscape && had)) &&
        !m_rcText.Contains(m_ptCaret))
        SetCaretOffset(m_nCaret, true, true);
    auto cancel = [&](bool toStart) { CancelSelection(toStart, false, true); };
    switch (vk) {
    case kBack:
        if (had) {
            // the selection goes as one step; the caret stays at its start
            SetLastAction(actBackspace);
            DeleteSelection(true, false, false);
            SetCaretOffset(m_nCaret, true, true);
            SetWantedColumn();
            return true;
        }
        if (m_nCaret == 0)
            return true;
        {
            // the whole character before the caret
            const int prev = PrevCharOffset(m_nCaret);
            EcPoint p;
            PointFromOffset(prev, p);
            // When the previous character lies above the visible text, the caret is first scrolled
            // there and then deleted from.
            if (p.y < m_rcText.top) {
                SetCaretOffset(prev, true, true);
                SetLastAction(actBackspace);
                DeleteChar(true, false);
            } else {
                const int kept = m_nCaret;
                // Otherwise the caret steps back without redrawing and deletes forward, and it is
                // put back if the delete is refused.
                m_nCaret = prev;
                SetLastAction(actBackspace);
                if (!DeleteChar(true, false))
                    m_nCaret = kept;
            }
        }
        SetCaretOffset(m_nCaret, true, true);
        SetWantedColumn();
        return true;
    case kTab:
        if (ctrl)
            return true;
        // Shift+Tab outdents a selection, or moves the caret back a tab stop when there is none.
        if (shift) {
            if (had)
                IndentSelection(false);
            else
                MoveTabLeft();
        } else if (!had) {
            SetLastAction(actTab);
            InsertTab();
        } else if (CheckSelectionLines(true)) {
            IndentSelection(true);
        } else {
            OnError(errIndent); // no lines to indent: a tab takes the selection's place
            std::string tab;
            if (!IsOverwrite())
                MakeIndent(tab);
            // The selection's length counts as freed. In overwrite mode the tab is empty, because
            // InsertTab then only moves the caret.
            if (!TextFits(tab.size(), SelectionLength()))
                return true;
            DeleteSelectionInPlace(true, true);
            InsertTab();
            EndSelectionEdit(); // the tab may have stored nothing
        }
        return true;
    case kReturn:
        // The break goes in at the selection start, so its auto-indent is measured there before
        // the selection is deleted.
        if (had && !TextFits(IsOverwrite() ? 0 : LineBreakText(std::min(m_nSelStart, m_nSelEnd)).size(),
                             SelectionLength()))
            return true;
        if (had)
            DeleteSelectionInPlace(true, true);
        if (IsOverwrite()) {
            MoveLineDown();
            MoveLineStart();
        } else {
            SetLastAction(actEnter);
            NewLine(true, false);
        }
        if (had)
            EndSelectionEdit(); // only the deletion chains to the break
        SetWantedColumn();
        return true;
    case kEscape: CancelSelection(false, true, true); return true;
    case kPrior:
    case kNext:
        if (ctrl)
            return true;
        if (shift) {
            ExtendSelection(vk == kPrior ? selPageUp : selPageDown);
        } else {
            // Cancelling a selection puts the caret at its top or bottom; for Left and Right
            // without Ctrl that is the whole move.
            cancel(true);
            vk == kPrior ? MovePageUp() : MovePageDown();
        }
        return true;
    case kEnd:
    case kHome: {
        const bool home = vk == kHome;
        if (shift) {
            ExtendSelection(ctrl ? (home ? selDocStart : selDocEnd) : (home ? selLineStart : selLineEnd));
        } else {
            cancel(home);
            if (ctrl)
                home ? MoveDocumentStart() : MoveDocumentEnd();
            else
                home ? MoveLineStart() : MoveLineEnd();
        }
        return true;
    }
    case kLeft:
    case kRight: {
        const bool left = vk == kLeft;
        if (shift) {
            ExtendSelection(ctrl ? (left ? selWordLeft : selWordRight) : (left ? selCharLeft : selCharRight));
        } else {
            cancel(left);
            if (ctrl)
                left ? MoveWordLeft() : MoveWordRight();
            else if (!had)
                left ? MoveCharLeft() : MoveCharRight();
        }
        return true;
    }
    case kUp:
    case kDown: {
        const bool up = vk == kUp;
        if (shift && ctrl)
            return true;
        if (shift) {
            ExtendSelection(up ? selLineUp : selLineDown);
        } else if (ctrl) {
            // Ctrl+Up and Ctrl+Down scroll the view by a line without moving the caret.
            LineScroll(!up);
        } else {
            cancel(up);
            up ? MoveLineUp(!had) : MoveLineDown(!had);
        }
        return true;
    }
    case kInsert: ToggleOverwrite(); return true;
    case kDelete:
        SetLastAction(actDelete);
        DeleteChar(true, false);
        return true;
    default: return false;
    }
}

void CEditCtrl::OnChar(char32_t c)
{
    // Codes below 32 and 127 are ignored here; Return, Tab and Backspace are handled in OnKeyDown.
    if (m_bReadOnly || c < 32 || c == 127)
        return;
    const bool had = HasSelection();
    // The fit test counts the selection as freed, so a full text can still replace a selection.
    if (had && !TextFits(editctrl::EncodeChar(c).size(), SelectionLength()))
        return;
    if (had)
        DeleteSelectionInPlace(true, true);
    SetLastAction(actTypeOverSel);
    InsertChar(editctrl::EncodeChar(c), true, !had); // a typed-over selection is only replaced
    if (had)
        EndSelectionEdit(); // the character may have been refused
}

// Returns the new selection end, or -1 if the point maps to no offset. x is clamped inside the
// text area, so dragging past its sides still maps to a column.
int CEditCtrl::DragSelectTo(EcPoint pt)
{
    pt.x = std::clamp(pt.x, m_rcText.left, std::max(m_rcText.left, m_rcText.right - 1));
    const int at = OffsetFromPoint(pt, true, true);
    if (at < 0)
        return -1;
    // With no selection yet, the drag is anchored at the caret.
    if (m_nSelStart < 0 || m_nSelEnd < 0) {
        m_nSelStart = m_nSelEnd = m_nCaret;
        m_nLastDragOffset = m_nCaret;
    }
    const int oldEnd = m_nSelEnd;
    m_nSelEnd = at;
    SetCaretOffset(at, true, true);
    if (at != m_nLastDragOffset) {
        // Only the lines between the old and new selection end are repainted.
        const int a = LineFromOffset(std::min(oldEnd, at)), b = LineFromOffset(std::max(oldEnd, at));
        RedrawLines(a, b);
    }
    m_nLastDragOffset = at;
    return at;
}

// Expands both ways from the offset over non-delimiters. Example: in "ab,cd" (with ',' a
// delimiter), offset 2 gives "ab" and offset 3 gives "cd". An offset between two delimiters gives
// the single delimiter after it.
void CEditCtrl::GetWordBounds(int offset, int& start, int& end) const
{
    const std::string& text = m_strText.Str();
    const int len = int(text.size());
    int a = std::clamp(offset, 0, len);
    while (a > 0 && !IsDelimiter(text[size_t(a - 1)]))
        --a;
    int b = std::clamp(offset, 0, len);
    while (b < len && !IsDelimiter(text[size_t(b)]))
        ++b;
    if (b == a && b < len)
        ++b; // a delimiter alone
    start = a;
    end = b;
}

void CEditCtrl::SelectWordAt(EcPoint pt)
{
    const int at = OffsetFromPoint(pt, false, false);
    const std::string& text = m_strText.Str();
    const int len = int(text.size());
    if (at < 0 || at >= len)
        return;
    // With outlining, a double click on a collapsed node toggles it instead of selecting.
    if (m_bOutlining) {
        if (COutlineNode* node = FindCollapsedNodeAt(at)) {
            ToggleOutlineNode(node);
            return;
        }
    }
    auto blank = [&](int i) { return i >= 0 && i < len && (text[size_t(i)] == ' ' || text[size_t(i)] == '\t'); };
    int start, end;
    // A run of two or more spaces or tabs is selected as a whole run.
    if (blank(at) && (blank(at - 1) || blank(at + 1))) {
        start = end = at;
        while (blank(start - 1))
            --start;
        while (blank(end))
            ++end;
    } else {
        int o = at;
        // On whitespace the start moves forward to the next word. If none follows, it moves back
        // to the word before.
        if (m_strWhitespace.find(text[size_t(o)]) != std::string::npos) {
            while (o < len && m_strWhitespace.find(text[size_t(o)]) != std::string::npos)
                ++o;
            if (o >= len)
                while (o > 0 && m_strWhitespace.find(text[size_t(o - 1)]) != std::string::npos)
                    --o;
        }
        GetWordBounds(o, start, end);
    }
    m_nSelStart = start;
    m_nSelEnd = end;
    SetCaretOffset(end, true, true);
    Repaint();
}

// Runs when there is no selection or a non-empty one. With outlining, releasing over a collapsed
// node on the caret's line selects the node, with its end made inclusive by the +1. A zero-length
// selection left by the click is cleared afterwards.
void CEditCtrl::OnLButtonUp(EcPoint pt)
{
    SetWantedColumn();
    if (m_nSelStart < 0 || m_nSelEnd < 0 || m_nSelStart != m_nSelEnd) {
        if (m_bOutlining) {
            COutlineNode* node = CollapsedNodeFromPoint(pt.x, pt.y);
            if (node && LineFromOffset(node->m_nStart) == LineFromOffset(m_nCaret))
                SetSelection(node->m_nStart, node->m_nEnd + 1);
        }
    }
    if (m_nSelStart >= 0 && m_nSelStart == m_nSelEnd) {
        m_nSelStart = m_nSelEnd = -1;
        Repaint();
    }
}

// A right click inside the selection keeps it. Elsewhere it cancels the selection and moves the
// caret to the point.
void CEditCtrl::OnRButtonDown(EcPoint pt)
{
    if (PtInSelection(pt))
        return;
    CancelSelection(true, true, true);
    const int at = OffsetFromPoint(pt, true, true);
    if (at >= 0)
        SetCaretOffset(at, true, true);
}

bool CEditCtrl::AllLinesFit() const
{
    return m_nVScrollMax <= PageLines();
}

// A positive count scrolls down one line per step. Returns false without scrolling when every line
// already fits.
bool CEditCtrl::WheelLines(int lines)
{
    if (AllLinesFit())
        return false;
    for (int i = 0; i < std::abs(lines); ++i)
        ScrollView(1, lines > 0 ? 1 : 0);
    return true;
}

void CEditCtrl::OnSetFocus()
{
    m_bHasFocus = true;
    // A caret is created only for an editable control. SetCaretOffset gets whether the caret's
    // point lies in the text area.
    if (!m_bReadOnly && m_pSink) {
        int w, h;
        GetCaretSize(w, h);
        m_pSink->CreateCaret(w, h, false);
        EcPoint p;
        PointFromOffset(m_nCaret, p);
        SetCaretOffset(m_nCaret, m_rcText.Contains(p), false);
        m_pSink->ShowCaret(true);
    }
    Repaint();
}

void CEditCtrl::OnKillFocus()
{
    m_bHasFocus = false;
    // The caret's offset and its point, converted to document coordinates, are kept while focus is
    // away.
    m_nSavedCaret = m_nCaret;
    m_ptCaretDoc = ClientToDoc(m_ptCaret);
    Repaint();
    if (!m_bReadOnly && m_pSink)
        m_pSink->DestroyCaret();
}
