#pragma once
// While a recording lives, the edit control notes every marker it moves or
// removes; at its end the moves (lines before and after) and the removed
// markers go to the memo given, when one is, and one notice of the change
// goes out.

#include "editor/editctrl/EditCtrl.h"

#include <unordered_set>

class CEditCtrl::MarkerRecording
{
public:
    MarkerRecording(CEditCtrl& ctrl, CMarkerMemo* memo) : m_ctrl(ctrl), m_memo(memo), m_outer(ctrl.m_pMarkerRecording)
    {
        m_ctrl.m_pMarkerRecording = this;
    }
    MarkerRecording(const MarkerRecording&) = delete;
    MarkerRecording& operator=(const MarkerRecording&) = delete;
    ~MarkerRecording() { Finish(); }

    // `kept`: noted even should it stay where it is
    void Moving(CEditMarker& m, bool kept)
    {
        if (m_seen.insert(&m).second)
            m_moving.push_back({&m, m.m_nLine, MarkerExtraLines(m), kept});
    }
    void Removed(std::unique_ptr<CEditMarker> m)
    {
        m_changed = true;
        m_removedHere.insert(m.get());
        m_removed.push_back(std::move(m));
    }
    void Changed() { m_changed = true; }

    // the memo filled, the list sorted and one notice sent
    void Finish();

private:
    struct Start
    {
        CEditMarker* marker;
        int line, extra;
        bool kept;
    };
    CEditCtrl& m_ctrl;
    CMarkerMemo* m_memo;
    MarkerRecording* m_outer;
    std::vector<Start> m_moving;
    std::unordered_set<const CEditMarker*> m_seen, m_removedHere;
    std::vector<std::unique_ptr<CEditMarker>> m_removed;
    bool m_changed = false;
    bool m_finished = false;
};

