/*
 * Hands the edited set's bytes from the render thread to a single writer thread, started on first
 * use, through one waiting slot guarded by m_lock. Step throttles by change count and by kGapMs.
 * Run writes each job without the lock, and Stop drops the waiting job and ends the loop; the
 * destructor then joins the thread.
 */
#include "app/scene/TrackAutoSave.h"

#include "platform/Clock.h"
#include "tracks/SplineDot.h"

#include <utility>

CTrackAutoSave::CTrackAutoSave(Clock clock, Writer writer)
    : m_clock(clock ? std::move(clock) : Clock([] { return platform::NowMs(); })),
      m_writer(writer ? std::move(writer) : Writer([](CTrackSaveTarget& target, const TrackSaveJob& job) {
          return target.Write(job, CTrackSaveTarget::Kind::AfterChange);
      }))
{
}

CTrackAutoSave::~CTrackAutoSave()
{
    Stop();
    if (m_thread.joinable())
        m_thread.join();
}

// Skipped when nothing changed since the last hand-over, unless the last write wrote nothing. A
// set handed at 5000 ms and changed at 5600 is handed again at the first frame at or after 6000.
void CTrackAutoSave::Step(CSplineDot& set)
{
    const uint64_t changes = set.ChangeCount();
    if (changes == m_handed && !m_retry)
        return;
    const uint64_t now = m_clock();
    if (m_handedAny && now - m_handedAt < kGapMs)
        return;
    {
        std::lock_guard lock(m_lock);
        // Returning here leaves m_handed unchanged, so the change is handed at a later step.
        if (m_stop || m_busy || m_waiting)
            return; // one write at a time: the newest state goes when it ends
        m_retry = false;
    }
    m_handed = changes;
    m_handedAt = now;
    m_handedAny = true;
    TrackSaveJob job = set.MakeSaveJob(true);
    std::lock_guard lock(m_lock);
    // Checked again because Stop may have run while the job was being made without the lock.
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
        ++m_taken;
        m_wake.notify_all(); // taken
        lock.unlock();
        // The write runs without the lock, so Step and Stop never wait on the disk, while m_busy
        // keeps Step from handing over another job.
        const bool wroteNothing = m_writer(*target, job) == CTrackSaveTarget::Outcome::Nothing;
        lock.lock();
        // A write that produced nothing makes Step hand over the newest state again after the gap,
        // even with no new change.
        m_retry = wroteNothing;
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

uint64_t CTrackAutoSave::WaitTaken()
{
    std::unique_lock lock(m_lock);
    m_wake.wait(lock, [this] { return !m_waiting || m_stop; });
    return m_taken;
}

void CTrackAutoSave::WaitIdle()
{
    std::unique_lock lock(m_lock);
    m_wake.wait(lock, [this] { return !m_busy && (!m_waiting || m_stop); });
}

bool CTrackAutoSave::WaitIdle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_lock);
    return m_wake.wait_for(lock, limit, [this] { return !m_busy && (!m_waiting || m_stop); });
}
