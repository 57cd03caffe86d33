// CEditCtrl: markers through the undo history. Each application of an undo
// record keeps the markers it moved and removed; the next application the
// other way puts them back, so Undo gives the markers of before a step and
// Redo those of after it.
#include "editor/editctrl/MarkerRecording.h"

#include <unordered_map>

void CEditCtrl::MarkerRecording::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_ctrl.m_pMarkerRecording = m_outer;
    for (const Start& s : m_moving) {
        const CEditMarker& m = *s.marker;
        const int extra = MarkerExtraLines(m);
        const bool moved = m.m_nLine != s.line || extra != s.extra;
        m_changed = m_changed || moved;
        if (m_memo && !m_removedHere.count(&m) && (moved || s.kept))
            m_memo->moved.push_back({m.Serial(), m.m_nType, s.line, s.extra, m.m_nLine, extra});
    }
    if (m_memo)
        for (auto& m : m_removed)
            m_memo->removed.push_back(std::move(m));
    m_removed.clear();
    if (m_changed)
        m_ctrl.MarkersMoved();
}

CMarkerMemo* CEditCtrl::AddedRecordMemo(bool added)
{
    return added && !m_lstUndo.empty() ? &m_lstUndo.back()->markers : nullptr;
}

void CEditCtrl::NoteMarkerMove(CEditMarker& marker, bool kept)
{
    if (m_pMarkerRecording)
        m_pMarkerRecording->Moving(marker, kept);
}

CEditCtrl::MarkerList::iterator CEditCtrl::DropMarker(MarkerList::iterator it)
{
    if (m_pMarkerRecording)
        m_pMarkerRecording->Removed(std::move(*it));
    return m_lstMarkers.erase(it);
}

void CEditCtrl::SortMarkers()
{
    m_lstMarkers.sort([](const auto& a, const auto& b) { return EditMarkerBefore(*a, *b); });
}

void CEditCtrl::MarkersMoved()
{
    if (m_pMarkerRecording) {
        m_pMarkerRecording->Changed();
        return;
    }
    SortMarkers();
    MarkersChanged();
}

void CEditCtrl::ReplayWithMarkers(CMarkerMemo& memo, const std::function<bool()>& change)
{
    // the markers still where the last application left them sit out the change
    struct PutBack
    {
        MarkerList::iterator it;
        int line, extra;
    };
    MarkerList aside;
    std::vector<PutBack> back;
    if (!memo.moved.empty()) {
        std::unordered_map<uint64_t, const CMarkerMemo::Place*> places;
        places.reserve(memo.moved.size());
        for (const auto& p : memo.moved)
            places.emplace(p.serial, &p);
        for (auto it = m_lstMarkers.begin(); it != m_lstMarkers.end();) {
            const CEditMarker& m = **it;
            const auto p = places.find(m.Serial());
            if (p == places.end() || p->second->type != m.m_nType || p->second->lineAfter != m.m_nLine ||
                p->second->extraAfter != MarkerExtraLines(m)) {
                ++it;
                continue;
            }
            const auto next = std::next(it);
            aside.splice(aside.end(), m_lstMarkers, it);
            back.push_back({it, p->second->lineBefore, p->second->extraBefore});
            it = next;
        }
    }
    CMarkerMemo done;
    MarkerRecording recording(*this, &done);
    const bool changed = change();
    for (PutBack& b : back) {
        CEditMarker& m = **b.it;
        if (changed && CanMoveMarker(&m)) {
            NoteMarkerMove(m);
            m.m_nLine = b.line;
            SetMarkerExtraLines(m, b.extra);
        }
    }
    m_lstMarkers.splice(m_lstMarkers.end(), aside);
    if (!changed) {
        if (!back.empty())
            SortMarkers();
        recording.Finish();
        return; // the memo stays for an application that does change the text
    }
    if (!memo.removed.empty()) {
        for (auto& m : memo.removed)
            m_lstMarkers.push_back(std::move(m));
        recording.Changed();
    }
    recording.Finish();
    memo = std::move(done);
}
