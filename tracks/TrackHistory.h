#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "foundation/math/Vec3.h"

struct TrackHost;

// The undo history of a track set's hosts. An action is bracketed by Begin and
// End: Begin copies the hosts (dots and closed flag), End compares them with the
// hosts then and keeps, as one step, only the hosts that differ (both ways) and
// how the others were ordered. Undo and Redo rebuild the host list from a step:
// hosts that did not change are moved (they keep their meshes), the others are
// made from the step and marked dirty.
class CTrackHistory {
public:
    static constexpr size_t kMaxSteps = 200;
    static constexpr size_t kMaxBytes = size_t(64) << 20;

    // Starts an action on the hosts as they are; an open action is kept.
    void Begin(const std::vector<TrackHost>& hosts);
    bool IsOpen() const { return m_Open; }
    // While an action is open: the hosts as Begin found them (dots, closed flag,
    // dirty and size marks; no mesh).
    std::vector<TrackHost> Begun() const;
    // Ends the open action: true when the hosts changed, which makes a step (and
    // drops the steps that could be redone).
    bool End(const std::vector<TrackHost>& hosts);

    bool CanUndo() const { return m_Done > 0; }
    bool CanRedo() const { return m_Done < m_Steps.size(); }
    // The hosts must be as the last step left them (End, Undo or Redo).
    bool Undo(std::vector<TrackHost>& hosts);
    bool Redo(std::vector<TrackHost>& hosts);

    // Forgets every step and any open action (a set was loaded).
    void Clear();

    size_t StepCount() const { return m_Steps.size(); }
    size_t UndoCount() const { return m_Done; }
    // Bytes the steps hold.
    size_t Bytes() const { return m_Bytes; }

private:
    struct Shape {
        std::vector<CVec3> dots;
        uint8_t closed = 0;
    };
    // A run of hosts of one list: `count` hosts from `from` of the other list
    // (moved), or, when `stored`, made from the side's shapes from `from`.
    struct Piece {
        uint32_t from = 0;
        uint32_t count = 0;
        bool stored = false;
    };
    // One list of hosts, told by the other list of the step and the shapes only it has.
    struct Side {
        std::vector<Piece> layout;
        std::vector<Shape> shapes;
        size_t count = 0; // hosts in the list
    };
    struct Step {
        Side before, after;
        size_t bytes = 0;
    };

    // Rebuilds the hosts as `to` tells them from the current list, which must be
    // `from`'s; false (nothing changed) when it has another length.
    static bool Apply(const Side& from, const Side& to, std::vector<TrackHost>& hosts);
    void Bound();

    std::deque<Step> m_Steps;
    size_t m_Done = 0; // steps that can be undone: the first m_Done
    size_t m_Bytes = 0;
    bool m_Open = false;
    std::vector<Shape> m_Begun;
    std::vector<uint64_t> m_BegunHashes;
    std::vector<uint8_t> m_BegunMarks; // dirty (bit 0) and oversized (bit 1) as Begin found them
};
