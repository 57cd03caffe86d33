// CEditCtrl: many spans of the text replaced in one pass (Replace All and its
// undo record).
#include "editor/editctrl/EditCtrl.h"

#include <algorithm>
#include <cstring>

std::vector<int> CEditCtrl::TextReplaceSpans(const std::vector<int>& offsets, const std::vector<int>& lengths,
                                             const std::function<std::string_view(size_t)>& piece)
{
    const size_t n = offsets.size();
    std::vector<int> placed(n), newLengths(n);
    if (n == 0)
        return placed;
    const std::string& old = m_strText.Str();
    // markers: a span that takes or brings line breaks moves them as its
    // deletion and insertion would; last span first, so that each one sees the
    // lines above it as they still are
    if (!m_lstMarkers.empty()) {
        auto handler = std::move(m_onMarkersChanged);
        m_onMarkersChanged = nullptr;
        bool moved = false;
        for (size_t i = n; i-- > 0;) {
            const int at = offsets[i], count = lengths[i];
            const std::string_view with = piece(i);
            if (count > 0 && std::memchr(old.data() + at, '\n', size_t(count))) {
                const std::string gone = old.substr(size_t(at), size_t(count));
                OnDeleteText(at, at + count, &gone);
                moved = true;
            }
            if (with.find('\n') != std::string_view::npos) {
                OnInsertText(at, std::string(with), true);
                moved = true;
            }
        }
        m_onMarkersChanged = std::move(handler);
        if (moved)
            MarkersChanged();
    }
    // the new text, and where the top line's first character went
    std::string text;
    size_t size = old.size();
    for (size_t i = 0; i < n; ++i)
        size += piece(i).size() - size_t(lengths[i]);
    text.reserve(size);
    const int top = m_nFirstLineOffset;
    int newTop = top;
    size_t from = 0;
    for (size_t i = 0; i < n; ++i) {
        const int at = offsets[i];
        text.append(old, from, size_t(at) - from);
        placed[i] = int(text.size());
        const std::string_view with = piece(i);
        newLengths[i] = int(with.size());
        text.append(with);
        from = size_t(at + lengths[i]);
        if (at < top)
            newTop = top < at + lengths[i] ? placed[i] : top - at - lengths[i] + placed[i] + newLengths[i];
    }
    text.append(old, from, std::string::npos);
    if (m_pOutline && m_pOutline != OutlinePort()) // told of each span as an edit would tell it
        for (size_t i = n; i-- > 0;)
            m_pOutline->TextDeleted(offsets[i], offsets[i] + lengths[i]);
    m_nSelStart = m_nSelEnd = -1;
    m_strText.Assign(std::move(text));
    m_nLineCount = m_strText.LineCount() - 1;
    if (newTop != top)
        MoveTop(newTop);
    // the lines the pieces are on may now be the longest: each measured once
    int measuredTo = -1;
    for (size_t i = 0; i < n; ++i) {
        const int a = placed[i], b = a + newLengths[i];
        if (b <= measuredTo)
            continue;
        NoteLongLines(std::max(a, measuredTo + 1), b);
        measuredTo = TrueLineEnd(b, false);
    }
    if (m_pOutline == OutlinePort()) {
        OnOutlineTextReplaced(offsets, lengths, newLengths);
    } else if (m_pOutline) {
        for (size_t i = 0; i < n; ++i)
            m_pOutline->TextInserted(placed[i], placed[i] + newLengths[i]);
    }
    const int end = placed[n - 1] + newLengths[n - 1];
    ReparseOutline(placed[0], end - placed[0]);
    NotifyChange(placed[0], std::string(piece(0)), 0);
    return placed;
}

int CEditCtrl::ApplyReplaceRecord(const CReplaceRecord& record, bool undo)
{
    const size_t n = record.offsets.size();
    if (!undo) {
        const std::vector<int> placed =
            TextReplaceSpans(record.offsets, record.lengths, [&](size_t) { return std::string_view(record.replacement); });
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
    TextReplaceSpans(offsets, lengths, [&](size_t i) {
        return std::string_view(record.old).substr(size_t(from[i]), size_t(record.lengths[i]));
    });
    return m_nCaret;
}
