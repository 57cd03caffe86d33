#pragma once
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
// Nothing is handed while nothing changed. The render thread only copies the
// set's bytes (CSplineDot::MakeSaveJob); a failing save logs each cause once. The
// save at close stays the set's own.
class CTrackAutoSave {
public:
    static constexpr uint64_t kDelayMs = 2000;
    static constexpr uint64_t kGapMs = 1000;
    using Clock = std::function<uint64_t()>;

    // The process clock (platform::NowMs) unless another is given (tests).
    explicit CTrackAutoSave(Clock clock = nullptr);
    ~CTrackAutoSave();
    CTrackAutoSave(const CTrackAutoSave&) = delete;
    CTrackAutoSave& operator=(const CTrackAutoSave&) = delete;

    // Render thread, at every step of the editing feed.
    void Step(CSplineDot& set);
    // Any thread, before the save at close: no save begins from now on (one
    // waiting is dropped; the one being written ends, and the target orders it
    // before the save at close).
    void Stop();
    // Waits until no save is waiting or being written (tests, benchmarks).
    void WaitIdle();

private:
    void Run();

    Clock m_clock;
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
    std::thread m_thread;
};
