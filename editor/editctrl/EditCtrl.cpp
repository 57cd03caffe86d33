// CEditCtrl: construction, whole text, modified state, the text primitives and
// the line and column queries.
#include "editor/editctrl/EditCtrl.h"

#include "editor/editctrl/CodePage.h"

#include <algorithm>
#include <cstring>

// One flag shared by every control, so switching overwrite in one control changes IsOverwrite and
// GetCaretSize in all of them.
bool CEditCtrl::s_bOverwrite = false;

CEditCtrl::CEditCtrl()
    : m_strWhitespace(" \n\t"),
      m_strBlanks(" \t"),
      m_strEscapeChars("\\")
{
    m_mapCharWidths.fill(-1);
    // The caret starts at the text's left edge, to the right of the marker margin.
    m_ptCaret = {m_nMarkerMarginWidth, 0};
    // The control's own language settings serve as the block table until SetBlockTable sets
    // another.
    m_pBlockTable = this;
    m_pOutline = OutlinePort();
    SetOutlining(this);
}

CEditCtrl::~CEditCtrl()
{
    m_lstMarkers.clear();
    m_lstUndo.clear();
}

bool CEditCtrl::Create(IEditSink* sink, IEditMeasurer* measurer, const EcRect& client)
{
    m_pSink = sink;
    m_pMeasurer = measurer;
    m_rcClient = client;
    m_rcText = client;
    // Only the marker margin is taken off here.
    m_rcText.left += m_nMarkerMarginWidth;
    SetWindowText(std::string());
    CreateOutlineParser();
    RecalcFontMetrics();
    UpdateLayout();
    SetCaretOffset(0, true, true);
    return true;
}

void CEditCtrl::SetClientRect(const EcRect& client)
{
    m_rcClient = client;
    UpdateLayout();
}

void CEditCtrl::Reset()
{
    RemoveAllMarkers();
    ClearUndo();
    ResetOutline();
}

void CEditCtrl::SetWindowText(const std::string& text)
{
    // Checked before any state is reset, so a refused text leaves the selection, regions and undo
    // history untouched.
    if (!CanSetText(text.size())) {
        OnError(errTextTooLong);
        return; // too long to hold: the text stays as it was
    }
    m_nSelStart = m_nSelEnd = -1;
    m_ptBlockStart = m_ptBlockEnd = {-1, -1};
    m_nCaret = 0;
    m_nLineCount = 0;
    DeleteAllRegions(); // they belonged to the old text
    m_strText.Assign(std::string());
    m_nFirstLineOffset = 0;
    m_nFirstLine = 0;
    m_nHiddenAbove = 0;
    m_nFirstColumn = 0;
    m_nLongestLineWidth = 0;
    UpdateScrollBars();
    // The new text goes in at 0 without redraw or marker moves. The undo history is then emptied,
    // so the loaded text cannot be undone. Because m_posUndo and m_posSaved are both 0, IsModified
    // reads false.
    if (!text.empty())
        InsertText(text, 0, false, true, false);
    m_lstUndo.clear();
    m_posUndo = 0;
    m_posSaved = 0;
    m_bLastWasUndo = true;
    SetCaretOffset(0, true, true);
    Repaint();
}

int CEditCtrl::GetWindowText(char* buffer, int size) const
{
    if (!buffer || size <= 0)
        return 0;
    // Leaves room for the terminating zero. With size 5 and a 10-byte text, 4 bytes are copied, a
    // zero is written at index 4, and 4 is returned.
    const int n = std::min(m_strText.Length(), size - 1);
    std::memcpy(buffer, m_strText.Str().data(), size_t(n));
    buffer[n] = '\0';
    return n;
}

void CEditCtrl::NotifyChange(int, const std::string&, int)
{
    if (m_pSink)
        m_pSink->EditChanged();
}

bool CEditCtrl::IsModified() const
{
    // Both conditions must hold. Undoing back to the saved position reads as unmodified even while
    // m_bModified is set. Once the saved records are dropped, m_posSaved is -1 and never matches.
    return m_bModified && m_posUndo != m_posSaved;
}

void CEditCtrl::MarkSaved()
{
    m_posSaved = m_posUndo;
    m_bModified = false;
}

// --- text primitives ------------------------------------------------------------

// Every change of the text drops the selection.
void CEditCtrl::TextInsert(int offset, const std::string& s)
{
    m_nSelStart = m_nSelEnd = -1;
    m_strText.Insert(offset, s);
    // m_nLineCount holds one less than the line count; GetLineCount adds the one back.
    m_nLineCount = m_strText.LineCount() - 1;
    // Text inserted before the top line pushes the top forward by its size, so the same line stays
    // on top. With the top at 100, 5 bytes at 40 give MoveTop(105). An insertion at the top offset
    // itself leaves the top where it is.
    if (offset < m_nFirstLineOffset)
        MoveTop(m_nFirstLineOffset + int(s.size()));
    NoteLongLines(offset, offset + int(s.size()));
}

void CEditCtrl::TextErase(int offset, int count)
{
    m_nSelStart = m_nSelEnd = -1;
    // Counted before the erase, while the newlines are still in the text.
    const bool joins = m_strText.CountNewlines(offset, offset + count) > 0;
    m_strText.Erase(offset, count);
    m_nLineCount = m_strText.LineCount() - 1;
    if (offset < m_nFirstLineOffset)
        MoveTop(m_nFirstLineOffset < offset + count ? offset : m_nFirstLineOffset - count);
    if (joins)
        NoteLongLines(offset, offset); // the joined line may be the longest
}

void CEditCtrl::TextReplaceChar(int offset, const std::string& ch)
{
    const int old = NextCharOffset(offset) - offset;
    // A replacement of the same byte length changes no line, since neither character is a "\n".
    // The line index and top line therefore need no update.
    if (old == int(ch.size())) {
        m_strText.Replace(offset, old, ch); // the same bytes, no tab
        NoteLongLines(offset, offset);     // but maybe a wider character
        return;
    }
    // The outline hears of the deletion before the bytes go and of the insertion after they
    // arrive, matching the text at each step.
    OnOutlineTextDeleted(offset, offset + old);
    TextErase(offset, old);
    TextInsert(offset, ch);
    OnOutlineTextInserted(offset, offset + int(ch.size()));
}

// A change before the top line: the top becomes the start of the line that now
// holds the old top character, inside the text.
void CEditCtrl::MoveTop(int newTop)
{
    // The start is found with collapsed regions skipped, so the top never lands on a line hidden
    // inside a region.
    m_nFirstLineOffset = LineStartOf(std::clamp(newTop, 0, m_strText.Length()), true);
    RecalcFirstLine();
}

void CEditCtrl::RecalcFirstLine()
{
    m_nFirstLine = LineFromOffset(m_nFirstLineOffset, true, true);
    // The top's real line less its visible line: the lines that collapsed regions hide above the
    // top.
    m_nHiddenAbove = m_strText.LineOf(m_nFirstLineOffset) - m_nFirstLine;
}

bool CEditCtrl::CollapsedAt(int offset, EcCollapsedRegion& region) const
{
    // False whenever outlining is off or no outline is set.
    return m_bOutlining && m_pOutline && m_pOutline->CollapsedAt(offset, region);
}

// a byte of a UTF-8 sequence is never a delimiter, so words end on characters
bool CEditCtrl::IsDelimiter(char c) const
{
    return static_cast<unsigned char>(c) < 0x80 && m_strWordDelimiters.find(c) != std::string::npos;
}

bool CEditCtrl::IsSpecial(char c) const
{
    return static_cast<unsigned char>(c) < 0x80 && m_strSpecialDelimiters.find(c) != std::string::npos;
}

int CEditCtrl::NextCharOffset(int offset) const
{
    offset = std::clamp(offset, 0, m_strText.Length());
    // At or past the end, CharLength is 0, so the text length comes back.
    return offset + editctrl::CharLength(m_strText.Str(), size_t(offset));
}

int CEditCtrl::PrevCharOffset(int offset) const
{
    return int(editctrl::PrevCharStart(m_strText.Str(), size_t(std::clamp(offset, 0, m_strText.Length()))));
}

int CEditCtrl::CharStartAt(int offset) const
{
    return int(editctrl::CharStartAt(m_strText.Str(), size_t(std::clamp(offset, 0, m_strText.Length()))));
}

std::string CEditCtrl::CharTextAt(int offset) const
{
    offset = std::clamp(offset, 0, m_strText.Length());
    return m_strText.Str().substr(size_t(offset), size_t(NextCharOffset(offset) - offset));
}

// --- queries ----------------------------------------------------------------------

int CEditCtrl::LineStartOf(int offset, bool skipCollapsed) const
{
    offset = std::clamp(offset, 0, m_strText.Length());
    int s = m_strText.LineStart(m_strText.LineOf(offset));
    EcCollapsedRegion r;
    // While the byte just before the line start lies in a collapsed region, the line is shown
    // joined to the region's first line. The walk goes back to that line's start, region after
    // region.
    while (skipCollapsed && s > 0 && CollapsedAt(s - 1, r))
        s = m_strText.LineStart(m_strText.LineOf(r.start));
    return s;
}

int CEditCtrl::LineEndOf(int offset, bool skipCollapsed) const
{
    offset = std::clamp(offset, 0, m_strText.Length());
    const int line = m_strText.LineOf(offset);
    if (line >= m_strText.LineCount() - 1)
        return m_strText.Length() - 1;
    int e = m_strText.LineStart(line + 1) - 1;
    EcCollapsedRegion r;
    // While the line's "\n" lies in a collapsed region, the visible line runs on to the end of the
    // line holding the byte after the region's end.
    while (skipCollapsed && CollapsedAt(e, r)) {
        const int next = m_strText.LineOf(r.end + 1);
        if (next >= m_strText.LineCount() - 1)
            return m_strText.Length() - 1;
        e = m_strText.LineStart(next + 1) - 1;
    }
    return e;
}

int CEditCtrl::TrueLineEnd(int offset, bool skipCollapsed) const
{
    const int e = LineEndOf(offset, skipCollapsed);
    // Only a "\n" at or after the offset counts. For "ab\n" at offset 3, LineEndOf gives 2, which
    // lies before 3, so the length 3 is returned.
    return e >= std::clamp(offset, 0, m_strText.Length()) && m_strText.At(e) == '\n' ? e : m_strText.Length();
}

int CEditCtrl::GetCaretLineStart(bool skipCollapsed) const
{
    return LineStartOf(m_nCaret, skipCollapsed);
}

int CEditCtrl::GetCaretLineEnd(bool skipCollapsed) const
{
    return TrueLineEnd(m_nCaret, skipCollapsed);
}

int CEditCtrl::SkipWhitespace(int offset, bool skipCollapsed) const
{
    offset = std::clamp(offset, 0, m_strText.Length());
    EcCollapsedRegion r;
    while (offset < m_strText.Length()) {
        const char c = m_strText.At(offset);
        // A "\n" always ends the scan, even though the default whitespace includes it. A collapsed
        // region's start also stops it, so the placeholder is not passed.
        if (c == '\n' || m_strWhitespace.find(c) == std::string::npos)
            break;
        if (skipCollapsed && CollapsedAt(offset, r) && r.start == offset)
            break;
        ++offset;
    }
    return offset;
}

int CEditCtrl::GetCaretLineTextStart(bool skipCollapsed) const
{
    return SkipWhitespace(GetCaretLineStart(skipCollapsed), skipCollapsed);
}

int CEditCtrl::LineFromOffset(int offset, bool, bool skipCollapsed) const
{
    int line = m_strText.LineOf(offset);
    if (skipCollapsed && m_bOutlining && m_pOutline)
        line -= m_pOutline->HiddenLinesBefore(std::clamp(offset, 0, m_strText.Length()));
    return line;
}

int CEditCtrl::VisibleLineFromLine(int line, bool) const
{
    if (!(m_bOutlining && m_pOutline))
        return line;
    return line - m_pOutline->HiddenLinesBefore(m_strText.LineStart(line));
}

int CEditCtrl::ColumnFromOffset(int offset, bool skipCollapsed) const
{
    offset = std::clamp(offset, 0, m_strText.Length());
    int col = 0;
    EcCollapsedRegion r;
    const std::string& text = m_strText.Str();
    // A tab moves to the next multiple of m_nTabWidth (width 4: column 1 becomes 4). A collapsed
    // region counts as its placeholder's length and is jumped through r.end. A UTF-8 sequence
    // counts as one column.
    for (int i = LineStartOf(offset, skipCollapsed); i < offset; ++i) {
        const char c = text[size_t(i)];
        if (skipCollapsed && CollapsedAt(i, r)) {
            col += int(r.placeholder.size());
            i = r.end;
        } else if (c == '\t' && m_nTabWidth > 0) {
            col += m_nTabWidth - col % m_nTabWidth;
        } else {
            ++col;
            if (static_cast<unsigned char>(c) >= 0x80)
                i += editctrl::CharLength(text, size_t(i)) - 1;
        }
    }
    return col;
}

int CEditCtrl::OffsetFromColumn(int column, int offsetOnLine, bool, bool skipCollapsed) const
{
    offsetOnLine = std::clamp(offsetOnLine, 0, m_strText.Length());
    const int start = LineStartOf(offsetOnLine, skipCollapsed);
    const int end = TrueLineEnd(offsetOnLine, skipCollapsed);
    int col = 0;
    EcCollapsedRegion r;
    const std::string& text = m_strText.Str();
    for (int i = start; i < end; ++i) {
        const char c = text[size_t(i)];
        int next;
        int skipTo = i;
        if (skipCollapsed && CollapsedAt(i, r)) {
            next = col + int(r.placeholder.size());
            skipTo = r.end;
        } else if (c == '\t' && m_nTabWidth > 0) {
            next = col + m_nTabWidth - col % m_nTabWidth;
        } else {
            next = col + 1;
            if (static_cast<unsigned char>(c) >= 0x80)
                skipTo = i + editctrl::CharLength(text, size_t(i)) - 1;
        }
        // The first character whose span passes the column is returned. With tab width 4, column 2
        // on "\tx" gives the tab's offset. Columns past the line give its end.
        if (next > column)
            return i;
        col = next;
        i = skipTo;
    }
    return end;
}

int CEditCtrl::CountCharInRange(int start, int end, char c, bool skipCollapsed) const
{
    start = std::clamp(start, 0, m_strText.Length());
    end = std::clamp(end, 0, m_strText.Length());
    // Newlines without collapsed skipping come straight from the line index; every other case
    // walks the bytes.
    if (c == '\n' && !(skipCollapsed && m_bOutlining && m_pOutline))
        return m_strText.CountNewlines(start, end);
    int n = 0;
    EcCollapsedRegion r;
    for (int i = start; i < end; ++i) {
        if (skipCollapsed && CollapsedAt(i, r)) {
            // The region is skipped through r.end inclusive; the loop's ++i then moves past it.
            i = r.end;
            continue;
        }
        n += m_strText.At(i) == c;
    }
    return n;
}

int CEditCtrl::LineLengthInColumns(int offset) const
{
    // Collapsed regions are ignored, so a folded line measures its full text.
    const int end = TrueLineEnd(offset, false);
    return ColumnFromOffset(end, false);
}

void CEditCtrl::GetCaretSize(int& width, int& height) const
{
    // In overwrite mode the caret is as wide as a character; otherwise it is 2 wide.
    width = IsOverwrite() ? m_nCharWidth : 2;
    height = m_nLineHeight;
}
