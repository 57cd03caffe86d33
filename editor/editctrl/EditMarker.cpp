/*
 * Marker behaviour: each marker gets a process-wide serial, markers are ordered for lists, copied,
 * related to line and offset ranges, trimmed when lines are deleted, and written to archives.
 * SpanRelation gives the shared answer of 0 apart, 1 inside, 2 overlapping for the line-colour
 * span and the highlight offsets. CopyFrom copies the base fields, then the subclass fields only
 * when the source has the same class. Serialize runs one Int call per field for both directions,
 * then the data part, which the base refuses.
 */
#include "editor/editctrl/EditMarker.h"

#include "editor/editctrl/EditArchive.h"

#include <algorithm>
#include <atomic>

namespace {

// relation of the span [a, b] to the range [first, last]
int SpanRelation(int a, int b, int first, int last)
{
    // E.g. span [3,7] against [5,10] overlaps and gives 2; [6,8] gives 1.
    if (b < first || a > last)
        return 0;
    if (a >= first && b <= last)
        return 1;
    return 2;
}

} // namespace

uint64_t CMarkerSerial::Next()
{
    // An atomic static counter, so serials stay distinct across threads; the first one is 1.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

bool EditMarkerBefore(const CEditMarker& a, const CEditMarker& b)
{
    // Unsigned comparison makes a negative priority sort as very large, e.g. -1 comes before 5.
    if (unsigned(a.m_nPriority) != unsigned(b.m_nPriority))
        return unsigned(a.m_nPriority) > unsigned(b.m_nPriority);
    if (a.m_nLine != b.m_nLine)
        return a.m_nLine < b.m_nLine;
    return unsigned(a.m_nType) < unsigned(b.m_nType);
}

void CEditMarker::CopyFrom(const CEditMarker& other)
{
    m_nLine = other.m_nLine;
    m_nType = other.m_nType;
    m_nPriority = other.m_nPriority;
    // m_nData and m_bActive are not copied here; only OnCopyData sees the data, and the base
    // version ignores it.
    OnCopyData(other.m_nData);
}

int CEditMarker::LineRelation(int first, int last) const
{
    // A base marker has one line, so it is never reported as overlapping.
    return m_nLine >= first && m_nLine <= last ? 1 : 0;
}

void CLineColorMarker::CopyFrom(const CEditMarker& other)
{
    CEditMarker::CopyFrom(other);
    if (auto* o = dynamic_cast<const CLineColorMarker*>(&other)) {
        m_crText = o->m_crText;
        m_crBack = o->m_crBack;
        m_nExtraLines = o->m_nExtraLines;
        m_bFill = o->m_bFill;
    }
}

int CLineColorMarker::LineRelation(int first, int last) const
{
    return SpanRelation(m_nLine, m_nLine + m_nExtraLines, first, last);
}

void CLineColorMarker::OnLinesDeleted(int first, int last)
{
    const int end = m_nLine + m_nExtraLines;
    if (first > m_nLine && first <= end && last > end) {
        m_nExtraLines = first - m_nLine - 1; // cut before the range
    } else if (first > m_nLine && last <= end) {
        m_nExtraLines -= last - first + 1;
    } else if (first <= m_nLine && last >= m_nLine && last < end) {
        m_nExtraLines = end - last - 1; // the part after the range stays
        m_nLine = first;
    }
}

void CHiliteMarker::CopyFrom(const CEditMarker& other)
{
    CEditMarker::CopyFrom(other);
    if (auto* o = dynamic_cast<const CHiliteMarker*>(&other)) {
        m_nStart = o->m_nStart;
        m_nEnd = o->m_nEnd;
        m_crText = o->m_crText;
        m_crBack = o->m_crBack;
    }
}

int CHiliteMarker::OffsetRelation(int first, int last) const
{
    // m_nEnd is excluded, so the last covered offset is m_nEnd - 1.
    return SpanRelation(m_nStart, m_nEnd - 1, first, last);
}

void CHiliteMarker::UniteOffsets(int first, int last)
{
    // Only a partial overlap grows the highlight, and only on one side: an earlier first moves the
    // start, otherwise the end moves to last + 1. E.g. 10..20 united with 15..25 ends at 26.
    if (OffsetRelation(first, last) != 2)
        return;
    if (first < m_nStart)
        m_nStart = first;
    else if (last + 1 > m_nEnd)
        m_nEnd = last + 1;
}

void CEditMarker::Serialize(CEditArchive& ar)
{
    // The fields go through int32_t locals so one call serves both writing and reading; they are
    // copied back only when loading.
    int32_t line = m_nLine, type = m_nType, priority = m_nPriority;
    ar.Int(line);
    ar.Int(type);
    ar.Int(priority);
    if (ar.IsLoading()) {
        m_nLine = line;
        m_nType = type;
        m_nPriority = priority;
    }
    SerializeData(ar);
}

void CEditMarker::SerializeData(CEditArchive& ar)
{
    // The base data part is refused, which the header states always ends in a
    // CEditArchiveException.
    ar.RefuseUserData();
}

void CHiliteMarker::Serialize(CEditArchive& ar)
{
    CEditMarker::Serialize(ar);
    int32_t start = m_nStart, end = m_nEnd;
    ar.Int(start);
    ar.Int(end);
    if (ar.IsLoading()) {
        m_nStart = start;
        m_nEnd = end;
    }
}

int MarkerExtraLines(const CEditMarker& m)
{
    const auto* colour = dynamic_cast<const CLineColorMarker*>(&m);
    // A negative extra count reads as 0.
    return colour ? std::max(0, colour->m_nExtraLines) : 0;
}

void SetMarkerExtraLines(CEditMarker& m, int extra)
{
    if (auto* colour = dynamic_cast<CLineColorMarker*>(&m))
        colour->m_nExtraLines = extra;
}
