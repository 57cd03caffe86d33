#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "tracks/TrackSave.h"

class CSplineDot;

// Saves the edited track set soon after each change. The set as the last
// finished step left it (during a press, as the press found it) is handed to a
// thread of its own that writes it through the set's save target, at the first
// frame at least kGapMs after the last hand-over while no write is in flight. So
// a finished change is on disk within kDelayMs (wall time; a slow frame adds at
// most one frame), also while changes keep coming and while the button is held.
// Nothing is handed while nothing changed, except after a save that wrote
// nothing (no room, no copy beside could be written): the newest state is then
// handed again at each gap until one is written. The render thread only copies
// the set's bytes (CSplineDot::MakeSaveJob); a failing save logs each cause once.
// The save at close stays the set's own and has the last word (the target
// refuses saves after a change once it has begun).
class CTrackAutoSave {
public:
    static constexpr uint64_t kDelayMs = 2000;
    static constexpr uint64_t kGapMs = 1000;
    using Clock = std::function<uint64_t()>;
    // Writes one job through its target on the writer thread.
    using Writer = std::function<CTrackSaveTarget::Outcome(CTrackSaveTarget&, const TrackSaveJob&)>;

    // The process clock (platform::NowMs) and the target's own Write unless
    // others are given (tests).
    explicit CTrackAutoSave(Clock clock = nullptr, Writer writer = nullptr);
    ~CTrackAutoSave();
    CTrackAutoSave(const CTrackAutoSave&) = delete;
    CTrackAutoSave& operator=(const CTrackAutoSave&) = delete;

    // Render thread, at every step of the editing feed.
    void Step(CSplineDot& set);
    // Any thread, before the save at close: no save begins from now on (one
    // waiting is dropped; one being written ends before the save at close
    // writes, and one whose thread comes later is refused by the target).
    void Stop();
    // Waits until no save is waiting or being written (tests, benchmarks); with
    // a limit, for at most that long, false when it did not come to that.
    void WaitIdle();
    bool WaitIdle(std::chrono::milliseconds limit);
    // Waits until no save is waiting: the one handed is being written or done.
    // Returns how many saves the writer has taken in all.
    uint64_t WaitTaken();

private:
    void Run();

    Clock m_clock;
    Writer m_writer;
    // render thread
    uint64_t m_handed = 0;     // the change count handed to the writer last
    uint64_t m_handedAt = 0;
    bool m_handedAny = false;
    // shared with the writer, under m_lock
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::optional<TrackSaveJob> m_waiting;
    std::shared_ptr<CTrackSaveTarget> m_target;
    bool m_busy = false;
    bool m_stop = false;
    uint64_t m_taken = 0;
    std::atomic<bool> m_retry = false; // the last save wrote nothing (read unlocked by Step)
    std::thread m_thread;
};
