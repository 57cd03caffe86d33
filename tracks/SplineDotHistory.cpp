// The user's steps on a track set: recording, Undo and Redo.
#include "tracks/SplineDot.h"

#include <utility>

void CSplineDot::EndStep()
{
    if (m_History.End(m_Hosts))
        ++m_Changes;
}

void CSplineDot::BeginKeyStep()
{
    m_ReopenAfterKey = m_History.IsOpen();
    if (m_ReopenAfterKey)
        EndStep();
    m_History.Begin(m_Hosts);
}

void CSplineDot::EndKeyStep()
{
    EndStep();
    if (std::exchange(m_ReopenAfterKey, false))
        m_History.Begin(m_Hosts);
}

void CSplineDot::ClearByUser()
{
    BeginKeyStep();
    ClearAll();
    EndKeyStep();
}

bool CSplineDot::Undo() { return TakeStep(true); }

bool CSplineDot::Redo() { return TakeStep(false); }

bool CSplineDot::TakeStep(bool back)
{
    ClearLiveEdit();
    const bool open = m_History.IsOpen();
    if (open)
        EndStep(); // what the press did so far is a step of its own
    const bool done = back ? m_History.Undo(m_Hosts) : m_History.Redo(m_Hosts);
    if (done) {
        m_Modified = true;
        ++m_Changes;
    }
    if (open)
        m_History.Begin(m_Hosts);
    return done;
}
