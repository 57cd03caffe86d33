/*
 * Turns the control's paint lines into Qt drawing. BuildPaintLines gives each visible line as
 * colour runs, and DrawLines sends each run by kind: collapsed placeholders become framed boxes,
 * sequences become images, and plain text goes through DrawRun. DrawRun splits a run at tabs and
 * places each character on the control's own measured cell through LayOutChars and DrawCells.
 * PaintEditCtrl paints the background, the marker, line-number and outline margins, then the text,
 * all from one list of lines. PaintEditText paints only the text, for printing. The glyph table
 * lives in EditPaintFonts and is rebuilt on a screen paint whenever the text font no longer
 * matches it.
 */
#include "editor/editctrl/widget/EditCtrlPainter.h"

#include "editor/editctrl/CodePage.h"
#include "editor/editctrl/EditCtrl.h"
#include "editor/editctrl/widget/QtEditImageList.h"
#include "platform/GdiCanvas.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

// Glyph indexes of characters in the text font: those below U+0100 made with
// the table, the rest looked up when first drawn; 0 where the font has none
// (that character is drawn as text, which finds a fallback font).
struct EditGlyphTable {
    // The font the table was made from; PaintEditCtrl compares it with the current text font to
    // decide on a rebuild.
    QFont font;
    // Invalid when Qt cannot resolve the font; DrawRun then draws every character as text.
    QRawFont raw;
    // Zero-initialised, so every entry MakeGlyphTable does not fill, including 0 .. 32, means
    // "draw as text".
    std::array<quint32, 256> index{};
    // Mutable so that the const Glyph can cache lookups for characters from U+0100 up.
    mutable std::unordered_map<char32_t, quint32> more;

    // Characters below 256 come straight from the table. Others come from the cache, or else from
    // the raw font once, and the result is cached even when it is 0. A character the font lacks is
    // therefore looked up only once.
    quint32 Glyph(char32_t c) const
    {
        if (c < index.size())
            return index[c];
        const auto found = more.find(c);
        if (found != more.end())
            return found->second;
        const QList<quint32> g = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
        // A character that maps to no glyph, or to more than one, counts as missing.
        const quint32 glyph = g.size() == 1 ? g[0] : 0;
        more.emplace(c, glyph);
        return glyph;
    }
};

namespace {


// Only the three colour channels are carried over, so the colour is always opaque.
QColor ToQColor(COLORREF c) { return QColor(platform::GetR(c), platform::GetG(c), platform::GetB(c)); }

// The bytes are converted through the control's code page to UTF-16, and QString copies that
// buffer.
QString ToQString(std::string_view bytes)
{
    const std::u16string u = editctrl::BytesToUtf16(bytes);
    return QString(reinterpret_cast<const QChar*>(u.data()), qsizetype(u.size()));
}

// QRect::right() and bottom() are inclusive, so one is added to get an exclusive edge:
// QRect(0,0,10,5) gives {0,0,10,5}.
platform::Rect ToRect(const QRect& r) { return {r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

// With an invalid raw font the table is returned all zeros, so every character falls back to text
// drawing.
std::shared_ptr<const EditGlyphTable> MakeGlyphTable(const QFont& font)
{
    auto table = std::make_shared<EditGlyphTable>();
    table->font = font;
    table->raw = QRawFont::fromFont(font);
    if (!table->raw.isValid())
        return table;
    // Starts at 33, so the space and control characters keep glyph 0.
    for (char16_t c = 33; c < 256; ++c) {
        const QList<quint32> found = table->raw.glyphIndexesForString(QString(QChar(c)));
        if (found.size() == 1)
            table->index[c] = found[0];
    }
    return table;
}

// The characters i .. j (no tab) from x, each at its measured cell: the
// font's own advances are fractional and would drift from the caret's cells
// along a run. Only the cells between `left` and `right` are kept for drawing;
// the layout ends past `right`, so `width` then reaches just beyond it.
struct CharCells {
    QList<quint32> indexes;
    QList<QPointF> positions;
    std::vector<std::pair<int, QString>> texts; // characters the glyph table lacks
    int width = 0;
};

// Each character's cell width comes from CharExtent, or from GetTabbedTextExtent over its bytes
// when sequence images are on and sequences exist. Cells accumulate as integers from x, so the
// text stays in step with where the caret's cells are measured.
CharCells LayOutChars(CEditCtrl& ctrl, const std::string& text, int i, int j, int x, int baseline, int left, int right,
                      const EditGlyphTable* glyphs)
{
    CharCells out;
    const bool sequences = ctrl.m_bSequenceImages && !ctrl.m_lstSequences.empty();
    int cell = x;
    // The loop stops at the first cell that starts past `right`, so `width` includes that cell.
    for (int k = i; k < j && cell <= right;) {
        int n = 1;
        const char32_t c = editctrl::DecodeChar(text, size_t(k), &n);
        const int w = sequences ? ctrl.GetTabbedTextExtent(text.data() + k, n) : ctrl.CharExtent(c);
        // A space only advances. Any other character is kept if its cell overlaps left .. right.
        // With left=100, a cell at 95 that is 8 wide reaches 103 and is kept.
        if (c != ' ' && cell + w >= left && cell <= right) {
            const quint32 g = glyphs ? glyphs->Glyph(c) : 0;
            if (g) {
                out.indexes.push_back(g);
                out.positions.push_back(QPointF(cell, baseline));
            } else {
                out.texts.emplace_back(cell, QString::fromUcs4(&c, 1));
            }
        }
        cell += w;
        k += n;
    }
    // The width runs from x, including cells skipped left of the clip, so the caller's x stays
    // correct.
    out.width = cell - x;
    return out;
}

// Characters without a glyph are drawn one by one with the painter's font so Qt can pick a
// fallback. The rest are drawn as one glyph run at absolute positions, hence the zero origin.
// `glyphs` is non-null whenever indexes exist, because LayOutChars only adds an index when it has
// a table.
void DrawCells(QPainter& p, const CharCells& cells, int baseline, const EditGlyphTable* glyphs)
{
    for (const auto& [cell, one] : cells.texts)
        p.drawText(cell, baseline, one);
    if (cells.indexes.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(glyphs->raw);
    run.setGlyphIndexes(cells.indexes);
    run.setPositions(cells.positions);
    p.drawGlyphRun(QPointF(0, 0), run);
}

// Draws one run from x; tabs stop at multiples of the tab stop from the line's
// origin. Returns the x after it. A back colour equal to `filled` is there
// already and is not painted again. Characters left of the clip are measured,
// not drawn; the run ends past the clip's right edge.
int DrawRun(CEditCtrl& ctrl, QPainter& p, const std::string& text, const EcColorRun& run, int x, int origin, int top,
            const EditPaintFonts& fonts, COLORREF filled)
{
    const int lineHeight = ctrl.GetLineHeight();
    const int tabStop = ctrl.GetTabStop();
    // The line spacing is split evenly above and below. With top 20, spacing 4 and ascent 12, the
    // baseline is 34.
    const int baseline = top + ctrl.m_nLineSpacing / 2 + fonts.ascent;
    const bool fill = run.crBack != filled;
    // Glyph drawing is used only when a table exists and its raw font is valid; otherwise null
    // sends everything to drawText.
    const EditGlyphTable* glyphs = fonts.glyphs && fonts.glyphs->raw.isValid() ? fonts.glyphs.get() : nullptr;
    // Without clipping, the whole viewport counts as visible.
    const QRect clip = p.hasClipping() ? p.clipBoundingRect().toAlignedRect() : p.viewport();
    // a link's underline is drawn whole under its cells, not glyph by glyph
    p.setFont(fonts.text);
    p.setPen(ToQColor(run.crText));
    int i = run.start;
    while (i < run.end && x <= clip.right()) {
        if (text[size_t(i)] == '\t') {
            const int rel = x - origin;
            // Tab stops are measured from the line origin, not from x. With tabStop 32 and
            // x-origin=40, the next stop is 64, so the fill is 24 wide. A zero tab stop advances
            // one space width.
            const int next = tabStop > 0 ? (rel / tabStop + 1) * tabStop : rel + ctrl.GetTabbedTextExtent(" ", 1);
            if (fill)
                p.fillRect(QRect(x, top, origin + next - x, lineHeight), ToQColor(run.crBack));
            x = origin + next;
            ++i;
            continue;
        }
        // j ends the tab-free stretch that is laid out in one go.
        int j = i;
        while (j < run.end && text[size_t(j)] != '\t')
            ++j;
        const CharCells cells = LayOutChars(ctrl, text, i, j, x, baseline, clip.left(), clip.right(), glyphs);
        const int w = cells.width;
        if (fill)
            p.fillRect(QRect(x, top, w, lineHeight), ToQColor(run.crBack));
        DrawCells(p, cells, baseline, glyphs);
        // The underline is a filled bar of at least 1 pixel at the link font's underline offset,
        // spanning the laid-out width.
        if (run.link) {
            const QFontMetrics fm(fonts.link, p.device());
            p.fillRect(QRect(x, baseline + fm.underlinePos(), w, std::max(1, fm.lineWidth())), ToQColor(run.crText));
        }
        x += w;
        i = j;
    }
    return x;
}

// A special sequence: its image's cell, drawn by the control's hook or from
// the image list. Returns the x after it.
int DrawSequence(CEditCtrl& ctrl, QPainter& p, const EcColorRun& run, int x, int top)
{
    // Sequence runs carry their sequence. The background is filled only when it differs from the
    // default colour. When OnDrawSequence does not draw, the image list draws, but only if it is a
    // CQtEditImageList.
    const SequenceInfo& seq = *run.sequence;
    const int w = ctrl.SequenceWidth(seq);
    const EcRect cell{x, top, x + w, top + ctrl.GetLineHeight()};
    if (run.crBack != ctrl.DefaultBackColor())
        p.fillRect(QRect(x, top, w, cell.Height()), ToQColor(run.crBack));
    platform::GdiCanvas canvas(p);
    if (!ctrl.OnDrawSequence(canvas, cell, seq))
        if (auto* images = dynamic_cast<const CQtEditImageList*>(ctrl.GetImageList()))
            images->Draw(p, seq.image, x, top);
    return x + w;
}

// Only breakpoint markers are drawn. The stable sort by priority draws higher priorities later,
// over lower ones on the same line, and keeps insertion order among equals.
void DrawMarkerMargin(CEditCtrl& ctrl, QPainter& p)
{
    const EcRect& rc = ctrl.GetClientRect();
    const int lh = ctrl.GetLineHeight();
    platform::GdiCanvas canvas(p);
    canvas.FillRect({rc.left, rc.top, rc.left + ctrl.m_nMarkerMarginWidth, rc.bottom},
                    platform::GetSysColor(platform::COLOR_3DLIGHT));
    if (lh <= 0)
        return;
    const int first = ctrl.GetFirstLine();
    // One line past the rows that fit, to cover a partly shown bottom line.
    const int last = first + ctrl.GetTextRect().Height() / lh + 1;
    std::vector<const CEditMarker*> markers;
    for (const auto& m : ctrl.Markers())
        if (m->m_nType & CEditMarker::kBreakpoint)
            markers.push_back(m.get());
    std::stable_sort(markers.begin(), markers.end(),
                     [](const CEditMarker* a, const CEditMarker* b) { return a->m_nPriority < b->m_nPriority; });
    // Half the line spacing, rounded up, is taken off both top and bottom: spacing 3 gives trim 2
    // and a box lh-4 high.
    const int trim = (ctrl.m_nLineSpacing + 1) / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const CEditMarker* m : markers) {
        // The marker's line is mapped to its visible line, which leaves out folded lines, before
        // the range test.
        const int vis = ctrl.VisibleLineFromLine(m->m_nLine);
        if (vis < first || vis > last)
            continue;
        const int top = (vis - first) * lh + ctrl.GetTextRect().top;
        const QRect cell(rc.left + 3, top + trim, ctrl.m_nMarkerMarginWidth - 6, lh - 2 * trim);
        p.setPen(Qt::black);
        p.setBrush(QColor(255, 0, 0));
        p.drawRoundedRect(cell.adjusted(0, 0, -1, -1), 5.5, 5.5);
        // An active breakpoint also gets a yellow inner block.
        if (m->m_bActive)
            p.fillRect(cell.adjusted(3, 4, -3, -4), QColor(255, 255, 0));
    }
    p.restore();
}

// Row i shows lines[i], numbered from 1. A one-pixel dotted rule, every other pixel, marks the
// margin's right edge.
void DrawLineNumberMargin(CEditCtrl& ctrl, QPainter& p, const std::vector<EcPaintLine>& lines, const EditPaintFonts& fonts)
{
    const EcRect& rc = ctrl.GetClientRect();
    const int left = rc.left + ctrl.m_nMarkerMarginWidth;
    const int right = left + ctrl.m_nLineNumberWidth;
    const int lh = ctrl.GetLineHeight();
    platform::GdiCanvas canvas(p);
    canvas.FillRect({left, rc.top, right, rc.bottom}, ctrl.DefaultBackColor());
    const QColor grey(196, 196, 196);
    for (int y = rc.top; y < rc.bottom; y += 2)
        p.fillRect(QRect(right - 2, y, 1, 1), grey);
    const int trim = (ctrl.m_nLineSpacing + 1) / 2;
    QFontMetrics fm(fonts.text, p.device());
    p.setFont(fonts.text);
    p.setPen(grey);
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString number = QString::number(lines[i].line + 1);
        const QRect cell(left, ctrl.GetTextRect().top + int(i) * lh + trim, right - 3 - left, lh - 2 * trim);
        if (fm.horizontalAdvance(number) > cell.width())
            continue; // a number that does not fit is left out, not cut
        p.drawText(cell, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, number);
    }
}

// A region's header row gets a 9-pixel box with a minus sign, which becomes a plus when collapsed.
// Other rows get only the connecting line. `above` and `below` join the neighbouring rows, and
// `endTick` draws a short horizontal stroke where a region ends on this row.
void DrawOutlineBox(QPainter& p, const QRect& cell, const COutlineNode* node, bool above, bool below, bool endTick)
{
    const QColor grey(128, 128, 128);
    const int cx = cell.left() + cell.width() / 2, cy = cell.top() + cell.height() / 2;
    p.setPen(grey);
    if (node) {
        p.fillRect(QRect(cx - 4, cy - 4, 9, 9), Qt::white);
        p.drawRect(QRect(cx - 4, cy - 4, 8, 8));
        p.drawLine(cx - 2, cy, cx + 2, cy);
        if (node->m_bCollapsed)
            p.drawLine(cx, cy - 2, cx, cy + 2);
        if (above)
            p.drawLine(cx, cell.top(), cx, cy - 4);
    } else {
        if (above)
            p.drawLine(cx, cell.top(), cx, cy - 1);
        if (endTick)
            p.drawLine(cx, cy, cx + 4, cy);
    }
    if (below)
        p.drawLine(cx, cell.bottom(), cx, node ? cy + 5 : cy);
}

// The margin sits after the marker and, when shown, the line-number margins. Regions are collected
// once, from the first painted line to the text end. Each row then classifies them by whether they
// start on it or cover it from above.
void DrawOutlineMargin(CEditCtrl& ctrl, QPainter& p, const std::vector<EcPaintLine>& lines)
{
    const EcRect& rc = ctrl.GetClientRect();
    const int left = rc.left + ctrl.m_nMarkerMarginWidth + (ctrl.m_bShowLineNumbers ? ctrl.m_nLineNumberWidth : 0);
    const int right = left + ctrl.m_nOutlineMarginWidth;
    platform::GdiCanvas canvas(p);
    canvas.FillRect({left, rc.top, right, rc.bottom}, ctrl.DefaultBackColor());
    if (!ctrl.m_bOutlining || ctrl.m_OutlineRoot.Children().empty() || lines.empty())
        return;
    const int lh = ctrl.GetLineHeight();
    const int textEnd = ctrl.GetTextLength();
    std::vector<COutlineNode*> nodes;
    ctrl.m_OutlineRoot.CollectInRange(lines.front().start, textEnd, nodes);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int start = lines[i].start;
        // A row ends just before the next painted line starts; the last row uses the true line
        // end.
        const int end = i + 1 < lines.size() ? lines[i + 1].start - 1 : ctrl.TrueLineEnd(start, true);
        const COutlineNode* starting = nullptr;
        bool above = false, below = false, tick = false;
        for (const COutlineNode* n : nodes) {
            // A region is placed on the line of its header when it has one, otherwise on the line
            // of its start.
            const int s = n->HeaderStart() >= 0 ? n->HeaderStart() : n->m_nStart;
            if (s >= start && s <= end) {
                // When several regions start on one row, the first collected gets the box.
                if (!starting)
                    starting = n;
                // An open region reaching past this row continues the line downward; a collapsed
                // one does not.
                if (!n->m_bCollapsed && n->m_nEnd > end)
                    below = true;
            } else if (s < start && n->m_nEnd >= start) {
                above = true;
                // A region that began above and ends on this row gets the end tick; one still
                // going runs on below.
                if (n->m_nEnd <= end)
                    tick = true;
                else
                    below = true;
            }
        }
        const QRect cell(left, ctrl.GetTextRect().top + int(i) * lh, ctrl.m_nOutlineMarginWidth, lh);
        DrawOutlineBox(p, cell, starting, above && starting ? true : above, below, tick);
    }
}

} // namespace

namespace {

// `filled`: the back colour the area was filled with (kNoColor: none)
void DrawLines(CEditCtrl& ctrl, QPainter& p, const QRect& area, const std::vector<EcPaintLine>& lines,
               const EditPaintFonts& fonts, bool printing, COLORREF filled)
{
    // Row i is drawn at rt.top + i*lh whatever the clip, so `lines` must start at the first
    // visible line. Collapsed runs are drawn as framed placeholder boxes whose rectangles are
    // stored on their regions.
    const EcRect& rt = ctrl.GetTextRect();
    const int lh = ctrl.GetLineHeight();
    const std::string& text = ctrl.GetText();
    // every line starts at the text area's left edge, whatever part is repainted
    const int origin = rt.left + 1 - ctrl.GetFirstColumn() * ctrl.GetCharWidth();
    const QRect textRect(rt.left, rt.top, rt.Width(), rt.Height());
    p.save();
    p.setClipRect(printing ? textRect : area.intersected(textRect));
    QFontMetrics fm(fonts.text, p.device());
    for (size_t i = 0; i < lines.size(); ++i) {
        const int top = rt.top + int(i) * lh;
        // Rows wholly above the repainted area are skipped.
        if (top + lh < area.top())
            continue;
        const EcPaintLine& line = lines[i];
        int x = origin;
        for (const EcColorRun& run : line.runs) {
            if (run.kind == EcColorRun::kCollapsed) {
                const QString label = ToQString(run.placeholder);
                const int w = fm.horizontalAdvance(label) + 2;
                const QRect box(x, top, w, lh);
                if (run.crBack != ctrl.DefaultBackColor())
                    p.fillRect(box, ToQColor(run.crBack));
                p.setPen(QColor(128, 128, 128));
                // A printed placeholder is framed without a fill.
                p.setBrush(printing ? QBrush(Qt::NoBrush) : QBrush(ToQColor(run.crBack)));
                p.drawRect(box.adjusted(0, 0, -1, 0));
                p.setBrush(Qt::NoBrush);
                p.setFont(fonts.text);
                p.drawText(box.adjusted(1, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
                // The drawn box is stored on the collapsed region found at the run's start, as an
                // exclusive rectangle.
                if (COutlineNode* node = ctrl.FindCollapsedNodeAt(run.start))
                    node->m_rcBox = {box.left(), box.top(), box.right() + 1, box.bottom() + 1};
                x += w;
                continue;
            }
            if (run.kind == EcColorRun::kSequence) {
                x = DrawSequence(ctrl, p, run, x, top);
                continue;
            }
            x = DrawRun(ctrl, p, text, run, x, origin, top, fonts, filled);
        }
        // After the runs, an optional one-space cell in the line's end colour, then an optional
        // fill to the text area's right edge.
        if (line.endCell) {
            const int w = ctrl.GetTabbedTextExtent(" ", 1);
            p.fillRect(QRect(x, top, w, lh), ToQColor(line.endBack));
            x += w;
        }
        if (line.fill && x < rt.right)
            p.fillRect(QRect(x, top, rt.right - x, lh), ToQColor(line.fillBack));
    }
    p.restore();
}

} // namespace

// On screen, the area is the clip within the text rectangle minus its first pixel column, grown by
// one pixel on each side. `kNoColor` as the fill colour makes every run paint its own background.
// This uses whatever glyph table `fonts` already holds.
void PaintEditText(CEditCtrl& ctrl, QPainter& p, const QRect& clip, const EditPaintFonts& fonts, bool printing)
{
    const EcRect& rt = ctrl.GetTextRect();
    const int lh = ctrl.GetLineHeight();
    QRect area = printing ? QRect(rt.left, rt.top, rt.Width(), rt.Height())
                          : clip.intersected(QRect(rt.left + 1, rt.top, rt.Width() - 1, rt.Height()));
    if (area.isEmpty() || lh <= 0 || ctrl.GetTextLength() == 0)
        return;
    area.adjust(-1, -1, 1, 1);
    // a printed page holds whole lines only: the next page starts with the
    // line that would be cut here
    const int last = printing ? rt.Height() / lh - 1 : (area.bottom() - rt.top) / lh;
    std::vector<EcPaintLine> lines;
    ctrl.BuildPaintLines(0, std::max(0, last), printing, lines);
    DrawLines(ctrl, p, area, lines, fonts, printing, kNoColor);
}

void PaintEditCtrl(CEditCtrl& ctrl, QPainter& p, const QRect& clip, const EditPaintFonts& fonts)
{
    const EcRect& rt = ctrl.GetTextRect();
    const EcRect& rc = ctrl.GetClientRect();
    const int lh = ctrl.GetLineHeight();
    platform::GdiCanvas canvas(p);
    canvas.FillRect(ToRect(clip.intersected(QRect(rt.left, rt.top, rt.Width(), rc.Height()))), ctrl.DefaultBackColor());
    DrawMarkerMargin(ctrl, p);
    std::vector<EcPaintLine> lines;
    if (lh > 0)
        ctrl.BuildPaintLines(0, std::max(0, (clip.bottom() + 1 - rt.top) / lh), false, lines);
    if (ctrl.m_bShowLineNumbers)
        DrawLineNumberMargin(ctrl, p, lines, fonts);
    if (ctrl.m_bShowOutlineMargin)
        DrawOutlineMargin(ctrl, p, lines);
    QRect area = clip.intersected(QRect(rt.left + 1, rt.top, rt.Width() - 1, rt.Height()));
    // `glyphs` is mutable, so the const fonts can receive a new table when the font changed.
    if (!fonts.glyphs || fonts.glyphs->font != fonts.text)
        fonts.glyphs = MakeGlyphTable(fonts.text);
    if (!area.isEmpty() && ctrl.GetTextLength() > 0)
        DrawLines(ctrl, p, area.adjusted(-1, -1, 1, 1), lines, fonts, false, ctrl.DefaultBackColor());
}
