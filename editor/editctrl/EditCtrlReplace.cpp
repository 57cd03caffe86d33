// CEditCtrl: many spans of the text replaced in one pass (Replace All and its
// undo record), with the view and the markers they move.
#include "editor/editctrl/MarkerRecording.h"

#include <algorithm>
#include <cstring>

// The spans of one replacement: where each was, and where it stands afterwards.
struct CEditCtrl::SpanMap
{
    const std::vector<int>& offsets; // in the text before, ascending, apart
    const std::vector<int>& lengths;
    std::vector<int> newLengths, placed;

    SpanMap(const std::vector<int>& at, const std::vector<int>& length,
            const std::function<std::string_view(size_t)>& piece)
        : offsets(at), lengths(length), newLengths(at.size()), placed(at.size())
    {
        int shift = 0; // the text's length is capped, so neither this nor an offset overflows
        for (size_t i = 0; i < at.size(); ++i) {
            newLengths[i] = int(piece(i).size());
            placed[i] = at[i] + shift;
            shift += newLengths[i] - length[i];
        }
    }
    int End(long i) const { return offsets[size_t(i)] + lengths[size_t(i)]; }
    int NewEnd(long i) const { return placed[size_t(i)] + newLengths[size_t(i)]; }
    // the last span that starts at or before the offset, or -1
    long Before(int offset) const
    {
        return long(std::upper_bound(offsets.begin(), offsets.end(), offset) - offsets.begin()) - 1;
    }
    // where an offset goes; one inside a span goes to the span's end
    int Map(int offset) const
    {
        const long i = Before(offset);
        if (i < 0)
            return offset;
        return offset < End(i) ? NewEnd(i) : offset - End(i) + NewEnd(i);
    }
    // the span that holds the bytes [start, end) whole, or -1
    long Holding(int start, int end) const
    {
        const long i = start < end ? Before(start) : -1;
        return i >= 0 && end <= End(i) ? i : -1;
    }
};

// One marker on its way through a replacement.
struct CEditCtrl::MarkerTarget
{
    MarkerList::iterator it;
    int line = 0, extra = 0; // before
    int first = -1, last = -1; // new offsets of its first and last remaining lines' starts
    int fallback = 0;          // new offset of its first line's start, kept when its removal is refused
    int pastEnd = 0;           // how far its first line lies past the last line (0: inside the text)
    int linesPastEnd = 0;      // lines of its span past the last line
};

// A marker's lines go to the lines that then hold their first characters (a
// first character inside a span goes with the span's end); a line whose
// bytes, its line break with them, lie wholly inside one span is gone, and so
// is a marker none of whose lines remain.
void CEditCtrl::PlanMarker(const SpanMap& spans, MarkerTarget& t) const
{
    const int lastLine = m_strText.LineCount() - 1;
    const int to = t.line + t.extra;
    if (t.line > lastLine) {
        t.pastEnd = t.line - lastLine;
        return;
    }
    t.linesPastEnd = std::max(0, to - lastLine);
    const int end = std::min(to, lastLine);
    // the span holding line k whole, or -1
    auto holding = [&](int k) {
        return spans.Holding(m_strText.LineStart(k), k < lastLine ? m_strText.LineStart(k + 1) : m_strText.Length());
    };
    t.fallback = spans.Map(m_strText.LineStart(t.line));
    int k = t.line;
    for (long i; k <= end && (i = holding(k)) >= 0;)
        k = k == lastLine ? end + 1 : std::max(k + 1, m_strText.LineOf(spans.End(i)));
    if (k > end)
        return; // none of its lines remain
    int j = end;
    for (long i; j > k && (i = holding(j)) >= 0;)
        j = std::min(j - 1, m_strText.LineOf(spans.offsets[size_t(i)]));
    t.first = spans.Map(m_strText.LineStart(k));
    t.last = spans.Map(m_strText.LineStart(j));
}

void CEditCtrl::PlaceMarkers(std::vector<MarkerTarget>& targets)
{
    const int lastLine = m_strText.LineCount() - 1;
    bool changed = false;
    for (MarkerTarget& t : targets) {
        CEditMarker& m = **t.it;
        int newLine = t.line, newExtra = t.extra;
        if (t.pastEnd > 0) {
            newLine = lastLine + t.pastEnd;
        } else if (t.first >= 0) {
            newLine = m_strText.LineOf(t.first);
            newExtra = m_strText.LineOf(t.last) - newLine + t.linesPastEnd;
        } else if (CanRemoveMarker(&m) && CanDeleteMarker(&m)) {
            DropMarker(t.it);
            changed = true;
            continue;
        } else {
            newLine = m_strText.LineOf(t.fallback);
        }
        NoteMarkerMove(m, true);
        if ((newLine != m.m_nLine || newExtra != MarkerExtraLines(m)) && CanMoveMarker(&m)) {
            m.m_nLine = newLine;
            SetMarkerExtraLines(m, newExtra);
            changed = true;
        }
    }
    if (changed)
        MarkersMoved();
}

std::vector<int> CEditCtrl::TextReplaceSpans(const std::vector<int>& offsets, const std::vector<int>& lengths,
                                             const std::function<std::string_view(size_t)>& piece)
{
    const size_t n = offsets.size();
    if (n == 0)
        return {};
    const std::string& old = m_strText.Str();
    const SpanMap spans(offsets, lengths, piece);
    // markers: only line breaks taken or brought move them; planned on the text before
    bool linesChange = false;
    for (size_t i = 0; i < n && !linesChange; ++i)
        linesChange = (lengths[i] > 0 && std::memchr(old.data() + offsets[i], '\n', size_t(lengths[i]))) ||
                      piece(i).find('\n') != std::string_view::npos;
    std::vector<MarkerTarget> targets;
    if (linesChange && !m_lstMarkers.empty()) {
        targets.reserve(m_lstMarkers.size());
        for (auto it = m_lstMarkers.begin(); it != m_lstMarkers.end(); ++it) {
            CEditMarker& m = **it;
            if (m.m_nLine < 0)
                continue; // not bound to a line
            MarkerTarget t;
            t.it = it;
            t.line = m.m_nLine;
            t.extra = MarkerExtraLines(m);
            PlanMarker(spans, t);
            targets.push_back(t);
        }
    }
    // the new text, and where the top line's first character goes (into a
    // span: to the line of its start)
    std::string text;
    text.reserve(size_t(spans.placed[n - 1] + spans.newLengths[n - 1]) + old.size() -
                 size_t(offsets[n - 1] + lengths[n - 1]));
    size_t from = 0;
    for (size_t i = 0; i < n; ++i) {
        text.append(old, from, size_t(offsets[i]) - from);
        text.append(piece(i));
        from = size_t(offsets[i] + lengths[i]);
    }
    text.append(old, from, std::string::npos);
    const int top = m_nFirstLineOffset;
    const long topSpan = spans.Before(top);
    const int newTop = topSpan >= 0 && top < spans.End(topSpan) ? spans.placed[size_t(topSpan)] : spans.Map(top);
    if (m_pOutline && m_pOutline != OutlinePort()) // told of each span as an edit would tell it
        for (size_t i = n; i-- > 0;)
            m_pOutline->TextDeleted(offsets[i], offsets[i] + lengths[i]);
    m_nSelStart = m_nSelEnd = -1;
    m_strText.Assign(std::move(text));
    m_nLineCount = m_strText.LineCount() - 1;
    if (m_pOutline == OutlinePort()) {
        OnOutlineTextReplaced(offsets, lengths, spans.newLengths);
    } else if (m_pOutline) {
        for (size_t i = 0; i < n; ++i)
            m_pOutline->TextInserted(spans.placed[i], spans.NewEnd(long(i)));
    }
    // a span above the top line changes the lines above it: the top becomes
    // the start of the line holding its first character, number and offset alike
    if (offsets[0] < top)
        MoveTop(newTop);
    PlaceMarkers(targets);
    // the lines the pieces are on may now be the longest: each measured once
    int measuredTo = -1;
    for (size_t i = 0; i < n; ++i) {
        const int a = spans.placed[i], b = spans.NewEnd(long(i));
        if (b <= measuredTo)
            continue;
        NoteLongLines(std::max(a, measuredTo + 1), b);
        measuredTo = TrueLineEnd(b, false);
    }
    ReparseOutline(spans.placed[0], spans.NewEnd(long(n - 1)) - spans.placed[0]);
    NotifyChange(spans.placed[0], std::string(piece(0)), 0);
    return spans.placed;
}

int CEditCtrl::ApplyReplaceRecord(CReplaceRecord& record, bool undo)
{
    const size_t n = record.offsets.size();
    if (!undo) {
        const std::vector<int> placed = TextReplaceSpans(
            record.offsets, record.lengths, [&](size_t) { return std::string_view(record.replacement); });
        return n ? placed[record.last] + int(record.replacement.size()) : m_nCaret;
    }
    // the replacements where they stand now give back the old bytes
    std::vector<int> offsets(n), from(n);
    const int size = int(record.replacement.size());
    int shift = 0, bytes = 0;
    for (size_t i = 0; i < n; ++i) {
        offsets[i] = record.offsets[i] + shift;
        from[i] = bytes;
        bytes += record.lengths[i];
        shift += size - record.lengths[i];
    }
    const std::vector<int> lengths(n, size);
    TextReplaceSpans(
        offsets, lengths,
        [&](size_t i) { return std::string_view(record.old).substr(size_t(from[i]), size_t(record.lengths[i])); });
    return m_nCaret;
}
