#pragma once
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// One save of a track set, made on the thread that owns the set (the bytes are a
// copy) and written on any thread.
struct TrackSaveJob {
    std::string path;     // the set's file
    std::vector<std::string> folders; // made, in order, before writing
    std::string refusal;  // when not empty: logged instead of writing
    std::vector<uint8_t> bytes;
    bool edited = false;  // a file that cannot be replaced gets a copy beside it
    bool damaged = false; // the file was read in part or not at all: kept before it is replaced
    uint64_t change = 0;  // the set's change count the bytes hold
};

// Where one set's saves go, one at a time: the file, or when it cannot be
// replaced and the set was edited, a copy beside it. The first copy takes the
// first free name "<file>.unsaved", ".unsaved.1", ...; later saves write that
// copy again. A damaged file is first kept, once, under the first free name
// "<file>.damaged", ".damaged.1", ...; when it cannot be kept it is not replaced
// (the set goes to the copy beside); that is logged once a run for each cause.
// A save older (by change count) than one already written is skipped. Once the
// save at close has begun, saves after a change write nothing: one being written
// ends first (saves take turns), a later one is refused.
class CTrackSaveTarget {
public:
    // The save soon after a change (its failures logged only when they differ
    // from the last failed save's), or the save at close (logged as they come).
    enum class Kind { AfterChange, AtClose };
    // Where the job went: the file, the copy beside it, or nowhere.
    enum class Outcome { File, Beside, Nothing };

    Outcome Write(const TrackSaveJob& job, Kind kind);
    // The copy beside the file this run wrote; empty when none.
    std::string Beside() const;

private:
    Outcome WriteLogged(const TrackSaveJob& job);
    // Keeps the damaged file that the save would replace; false when it is there
    // and could not be kept (logged).
    bool KeepDamaged(const std::string& path);

    mutable std::mutex m_lock;
    std::string m_beside;
    bool m_kept = false;        // the damaged file was kept (or was not there)
    std::string m_lastFailure;  // the last failed save's lines
    std::set<std::string> m_keepFailures; // "cannot be kept" lines logged this run
    std::string m_keepFailure;  // this save's "cannot be kept" line, if any
    bool m_closing = false;     // the save at close has begun
    bool m_wrote = false;
    uint64_t m_written = 0;     // change count of the last save written
};
