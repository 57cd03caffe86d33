// CEditCtrl: mapping between offsets and pixels, caret placement, layout,
// scroll bars, font metrics and repaint requests.
#include "editor/editctrl/EditCtrl.h"

#include "editor/editctrl/CodePage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// whether a byte of first .. end is 0x80 or above, eight at a time
bool HasHighByte(const char* first, const char* end)
{
    // Each pass copies eight bytes into a word through memcpy, so the pointer needs no alignment,
    // and the mask tests the top bit of all eight at once. For 10 bytes, one word is tested here
    // and the last 2 bytes go through the byte loop below.
    for (; end - first >= 8; first += 8) {
        uint64_t w;
        std::memcpy(&w, first, 8);
        if (w & 0x8080808080808080ull)
            return true;
    }
    for (; first < end; ++first)
        if (static_cast<unsigned char>(*first) >= 0x80)
            return true;
    return false;
}

} // namespace

// Code points below the table size are cached in m_mapCharWidths, where -1 means not yet measured
// (RecalcFontMetrics refills it with -1). Larger code points go to the m_mapWideCharWidths hash
// map. With no measurer the width is 0; the wide map then stays untouched, but the table slot does
// store that 0.
int CEditCtrl::CharExtent(char32_t c) const
{
    if (c < m_mapCharWidths.size()) {
        int& w = m_mapCharWidths[c];
        if (w < 0)
            w = m_pMeasurer ? m_pMeasurer->CharWidth(c) : 0;
        return w;
    }
    const auto found = m_mapWideCharWidths.find(c);
    if (found != m_mapWideCharWidths.end())
        return found->second;
    const int w = m_pMeasurer ? m_pMeasurer->CharWidth(c) : 0;
    if (m_pMeasurer)
        m_mapWideCharWidths.emplace(c, w);
    return w;
}

// The lines an insertion touched may now be the longest. A line of ASCII
// characters is measured only when its bytes at the widest ASCII character and
// its tabs at a tab stop could make it longer; any other line is measured.
void CEditCtrl::NoteLongLines(int start, int end)
{
    // Without a width the bounds below mean nothing, and RecalcFontMetrics remeasures every line
    // once a font exists.
    if (m_nCharWidth <= 0)
        return; // no font yet: RecalcFontMetrics measures the text
    const std::string& text = m_strText.Str();
    const int from = m_strText.LineStart(m_strText.LineOf(start));
    const int to = TrueLineEnd(end, false);
    // This is an upper bound on what a tab can add: GetTabbedTextExtent moves a tab at most
    // m_nTabStop pixels, or one space when no tab stop is set.
    const int tab = std::max(m_nTabStop, CharExtent(' '));
    // a special sequence is as wide as its image
    const bool sequences = m_bSequenceImages && !m_lstSequences.empty();
    // Each pass handles one line, and line = lineEnd + 1 steps over its newline. A range with no
    // newline is one line ending at to.
    for (int line = from; line < to;) {
        const void* nl = std::memchr(text.data() + line, '\n', size_t(to - line));
        const int lineEnd = nl ? int(static_cast<const char*>(nl) - text.data()) : to;
        const int bytes = lineEnd - line;
        // This is the cheap bound first: no ASCII byte is wider than m_nAsciiWidth, so a short
        // line cannot beat the record. Bytes of 0x80 and above belong to decoded characters whose
        // width has no such bound, so their lines are always measured.
        bool measure = sequences || bytes * m_nAsciiWidth > m_nLongestLineWidth ||
                       HasHighByte(text.data() + line, text.data() + lineEnd);
        if (!measure) {
            const int tabs = int(std::count(text.begin() + line, text.begin() + lineEnd, '\t'));
            // Tabs can be wider than m_nAsciiWidth, so they get their own bound. With a longest
            // line of 700, an ASCII width of 8 and a tab of 32, an 80-byte line with 4 tabs gives
            // 76*8 + 4*32 = 736, so it is measured.
            measure = (bytes - tabs) * m_nAsciiWidth + tabs * tab > m_nLongestLineWidth;
        }
        if (measure)
            m_nLongestLineWidth = std::max(m_nLongestLineWidth, GetTabbedTextExtent(text.data() + line, bytes));
        line = lineEnd + 1;
    }
}

// a special sequence counts as its image's width
int CEditCtrl::SequenceWidth(const SequenceInfo& seq) const
{
    // A missing image list or an image index outside the list counts as zero width.
    if (!m_pImageList || seq.image < 0 || seq.image >= m_pImageList->ImageCount())
        return 0;
    return m_pImageList->ImageSize(seq.image).x;
}

// Widths are summed from x = 0 at the start of the text, so tab stops fall at multiples of
// m_nTabStop from that start and not from the left of the screen.
int CEditCtrl::GetTabbedTextExtent(const char* text, int count) const
{
    int x = 0;
    const std::string_view all(text, size_t(std::max(count, 0)));
    const bool sequences = m_bSequenceImages && !m_lstSequences.empty();
    for (int i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A byte of 0x80 or above starts an encoded character. DecodeChar reports its length in n,
        // and i skips the n - 1 trailing bytes because the loop adds the last one.
        if (c >= 0x80) {
            int n = 1;
            x += CharExtent(editctrl::DecodeChar(all, size_t(i), &n));
            i += n - 1;
            continue;
        }
        if (sequences) {
            SequenceInfo seq;
            int extra = 0;
            // A matched sequence takes extra bytes after the first. They are skipped, and the
            // whole sequence counts as its image width.
            if (MatchSequence(all, i, count, char(c), &seq, &extra, true)) {
                x += SequenceWidth(seq);
                i += extra;
                continue;
            }
        }
        if (c == '\t') {
            // The tab jumps to the next multiple of the stop. With a stop of 32, x = 40 goes to
            // 64, and x = 64 goes to 96, a full stop.
            if (m_nTabStop > 0)
                x = (x / m_nTabStop + 1) * m_nTabStop;
            else
                x += CharExtent(' ');
            continue;
        }
        // This fast path reads the table directly. A -1 entry is not yet measured, so CharExtent
        // measures it and stores the width.
        const int w = m_mapCharWidths[c];
        x += w >= 0 ? w : CharExtent(c);
    }
    return x;
}

// m_nCharWidth is the font's maximum character width, so this counts columns of the widest
// character. It is 0 before any font is set.
int CEditCtrl::VisibleColumns() const
{
    return m_nCharWidth > 0 ? m_rcText.Width() / m_nCharWidth : 0;
}

// Only whole lines are counted, so a partly shown last row is left out. It is 0 before any font is
// set.
int CEditCtrl::PageLines() const
{
    return m_nLineHeight > 0 ? m_rcText.Height() / m_nLineHeight : 0;
}

bool CEditCtrl::PointFromOffset(int offset, EcPoint& pt, EcPoint* colLine, int* wantedScroll) const
{
    // An offset may equal the length, which is the spot after the last character.
    if (offset < 0 || offset > m_strText.Length())
        return false;
    const int start = LineStartOf(offset, true);
    int width = 0;
    EcCollapsedRegion r;
    // With outlining, each collapsed region found after the line start is drawn as a box of
    // boxWidth. Text before the region is measured, i jumps to the region's end, and measuring
    // starts again after it.
    if (m_bOutlining && m_pOutline) {
        int run = start;
        for (int i = start; i < offset; ++i) {
            if (CollapsedAt(i, r)) {
                width += GetTabbedTextExtent(m_strText.Str().data() + run, i - run) + r.boxWidth;
                i = r.end;
                run = i + 1;
            }
        }
        if (run < offset)
            width += GetTabbedTextExtent(m_strText.Str().data() + run, offset - run);
    } else {
        width = GetTabbedTextExtent(m_strText.Str().data() + start, offset - start);
    }
    const int visLine = LineFromOffset(offset, false, true);
    // Horizontal scrolling moves x left in whole m_nCharWidth steps. The result is held at least
    // one pixel inside the text area.
    pt.x = std::max(m_rcText.left + width - m_nFirstColumn * m_nCharWidth, m_rcText.left + 1);
    pt.y = (visLine - m_nFirstLine) * m_nLineHeight + m_rcText.top;
    if (colLine)
        *colLine = {ColumnFromOffset(offset, true), visLine};
    // wantedScroll is the first column that would keep the point in view: near the left edge it
    // backs off m_nHScrollLeftKeep columns, and past the right edge it jumps ahead by
    // m_nHScrollJump percent of the page.
    if (wantedScroll) {
        *wantedScroll = m_nFirstColumn;
        if (m_nCharWidth > 0) {
            if (pt.x < m_rcText.left + m_nCharWidth + 1)
                *wantedScroll = (pt.x - m_rcText.left - 1) / m_nCharWidth + m_nFirstColumn - m_nHScrollLeftKeep;
            else if (pt.x >= m_rcText.right - m_nCharWidth)
                *wantedScroll = (pt.x - m_rcText.right) / m_nCharWidth + m_nFirstColumn +
                                std::max(1, VisibleColumns() * m_nHScrollJump / 100);
            // never past the point itself: it stays in the text area
            *wantedScroll = std::clamp(*wantedScroll, 0, width / m_nCharWidth);
        }
    }
    return true;
}

int CEditCtrl::OffsetFromPoint(EcPoint pt, bool snap, bool allowOutside, EcPoint* snapped) const
{
    // -1 means no offset: the point is outside the text area and that is not allowed, or no font
    // is set yet.
    if (!allowOutside && !m_rcText.Contains(pt))
        return -1;
    if (m_nLineHeight <= 0)
        return -1;
    // The pixel height of the scrolled-off lines is added before dividing. With h = 16, a first
    // line of 5 and a point 20 px below the top: (20 + 80)/16 = 6.
    int visLine = (pt.y - m_rcText.top + m_nLineHeight * m_nFirstLine) / m_nLineHeight;
    if (pt.y - m_rcText.top + m_nLineHeight * m_nFirstLine < 0)
        visLine = 0;
    // the visible line to a real line: walk past hidden lines
    int line = visLine;
    // Hidden lines take no row, so this walks real lines upward until one maps to the clicked
    // visible row.
    if (m_bOutlining && m_pOutline) {
        line = visLine;
        while (line < m_strText.LineCount() && VisibleLineFromLine(line) < visLine)
            ++line;
    }
    int result;
    if (line >= m_strText.LineCount()) {
        result = m_strText.Length();
    } else {
        const int start = m_strText.LineStart(line);
        const int end = TrueLineEnd(start, true);
        // If the point lies right of every character, the result stays at the line's end.
        result = end;
        int x = m_rcText.left - m_nFirstColumn * m_nCharWidth;
        int col = 0;
        EcCollapsedRegion r;
        for (int i = start; i < end; ++i) {
            int w;
            int skipTo = i;
            // A collapsed region is a single box. Its placeholder length still moves the column
            // count, so later tabs align as drawn.
            if (CollapsedAt(i, r)) {
                w = r.boxWidth;
                skipTo = r.end;
                col += int(r.placeholder.size());
            } else if (m_strText.At(i) == '\t' && m_nTabWidth > 0) {
                // Tabs here work by column: the tab fills up to the next multiple of m_nTabWidth
                // columns, and its pixels are that share of a full stop. With a tab width of 4,
                // column 6 and a stop of 32: span 2, w = 16.
                const int span = m_nTabWidth - col % m_nTabWidth;
                w = span * (m_nTabStop > 0 ? m_nTabStop : m_nTabWidth * CharExtent(' ')) / m_nTabWidth;
                col += span;
            } else {
                int n = 1;
                w = CharExtent(editctrl::DecodeChar(m_strText.Str(), size_t(i), &n));
                skipTo = i + n - 1;
                ++col;
            }
            const bool last = skipTo + 1 >= end;
            // For most characters the left half maps before the character and the right half maps
            // after it (checked next). On the line's last character, any point inside it maps
            // before it, and only points past it give the line end.
            if (last ? pt.x < x + w : pt.x <= x + w / 2) {
                result = i;
                break;
            }
            if (pt.x < x + w) {
                result = skipTo + 1;
                break;
            }
            x += w;
            i = skipTo;
        }
    }
    if (snap && snapped)
        PointFromOffset(result, *snapped);
    return result;
}

bool CEditCtrl::GetSelectionRects(EcRect& first, EcRect& middle, EcRect& last) const
{
    first = middle = last = EcRect{};
    // A missing or empty selection leaves all three rectangles empty.
    if (m_nSelStart < 0 || m_nSelEnd < 0 || m_nSelStart == m_nSelEnd)
        return false;
    EcPoint a, b;
    if (!PointFromOffset(std::min(m_nSelStart, m_nSelEnd), a) || !PointFromOffset(std::max(m_nSelStart, m_nSelEnd), b))
        return false;
    const int h = m_nLineHeight;
    // A selection on one row needs only first. Otherwise first runs to the right edge and last
    // starts at the left edge. middle covers the rows between and is empty when the rows touch.
    if (a.y == b.y) {
        first = {a.x, a.y, b.x, a.y + h};
        return true;
    }
    first = {a.x, a.y, m_rcText.right, a.y + h};
    middle = {m_rcText.left, a.y + h, m_rcText.right, b.y};
    last = {m_rcText.left, b.y, b.x, b.y + h};
    return true;
}

bool CEditCtrl::PtInSelection(EcPoint pt) const
{
    EcRect first, middle, last;
    return GetSelectionRects(first, middle, last) && (first.Contains(pt) || middle.Contains(pt) || last.Contains(pt));
}

EcPoint CEditCtrl::ClientToDoc(EcPoint p) const
{
    // This adds the scrolled-off pixels. With a first column of 3, a char width of 8, a first line
    // of 10 and h = 16, the point (5,5) becomes (29,165). DocToClient undoes it.
    return {p.x + m_nFirstColumn * m_nCharWidth, p.y + m_nFirstLine * m_nLineHeight};
}

EcPoint CEditCtrl::DocToClient(EcPoint p) const
{
    return {p.x - m_nFirstColumn * m_nCharWidth, p.y - m_nFirstLine * m_nLineHeight};
}

EcRect CEditCtrl::ClientToDocRect(const EcRect& r) const
{
    const EcPoint a = ClientToDoc({r.left, r.top}), b = ClientToDoc({r.right, r.bottom});
    return {a.x, a.y, b.x, b.y};
}

EcRect CEditCtrl::DocToClientRect(const EcRect& r) const
{
    const EcPoint a = DocToClient({r.left, r.top}), b = DocToClient({r.right, r.bottom});
    return {a.x, a.y, b.x, b.y};
}

void CEditCtrl::PlaceSystemCaret()
{
    if (m_pSink)
        m_pSink->SetCaretPos(m_ptCaret);
    OnCaretMoved();
}

bool CEditCtrl::SetCaretOffset(int offset, bool scroll, bool redraw)
{
    // Offsets 0 and Length are always character boundaries. Anything between them is moved back to
    // the start of the character it lands in.
    if (offset > 0 && offset < m_strText.Length())
        offset = CharStartAt(offset); // never inside a character
    int wanted = 0;
    EcPoint pt;
    if (!PointFromOffset(offset, pt, nullptr, &wanted))
        return false;
    m_nCaret = offset;
    m_ptCaret = pt;
    bool moved = false, scrolled = false;
    if (scroll) {
        // Horizontal scrolling shifts every pixel position, so after Scroll the caret point is
        // computed again before the system caret moves.
        if (wanted != m_nFirstColumn && Scroll(0, 4, wanted)) {
            scrolled = true;
            PointFromOffset(offset, m_ptCaret);
            PlaceSystemCaret();
            moved = true;
        }
        const int h = m_nLineHeight;
        int distance = 0;
        // The caret is kept out of the last row. With h = 16, a top of 0 and a bottom of 480: y =
        // 464 gives (464 - 448)/16 = 1, one line down. A row above the top gives a negative
        // distance.
        if (h > 0) {
            const int y = m_ptCaret.y;
            if (y < m_rcText.top + h)
                distance = (y - m_rcText.top) / h;
            else if (y >= m_rcText.bottom - 2 * h)
                distance = (y - (m_rcText.bottom - 2 * h)) / h;
        }
        if (distance != 0 && Scroll(1, 4, m_nFirstLine + distance)) {
            scrolled = true;
            PointFromOffset(offset, m_ptCaret);
            PlaceSystemCaret();
            moved = true;
        }
    }
    // The caret's line and column are updated in every case, whether or not anything scrolled.
    m_nCaretLine = m_strText.LineOf(m_nCaret);
    m_nCaretColumn = ColumnFromOffset(m_nCaret, false);
    // Without scroll the system caret is not moved here at all.
    if (!moved && scroll)
        PlaceSystemCaret();
    if (redraw && scrolled)
        Repaint();
    return true;
}

void CEditCtrl::UpdateLayout()
{
    // Margins are taken from the left in this order: markers, line numbers, outline.
    m_rcText = m_rcClient;
    m_rcText.left += m_nMarkerMarginWidth;
    if (m_bShowLineNumbers) {
        // The width is stored before UpdateScrollBars runs. Its width check then matches, so the
        // UpdateLayout it may call does not recurse again.
        m_nLineNumberWidth = LineNumberMarginWidth();
        m_rcText.left += m_nLineNumberWidth;
    }
    if (m_bShowOutlineMargin)
        m_rcText.left += m_nOutlineMarginWidth;
    UpdateScrollBars();
    SetCaretOffset(m_nCaret, false, true);
    if (m_nLineHeight > 0 && m_nLineCount - m_nHiddenLines < m_rcText.Height() / m_nLineHeight &&
        m_nFirstLineOffset > 0) {
        Scroll(1, 4, 0);
    } else if (m_pSink) {
        m_pSink->SetScrollPos(1, m_nFirstLine);
    }
    if (m_pSink)
        m_pSink->SetScrollPos(0, m_nFirstColumn);
}

void CEditCtrl::UpdateScrollBars()
{
    if (m_nCharWidth <= 0 || m_nLineHeight <= 0)
        return;
    // A change in the number of digits in the last line number changes the margin, and so the text
    // area, so the layout is redone first. This is skipped while a print is in progress.
    if (m_bShowLineNumbers && !m_printSaved.active && LineNumberMarginWidth() != m_nLineNumberWidth) {
        // the last line's number has another count of digits
        UpdateLayout(); // lays the bars out too
        Repaint();
        return;
    }
    m_nHiddenLines = m_bOutlining && m_pOutline ? m_pOutline->HiddenLines() : 0;
    // room for the caret after the longest line
    m_nHScrollMax = (m_nLongestLineWidth + m_nCharWidth - 1) / m_nCharWidth + 2;
    m_nVScrollMax = m_nLineCount - m_nHiddenLines;
    // Text that does not end in a newline gets one more scrollable row.
    if (m_strText.Length() > 0 && m_strText.At(m_strText.Length() - 1) != '\n')
        ++m_nVScrollMax;
    if (m_pSink) {
        m_pSink->SetScrollBar(0, m_nHScrollMax, VisibleColumns(), m_nFirstColumn);
        m_pSink->SetScrollBar(1, m_nVScrollMax, PageLines(), m_nFirstLine);
    }
}

void CEditCtrl::RecalcFontMetrics()
{
    if (!m_pMeasurer)
        return;
    // Every cached width is reset so that CharExtent measures again in the new font.
    m_mapCharWidths.fill(-1);
    m_mapWideCharWidths.clear();
    const int fontHeight = m_pMeasurer->FontHeight();
    // the spacing grows so that the first image fits a line
    if (m_pImageList && m_pImageList->ImageCount() > 0) {
        const int image = m_pImageList->ImageSize(0).y;
        // The spacing only grows, so that image 0 fits a line. A font of 14, spacing of 2 and
        // image of 20 give spacing 6 and a line height of 20.
        if (image > m_nLineSpacing + fontHeight)
            m_nLineSpacing = image - fontHeight;
    }
    m_nLineHeight = m_nLineSpacing + fontHeight;
    m_nCharWidth = m_pMeasurer->MaxCharWidth();
    m_nAveCharWidth = m_pMeasurer->AveCharWidth();
    // A tab stop is m_nTabWidth of the wider of space and slash. Four times 8 gives 32.
    m_nTabStop = m_nTabWidth * std::max(CharExtent(' '), CharExtent('/'));
    m_nAsciiWidth = 0;
    // All 128 ASCII codes count, control codes included, for the bound NoteLongLines uses.
    for (char32_t c = 0; c < 0x80; ++c)
        m_nAsciiWidth = std::max(m_nAsciiWidth, CharExtent(c));
    if (!m_printSaved.active) {
        // widths in the new font: every line measured again
        m_nLongestLineWidth = 0;
        // This must come after m_nCharWidth, m_nTabStop and m_nAsciiWidth are set, since
        // NoteLongLines returns early without a char width and relies on the other two.
        NoteLongLines(0, m_strText.Length());
    }
    if (m_pSink) {
        int w, h;
        // The caret is rebuilt because its size depends on the font.
        GetCaretSize(w, h);
        m_pSink->DestroyCaret();
        m_pSink->CreateCaret(w, h, false);
    }
    UpdateScrollBars();
    // A read-only control neither moves nor shows the caret here.
    if (!m_bReadOnly) {
        SetCaretOffset(m_nCaret, true, true);
        if (m_pSink)
            m_pSink->ShowCaret(true);
    }
}

void CEditCtrl::RedrawLines(int first, int last)
{
    if (!m_pSink)
        return;
    // last == -1 passes an empty rectangle to Invalidate instead of a band of lines.
    if (last == -1) {
        m_pSink->Invalidate(EcRect{});
        return;
    }
    if (last == 0)
        last = first;
    const int top = (first - m_nFirstLine) * m_nLineHeight + m_rcText.top;
    EcRect r{m_rcClient.left, std::max(top, m_rcClient.top), m_rcClient.right,
             std::min(top + (last - first + 1) * m_nLineHeight, m_rcClient.bottom)};
    if (!r.IsEmpty())
        m_pSink->Invalidate(r);
}

void CEditCtrl::RedrawRange(int start, int end)
{
    if (!m_pSink)
        return;
    EcPoint a, b;
    PointFromOffset(std::clamp(std::min(start, end), 0, m_strText.Length()), a);
    const int hi = std::max(start, end);
    // An end at or past the last character invalidates everything from the start row down to the
    // client bottom.
    if (hi >= m_strText.Length() - 1) {
        m_pSink->Invalidate(EcRect{m_rcClient.left, std::max(a.y, m_rcClient.top), m_rcClient.right, m_rcClient.bottom});
        return;
    }
    PointFromOffset(hi, b);
    EcRect r{m_rcClient.left, std::max(a.y, m_rcClient.top), m_rcText.right,
             std::min(b.y + m_nLineHeight, m_rcClient.bottom)};
    if (!r.IsEmpty())
        m_pSink->Invalidate(r);
}

void CEditCtrl::RedrawLineAt(int offset)
{
    EcPoint p;
    if (!m_pSink || !PointFromOffset(std::clamp(offset, 0, m_strText.Length()), p))
        return;
    // One pixel is padded on each side around the offset's row.
    EcRect r{m_rcText.left - 1, p.y - 1, m_rcText.right + 1, p.y + m_nLineHeight + 1};
    m_pSink->Invalidate(r);
}

void CEditCtrl::RedrawFromLine(int offset)
{
    EcPoint p;
    if (!m_pSink || !PointFromOffset(std::clamp(offset, 0, m_strText.Length()), p))
        return;
    // Everything from the offset's row down to the bottom of the text area is invalidated.
    EcRect r{m_rcClient.left, std::max(p.y, m_rcClient.top), m_rcText.right, m_rcText.bottom};
    if (!r.IsEmpty())
        m_pSink->Invalidate(r);
}

void CEditCtrl::RedrawLineText(int line)
{
    if (!m_pSink)
        return;
    // The real line becomes a visible row first, so hidden lines above it are not counted.
    const int top = (VisibleLineFromLine(line) - m_nFirstLine) * m_nLineHeight + m_rcText.top;
    EcRect r{m_rcText.left, std::max(top, m_rcText.top), m_rcText.right,
             std::min(top + m_nLineHeight, m_rcText.bottom)};
    if (!r.IsEmpty())
        m_pSink->Invalidate(r);
}

bool CEditCtrl::NextVisibleLine(int& line, int& count, int& offset) const
{
    // end is the end of the displayed line, which may span lines hidden in a collapsed region.
    // line grows by every newline passed, count grows by one, and offset moves to the next
    // displayed line. On the last line it returns false and changes nothing.
    const int end = TrueLineEnd(offset, true);
    if (end >= m_strText.Length())
        return false;
    line += CountCharInRange(offset, end + 1, '\n', false);
    ++count;
    offset = end + 1;
    return true;
}

int CEditCtrl::LineNumberMarginWidth() const
{
    int digits = 1;
    // The number of digits comes from the line count: 1234 lines give 4 digits.
    for (int n = GetLineCount(); n >= 10; n /= 10)
        ++digits;
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, CharExtent(c));
    // the number stands 3 px clear of the text, 2 px of the markers
    return std::max(m_nLineNumberMinWidth, digits * digit + 5);
}

void CEditCtrl::ShowLineNumbers(bool on, int width)
{
    m_bShowLineNumbers = on;
    m_nLineNumberMinWidth = width;
    UpdateLayout();
    // UpdateLayout placed the caret without scrolling; this call scrolls it back into view.
    SetCaretOffset(m_nCaret, true, false);
    Repaint();
}

void CEditCtrl::ShowOutlineMargin(bool on, int width)
{
    m_bShowOutlineMargin = on;
    // This width is used as it is, not as a minimum.
    m_nOutlineMarginWidth = width;
    UpdateLayout();
    SetCaretOffset(m_nCaret, true, false);
    Repaint();
}
