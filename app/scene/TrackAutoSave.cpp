#include "app/scene/TrackAutoSave.h"

#include "platform/Clock.h"
#include "tracks/SplineDot.h"

#include <utility>

CTrackAutoSave::CTrackAutoSave(Clock clock) : m_clock(clock ? std::move(clock) : Clock([] { return platform::NowMs(); }))
{
}

CTrackAutoSave::~CTrackAutoSave()
{
    Stop();
    if (m_thread.joinable())
        m_thread.join();
}

void CTrackAutoSave::Step(CSplineDot& set)
{
    const uint64_t changes = set.ChangeCount();
    if (changes == m_handed)
        return;
    const uint64_t now = m_clock();
    if (m_handedAny && now - m_handedAt < kGapMs)
        return;
    {
        std::lock_guard lock(m_lock);
        if (m_stop || m_busy || m_waiting)
            return; // one write at a time: the newest state goes when it ends
    }
    m_handed = changes;
    m_handedAt = now;
    m_handedAny = true;
    TrackSaveJob job = set.MakeSaveJob(true);
    std::lock_guard lock(m_lock);
    if (m_stop)
        return;
    m_waiting = std::move(job);
    m_target = set.SaveTarget();
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    m_wake.notify_all();
}

void CTrackAutoSave::Run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_waiting; });
        if (m_stop)
            break;
        TrackSaveJob job = std::move(*m_waiting);
        m_waiting.reset();
        const std::shared_ptr<CTrackSaveTarget> target = m_target;
        m_busy = true;
        lock.unlock();
        target->Write(job, true);
        lock.lock();
        m_busy = false;
        m_wake.notify_all();
    }
    m_busy = false;
    m_wake.notify_all();
}

void CTrackAutoSave::Stop()
{
    std::lock_guard lock(m_lock);
    m_stop = true;
    m_waiting.reset();
    m_wake.notify_all();
}

void CTrackAutoSave::WaitIdle()
{
    std::unique_lock lock(m_lock);
    m_wake.wait(lock, [this] { return !m_busy && (!m_waiting || m_stop); });
}
